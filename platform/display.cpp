// What the screen shows: planes through palette and DAC, with the mouse
// pointer drawn from its masks where the driver shows it.
#include <cstring>
#include <vector>

#include "host.h"
#include "mouse.h"
#include "vga.h"

namespace pc {

namespace {

std::vector<std::uint8_t> last_frame;  // the frame last seen in graphics mode

std::uint8_t to8(std::uint8_t level6) { return static_cast<std::uint8_t>((level6 * 255 + 31) / 63); }

void put_rgb(std::uint8_t* rgb, int x, int y, int colour) {
  std::uint8_t c[3];
  vga_colour_rgb6(colour, c);
  std::uint8_t* p = rgb + (y * kScreenWidth + x) * 3;
  p[0] = to8(c[0]);
  p[1] = to8(c[1]);
  p[2] = to8(c[2]);
}

// The driver combines screen = (screen AND screen mask) XOR cursor mask, per
// colour bit: a screen-mask 0 clears the pixel, a cursor-mask 1 inverts it.
void draw_pointer(std::uint8_t* rgb) {
  int left = mouse.x - mouse.hot_x, top = mouse.y - mouse.hot_y;
  for (int row = 0; row < 16; ++row) {
    int y = top + row;
    if (y < 0 || y >= kScreenHeight) continue;
    for (int col = 0; col < 16; ++col) {
      int x = left + col;
      if (x < 0 || x >= kScreenWidth) continue;
      std::uint16_t bit = static_cast<std::uint16_t>(0x8000 >> col);
      int colour = vga_get_pixel(x, y);
      if (!(mouse.screen_mask[row] & bit)) colour = 0;
      if (mouse.cursor_mask[row] & bit) colour ^= 15;
      put_rgb(rgb, x, y, colour);
    }
  }
}

}  // namespace

void render_frame(std::uint8_t* rgb) {
  if (!vga.graphics) {
    std::memset(rgb, 0, kScreenWidth * kScreenHeight * 3);
    return;
  }
  std::uint8_t lut[16][3];
  for (int c = 0; c < 16; ++c) {
    std::uint8_t level[3];
    vga_colour_rgb6(c, level);
    for (int k = 0; k < 3; ++k) lut[c][k] = to8(level[k]);
  }
  // Eight pixels per byte of each plane.
  std::uint8_t* p = rgb;
  for (int off = 0; off < kScreenHeight * kBytesPerRow; ++off) {
    const int b0 = vga.planes[0][off], b1 = vga.planes[1][off], b2 = vga.planes[2][off], b3 = vga.planes[3][off];
    for (int bit = 7; bit >= 0; --bit, p += 3) {
      const int c = (b0 >> bit & 1) | (b1 >> bit & 1) << 1 | (b2 >> bit & 1) << 2 | (b3 >> bit & 1) << 3;
      p[0] = lut[c][0];
      p[1] = lut[c][1];
      p[2] = lut[c][2];
    }
  }
  if (mouse_visible()) draw_pointer(rgb);
}

void capture_frame() {
  if (!vga.graphics) return;
  last_frame.resize(kScreenWidth * kScreenHeight * 3);
  render_frame(last_frame.data());
}

const std::vector<std::uint8_t>& seen_frame() {
  capture_frame();
  if (last_frame.empty()) last_frame.assign(kScreenWidth * kScreenHeight * 3, 0);
  return last_frame;
}

}  // namespace pc
