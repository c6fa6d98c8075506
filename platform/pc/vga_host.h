// The VGA's host side: the check for drawing under a visible pointer, which
// the host command line turns on and reports. The program's side is vga.h.
#pragma once

namespace pc {

// Drawing into the visible rows while the mouse pointer is shown is a
// missing hide bracket. With the check on, each such write is counted.
struct PointerCheck {
  bool enabled;
  long violations;
  int first_x, first_y;  // where the first offending write went
};
// The count so far, read-only; the check starts (from zero) or stops only
// through vga_start_pointer_check.
const PointerCheck& pointer_check_state();
void vga_start_pointer_check(bool enabled);

}  // namespace pc
