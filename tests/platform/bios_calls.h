// The software interrupts the platform tests make, as a program makes them.
#pragma once
#include <cstdint>

#include "pc/intr.h"
#include "pc/memory.h"

namespace platformtest {

// Video BIOS 1000h: palette register BL to the DAC entry in BH.
inline void set_palette(int reg, int value) {
  pc::REGPACK r{};
  r.r_ax = 0x1000;
  r.r_bx = static_cast<std::uint16_t>(value << 8 | reg);
  pc::intr(0x10, &r);
}

// Video BIOS 1010h: one DAC register from DH (red), CH (green), CL (blue).
inline void set_dac(int reg, int red, int green, int blue) {
  pc::REGPACK r{};
  r.r_ax = 0x1010;
  r.r_bx = static_cast<std::uint16_t>(reg);
  r.r_cx = static_cast<std::uint16_t>(green << 8 | blue);
  r.r_dx = static_cast<std::uint16_t>(red << 8);
  pc::intr(0x10, &r);
}

// Mouse function 9: the pointer shape, 16 screen-mask then 16 cursor-mask words.
inline void set_pointer_shape(int hot_x, int hot_y, const std::uint16_t* masks) {
  pc::REGPACK r{};
  r.r_ax = 9;
  r.r_bx = static_cast<std::uint16_t>(hot_x);
  r.r_cx = static_cast<std::uint16_t>(hot_y);
  r.r_es = pc::FP_SEG(masks);
  r.r_dx = pc::FP_OFF(masks);
  pc::intr(0x33, &r);
}

}  // namespace platformtest
