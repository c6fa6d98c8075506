// The mouse's host side: what the front ends feed into the driver. The
// driver's state and interrupt 33h are in mouse.h.
#pragma once

namespace pc {

// The pointer to screen pixel (x, y), held inside the 640 x 480 screen.
void mouse_host_move(int x, int y);
void mouse_host_buttons(int buttons);  // bit 0 left, bit 1 right, bit 2 middle

}  // namespace pc
