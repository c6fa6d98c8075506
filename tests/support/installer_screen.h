// The machine as the installer's start-up leaves it, for tests of the
// toolkit and of the installer's own functions.
#pragma once
#include <string>
#include <vector>

#include "machine.h"

namespace testsupport {

// Resets the machine with the config (the pointer check on), then, as the
// installer starts: the 16-colour mode, the program's palette, the status
// latch free, the mouse with the arrow pointer shown. The caller takes the
// end of a run (ThrowOnEnd), so that a test fails instead of exiting.
void start_installer_screen(pc::MachineConfig config);

// What the status line was given to show, in order.
std::vector<std::string> status_texts();

}  // namespace testsupport
