/*
 * Keeps one handler slot for each interrupt number 0 to 255; both functions ignore numbers outside
 * that range.
 */
#include "pc/intr.h"

namespace pc {

namespace {
InterruptHandler handlers[256];
}

void intr(int intno, REGPACK* regs) {
  if (intno >= 0 && intno < 256 && handlers[intno]) handlers[intno](*regs);
}

void set_interrupt_handler(int intno, InterruptHandler handler) {
  if (intno >= 0 && intno < 256) handlers[intno] = handler;
}

}  // namespace pc
