/*
 * Copies the adapter's four planes out as one block and puts such a block back. Reading takes the
 * bytes straight from the state, while loading goes through port and CPU writes, so it must set
 * the registers that shape a write and restore them afterwards. The noise fill builds a full-size
 * block and loads it the same way.
 */
#include "display_memory.h"

#include "pc/vga.h"

namespace testsupport {

namespace {

void set_register(std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
  pc::vga_port_write(index_port, index);
  pc::vga_port_write(static_cast<std::uint16_t>(index_port + 1), value);
}

}  // namespace

Planes display_memory() {
  const auto* p = &pc::vga_state().planes[0][0];
  return Planes(p, p + sizeof pc::vga_state().planes);
}

void load_display_memory(const Planes& planes) {
  const pc::VgaState& vga = pc::vga_state();
  // Saved as values, since the port writes below change the state that vga refers to.
  const std::uint8_t enable_sr = vga.enable_sr, data_rotate = vga.data_rotate, mode = vga.mode, bit_mask = vga.bit_mask,
                     map_mask = vga.map_mask, gc_index = vga.gc_index, seq_index = vga.seq_index;
  set_register(0x3CE, 1, 0);     // no set/reset
  set_register(0x3CE, 3, 0);     // no rotation, data replaces
  set_register(0x3CE, 5, 0);     // write mode 0
  set_register(0x3CE, 8, 0xFF);  // every bit
  for (int p = 0; p < 4; ++p) {
    set_register(0x3C4, 2, static_cast<std::uint8_t>(1 << p));
    for (int off = 0; off < pc::kPlaneSize; ++off)
      pc::vga_cpu_write(static_cast<std::uint16_t>(off), planes[static_cast<std::size_t>(p) * pc::kPlaneSize + off]);
  }
  set_register(0x3CE, 1, enable_sr);
  set_register(0x3CE, 3, data_rotate);
  set_register(0x3CE, 5, mode);
  set_register(0x3CE, 8, bit_mask);
  set_register(0x3C4, 2, map_mask);
  // The index registers come last because every set_register call changes one of them.
  pc::vga_port_write(0x3CE, gc_index);
  pc::vga_port_write(0x3C4, seq_index);
}

void fill_display_noise(std::uint32_t seed) {
  Planes planes(sizeof pc::vga_state().planes);
  for (auto& byte : planes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  load_display_memory(planes);
}

}  // namespace testsupport
