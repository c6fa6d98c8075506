// VGA adapter model: four bit planes, the sequencer map mask, the graphics
// controller registers that write modes and plane reads use, the four
// latches, the attribute palette and the DAC.
#pragma once
#include <cstdint>

namespace pc {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kBytesPerRow = 80;
constexpr int kPlaneSize = 65536;  // 819 whole rows of 80 bytes
constexpr int kPlaneRows = kPlaneSize / kBytesPerRow;

struct VgaState {
  std::uint8_t planes[4][kPlaneSize];
  std::uint8_t latch[4];
  std::uint8_t seq_index;
  std::uint8_t map_mask;  // sequencer index 2
  std::uint8_t gc_index;
  std::uint8_t set_reset;    // gc index 0
  std::uint8_t enable_sr;    // gc index 1
  std::uint8_t data_rotate;  // gc index 3: bits 0-2 rotate, bits 3-4 function
  std::uint8_t read_map;     // gc index 4
  std::uint8_t mode;         // gc index 5: bits 0-1 write mode, bit 3 read mode
  std::uint8_t bit_mask;     // gc index 8
  std::uint8_t palette[16];  // attribute controller: index -> DAC entry
  std::uint8_t dac[256][3];  // 6-bit red, green, blue
  bool graphics;             // 640 x 480 x 16 mode is on
  std::uint32_t generation;  // bumped on every change of what the screen shows
};

// The adapter's state, read-only: it changes only through the calls below.
const VgaState& vga_state();

// Power-on state: planes cleared, registers as the BIOS leaves them for the
// 16-colour mode, default palette and the 64-colour DAC set.
void vga_reset();

// What the screen shows changed: the generation moves on and the front end
// is told. Every writer of the planes, the palette, the mode or the pointer
// calls it.
void vga_screen_changed();

// The BIOS mode set: the 16-colour graphics mode on, in the power-on state
// of vga_reset, but with the generation moved on rather than started over,
// so a front end sees the new screen.
void vga_set_graphics_mode();
// Back to the text mode (display memory kept).
void vga_set_text_mode();

// CPU access to display memory at A000:off (through registers and latches).
std::uint8_t vga_cpu_read(std::uint16_t off);
void vga_cpu_write(std::uint16_t off, std::uint8_t value);
// count writes of bytes from off on (wrapping at the end of the plane), as
// vga_cpu_write of each in turn.
void vga_cpu_copy(std::uint16_t off, const std::uint8_t* bytes, unsigned count);

// Register ports: an index port selects a register, the data port after it
// reads or writes it (a word written to an index port does both, the index
// in the low byte).
constexpr std::uint16_t kSequencerIndex = 0x3C4;
constexpr std::uint16_t kSequencerData = 0x3C5;
constexpr std::uint16_t kGraphicsIndex = 0x3CE;
constexpr std::uint16_t kGraphicsData = 0x3CF;
constexpr std::uint8_t kSeqMapMask = 2;  // planes written: bit k for plane k
constexpr std::uint8_t kGcReadMap = 4;   // plane read: 0 to 3
constexpr std::uint8_t kGcMode = 5;      // bits 0-1 the write mode
void vga_port_write(std::uint16_t port, std::uint8_t value);
std::uint8_t vga_port_read(std::uint16_t port);  // the register selected; 0 for another port

// Direct plane access for the drawing operations, which write pixels
// themselves and leave the registers as a display driver does.
int vga_get_pixel(int x, int y);               // colour index 0..15, rows 0..818
void vga_put_pixel(int x, int y, int colour);  // colour index 0..15
// Pixels left to right of row y in one colour, a byte of each plane at a
// time: as vga_put_pixel on each of them (clipped alike), the screen
// changed once.
void vga_fill_row(int y, int left, int right, int colour);
void vga_driver_state();  // map mask 0Fh, write mode 0, plain write path

// What a visible pixel shows, as 6-bit levels through palette and DAC.
void vga_colour_rgb6(int colour, std::uint8_t rgb[3]);

// Video BIOS 10h, function 1000h: palette register reg 0..15 to DAC entry value & 63 (another reg: nothing).
void vga_set_palette(int reg, int value);
// Video BIOS 10h, function 1010h: DAC register reg 0..255 to red, green, blue, each & 63 (another reg: nothing).
void vga_set_dac(int reg, int r, int g, int b);

}  // namespace pc
