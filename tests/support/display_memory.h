// Display memory as a whole, for tests that set up or compare a screen:
// read through the adapter's read-only state, written through the CPU
// write path as a program writes it.
#pragma once
#include <cstdint>
#include <vector>

namespace testsupport {

// All four planes, hidden rows included, plane 0 first.
using Planes = std::vector<std::uint8_t>;
Planes display_memory();

// Writes all four planes from a copy of display_memory()'s size, one plane
// at a time through the map mask in write mode 0; every register is left
// as it was.
void load_display_memory(const Planes& planes);

// Every byte of display memory set from a fixed pseudo-random sequence, so
// that each pixel differs from its neighbours and all colours occur.
void fill_display_noise(std::uint32_t seed);

}  // namespace testsupport
