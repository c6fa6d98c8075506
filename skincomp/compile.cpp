// The number rule, the fields of a data line, image map packing and the four sections.
#include <array>
#include <algorithm>

#include "skincomp.h"

namespace skincomp {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses the number rule; false for invalid text. The value is taken modulo 2^32.
bool ParseNumber(std::string_view s, uint32_t& value) {
  std::size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool minus = s[i] == '-';
  if (s[i] == '+' || s[i] == '-') ++i;
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // A hexadecimal value must fit in 32 bits; a decimal one in the signed 32-bit range.
    uint64_t limit = hex ? 0xFFFFFFFFu : (minus ? 0x80000000u : 0x7FFFFFFFu);
    if (v > limit) return false;
  }
  value = minus ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return true;
}

enum class Item { Spacing, BGColor, Coor, HRBG, Command };

struct ItemKind {
  std::string_view keyword;
  std::string_view label;
};

constexpr std::array<ItemKind, 5> kItems = {{
    {"[Spacing]", "Spaceing..."},
    {"[BGColor]", "BGcolor...."},
    {"[Coor]", "Coor......."},
    {"[HRBG]", "Img Map...."},
    {"[Command]", "Command...."},
}};

struct Section {
  std::string_view label;
  std::string_view end_line;
  std::array<Item, 4> items;  // tested in this order
  int item_count;
  int coor_fields;        // fields of a "[Coor]" data line
  std::size_t end_zeros;  // bytes of the end record
};

constexpr std::array<Section, 4> kSections = {{
    {"Skin.......", "<Bitmap>", {Item::Spacing, Item::BGColor, Item::Coor, Item::HRBG}, 4, 4, 9},
    {"Button.....", "<Button>", {Item::Spacing, Item::BGColor, Item::Coor, Item::HRBG}, 4, 4, 9},
    {"Mouse......", "<Mouse>", {Item::Coor, Item::HRBG}, 2, 2, 0},
    {"Icons......", "<Icon>", {Item::Coor, Item::HRBG, Item::Command}, 3, 4, 11},
}};

constexpr std::string_view kMapEnd = "<HRBG>";
constexpr std::size_t kMapBlock = 256;  // the length byte counts at most 255 bytes behind it
constexpr int kMaxRows = 255;

// Compiled bytes gather in job.out and are written kOutputHold at a time.
int Emit(Job& job, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  job.out.bytes.insert(job.out.bytes.end(), p, p + n);
  return job.out.bytes.size() < kOutputHold ? 0 : Settle(job.out, *job.console);
}

// A report text goes to the console only after every compiled byte before it, so a failing
// write shows up at the same point of the report. Held back, it is written with those
// bytes by Settle, to the same effect.
int Report(Job& job, std::string_view text, bool end_line) {
  Console& con = *job.console;
  if (job.held) {
    Hold(con, text, end_line, job.out.written + job.out.bytes.size());
    return con.held.size() < kOutputHold ? 0 : Settle(job.out, con);
  }
  if (int rc = Flush(job.out)) return rc;
  return end_line ? SayLine(con, text) : Say(con, text);
}

int NextLine(Job& job, const Section& section) {
  int rc = ReadLine(job.in, job.line);
  if (rc == kDescriptionEnds) job.what = "no end line \"" + std::string(section.end_line) + "\"";
  return rc;
}

// Reads the data line of an item and writes the item's bytes.
int CompileDataLine(Job& job, const Section& section, Item item) {
  if (int rc = NextLine(job, section)) return rc;
  unsigned char bytes[8];
  std::size_t n = 0;
  auto put16 = [&](int16_t value) {
    auto v = static_cast<uint16_t>(value);
    bytes[n++] = static_cast<unsigned char>(v & 0xFF);
    bytes[n++] = static_cast<unsigned char>(v >> 8);
  };
  int pos = 1;
  if (item == Item::Spacing) {
    while (n < 4) bytes[n++] = static_cast<unsigned char>(NextField(job.line, pos));
  } else if (item == Item::BGColor) {
    bytes[n++] = static_cast<unsigned char>(NumberValue(job.line));
  } else if (item == Item::Command) {
    put16(NumberValue(job.line));
  } else {
    for (int f = 0; f < section.coor_fields; ++f) put16(NextField(job.line, pos));
  }
  return Emit(job, bytes, n);
}

int CompileItem(Job& job, const Section& section, Item item) {
  if (job.detailed) {
    if (int rc = Report(job, kItems[static_cast<int>(item)].label, false)) return rc;
  }
  int rc = item == Item::HRBG ? PackImageMap(job) : CompileDataLine(job, section, item);
  if (rc) return rc;
  return job.detailed ? Report(job, "done", true) : 0;
}

int CompileSection(Job& job, const Section& section) {
  if (int rc = Report(job, section.label, job.detailed)) return rc;
  while (job.line != section.end_line) {
    if (!job.line.empty() && job.line[0] != '#') {
      // An item that reads a data line makes it the current line; the remaining
      // keywords are tested against that line.
      for (int k = 0; k < section.item_count; ++k) {
        Item item = section.items[k];
        if (job.line == kItems[static_cast<int>(item)].keyword) {
          if (int rc = CompileItem(job, section, item)) return rc;
        }
      }
    }
    if (int rc = NextLine(job, section)) return rc;
  }
  if (int rc = Report(job, "done", true)) return rc;
  static constexpr unsigned char kZeros[16] = {};
  return Emit(job, kZeros, section.end_zeros);
}

}  // namespace

int16_t NumberValue(std::string_view text) {
  uint32_t v = 0;
  if (!ParseNumber(text, v)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

int16_t NextField(std::string_view line, int& pos) {
  auto p = static_cast<std::size_t>(pos);
  std::size_t q = p;
  if (p <= line.size()) {
    std::size_t comma = line.find(',', p - 1);
    q = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
  }
  pos = static_cast<int>(q + 1);
  return q == p ? 0 : NumberValue(line.substr(p - 1, q - p));
}

int PackImageMap(Job& job) {
  unsigned char block[kMapBlock];
  std::size_t n = 5;
  int height = 0;
  std::size_t width = 0;
  const long map_line = job.in.line_no;
  auto fail = [&](int rc, std::string_view why) {
    job.what = "the image map of line " + std::to_string(map_line) + std::string(why);
    return rc;
  };
  for (;;) {
    int rc = ReadLine(job.in, job.row);
    if (rc == kDescriptionEnds) return fail(rc, " has no end line \"<HRBG>\"");
    if (rc) return rc;
    const std::string& row = job.row;
    if (row == kMapEnd) break;
    if (++height > kMaxRows) return fail(kImageMapTooLarge, " has more than 255 rows");
    width = std::min(row.find(' '), row.size());
    for (std::size_t i = 0; i < row.size();) {
      if (row[i] == ' ') {
        ++i;
        continue;
      }
      // One byte per run of up to eight characters of a group, first character in bit 7.
      unsigned byte = 0;
      for (unsigned bit = 128; bit != 0 && i < row.size() && row[i] != ' '; bit >>= 1, ++i) {
        if (row[i] == '1') byte |= bit;
      }
      if (n == kMapBlock) return fail(kImageMapTooLarge, " needs more than 251 data bytes");
      block[n++] = static_cast<unsigned char>(byte);
    }
  }
  if (height > 0) --height;
  if (width > 0) --width;
  block[0] = static_cast<unsigned char>(n - 1);
  block[1] = static_cast<unsigned char>(width);
  block[2] = 0;
  block[3] = static_cast<unsigned char>(height);
  block[4] = 0;
  return Emit(job, block, n);
}

int CompileSections(Job& job) {
  int rc = NextLine(job, kSections[0]);
  for (const Section& section : kSections) {
    if (rc) break;
    rc = CompileSection(job, section);
  }
  // Whatever was compiled before a failure stays in the compiled file. Those bytes were
  // compiled before the failure, so a failure to write them comes first.
  if (int flushed = Settle(job.out, *job.console)) {
    job.what.clear();
    return flushed;
  }
  return rc;
}

int CompileText(std::span<const unsigned char> text, bool detailed, std::vector<unsigned char>& compiled,
                Console& console) {
  Job job;
  job.in = MemoryReader(text);
  job.console = &console;
  job.detailed = detailed;
  int rc = CompileSections(job);
  if (rc) ReportError(console, rc, job.what);
  compiled = std::move(job.out.bytes);
  return rc;
}

}  // namespace skincomp
