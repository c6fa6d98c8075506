// Draws arbitrary files as pictures: the loader must end without reading
// past its buffer, with one of its results, and with a position on the screen.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "BMP.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzzsupport::start_machine_with_drive_c("pcx");
  if (size < 4) return 0;
  // The first four bytes are the position, the rest is the file.
  auto x0 = static_cast<std::int16_t>(data[0] | data[1] << 8);
  auto y = static_cast<std::int16_t>(data[2] | data[3] << 8);
  std::ofstream(folder + "/PIC.PCX", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
  std::int16_t x = x0;
  int r = PCX_Window(&x, &y, "C:\\PIC.PCX");
  bool known = r == 0 || r == -1 || r == -2;
  bool placed = x == x0 || (x >= 0 && x <= 639 && x % 8 == 0);
  if (!known || !placed) __builtin_trap();
  return 0;
}
