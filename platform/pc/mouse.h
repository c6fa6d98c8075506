// The resident mouse driver behind interrupt 33h: functions 0 (reset),
// 1 (show), 2 (hide), 3 (position and buttons), 9 (graphics pointer shape,
// ES:DX -> 16 screen-mask words then 16 cursor-mask words) and 0Fh
// (mickey-to-pixel ratio). The pointer is drawn only when the hide counter
// is at the visible level 0; show never raises it above that level.
#pragma once
#include <cstdint>

namespace pc {

struct MouseDriver {
  bool installed;    // a driver answers interrupt 33h
  int hide_counter;  // 0 visible, below 0 hidden
  int x, y;          // pointer position in screen pixels
  int buttons;       // bit 0 left, bit 1 right, bit 2 middle
  int hot_x, hot_y;
  std::uint16_t screen_mask[16];
  std::uint16_t cursor_mask[16];
  int mickeys_x, mickeys_y;
};

// The driver's state, for the front ends and the display to read; only the
// driver's own functions (interrupt 33h, the host side) change it.
const MouseDriver& mouse_state();

void mouse_install(bool present);  // sets up interrupt 33h (or none)
bool mouse_visible();              // true when the pointer is drawn (a driver, hide counter at 0)

}  // namespace pc
