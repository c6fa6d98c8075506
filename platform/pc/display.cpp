// What the screen shows: planes through palette and DAC, with the mouse
// pointer drawn from its masks where the driver shows it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "pc/display.h"
#include "host.h"
#include "pc/mouse.h"
#include "pc/vga.h"

namespace pc {

namespace {

// The screen at the last capture, rendered into last_frame only when the
// frame is asked for (most runs never ask).
VgaState captured;
bool have_capture = false, frame_stale = false;
std::vector<std::uint8_t> last_frame;  // the frame last seen in graphics mode

std::uint8_t to8(std::uint8_t level6) { return static_cast<std::uint8_t>((level6 * 255 + 31) / 63); }

// The pointer as it shows: whether, where, its hot spot and its masks.
struct PointerLook {
  int visible, x, y, hot_x, hot_y;
  std::uint16_t masks[32];
};

PointerLook pointer_look() {
  const MouseDriver& mouse = mouse_state();
  PointerLook p{mouse_visible() ? 1 : 0, mouse.x, mouse.y, mouse.hot_x, mouse.hot_y, {}};
  std::memcpy(p.masks, mouse.screen_mask, sizeof mouse.screen_mask);
  std::memcpy(p.masks + 16, mouse.cursor_mask, sizeof mouse.cursor_mask);
  return p;
}

PointerLook captured_pointer;

// The 8-bit RGB of each colour number through vga's palette and DAC.
void colours_of(const VgaState& vga, std::uint8_t rgb[16][3]) {
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k) rgb[c][k] = to8(vga.dac[vga.palette[c] & 63][k]);
}

// Row y of the planes as colour numbers, one byte a pixel, with the pointer
// where the driver shows it. The driver combines screen = (screen AND
// screen mask) XOR cursor mask, per colour bit: a screen-mask 0 clears the
// pixel, a cursor-mask 1 inverts it.
void colour_row(std::uint8_t* out, int y, const VgaState& vga, const PointerLook& mouse) {
  // Eight pixels per byte of each plane: the byte's bits spread into the
  // eight bytes of a word (leftmost pixel lowest), one plane bit each.
  static const auto spread = [] {
    std::array<std::uint64_t, 256> t{};
    for (int byte = 0; byte < 256; ++byte)
      for (int bit = 0; bit < 8; ++bit)
        if (byte & (0x80 >> bit)) t[byte] |= std::uint64_t{1} << (8 * bit);
    return t;
  }();
  for (int off = y * kBytesPerRow; off < (y + 1) * kBytesPerRow; ++off, out += 8) {
    const std::uint64_t colours = spread[vga.planes[0][off]] | spread[vga.planes[1][off]] << 1 |
                                  spread[vga.planes[2][off]] << 2 | spread[vga.planes[3][off]] << 3;
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(out, &colours, 8);
    else
      for (int pixel = 0; pixel < 8; ++pixel) out[pixel] = static_cast<std::uint8_t>(colours >> (8 * pixel));
  }
  out -= kScreenWidth;
  const int row = y - (mouse.y - mouse.hot_y), left = mouse.x - mouse.hot_x;
  if (!mouse.visible || row < 0 || row >= 16) return;
  for (int col = 0; col < 16; ++col) {
    const int x = left + col;
    if (x < 0 || x >= kScreenWidth) continue;
    const std::uint16_t bit = static_cast<std::uint16_t>(0x8000 >> col);
    if (!(mouse.masks[row] & bit)) out[x] = 0;
    if (mouse.masks[16 + row] & bit) out[x] ^= 15;
  }
}

// Rows first to last of the screen vga and the pointer make, as RGB.
void render_rows_of(const VgaState& vga, const PointerLook& pointer, std::uint8_t* rgb, int first, int last) {
  if (!vga.graphics) {
    std::memset(rgb, 0, kScreenWidth * kScreenHeight * 3);
    return;
  }
  std::uint8_t lut[16][3];
  colours_of(vga, lut);
  std::uint8_t row[kScreenWidth];
  std::uint8_t* p = rgb + first * kScreenWidth * 3;
  for (int y = first; y <= last; ++y) {
    colour_row(row, y, vga, pointer);
    for (int x = 0; x < kScreenWidth; ++x, p += 3) std::memcpy(p, lut[row[x]], 3);
  }
}

}  // namespace

void render_frame(std::uint8_t* rgb) { render_rows(rgb, 0, kScreenHeight - 1); }

void screen_colours(std::uint8_t rgb[16][3]) { colours_of(vga_state(), rgb); }

void render_colour_rows(std::uint8_t* colours, int first, int last) {
  const PointerLook pointer = pointer_look();
  for (int y = first; y <= last; ++y) colour_row(colours + y * kScreenWidth, y, vga_state(), pointer);
}

void render_rows(std::uint8_t* rgb, int first, int last) {
  render_rows_of(vga_state(), pointer_look(), rgb, first, last);
}

namespace {

constexpr std::size_t kRowBytes = kBytesPerRow;
constexpr std::size_t kPlaneBytes = kScreenHeight * kRowBytes;
constexpr std::size_t kColoursAt = 4 * kPlaneBytes;
constexpr std::size_t kColourBytes = sizeof VgaState::palette + sizeof VgaState::dac + 1;  // and the mode
constexpr std::size_t kPointerAt = kColoursAt + kColourBytes;

// The colours, the mode and the pointer's look, as the state keeps them.
void put_look(std::vector<std::uint8_t>& s, bool as_graphics) {
  const VgaState& vga = vga_state();
  std::memcpy(&s[kColoursAt], vga.palette, sizeof vga.palette);
  std::memcpy(&s[kColoursAt + sizeof vga.palette], vga.dac, sizeof vga.dac);
  s[kPointerAt - 1] = vga.graphics || as_graphics ? 1 : 0;
  PointerLook p = pointer_look();
  std::memcpy(&s[kPointerAt], &p, sizeof p);
}

void widen(int* first, int* last, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, kScreenHeight - 1);
  if (from > to) return;
  *first = std::min(*first, from);
  *last = std::max(*last, to);
}

void widen_to_pointer(const std::uint8_t* look, int* first, int* last) {
  PointerLook p;
  std::memcpy(&p, look, sizeof p);
  if (p.visible) widen(first, last, p.y - p.hot_y, p.y - p.hot_y + 15);
}

}  // namespace

// The planes are compared with the state in place, and only the rows that
// changed are copied: a check of a screen that changed little costs little.
bool screen_changes(RenderedScreen& seen, int* first, int* last, bool as_graphics) {
  const VgaState& vga = vga_state();
  std::vector<std::uint8_t>& state = seen.state;
  const std::vector<std::uint8_t> before(
      state.begin() + static_cast<std::ptrdiff_t>(std::min(state.size(), kColoursAt)),
      state.end());  // the look before
  state.resize(kPointerAt + sizeof(PointerLook));
  put_look(state, as_graphics);
  *first = kScreenHeight;
  *last = -1;
  if (!seen.valid || std::memcmp(&state[kColoursAt], before.data(), kColourBytes) != 0) {
    *first = 0;
    *last = kScreenHeight - 1;
    for (int plane = 0; plane < 4; ++plane) std::memcpy(&state[plane * kPlaneBytes], vga.planes[plane], kPlaneBytes);
  } else {
    for (int y = 0; y < kScreenHeight; ++y) {
      bool changed = false;
      for (int plane = 0; plane < 4 && !changed; ++plane)
        changed =
            std::memcmp(&vga.planes[plane][y * kRowBytes], &state[plane * kPlaneBytes + y * kRowBytes], kRowBytes) != 0;
      if (!changed) continue;
      widen(first, last, y, y);
      for (int plane = 0; plane < 4; ++plane)
        std::memcpy(&state[plane * kPlaneBytes + y * kRowBytes], &vga.planes[plane][y * kRowBytes], kRowBytes);
    }
    if (std::memcmp(&state[kPointerAt], &before[kColourBytes], sizeof(PointerLook)) != 0) {
      widen_to_pointer(&state[kPointerAt], first, last);
      widen_to_pointer(&before[kColourBytes], first, last);
    }
  }
  seen.valid = true;
  return *first <= *last;
}

bool render_changes(std::uint8_t* rgb, RenderedScreen& seen, int* first, int* last) {
  if (!screen_changes(seen, first, last)) return false;
  render_rows(rgb, *first, *last);
  return true;
}

void capture_frame() {
  if (!vga_state().graphics) return;
  captured = vga_state();
  captured_pointer = pointer_look();
  have_capture = frame_stale = true;
}

const std::vector<std::uint8_t>& seen_frame() {
  capture_frame();
  last_frame.resize(kScreenWidth * kScreenHeight * 3);
  if (!have_capture) std::fill(last_frame.begin(), last_frame.end(), 0);
  if (frame_stale) render_rows_of(captured, captured_pointer, last_frame.data(), 0, kScreenHeight - 1);
  frame_stale = false;
  return last_frame;
}

}  // namespace pc
