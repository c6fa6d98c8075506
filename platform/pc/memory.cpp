/*
 * Routes segment:offset accesses by segment number: A000h goes to the VGA, 0040h to a 256-byte
 * array, and other segments to host blocks found through MK_FP. Word accesses go through the byte
 * functions and so follow the same routing. A host address must pass through FP_SEG before MK_FP
 * can give it back.
 */
#include "pc/memory.h"

#include <vector>

#include "pc/keyboard.h"
#include "pc/vga.h"

namespace pc {

namespace {

std::uint8_t bda[256];

// Host blocks with a segment number. Segments start above the BIOS data
// area and below display memory; each block counts as 64 KiB long.
constexpr std::uint16_t kFirstFarSeg = 0x1000;
// Entry i belongs to segment 1000h + i, so entries must keep their places. The blocks stay the
// property of whoever registered them.
std::vector<const void*> far_blocks;

}  // namespace

std::uint8_t* bios_data_area() { return bda; }

std::uint8_t peekb(std::uint16_t seg, std::uint16_t off) {
  if (seg == kVideoSeg) return vga_cpu_read(off);
  if (seg == kBiosDataSeg) return off < sizeof bda ? bda[off] : 0;
  auto* p = static_cast<const std::uint8_t*>(MK_FP(seg, off));
  return p ? *p : 0;
}

void pokeb(std::uint16_t seg, std::uint16_t off, std::uint8_t value) {
  if (seg == kVideoSeg) {
    vga_cpu_write(off, value);
  } else if (seg == kBiosDataSeg) {
    if (off < sizeof bda) bda[off] = value;
  } else if (auto* p = static_cast<std::uint8_t*>(MK_FP(seg, off))) {
    *p = value;
  }
}

void pokeb_copy(std::uint16_t seg, std::uint16_t off, const std::uint8_t* bytes, unsigned count) {
  if (seg == kVideoSeg) {
    vga_cpu_copy(off, bytes, count);  // the screen changes once
    return;
  }
  for (unsigned i = 0; i < count; ++i) pokeb(seg, static_cast<std::uint16_t>(off + i), bytes[i]);
}

std::uint16_t peek(std::uint16_t seg, std::uint16_t off) {
  // The cast wraps the offset: a word at FFFFh takes its high byte from offset 0 of the same
  // segment.
  return static_cast<std::uint16_t>(peekb(seg, off) | peekb(seg, static_cast<std::uint16_t>(off + 1)) << 8);
}

void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value) {
  pokeb(seg, off, static_cast<std::uint8_t>(value));
  pokeb(seg, static_cast<std::uint16_t>(off + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t FP_SEG(const void* p) {
  // An address seen before keeps its number; the third distinct one gets 1002h.
  for (std::size_t i = 0; i < far_blocks.size(); ++i)
    if (far_blocks[i] == p) return static_cast<std::uint16_t>(kFirstFarSeg + i);
  far_blocks.push_back(p);
  return static_cast<std::uint16_t>(kFirstFarSeg + far_blocks.size() - 1);
}

std::uint16_t FP_OFF(const void*) { return 0; }

void* MK_FP(std::uint16_t seg, std::uint16_t off) {
  if (seg < kFirstFarSeg || seg - kFirstFarSeg >= static_cast<int>(far_blocks.size())) return nullptr;
  return const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(far_blocks[seg - kFirstFarSeg]) + off);
}

void disable() {}
void enable() {}

std::uint8_t inportb(std::uint16_t port) {
  if (port == kKeyboardData) return kbd_port60();
  return vga_port_read(port);
}

void outportb(std::uint16_t port, std::uint8_t value) { vga_port_write(port, value); }

void outport(std::uint16_t port, std::uint16_t value) {
  // The low byte goes first because it selects the register: 0F01h to 3CEh picks register 1, then
  // stores 0Fh in it.
  vga_port_write(port, static_cast<std::uint8_t>(value));
  vga_port_write(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace pc
