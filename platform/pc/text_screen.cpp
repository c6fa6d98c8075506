/*
 * Turns console bytes into a grid of character codes with a cursor, and that grid into pixels.
 * text_write leaves the cursor inside the grid after each byte, which its next store relies on.
 * Writing changes only the cells and the cursor, so a caller must render again to see the result.
 */
#include "pc/text_screen.h"

#include <cstring>
#include <vector>

namespace pc {

namespace {

TextScreen console;

void new_line(TextScreen& s) {
  s.column = 0;
  if (++s.row < kTextRows) return;
  // Rows 1 to 24 move up by one; source and target overlap, hence memmove.
  std::memmove(s.cells[0], s.cells[1], sizeof s.cells - sizeof s.cells[0]);
  std::memset(s.cells[kTextRows - 1], ' ', kTextColumns);
  s.row = kTextRows - 1;
}

}  // namespace

void text_clear(TextScreen& s) {
  std::memset(s.cells, ' ', sizeof s.cells);
  s.row = s.column = 0;
}

void text_write(TextScreen& s, std::string_view bytes) {
  for (char c : bytes) {
    switch (c) {
      case '\r':
        s.column = 0;
        break;
      case '\n':
        new_line(s);
        break;
      case '\b':
        if (s.column > 0) --s.column;
        break;
      case '\t':
        // Runs at least once, so a tab at column 8 goes on to 16. From column 79 the wrap sets
        // column 0, which also ends the loop.
        do {
          s.cells[s.row][s.column] = ' ';
          if (++s.column == kTextColumns) new_line(s);
        } while (s.column % 8);
        break;
      default:
        s.cells[s.row][s.column] = static_cast<std::uint8_t>(c);
        if (++s.column == kTextColumns) new_line(s);
    }
  }
}

void text_render_bytes(const TextScreen& s, std::uint8_t* out, std::uint8_t unlit, std::uint8_t lit) {
  // The eight pixels of each pattern of a glyph's row.
  std::uint8_t pixels[256][8];
  // Bit 7 is the leftmost pixel: pattern 80h lights only the first of the eight.
  for (int bits = 0; bits < 256; ++bits)
    for (int bit = 0; bit < 8; ++bit) pixels[bits][bit] = bits & (0x80 >> bit) ? lit : unlit;
  for (int y = 0; y < kTextHeight; ++y) {
    const int row = y / 16, line = y % 16;
    const bool cursor_line = row == s.row && line >= 14;
    for (int column = 0; column < kTextColumns; ++column, out += 8) {
      std::uint8_t bits = font8x16[s.cells[row][column]][line];
      if (cursor_line && column == s.column) bits = 0xFF;
      std::memcpy(out, pixels[bits], 8);
    }
  }
}

void text_render(const TextScreen& s, std::uint8_t* rgb) {
  std::vector<std::uint8_t> lit(kTextWidth * kTextHeight);
  text_render_bytes(s, lit.data(), 0, kTextGrey);
  for (std::uint8_t level : lit) {
    std::memset(rgb, level, 3);
    rgb += 3;
  }
}

TextScreen& console_screen() { return console; }

}  // namespace pc
