#include "machine.h"

#include "dos_host.h"
#include "keyboard.h"
#include "mouse.h"
#include "text_screen.h"
#include "timer.h"
#include "vga.h"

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
