// Draws arbitrary files as pictures: the loader must end without reading
// past its buffer, with one of its results, and with a position on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BMP.h"
#include "dos_host.h"
#include "machine.h"

namespace {

// Drive C: on a fresh host folder of its own.
std::string start_machine() {
  char pattern[] = "/tmp/fuzz_pcx_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  pc::machine_reset(pc::MachineConfig{});
  std::string error;
  if (pc::dos_host_option("--drive", std::string("C=") + dir, &error) != 1 || !pc::dos_start(&error))
    std::abort();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = start_machine();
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
