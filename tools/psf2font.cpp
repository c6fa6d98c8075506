// Build-time converter: reads an 8 x 8 console font in PSF format (version 1
// or 2, gzip-compressed or plain) and writes a C++ source with the display
// driver's 256 glyphs, ordered by code page 437 character code. The font's
// unicode table says which glyph shows which character; without a table the
// glyphs are taken to be in code page 437 order already.
//
//   psf2font FONT.psf[.gz] OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437: the character each code shows.
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Font {
  std::vector<std::uint8_t> glyphs;      // 8 bytes each
  std::map<char32_t, int> glyph_of;      // character -> glyph index
  bool has_table = false;
};

bool read_all(const char* path, std::vector<std::uint8_t>& out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  std::uint8_t buf[4096];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

unsigned le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24; }

// Adds a character for a glyph; the first glyph named for a character wins.
void name(Font& font, char32_t ch, int glyph) { font.glyph_of.emplace(ch, glyph); }

// Version 1 table: per glyph, 16-bit characters; FFFEh starts a sequence
// (ignored), FFFFh ends the glyph's entry.
bool read_table1(Font& font, const std::uint8_t* p, const std::uint8_t* end, int count) {
  for (int g = 0; g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (end - p < 2) return false;
      unsigned u = p[0] | p[1] << 8;
      p += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE)
        in_sequence = true;
      else if (!in_sequence)
        name(font, u, g);
    }
  }
  return true;
}

// Version 2 table: per glyph, UTF-8 characters; FEh starts a sequence
// (ignored), FFh ends the glyph's entry.
bool read_table2(Font& font, const std::uint8_t* p, const std::uint8_t* end, int count) {
  for (int g = 0; g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (p >= end) return false;
      std::uint8_t b = *p++;
      if (b == 0xFF) break;
      if (b == 0xFE) {
        in_sequence = true;
        continue;
      }
      int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      char32_t ch = more ? b & (0x3F >> more) : b;
      if (end - p < more) return false;
      for (int i = 0; i < more; ++i) ch = ch << 6 | (*p++ & 0x3F);
      if (!in_sequence) name(font, ch, g);
    }
  }
  return true;
}

// Reads the font; an empty message means success.
std::string parse(const std::vector<std::uint8_t>& file, Font& font) {
  const std::uint8_t* data = file.data();
  const std::uint8_t* end = data + file.size();
  unsigned count, height, width = 8, header;
  bool has_table;
  bool v2 = file.size() >= 32 && le32(data) == 0x864AB572;
  if (v2) {
    header = le32(data + 8);
    has_table = le32(data + 12) & 1;
    count = le32(data + 16);
    height = le32(data + 24);
    width = le32(data + 28);
    if (le32(data + 20) != height * ((width + 7) / 8)) return "inconsistent glyph size";
  } else if (file.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    header = 4;
    count = data[2] & 1 ? 512 : 256;
    has_table = data[2] & 6;
    height = data[3];
  } else {
    return "not a PSF font";
  }
  if (width != 8 || height != 8) return "not an 8 x 8 font";
  if (count < 1 || count > 65536 || header > file.size() || (file.size() - header) / 8 < count)
    return "glyph data missing";
  font.glyphs.assign(data + header, data + header + 8 * count);
  font.has_table = has_table;
  if (!has_table) return "";
  const std::uint8_t* table = data + header + 8 * count;
  bool ok = v2 ? read_table2(font, table, end, static_cast<int>(count))
               : read_table1(font, table, end, static_cast<int>(count));
  return ok ? "" : "unicode table cut short";
}

// The glyph for a code page 437 code: by the unicode table, else the
// replacement character, else "?", else blank.
int glyph_for(const Font& font, int code) {
  int count = static_cast<int>(font.glyphs.size() / 8);
  if (!font.has_table) return code < count ? code : -1;
  for (char32_t ch : {kCp437[code], char32_t{0xFFFD}, char32_t{'?'}}) {
    auto it = font.glyph_of.find(ch);
    if (it != font.glyph_of.end()) return it->second;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2font FONT.psf[.gz] OUTPUT.cpp\n");
    return 2;
  }
  std::vector<std::uint8_t> file;
  if (!read_all(argv[1], file)) {
    std::fprintf(stderr, "psf2font: cannot read %s\n", argv[1]);
    return 1;
  }
  Font font;
  std::string error = parse(file, font);
  if (!error.empty()) {
    std::fprintf(stderr, "psf2font: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "psf2font: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated by psf2font from %s; do not edit.\n#include \"graphics.h\"\n\n", argv[1]);
  std::fprintf(out, "namespace pc {\n\nconst unsigned char font8x8[256][8] = {\n");
  for (int code = 0; code < 256; ++code) {
    int g = glyph_for(font, code);
    std::fprintf(out, "    {");
    for (int row = 0; row < 8; ++row)
      std::fprintf(out, "0x%02X%s", g < 0 ? 0 : font.glyphs[8 * g + row], row < 7 ? ", " : "");
    std::fprintf(out, "},  // %02X\n", code);
  }
  std::fprintf(out, "};\n\n}  // namespace pc\n");
  bool ok = std::fclose(out) == 0;
  if (!ok) std::fprintf(stderr, "psf2font: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
