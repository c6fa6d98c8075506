/*
 * Keeps one driver record changed from two sides: int33 serves the program's register calls, and
 * the host functions bring in position and buttons. Function 3 polls the front end before it reads
 * the record, so that waiting input can arrive first. Changes to the visible pointer are reported
 * through vga_screen_changed.
 */
#include "pc/mouse.h"
#include "pc/mouse_host.h"

#include <cstring>

#include "host.h"
#include "pc/intr.h"
#include "pc/memory.h"
#include "pc/vga.h"

namespace pc {

namespace {

MouseDriver mouse;

// The driver's own arrow, until the program sets a shape.
constexpr std::uint16_t kDefaultScreen[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                              0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F};
constexpr std::uint16_t kDefaultCursor[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                              0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

void reset_driver() {
  // One level hidden, so a single show call after a reset makes the pointer visible.
  mouse.hide_counter = -1;
  mouse.x = kScreenWidth / 2;
  mouse.y = kScreenHeight / 2;
  mouse.hot_x = mouse.hot_y = 0;
  std::memcpy(mouse.screen_mask, kDefaultScreen, sizeof kDefaultScreen);
  std::memcpy(mouse.cursor_mask, kDefaultCursor, sizeof kDefaultCursor);
  mouse.mickeys_x = 8;
  mouse.mickeys_y = 16;
}

void int33(REGPACK& r) {
  switch (r.r_ax) {
    case 0x0000:
      reset_driver();
      vga_screen_changed();
      r.r_ax = 0xFFFF;
      r.r_bx = 2;
      break;
    case 0x0001:
      // Shows at level 0 are not counted, but hides are: two hides give -2 and need two shows.
      // Only the step from -1 to 0 changes the picture.
      if (mouse.hide_counter < 0 && ++mouse.hide_counter == 0) vga_screen_changed();
      break;
    case 0x0002:
      if (mouse.hide_counter-- == 0) vga_screen_changed();
      break;
    case 0x0003:
      frontend().poll();
      r.r_bx = static_cast<std::uint16_t>(mouse.buttons);
      r.r_cx = static_cast<std::uint16_t>(mouse.x);
      r.r_dx = static_cast<std::uint16_t>(mouse.y);
      break;
    case 0x0009: {
      auto* masks = static_cast<const std::uint16_t*>(MK_FP(r.r_es, r.r_dx));
      // An unknown segment leaves the old shape and hot spot in place.
      if (!masks) break;
      // The signed cast keeps negative hot spots: FFFFh becomes -1.
      mouse.hot_x = static_cast<std::int16_t>(r.r_bx);
      mouse.hot_y = static_cast<std::int16_t>(r.r_cx);
      std::memcpy(mouse.screen_mask, masks, sizeof mouse.screen_mask);
      std::memcpy(mouse.cursor_mask, masks + 16, sizeof mouse.cursor_mask);
      vga_screen_changed();
      break;
    }
    case 0x000F:
      mouse.mickeys_x = r.r_cx;
      mouse.mickeys_y = r.r_dx;
      break;
    default:
      break;
  }
}

}  // namespace

void mouse_install(bool present) {
  // Also clears the buttons, which reset_driver leaves alone. The reset has to follow, since a
  // hide counter of 0 would mean visible.
  std::memset(&mouse, 0, sizeof mouse);
  mouse.installed = present;
  reset_driver();
  set_interrupt_handler(0x33, present ? int33 : nullptr);
}

const MouseDriver& mouse_state() { return mouse; }

bool mouse_visible() { return mouse.installed && mouse.hide_counter == 0; }

void mouse_host_move(int x, int y) {
  // Clamping comes before the comparison, so pushing further against an edge counts as no move:
  // 700 becomes 639 again.
  x = x < 0 ? 0 : (x >= kScreenWidth ? kScreenWidth - 1 : x);
  y = y < 0 ? 0 : (y >= kScreenHeight ? kScreenHeight - 1 : y);
  if (x == mouse.x && y == mouse.y) return;
  mouse.x = x;
  mouse.y = y;
  if (mouse_visible()) vga_screen_changed();
}

void mouse_host_buttons(int buttons) { mouse.buttons = buttons & 7; }

}  // namespace pc
