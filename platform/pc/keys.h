// PC keys: names as scripts write them, and the words the BIOS puts into
// the keyboard buffer for them (scan code in the high byte, character in the
// low byte, 0 for an extended key).
#pragma once
#include <cstdint>
#include <string>

namespace pc {

struct KeyStroke {
  std::uint16_t word;  // what the BIOS stores in the ring
  std::uint8_t make;   // make code on port 60h
  int modifiers;       // shift flag bits held while the key is down
  bool stored = true;  // false: the BIOS stores nothing (port 60h still sees it)
};

// "Tab", "Shift+Tab", "Alt+S", "Ctrl+Enter", "F1", "a", "#", "\xC3\xBC" (the
// UTF-8 of a character of code page 437, as key_from_char types it), ...;
// any key behind any of Alt+, Ctrl+ and Shift+ (a combination for which the
// BIOS stores nothing gives a stroke that is not stored).
bool key_from_name(const std::string& name, KeyStroke* key);

// The name key_from_name takes back to the same stroke: "Alt+Ctrl+Shift+"
// as held, then the key ("Tab", "a", "1"); "" for an unknown make code.
std::string key_name(const KeyStroke& key);

// The stroke for a character typed as it is ('A' with Shift, '!' with
// Shift). A code page 437 character of no key (80h to FFh: 81h for u-umlaut)
// goes in as typed with Alt and the keypad digits: the BIOS stores it with
// scan code 0, and port 60h sees the Alt key go down and up.
bool key_from_char(char c, KeyStroke* key);

// The stroke for a key given by its make code with modifiers held (window
// front end); false when the combination gives no key word.
bool key_from_make(std::uint8_t make, int modifiers, KeyStroke* key);

}  // namespace pc
