#include "psf.h"

#include <zlib.h>

#include <span>

namespace psf {

namespace {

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

}  // namespace

std::string read(const std::string& path, unsigned height, Font* font) {
  std::vector<std::uint8_t> file;
  if (!read_all(path.c_str(), file)) return "cannot read the file";
  return parse(file, height, *font);
}

namespace {

struct Drawn {
  char32_t ch;
  std::uint8_t rows[16];
};

// The 8-line fonts lack some characters and have the Greek letters of E0h
// to EFh mixed up with other glyphs (alpha shows the sharp s, gamma a box
// line, pi the identity sign), so those are drawn here too.
constexpr Drawn kDrawn8[] = {
    {0x00E5, {0x38, 0x6C, 0x38, 0x0C, 0x7C, 0xCC, 0x76, 0x00}},  // a with ring above
    {0x00EC, {0x30, 0x18, 0x00, 0x38, 0x18, 0x18, 0x3C, 0x00}},  // i with grave
    {0x00C5, {0x38, 0x6C, 0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x00}},  // A with ring above
    {0x00F2, {0x30, 0x18, 0x7C, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}},  // o with grave
    {0x20A7, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},  // peseta sign
    {0x2310, {0x00, 0x00, 0x00, 0xFE, 0xC0, 0xC0, 0x00, 0x00}},  // reversed not sign
    {0x03B1, {0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00}},  // alpha
    {0x0393, {0xFE, 0x62, 0x60, 0x60, 0x60, 0x60, 0xF0, 0x00}},  // Gamma
    {0x03C0, {0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x00}},  // pi
    {0x03A3, {0xFE, 0xC6, 0x60, 0x30, 0x60, 0xC6, 0xFE, 0x00}},  // Sigma
    {0x03C3, {0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00}},  // sigma
    {0x03C4, {0x00, 0x76, 0xDC, 0x18, 0x18, 0x18, 0x18, 0x00}},  // tau
    {0x03A6, {0xFC, 0x30, 0x78, 0xCC, 0xCC, 0x78, 0x30, 0xFC}},  // Phi
    {0x0398, {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x6C, 0x38, 0x00}},  // Theta
    {0x03A9, {0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00}},  // Omega
    {0x03B4, {0x1C, 0x30, 0x18, 0x7C, 0xCC, 0xCC, 0x78, 0x00}},  // delta
    {0x221E, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},  // infinity
    {0x03C6, {0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0}},  // phi
    {0x03B5, {0x38, 0x60, 0xC0, 0xF8, 0xC0, 0x60, 0x38, 0x00}},  // epsilon
    {0x2229, {0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},  // intersection
    {0x2261, {0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00}},  // identical to
};

// The 16-line fonts lack only these.
constexpr Drawn kDrawn16[] = {
    {0x00E5, {0x00, 0x38, 0x6C, 0x38, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0xCC, 0xCC, 0x76, 0x00, 0x00, 0x00, 0x00}},
    {0x00EC, {0x00, 0x00, 0x30, 0x18, 0x00, 0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x00, 0x00, 0x00, 0x00}},
    {0x00C5, {0x38, 0x6C, 0x38, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
    {0x00F2, {0x00, 0x00, 0x30, 0x18, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00}},
};

}  // namespace

char32_t stand_in(char32_t ch) {
  switch (ch) {
    case 0x25BA:
      return 0x25B6;
    case 0x25C4:
      return 0x25C0;
    default:
      return 0;
  }
}

const std::uint8_t* drawn_glyph(char32_t ch, unsigned height) {
  if (height != 8 && height != 16) return nullptr;
  std::span<const Drawn> drawn = height == 8 ? std::span<const Drawn>(kDrawn8) : std::span<const Drawn>(kDrawn16);
  for (const Drawn& d : drawn)
    if (d.ch == ch) return d.rows;
  return nullptr;
}

int glyph_of(const Font& font, char32_t ch) {
  auto it = font.glyph_of.find(ch);
  return it == font.glyph_of.end() ? -1 : it->second;
}

}  // namespace psf
