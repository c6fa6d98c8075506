// What the screen shows: planes through palette and DAC, with the mouse
// pointer drawn from its masks where the driver shows it.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pc/display.h"
#include "host.h"
#include "pc/mouse.h"
#include "pc/vga.h"

namespace pc {

namespace {

// The pointer as it shows: whether, where, its hot spot and its masks.
struct PointerLook {
  int visible, x, y, hot_x, hot_y;
  std::uint16_t masks[32];  // the screen mask, then the cursor mask
};

PointerLook pointer_look() {
  const MouseDriver& mouse = mouse_state();
  PointerLook p{mouse_visible() ? 1 : 0, mouse.x, mouse.y, mouse.hot_x, mouse.hot_y, {}};
  std::memcpy(p.masks, mouse.screen_mask, sizeof mouse.screen_mask);
  std::memcpy(p.masks + 16, mouse.cursor_mask, sizeof mouse.cursor_mask);
  return p;
}

// What the screen shows, in one record: the planes' visible rows, the
// palette, the DAC, the mode and the pointer's look.
constexpr std::size_t kRowBytes = kBytesPerRow;
constexpr std::size_t kPlaneBytes = kScreenHeight * kRowBytes;
constexpr std::size_t kColoursAt = 4 * kPlaneBytes;
constexpr std::size_t kDacAt = kColoursAt + sizeof VgaState::palette;
constexpr std::size_t kColourBytes = sizeof VgaState::palette + sizeof VgaState::dac + 1;  // and the mode
constexpr std::size_t kPointerAt = kColoursAt + kColourBytes;
constexpr std::size_t kStateBytes = kPointerAt + sizeof(PointerLook);

// Into s, whose room is kept from one call to the next.
void read_screen_state(std::vector<std::uint8_t>& s) {
  const VgaState& vga = vga_state();
  s.resize(kStateBytes);
  for (int plane = 0; plane < 4; ++plane) std::memcpy(&s[plane * kPlaneBytes], vga.planes[plane], kPlaneBytes);
  std::memcpy(&s[kColoursAt], vga.palette, sizeof vga.palette);
  std::memcpy(&s[kDacAt], vga.dac, sizeof vga.dac);
  s[kPointerAt - 1] = vga.graphics ? 1 : 0;
  PointerLook p = pointer_look();
  std::memcpy(&s[kPointerAt], &p, sizeof p);
}

std::vector<std::uint8_t> screen_state() {
  std::vector<std::uint8_t> s;
  read_screen_state(s);
  return s;
}

// The screen taken at the last capture, rendered only when a frame is asked
// for (most runs never ask).
std::vector<std::uint8_t> captured;
std::vector<std::uint8_t> last_frame;

std::uint8_t to8(std::uint8_t level6) { return static_cast<std::uint8_t>((level6 * 255 + 31) / 63); }

// The 8-bit RGB of each of the 16 colours, through palette and DAC.
void colour_table(const std::uint8_t* state, std::uint8_t lut[16][3]) {
  for (int c = 0; c < 16; ++c) {
    const std::uint8_t* level = state + kDacAt + 3 * (state[kColoursAt + c] & 63);
    for (int k = 0; k < 3; ++k) lut[c][k] = to8(level[k]);
  }
}

int pixel_of(const std::uint8_t* state, int x, int y) {
  const std::size_t off = static_cast<std::size_t>(y) * kRowBytes + static_cast<std::size_t>(x / 8);
  const int bit = 7 - (x & 7);
  int c = 0;
  for (int p = 0; p < 4; ++p) c |= ((state[p * kPlaneBytes + off] >> bit) & 1) << p;
  return c;
}

// The driver combines screen = (screen AND screen mask) XOR cursor mask, per
// colour bit: a screen-mask 0 clears the pixel, a cursor-mask 1 inverts it.
void draw_pointer(const std::uint8_t* state, const std::uint8_t lut[16][3], std::uint8_t* rgb, int first, int last) {
  PointerLook mouse;
  std::memcpy(&mouse, state + kPointerAt, sizeof mouse);
  int left = mouse.x - mouse.hot_x, top = mouse.y - mouse.hot_y;
  for (int row = 0; row < 16; ++row) {
    int y = top + row;
    if (y < first || y > last) continue;
    for (int col = 0; col < 16; ++col) {
      int x = left + col;
      if (x < 0 || x >= kScreenWidth) continue;
      std::uint16_t bit = static_cast<std::uint16_t>(0x8000 >> col);
      int colour = pixel_of(state, x, y);
      if (!(mouse.masks[row] & bit)) colour = 0;
      if (mouse.masks[16 + row] & bit) colour ^= 15;
      std::memcpy(rgb + (y * kScreenWidth + x) * 3, lut[colour], 3);
    }
  }
}

// Rows first to last of the screen a state record holds.
void render_state(const std::uint8_t* state, std::uint8_t* rgb, int first, int last) {
  if (!state[kPointerAt - 1]) {
    std::memset(rgb, 0, kScreenWidth * kScreenHeight * 3);
    return;
  }
  std::uint8_t lut[16][3];
  colour_table(state, lut);
  // Eight pixels per byte of each plane: the byte's bits spread into the
  // eight bytes of a word (leftmost pixel lowest), one plane bit each.
  static const auto spread = [] {
    std::array<std::uint64_t, 256> t{};
    for (int byte = 0; byte < 256; ++byte)
      for (int bit = 0; bit < 8; ++bit)
        if (byte & (0x80 >> bit)) t[byte] |= std::uint64_t{1} << (8 * bit);
    return t;
  }();
  std::uint8_t* p = rgb + first * kScreenWidth * 3;
  for (std::size_t off = first * kRowBytes; off < (last + 1) * kRowBytes; ++off) {
    std::uint64_t colours = spread[state[off]] | spread[state[kPlaneBytes + off]] << 1 |
                            spread[state[2 * kPlaneBytes + off]] << 2 | spread[state[3 * kPlaneBytes + off]] << 3;
    for (int pixel = 0; pixel < 8; ++pixel, p += 3, colours >>= 8) std::memcpy(p, lut[colours & 15], 3);
  }
  PointerLook pointer;
  std::memcpy(&pointer, state + kPointerAt, sizeof pointer);
  if (pointer.visible) draw_pointer(state, lut, rgb, first, last);
}

void widen(int* first, int* last, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, kScreenHeight - 1);
  if (from > to) return;
  *first = std::min(*first, from);
  *last = std::max(*last, to);
}

void widen_to_pointer(const std::uint8_t* state, int* first, int* last) {
  PointerLook p;
  std::memcpy(&p, state + kPointerAt, sizeof p);
  if (p.visible) widen(first, last, p.y - p.hot_y, p.y - p.hot_y + 15);
}

}  // namespace

void render_frame(std::uint8_t* rgb) { render_rows(rgb, 0, kScreenHeight - 1); }

void render_rows(std::uint8_t* rgb, int first, int last) { render_state(screen_state().data(), rgb, first, last); }

bool render_changes(std::uint8_t* rgb, RenderedScreen& seen, int* first, int* last) {
  std::vector<std::uint8_t> now = screen_state();
  *first = kScreenHeight;
  *last = -1;
  if (!seen.valid || std::memcmp(&now[kColoursAt], &seen.state[kColoursAt], kColourBytes) != 0) {
    *first = 0;
    *last = kScreenHeight - 1;
  } else {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int plane = 0; plane < 4; ++plane) {
        std::size_t at = plane * kPlaneBytes + y * kRowBytes;
        if (std::memcmp(&now[at], &seen.state[at], kRowBytes) != 0) {
          widen(first, last, y, y);
          break;
        }
      }
    if (std::memcmp(&now[kPointerAt], &seen.state[kPointerAt], sizeof(PointerLook)) != 0) {
      widen_to_pointer(now.data(), first, last);
      widen_to_pointer(seen.state.data(), first, last);
    }
  }
  seen.state.swap(now);
  seen.valid = true;
  if (*first > *last) return false;
  render_state(seen.state.data(), rgb, *first, *last);
  return true;
}

void capture_frame() {
  if (vga_state().graphics) read_screen_state(captured);
}

const std::vector<std::uint8_t>& seen_frame() {
  capture_frame();
  last_frame.assign(kScreenWidth * kScreenHeight * 3, 0);
  if (!captured.empty()) render_state(captured.data(), last_frame.data(), 0, kScreenHeight - 1);
  return last_frame;
}

}  // namespace pc
