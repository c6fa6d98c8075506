// The keyboard's host side: what the front ends feed in (key words into the
// BIOS ring, scan codes on port 60h, modifiers the window holds) and what
// they ask before feeding more. The program's side is keyboard.h.
#pragma once
#include <cstdint>

namespace pc {

// Puts one key word (scan code << 8 | character) into the ring; false when
// the ring is full. The modifier flags stay set until the program has read
// that key completely (for an extended key: both codes).
bool kbd_push(std::uint16_t word, int modifiers);
void kbd_scan(std::uint8_t code);  // port 60h value
// True while a key pushed with modifiers has not been read completely (the
// script waits with its next event until then).
bool kbd_modifier_pending();
bool kbd_full();                // true when the ring takes no further key word
bool kbd_empty();               // true when no key word waits in the ring
void kbd_set_shift(int flags);  // host-held modifiers (window front end)

}  // namespace pc
