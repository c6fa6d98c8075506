// The screen as the user sees it: display memory, colours and the pointer
// rendered into RGB frames for the front ends, and the frame last seen
// (host/png.h writes frames as PNG files).
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

// The frame the user last saw in graphics mode (pointer included where it
// was visible), as 8-bit RGB, 640 x 480 x 3 bytes.
void capture_frame();                           // taken at closegraph and at the end
void render_frame(std::uint8_t* rgb);           // what the screen shows now
const std::vector<std::uint8_t>& seen_frame();  // the last seen frame (black: none)
// Only rows first to last of it (the rest of rgb is left as it is).
void render_rows(std::uint8_t* rgb, int first, int last);
// Rows first to last of the planes as colour numbers 0..15 (pointer
// included), one byte a pixel, 640 a row, in text mode too (what graphics
// mode showed last); the rest of colours is left as it is.
void render_colour_rows(std::uint8_t* colours, int first, int last);
// The 8-bit RGB of each colour number, as render_frame shows it.
void screen_colours(std::uint8_t rgb[16][3]);

// What a front end last rendered, so that the next frame renders only the
// rows that changed: display memory, colours, mode and the pointer's look.
struct RenderedScreen {
  bool valid = false;
  std::vector<std::uint8_t> state;  // planes' visible rows, palette, DAC, pointer
};
// Brings rgb (holding the frame last rendered with seen) up to date; the
// rows that changed are first to last, false when none did.
bool render_changes(std::uint8_t* rgb, RenderedScreen& seen, int* first, int* last);
// The same without rendering: seen now holds the screen as it is (as
// graphics mode shows the planes, in text mode too, when as_graphics).
bool screen_changes(RenderedScreen& seen, int* first, int* last, bool as_graphics = false);

}  // namespace pc
