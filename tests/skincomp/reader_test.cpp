// The line reader, the number rule and the fields of a data line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skincomp.h"

namespace {

using skincomp::kDescriptionEnds;
using skincomp::kMaxLine;

// The span only refers to the string's bytes, so the string must outlive each reader made from it.
// The length comes from size(), which keeps control characters inside the text.
std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Every line the reader hands out, up to the end of the text.
std::vector<std::string> all_lines(skincomp::Reader in) {
  std::vector<std::string> lines;
  std::string line;
  int rc;
  while ((rc = skincomp::ReadLine(in, line)) == 0) lines.push_back(line);
  // The loop stops at any nonzero code; this check tells the ordinary end of the text from a
  // failed read.
  EXPECT_EQ(rc, kDescriptionEnds);
  // Once ended, the text stays ended.
  EXPECT_EQ(skincomp::ReadLine(in, line), kDescriptionEnds);
  return lines;
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

TEST(LineReader, SplitsLinesAsTheDescriptionFormatSays) {
  const std::string x300(300, 'x'), x255(kMaxLine, 'x');
  // CR ends a line and an LF right after it is swallowed; any other LF is a character. Ctrl-Z ends
  // the text even inside the skipped part of a long line, and characters before it still form a
  // line. Some literals are split after \x1a because a following a or b would be read as another
  // hex digit.
  const std::vector<LineCase> cases = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"cr only", "a\rb", {"a", "b"}},
      {"lone lf is a character", "a\nb\r", {"a\nb"}},
      {"lf after crlf starts a line", "a\r\n\n", {"a", "\n"}},
      {"empty lines", "a\r\r\nb", {"a", "", "b"}},
      {"one empty line", "\r\n", {""}},
      {"empty text", "", {}},
      {"last line without end", "a\r\nlast", {"a", "last"}},
      {"ctrl-z ends the text",
       "a\x1a"
       "b\r\nc",
       {"a"}},
      {"ctrl-z at a line start", "a\r\n\x1a\r\nb", {"a"}},
      {"ctrl-z first",
       "\x1a"
       "a\r\n",
       {}},
      {"long line cut, rest skipped", x300 + "\r\nb", {x255, "b"}},
      {"ctrl-z in the skipped rest", x300 + "\x1a\r\nb", {x255}},
      {"exactly 255 kept", x255 + "\r\n", {x255}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_lines(skincomp::MemoryReader(bytes_of(c.text))), c.lines);
  }
}

TEST(LineReader, ReadsFilesAcrossChunkBoundaries) {
  // The CR is the last byte of the first chunk, its LF the first of the next.
  std::string text(skincomp::kReadChunk - 1, 'y');
  text += "\r\nb\r\n";
  std::string path = testing::TempDir() + "skincomp_reader_XXXXXX";
  int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Writing left the file offset at the end, where the reader would find nothing.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  // An LF not matched with its CR across the boundary would show up as "\nb" in the second line.
  EXPECT_EQ(all_lines(skincomp::FileReader(fd)), (std::vector<std::string>{std::string(kMaxLine, 'y'), "b"}));
  close(fd);
  unlink(path.c_str());
}

TEST(LineReader, FailedReadGives100) {
  // A directory can be opened for reading, but read() on it fails, which gives an error without a
  // damaged file.
  int fd = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  skincomp::Reader in = skincomp::FileReader(fd);
  std::string line;
  EXPECT_EQ(skincomp::ReadLine(in, line), skincomp::kReadFailed);
  close(fd);
}

// The value must first fit 32 bits, then its low 16 bits are taken as signed: 65537 is 0x10001 and
// gives 1, and $1ABCD leaves 0xABCD, which is -0x5433. Digits are counted by value, so leading
// zeros do no harm. $1FFFFFFFF gives 0 as invalid, where plain cutting would give -1.
TEST(NumberRule, ConvertsAndReducesToSixteenBits) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"0", 0},
      {"12", 12},
      {"   12", 12},
      {"+7", 7},
      {"-1", -1},
      {"65537", 1},
      {"00000000000000000005", 5},
      {"2147483647", -1},
      {"-2147483647", 1},
      {"$ff", 255},
      {"$aBc", 0xABC},
      {"$FFFF", -1},
      {"$1ABCD", -0x5433},
      {"$7FFF", 0x7FFF},
      {"-$10", -16},
      {"+$10", 16},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$000000001", 1},
      // Invalid text counts as 0.
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$1FFFFFFFF", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"-$", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"12 ", 0},
      {"1 2", 0},
      {"\t5", 0},
      {"1a", 0},
      {"$1g", 0},
      {"$ 1", 0},
      {"1,2", 0},
      {"#5", 0},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(skincomp::NumberValue(text), value) << '"' << text << '"';
  }
}

TEST(NextField, SplitsAtCommasAndReadsMissingFieldsAsZero) {
  struct Case {
    std::string line;
    std::vector<int16_t> values;  // four calls
  };
  const std::vector<Case> cases = {
      {"1,2,300,-1", {1, 2, 300, -1}},
      {"10,20,-1,$100", {10, 20, -1, 256}},
      {"10, 20", {10, 20, 0, 0}},  // blank after a comma is skipped
      {"10 ,20", {0, 20, 0, 0}},   // blank before a comma spoils the field
      {"1,2", {1, 2, 0, 0}},
      {"", {0, 0, 0, 0}},
      {",5", {0, 5, 0, 0}},
      {"1,,3", {1, 0, 3, 0}},
      {"a,7,,", {0, 7, 0, 0}},
      {"1,2,3,4,5", {1, 2, 3, 4}},
      {"<Bitmap>", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Positions count from 1. NextField moves pos on past the field it read, so the four calls
    // must share this variable; calls after the end of the line give 0.
    int pos = 1;
    std::vector<int16_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(skincomp::NextField(c.line, pos));
    EXPECT_EQ(got, c.values) << '"' << c.line << '"';
  }
}

}  // namespace
