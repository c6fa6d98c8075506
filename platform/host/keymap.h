// How a key pressed on the host becomes the word the PC's BIOS stores in
// its ring, whatever the host's keyboard layout: a character key gives the
// character the layout types (in code page 437) with the physical key's
// scan code; Alt and Ctrl combinations follow the key's label in the layout
// (Alt+S is the key labelled S); the numeric keypad gives digits with
// NumLock on and cursor keys with it off (Shift inverts it), as on a PC.
// Free of any window library, so that every front end can use it.
#pragma once
#include <cstdint>

#include "pc/keys.h"

namespace pc {

struct HostKey {
  std::uint8_t make;  // PC make code of the physical key
  bool keypad;        // a key of the numeric keypad
  int modifiers;      // shift flag bits held (Shift, Ctrl, Alt; AltGr is none of them)
  bool numlock;
  char32_t label;  // the character the layout shows on the key, 0: none
};

// Whether the key types a character of the layout (a character key with
// neither Ctrl nor Alt held): its stroke waits for that character.
bool key_types_text(const HostKey& key);

// The stroke for the key; text is the character the layout typed (0: none,
// for a key that types nothing, such as a dead key). False when the BIOS
// stores nothing for it.
bool key_stroke(const HostKey& key, char32_t text, KeyStroke* stroke);

}  // namespace pc
