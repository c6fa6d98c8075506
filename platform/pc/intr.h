// Software interrupts through one register record, as the program makes
// them: fill the registers, call intr, read the results. Carry is bit 0 of
// r_flags.
#pragma once
#include <cstdint>

namespace pc {

struct REGPACK {
  std::uint16_t r_ax, r_bx, r_cx, r_dx, r_bp, r_si, r_di, r_ds, r_es, r_flags;
};

constexpr std::uint16_t kCarry = 0x0001;

// Runs the handler installed for intno; an interrupt without a handler
// changes nothing (as an IRET stub would).
void intr(int intno, REGPACK* regs);

// Device modules install their services: video 10h, disk 13h, DOS 21h,
// multiplex 2Fh, mouse 33h. nullptr removes a handler.
using InterruptHandler = void (*)(REGPACK& regs);
void set_interrupt_handler(int intno, InterruptHandler handler);

}  // namespace pc
