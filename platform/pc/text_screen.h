// The PC's text screen as a DOS prompt shows it after a program: 80 x 25
// character cells (code page 437), light grey on black, written as the
// console writes, and its picture in the 8 x 16 font (640 x 400 pixels).
// Free of any window library, so that every front end can show it.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextWidth = 8 * kTextColumns;  // pixels
constexpr int kTextHeight = 16 * kTextRows;

struct TextScreen {
  std::uint8_t cells[kTextRows][kTextColumns];
  int row, column;  // the cursor
};

// Blank, the cursor at the top left, as a mode change leaves it.
void text_clear(TextScreen& s);
// Writes as the console does: CR to the line's start, LF to the next line
// (the screen scrolls up at the bottom), BS one cell back, TAB to the next
// multiple of 8; any other byte is a character. A full line wraps.
void text_write(TextScreen& s, std::string_view bytes);
// The picture, kTextWidth x kTextHeight x 3 bytes of RGB: light grey
// (kTextGrey in each of red, green and blue) on black; the cursor is the
// underline in the last two lines of its cell.
constexpr std::uint8_t kTextGrey = 170;
void text_render(const TextScreen& s, std::uint8_t* rgb);
// The same as one byte a pixel: lit where it is grey, unlit where black.
void text_render_bytes(const TextScreen& s, std::uint8_t* out, std::uint8_t unlit, std::uint8_t lit);

// The PC's screen in text mode: cleared at reset and when graphics mode
// ends, written by the program's console output.
TextScreen& console_screen();

extern const unsigned char font8x16[256][16];

}  // namespace pc
