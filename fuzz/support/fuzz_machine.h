// Start-up shared by the fuzz targets: a machine at power-on with drive C:
// over a fresh host folder.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/dos_host.h"
#include "host_files.h"
#include "machine.h"

namespace fuzzsupport {

// Ends the run at once, naming the line, when a condition the target
// relies on fails.
inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

// The machine with drive C: on a new folder named after tag (under
// $TMPDIR, removed when the fuzzer ends); the folder.
inline std::string start_machine_with_drive_c(const char* tag) {
  std::string folder = testsupport::fresh_dir(std::string("fuzz_") + tag);
  check(!folder.empty());
  pc::machine_reset(pc::MachineConfig{});
  std::string error;
  check(pc::dos_host_option("--drive", "C=" + folder, &error) == 1);
  check(pc::dos_start(&error));
  return folder;
}

}  // namespace fuzzsupport
