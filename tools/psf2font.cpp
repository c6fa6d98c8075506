// Build-time converter: reads a console font 8 pixels wide in PSF format
// (version 1 or 2, gzip-compressed or plain) and writes a C++ source with
// its 256 glyphs ordered by code page 437 character code, as the array
// font8xHEIGHT (the display driver's 8 x 8 font, the text screen's 8 x 16
// one). The font's unicode table says which glyph shows which character;
// without a table the glyphs are taken to be in code page 437 order already.
//
//   psf2font FONT.psf[.gz] OUTPUT.cpp HEIGHT
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

using pc::kCp437;

struct Font {
  unsigned height = 8;
  std::vector<std::uint8_t> glyphs;  // height bytes each
  std::map<char32_t, int> glyph_of;  // character -> glyph index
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
std::string parse(const std::vector<std::uint8_t>& file, unsigned want_height, Font& font) {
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
  if (width != 8 || height != want_height) return "not an 8 x " + std::to_string(want_height) + " font";
  if (count < 1 || count > 65536 || header > file.size() || (file.size() - header) / height < count)
    return "glyph data missing";
  font.height = height;
  font.glyphs.assign(data + header, data + header + height * count);
  font.has_table = has_table;
  if (!has_table) return "";
  const std::uint8_t* table = data + header + height * count;
  bool ok = v2 ? read_table2(font, table, end, static_cast<int>(count))
               : read_table1(font, table, end, static_cast<int>(count));
  return ok ? "" : "unicode table cut short";
}

// The glyph for a code page 437 code: by the unicode table, else the
// replacement character, else "?", else blank.
int glyph_for(const Font& font, int code) {
  int count = static_cast<int>(font.glyphs.size() / font.height);
  if (!font.has_table) return code < count ? code : -1;
  for (char32_t ch : {kCp437[code], char32_t{0xFFFD}, char32_t{'?'}}) {
    auto it = font.glyph_of.find(ch);
    if (it != font.glyph_of.end()) return it->second;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned height = argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
  if (argc != 4 || (height != 8 && height != 16)) {
    std::fprintf(stderr, "usage: psf2font FONT.psf[.gz] OUTPUT.cpp 8|16\n");
    return 2;
  }
  std::vector<std::uint8_t> file;
  if (!read_all(argv[1], file)) {
    std::fprintf(stderr, "psf2font: cannot read %s\n", argv[1]);
    return 1;
  }
  Font font;
  std::string error = parse(file, height, font);
  if (!error.empty()) {
    std::fprintf(stderr, "psf2font: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "psf2font: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated by psf2font from %s; do not edit.\n", argv[1]);
  std::fprintf(out, "namespace pc {\n\nextern const unsigned char font8x%u[256][%u];\n", height, height);
  std::fprintf(out, "const unsigned char font8x%u[256][%u] = {\n", height, height);
  for (int code = 0; code < 256; ++code) {
    int g = glyph_for(font, code);
    std::fprintf(out, "    {");
    for (unsigned row = 0; row < height; ++row)
      std::fprintf(out, "0x%02X%s", g < 0 ? 0 : font.glyphs[height * g + row], row + 1 < height ? ", " : "");
    std::fprintf(out, "},  // %02X\n", code);
  }
  std::fprintf(out, "};\n\n}  // namespace pc\n");
  bool ok = std::fclose(out) == 0;
  if (!ok) std::fprintf(stderr, "psf2font: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
