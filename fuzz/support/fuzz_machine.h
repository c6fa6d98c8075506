// Start-up shared by the fuzz targets: a machine at power-on with drive C:
// over a fresh host folder.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos_host.h"
#include "machine.h"

namespace fuzzsupport {

// Ends the run at once, naming the line, when a condition the target
// relies on fails.
inline void Check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

// The machine with drive C: on a new folder named after tag; the folder.
inline std::string StartMachineWithDriveC(const char* tag) {
  std::string pattern = std::string("/tmp/fuzz_") + tag + "_XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr);
  pc::machine_reset(pc::MachineConfig{});
  std::string error;
  Check(pc::dos_host_option("--drive", "C=" + pattern, &error) == 1);
  Check(pc::dos_start(&error));
  return pattern;
}

}  // namespace fuzzsupport
