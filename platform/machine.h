// The whole emulated PC brought to its power-on state.
#pragma once
#include "graphics/graphics_host.h"

namespace pc {

struct MachineConfig {
  Adapter adapter = Adapter::Vga;
  bool mouse = true;
  bool pointer_check = false;
};

// Display, keyboard, mouse, speaker log, drawing state and DOS all back to
// power-on (the DOS drive map is dropped too).
void machine_reset(const MachineConfig& config);

}  // namespace pc
