// Compilation of descriptions held in memory: bytes of items, image maps and end records,
// the report, and the failures of descriptions that end early or hold oversized maps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skincomp.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

// The values index kEndLines and the zeros table in compiled_file, so this order must stay the
// order of the sections in a description.
enum Section { kSkin, kButton, kMouse, kIcons };
const char* const kEndLines[] = {"<Bitmap>", "<Button>", "<Mouse>", "<Icon>"};

std::string join(const Lines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A description with `body` in section `s` and the other sections empty.
std::string wrap(Section s, const Lines& body) {
  Lines lines;
  for (int i = 0; i < 4; ++i) {
    // The body goes ahead of its own section's end line: for kButton with "[BGColor]" and "5" the
    // lines are <Bitmap>, [BGColor], 5, <Button>, <Mouse>, <Icon>.
    if (i == s) lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(kEndLines[i]);
  }
  return join(lines);
}

// The compiled file of such a description: `items` in section `s`, the end records around.
Bytes compiled_file(Section s, const Bytes& items) {
  // Lengths of the all-zero end records in Section order, 29 bytes in all. The mouse has none, so
  // its items start at offset 18 and run straight into the 11 zeros of the icons.
  const std::size_t zeros[] = {9, 9, 0, 11};
  Bytes out;
  for (int i = 0; i < 4; ++i) {
    if (i == s) out.insert(out.end(), items.begin(), items.end());
    out.insert(out.end(), zeros[i], 0);
  }
  return out;
}

struct Result {
  int rc;
  Bytes compiled;
  std::string console;
};

// The text goes in as pointer and length, so a Ctrl-Z or a missing line end reaches the compiler
// as it stands. The compiled bytes and the console are kept whatever rc says, which lets the
// failure tests check what was written before the stop.
Result compile_text(const std::string& text, bool detailed = false) {
  Result r;
  skincomp::Console con;
  r.rc = skincomp::CompileText({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, detailed, r.compiled,
                               con);
  r.console.assign(con.sink.bytes.begin(), con.sink.bytes.end());
  return r;
}

// The items are the bytes of the section's body alone; compiled_file adds the end records. Cases
// name the fields in designated initializers, so they must keep this order.
struct ItemCase {
  const char* name;
  Section section;
  Lines body;
  Bytes items;
};

void run_cases(const std::vector<ItemCase>& cases) {
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = compile_text(wrap(c.section, c.body));
    EXPECT_EQ(r.rc, 0) << r.console;
    EXPECT_EQ(r.compiled, compiled_file(c.section, c.items));
  }
}

// Spacing and BGColor keep one byte per number, so 300 (0x12C) leaves 0x2C. Coor and Command keep
// two, low byte first, so $1ABCD leaves 0xABCD, stored as CD AB. Text that is no number gives 0
// and does not fail the compilation.
TEST(Compile, ItemBytes) {
  // Several cases turn on how a data line is used up. After "[Spacing]" the line "[BGColor]"
  // yields four zero bytes, then still counts as a keyword and takes 9 as its value. After
  // "[BGColor]" the line "[Spacing]" yields one 0 and "1,2,3,4" is skipped. An end line taken as
  // data does not close the section.
  run_cases({
      {.name = "end lines only", .section = kSkin, .body = {}, .items = {}},
      {.name = "spacing", .section = kSkin, .body = {"[Spacing]", "1,2,300,-1"}, .items = {0x01, 0x02, 0x2C, 0xFF}},
      {.name = "spacing in button", .section = kButton, .body = {"[Spacing]", "1,2,3,4"}, .items = {1, 2, 3, 4}},
      {.name = "coor",
       .section = kSkin,
       .body = {"[Coor]", "10,20,-1,$100"},
       .items = {0x0A, 0, 0x14, 0, 0xFF, 0xFF, 0, 1}},
      {.name = "coor in icons", .section = kIcons, .body = {"[Coor]", "1,2,3,4"}, .items = {1, 0, 2, 0, 3, 0, 4, 0}},
      {.name = "coor in mouse has two fields", .section = kMouse, .body = {"[Coor]", "5,6,7,8"}, .items = {5, 0, 6, 0}},
      {.name = "mouse coor ignores the rest", .section = kMouse, .body = {"[Coor]", "1,2,x y"}, .items = {1, 0, 2, 0}},
      {.name = "missing fields are 0", .section = kSkin, .body = {"[Coor]", "1,2"}, .items = {1, 0, 2, 0, 0, 0, 0, 0}},
      {.name = "blank after comma",
       .section = kButton,
       .body = {"[Coor]", "10, 20"},
       .items = {10, 0, 20, 0, 0, 0, 0, 0}},
      {.name = "blank before comma",
       .section = kButton,
       .body = {"[Coor]", "10 ,20"},
       .items = {0, 0, 20, 0, 0, 0, 0, 0}},
      {.name = "bgcolor leading blank", .section = kSkin, .body = {"[BGColor]", " 14"}, .items = {0x0E}},
      {.name = "bgcolor trailing blank", .section = kSkin, .body = {"[BGColor]", "14 "}, .items = {0}},
      {.name = "bgcolor two numbers", .section = kButton, .body = {"[BGColor]", "1,2"}, .items = {0}},
      {.name = "bgcolor low 8 bits", .section = kButton, .body = {"[BGColor]", "$1FF"}, .items = {0xFF}},
      {.name = "command low 16 bits", .section = kIcons, .body = {"[Command]", "$1ABCD"}, .items = {0xCD, 0xAB}},
      {.name = "command 7fff", .section = kIcons, .body = {"[Command]", "$7FFF"}, .items = {0xFF, 0x7F}},
      {.name = "command negative hex", .section = kIcons, .body = {"[Command]", "-$10"}, .items = {0xF0, 0xFF}},
      {.name = "command sign alone", .section = kIcons, .body = {"[Command]", "-"}, .items = {0, 0}},
      {.name = "command empty", .section = kIcons, .body = {"[Command]", ""}, .items = {0, 0}},
      {.name = "other case is skipped", .section = kSkin, .body = {"[coor]", "1,2,3,4", "[SPACING]", "1"}, .items = {}},
      {.name = "blanks around keyword", .section = kSkin, .body = {" [Coor]", "1", "[BGColor] ", "2"}, .items = {}},
      {.name = "other section's keyword", .section = kButton, .body = {"[Command]", "5"}, .items = {}},
      {.name = "mouse has no bgcolor", .section = kMouse, .body = {"[BGColor]", "5"}, .items = {}},
      {.name = "comment as data line", .section = kSkin, .body = {"[BGColor]", "#5"}, .items = {0}},
      {.name = "comments and empty lines",
       .section = kSkin,
       .body = {"#[BGColor]", "", "#", "[BGColor]", "3"},
       .items = {3}},
      {.name = "end line as data line",
       .section = kSkin,
       .body = {"[Coor]", "<Bitmap>", "[BGColor]", "7"},
       .items = {0, 0, 0, 0, 0, 0, 0, 0, 7}},
      {.name = "same item twice", .section = kSkin, .body = {"[BGColor]", "1", "[BGColor]", "2"}, .items = {1, 2}},
      // A data line is tested against the keywords that remain in the pass.
      {.name = "data line matches a later keyword",
       .section = kSkin,
       .body = {"[Spacing]", "[BGColor]", "9"},
       .items = {0, 0, 0, 0, 9}},
      {.name = "data line of an earlier keyword",
       .section = kSkin,
       .body = {"[BGColor]", "[Spacing]", "1,2,3,4"},
       .items = {0}},
      {.name = "coor then image map",
       .section = kMouse,
       .body = {"[Coor]", "[HRBG]", "1", "<HRBG>"},
       .items = {0, 0, 0, 0, 5, 0, 0, 0, 0, 0x80}},
      {.name = "image map then command",
       .section = kIcons,
       .body = {"[HRBG]", "<HRBG>", "[Command]", "3"},
       .items = {4, 0, 0, 0, 0, 3, 0}},
  });
}

// An "[HRBG]" item in the Skin section with `rows`, and the block expected.
ItemCase map_case(const char* name, Lines rows, Bytes block) {
  rows.insert(rows.begin(), "[HRBG]");
  rows.push_back("<HRBG>");
  return {name, kSkin, rows, block};
}

// The first byte counts the bytes after it: 4 plus the data. Bytes 1 and 3, counted from 0, hold
// the width and the number of rows, each less one but not below 0; the width is that of the last
// row's first group. Each group starts a new data byte, filled from the top bit. So "10101010
// 1111" gives 4 + 2 = 6, width 8 - 1 = 7, rows 1 - 1 = 0, then 0xAA and 0xF0.
TEST(Compile, ImageMapBlocks) {
  run_cases({
      map_case("no rows", {}, {4, 0, 0, 0, 0}),
      map_case("lone 1", {"1"}, {5, 0, 0, 0, 0, 0x80}),
      map_case("nine 1s", {"111111111"}, {6, 8, 0, 0, 0, 0xFF, 0x80}),
      map_case("width counts the first group", {"10101010 1111"}, {6, 7, 0, 0, 0, 0xAA, 0xF0}),
      map_case("seven 1s", {"1111111"}, {5, 6, 0, 0, 0, 0xFE}),
      map_case("1 six 0s 1", {"10000001"}, {5, 7, 0, 0, 0, 0x81}),
      map_case("leading blank", {" 11"}, {5, 0, 0, 0, 0, 0xC0}),
      map_case("two blanks between groups", {"11  01"}, {6, 1, 0, 0, 0, 0xC0, 0x40}),
      map_case("trailing blank", {"1010 "}, {5, 3, 0, 0, 0, 0xA0}),
      map_case("four rows", {"1001", "0110", "0110", "1001"}, {8, 3, 0, 3, 0, 0x90, 0x60, 0x60, 0x90}),
      map_case("width of the last row", {"11110000", "1"}, {6, 0, 0, 1, 0, 0xF0, 0x80}),
      map_case("empty last row", {"1100", ""}, {5, 0, 0, 1, 0, 0xC0}),
      map_case("other characters are clear", {"0x1"}, {5, 2, 0, 0, 0, 0x20}),
      map_case("comment and keyword lines are rows", {"#1", "[Coor]"}, {6, 5, 0, 1, 0, 0x40, 0}),
      map_case("end line of the section is a row", {"<Bitmap>"}, {5, 7, 0, 0, 0, 0}),
  });
}

TEST(Compile, ImageMapAtItsLimits) {
  // 255 rows and 251 data bytes are the most a block holds.
  Lines rows(7, std::string(255, '1'));  // 7 x 32 bytes
  rows.insert(rows.end(), 27, "1");      // 251 data bytes in 34 rows
  // Adds 255 - 34 = 221 empty rows, which raise the row count without adding data bytes. The last
  // row is then empty, so the width byte expected below is 0.
  rows.insert(rows.end(), 255 - rows.size(), "");
  // 255 is 4 + 251, the largest count one byte can hold, and 254 is the 255 rows less one.
  Bytes block = {255, 0, 0, 254, 0};
  for (int r = 0; r < 7; ++r) {
    // A row of 255 ones fills 31 whole bytes (248 bits); the 7 left over give 0xFE.
    block.insert(block.end(), 31, 0xFF);
    block.push_back(0xFE);
  }
  block.insert(block.end(), 27, 0x80);
  run_cases({map_case("full block", rows, block)});
}

TEST(Compile, Reports) {
  const std::string text = wrap(kIcons, {"[Coor]", "1,2,3,4", "[Command]", "1"});
  // Without detail a section's label and its "done" share a line. With detail the label's line is
  // closed first, so that each item can report on a line of its own before the section's "done".
  EXPECT_EQ(compile_text(text).console, "Skin.......done\r\nButton.....done\r\nMouse......done\r\nIcons......done\r\n");
  EXPECT_EQ(compile_text(text, true).console,
            "Skin.......\r\ndone\r\nButton.....\r\ndone\r\nMouse......\r\ndone\r\n"
            "Icons......\r\nCoor.......done\r\nCommand....done\r\ndone\r\n");
}

struct FailCase {
  const char* name;
  std::string text;
  bool detailed;
  int rc;
  Bytes compiled;       // what stays written
  std::string console;  // the report up to the failure, error report included
};

TEST(Compile, FailuresStopWithAReport) {
  const std::string ends = "Run-time error 110: the description ends too early (";
  const std::string big = "Run-time error 111: an image map is too large for its block (";
  // No "<HRBG>" follows the 256 rows, so expecting 111 and not 110 means that the row limit must
  // be noticed before the end of the text is.
  Lines rows256(256, "");
  rows256.insert(rows256.begin(), {"[BGColor]", "7", "[HRBG]"});
  Lines bytes252(8, std::string(255, '1'));  // 8 x 32 data bytes
  bytes252.insert(bytes252.begin(), "[HRBG]");
  const std::vector<FailCase> cases = {
      {.name = "empty description",
       .text = "",
       .detailed = false,
       .rc = 110,
       .compiled = {},
       .console = ends + "no end line \"<Bitmap>\")\r\n"},
      {.name = "ends in the button section",
       .text = "<Bitmap>\r\n[BGColor]\r\n5",
       .detailed = false,
       .rc = 110,
       .compiled = {0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
       .console = "Skin.......done\r\nButton.....\r\n" + ends + "no end line \"<Button>\")\r\n"},
      {.name = "ends before a data line",
       .text = "[Coor]",
       .detailed = true,
       .rc = 110,
       .compiled = {},
       .console = "Skin.......\r\nCoor.......\r\n" + ends + "no end line \"<Bitmap>\")\r\n"},
      {.name = "ctrl-z before the last end line",
       .text = "<Bitmap>\r\n<Button>\r\n<Mouse>\r\n\x1a<Icon>\r\n",
       .detailed = false,
       .rc = 110,
       .compiled = Bytes(18, 0),
       .console = "Skin.......done\r\nButton.....done\r\nMouse......done\r\nIcons......\r\n" + ends +
                  "no end line \"<Icon>\")\r\n"},
      {.name = "image map without end",
       .text = "#\r\n[HRBG]\r\n1\r\n<Bitmap>\r\n",
       .detailed = true,
       .rc = 110,
       .compiled = {},
       .console = "Skin.......\r\nImg Map....\r\n" + ends + "the image map of line 2 has no end line \"<HRBG>\")\r\n"},
      {.name = "image map of 256 rows",
       .text = join(rows256),
       .detailed = false,
       .rc = 111,
       .compiled = {7},
       .console = "Skin.......\r\n" + big + "the image map of line 3 has more than 255 rows)\r\n"},
      {.name = "image map of 256 data bytes",
       .text = join(bytes252),
       .detailed = false,
       .rc = 111,
       .compiled = {},
       .console = "Skin.......\r\n" + big + "the image map of line 1 needs more than 251 data bytes)\r\n"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = compile_text(c.text, c.detailed);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.compiled, c.compiled);
    EXPECT_EQ(r.console, c.console);
  }
}

TEST(Compile, OneDataByteTooManyFails) {
  Lines rows(7, std::string(255, '1'));
  // 7 x 32 + 28 = 252 data bytes would need a count of 256, which no longer fits the first byte.
  // With only 35 rows the row limit plays no part.
  rows.insert(rows.end(), 28, "1");  // 252 data bytes
  rows.insert(rows.begin(), "[HRBG]");
  rows.push_back("<HRBG>");
  EXPECT_EQ(compile_text(wrap(kSkin, rows)).rc, skincomp::kImageMapTooLarge);
}

}  // namespace
