#include "pc/vga.h"
#include "pc/vga_host.h"

#include <algorithm>
#include <cstring>

#include "host.h"
#include "pc/intr.h"
#include "pc/mouse.h"

namespace pc {

namespace {

VgaState vga;

PointerCheck pointer_check;

// Power-on palette registers of the 16-colour mode.
constexpr std::uint8_t kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

std::uint8_t rotate_right(std::uint8_t v, int n) {
  n &= 7;
  return static_cast<std::uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}

// Every write to the planes (bytes from off on, no wrap; pixels: how many
// pixels of each byte it drew): one into the visible rows while the pointer
// shows is counted when the check is on, once per pixel.
void note_write(std::uint16_t off, int pixels = 1, int bytes = 1) {
  constexpr int kVisible = kScreenHeight * kBytesPerRow;
  if (!pointer_check.enabled || !vga.graphics) return;
  if (off >= kVisible || !mouse_visible()) return;
  if (pointer_check.violations == 0) {
    pointer_check.first_x = off % kBytesPerRow * 8;
    pointer_check.first_y = off / kBytesPerRow;
  }
  pointer_check.violations += static_cast<long>(pixels) * std::min(bytes, kVisible - off);
}

// Video BIOS: function 1000h sets palette register BL to BH, function
// 1010h DAC register BX from DH, CH, CL.
void video_bios(REGPACK& r) {
  if (r.r_ax == 0x1000) vga_set_palette(r.r_bx & 0xFF, r.r_bx >> 8);
  if (r.r_ax == 0x1010) vga_set_dac(r.r_bx, r.r_dx >> 8, r.r_cx >> 8, r.r_cx & 0xFF);
}

}  // namespace

void vga_reset() {
  std::memset(&vga, 0, sizeof vga);
  vga.map_mask = 0x0F;
  vga.bit_mask = 0xFF;
  std::memcpy(vga.palette, kDefaultPalette, sizeof kDefaultPalette);
  // The 64-colour set: bits r g b R G B (5..0), 42 for the upper-case bit,
  // 21 for the lower-case one. The rest of the DAC repeats it.
  for (int i = 0; i < 256; ++i) {
    int c = i & 63;
    vga.dac[i][0] = static_cast<std::uint8_t>(42 * ((c >> 2) & 1) + 21 * ((c >> 5) & 1));
    vga.dac[i][1] = static_cast<std::uint8_t>(42 * ((c >> 1) & 1) + 21 * ((c >> 4) & 1));
    vga.dac[i][2] = static_cast<std::uint8_t>(42 * (c & 1) + 21 * ((c >> 3) & 1));
  }
  set_interrupt_handler(0x10, video_bios);
}

const VgaState& vga_state() { return vga; }

const PointerCheck& pointer_check_state() { return pointer_check; }

void vga_start_pointer_check(bool enabled) { pointer_check = {enabled, 0, 0, 0}; }

void vga_screen_changed() {
  ++vga.generation;
  frontend().screen_changed();
}

void vga_set_graphics_mode() {
  const std::uint32_t generation = vga.generation;
  vga_reset();
  vga.generation = generation;
  vga.graphics = true;
  vga_screen_changed();
}

void vga_set_text_mode() {
  vga.graphics = false;
  vga_screen_changed();
}

std::uint8_t vga_cpu_read(std::uint16_t off) {
  for (int p = 0; p < 4; ++p) vga.latch[p] = vga.planes[p][off];
  return vga.planes[vga.read_map & 3][off];
}

namespace {

// The byte plane p takes from a CPU write of value, through write mode,
// rotation, set/reset, function and bit mask against the latch.
std::uint8_t cpu_plane_byte(int p, std::uint8_t value) {
  const int write_mode = vga.mode & 3;
  const std::uint8_t latch = vga.latch[p];
  if (write_mode == 1) return latch;
  std::uint8_t data;
  std::uint8_t mask = vga.bit_mask;
  if (write_mode == 0) {
    data = rotate_right(value, vga.data_rotate & 7);
    if (vga.enable_sr & (1 << p)) data = (vga.set_reset & (1 << p)) ? 0xFF : 0x00;
  } else if (write_mode == 2) {
    data = (value & (1 << p)) ? 0xFF : 0x00;
  } else {  // write mode 3
    data = (vga.set_reset & (1 << p)) ? 0xFF : 0x00;
    mask &= rotate_right(value, vga.data_rotate & 7);
  }
  switch ((vga.data_rotate >> 3) & 3) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

// Whether every written plane takes the bytes as they come: write mode 0,
// no rotation or function, no set/reset, the whole bit mask.
bool writes_bytes_as_they_are() {
  return (vga.mode & 3) == 0 && vga.data_rotate == 0 && (vga.enable_sr & vga.map_mask) == 0 && vga.bit_mask == 0xFF;
}

}  // namespace

void vga_cpu_write(std::uint16_t off, std::uint8_t value) {
  for (int p = 0; p < 4; ++p)
    if (vga.map_mask & (1 << p)) vga.planes[p][off] = cpu_plane_byte(p, value);
  note_write(off);
  vga_screen_changed();
}

void vga_cpu_copy(std::uint16_t off, const std::uint8_t* bytes, unsigned count) {
  if (!writes_bytes_as_they_are()) {
    for (unsigned i = 0; i < count; ++i) vga_cpu_write(static_cast<std::uint16_t>(off + i), bytes[i]);
    return;
  }
  for (unsigned done = 0; done < count;) {  // the bytes wrap at the end of the plane
    const auto at = static_cast<std::uint16_t>(off + done);
    const unsigned part = std::min(count - done, static_cast<unsigned>(kPlaneSize - at));
    for (int p = 0; p < 4; ++p)
      if (vga.map_mask & (1 << p)) std::memcpy(vga.planes[p] + at, bytes + done, part);
    note_write(at, 1, static_cast<int>(part));
    done += part;
  }
  if (count > 0) vga_screen_changed();
}

void vga_port_write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kSequencerIndex:
      vga.seq_index = value;
      break;
    case kSequencerData:
      if (vga.seq_index == kSeqMapMask) vga.map_mask = value & 0x0F;
      break;
    case kGraphicsIndex:
      vga.gc_index = value;
      break;
    case kGraphicsData:
      switch (vga.gc_index) {
        case 0:
          vga.set_reset = value & 0x0F;
          break;
        case 1:
          vga.enable_sr = value & 0x0F;
          break;
        case 3:
          vga.data_rotate = value & 0x1F;
          break;
        case 4:
          vga.read_map = value & 3;
          break;
        case 5:
          vga.mode = value;
          break;
        case 8:
          vga.bit_mask = value;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

std::uint8_t vga_port_read(std::uint16_t port) {
  switch (port) {
    case kSequencerIndex:
      return vga.seq_index;
    case kSequencerData:
      return vga.seq_index == kSeqMapMask ? vga.map_mask : 0;
    case kGraphicsIndex:
      return vga.gc_index;
    case kGraphicsData:
      switch (vga.gc_index) {
        case 0:
          return vga.set_reset;
        case 1:
          return vga.enable_sr;
        case 3:
          return vga.data_rotate;
        case 4:
          return vga.read_map;
        case 5:
          return vga.mode;
        case 8:
          return vga.bit_mask;
        default:
          return 0;
      }
    default:
      return 0xFF;
  }
}

int vga_get_pixel(int x, int y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kPlaneRows) return 0;
  int off = y * kBytesPerRow + x / 8;
  int bit = 7 - (x & 7);
  int c = 0;
  for (int p = 0; p < 4; ++p) c |= ((vga.planes[p][off] >> bit) & 1) << p;
  return c;
}

void vga_put_pixel(int x, int y, int colour) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kPlaneRows) return;
  int off = y * kBytesPerRow + x / 8;
  std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    if (colour & (1 << p))
      vga.planes[p][off] |= bit;
    else
      vga.planes[p][off] &= static_cast<std::uint8_t>(~bit);
  }
  note_write(static_cast<std::uint16_t>(off));
  vga_screen_changed();
}

void vga_fill_row(int y, int left, int right, int colour) {
  left = std::max(left, 0);
  right = std::min(right, kScreenWidth - 1);
  if (y < 0 || y >= kPlaneRows || left > right) return;
  const int row = y * kBytesPerRow;
  // Pixels from to to of one byte, the byte's other bits kept.
  const auto fill_part = [&](int from, int to) {
    const auto bits = static_cast<std::uint8_t>((0xFF >> (from & 7)) & (0xFF << (7 - (to & 7))));
    const int off = row + from / 8;
    for (int p = 0; p < 4; ++p) {
      std::uint8_t& plane = vga.planes[p][off];
      plane = static_cast<std::uint8_t>(colour & (1 << p) ? plane | bits : plane & ~bits);
    }
    note_write(static_cast<std::uint16_t>(off), to - from + 1);
  };
  const int first = left / 8, last = right / 8;
  fill_part(left, std::min(right, first * 8 + 7));
  if (last > first) {
    if (const int whole = last - first - 1; whole > 0) {  // the bytes between, all eight pixels each
      const int off = row + first + 1;
      for (int p = 0; p < 4; ++p) std::memset(vga.planes[p] + off, colour & (1 << p) ? 0xFF : 0x00, whole);
      note_write(static_cast<std::uint16_t>(off), 8, whole);
    }
    fill_part(last * 8, right);
  }
  vga_screen_changed();
}

void vga_driver_state() {
  vga.map_mask = 0x0F;
  vga.mode = 0;
  vga.set_reset = 0;
  vga.enable_sr = 0;
  vga.data_rotate = 0;
  vga.bit_mask = 0xFF;
}

void vga_colour_rgb6(int colour, std::uint8_t rgb[3]) {
  const std::uint8_t* d = vga.dac[vga.palette[colour & 15] & 63];
  rgb[0] = d[0];
  rgb[1] = d[1];
  rgb[2] = d[2];
}

void vga_set_palette(int reg, int value) {
  if (reg < 0 || reg > 15) return;
  vga.palette[reg] = static_cast<std::uint8_t>(value & 63);
  vga_screen_changed();
}

void vga_set_dac(int reg, int r, int g, int b) {
  if (reg < 0 || reg > 255) return;
  vga.dac[reg][0] = static_cast<std::uint8_t>(r & 63);
  vga.dac[reg][1] = static_cast<std::uint8_t>(g & 63);
  vga.dac[reg][2] = static_cast<std::uint8_t>(b & 63);
  vga_screen_changed();
}

}  // namespace pc
