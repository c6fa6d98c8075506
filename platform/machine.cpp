/*
 * Resets the emulated devices one after another, handing config's settings to the pointer check,
 * the mouse and the adapter; the adapter is set after graphics_reset has run.
 */
#include "machine.h"

#include "dos/dos_host.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/text_screen.h"
#include "pc/timer_host.h"
#include "pc/vga.h"
#include "pc/vga_host.h"
#include "graphics/graphics_host.h"

namespace pc {

void machine_reset(const MachineConfig& config) {
  vga_reset();
  vga_start_pointer_check(config.pointer_check);
  kbd_reset();
  mouse_install(config.mouse);
  tone_log_clear();
  graphics_reset();
  graphics_set_adapter(config.adapter);
  text_log_clear();
  text_clear(console_screen());
  dos_reset();
}

}  // namespace pc
