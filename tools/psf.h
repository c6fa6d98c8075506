// A console font 8 pixels wide in PSF format (version 1 or 2, gzip-compressed
// or plain), as Debian's console-setup-linux ships them, read for the
// build-time font converter and for the tests that check its output; and
// what the converter puts where the font lacks a character of code page 437.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace psf {

struct Font {
  unsigned height = 8;
  std::vector<std::uint8_t> glyphs;  // height bytes each, the top row first
  std::map<char32_t, int> glyph_of;  // character -> glyph index, by the unicode table
  bool has_table = false;
};

// Reads the font at path, which must be height rows high; an empty message
// means success, else the message says what is wrong.
std::string read(const std::string& path, unsigned height, Font* font);

// The glyph index the unicode table gives for ch (the first glyph that names
// it), or -1 when the font has no table or no glyph for ch.
int glyph_of(const Font& font, char32_t ch);

// The character whose glyph a font may have for ch instead (U+25B6 for the
// pointer U+25BA, U+25C0 for U+25C4), or 0 when there is none.
char32_t stand_in(char32_t ch);

// The glyph drawn here for ch, height (8 or 16) rows in the style of
// Debian's FullGreek-VGA8 and FullGreek-VGA16 fonts, for the characters of
// code page 437 they lack or (the 8-line one's Greek letters) show wrongly;
// nullptr when none is drawn at that height. A drawn glyph comes before the
// font's own.
const std::uint8_t* drawn_glyph(char32_t ch, unsigned height);

}  // namespace psf
