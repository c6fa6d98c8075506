#include "host/keymap.h"

#include <cctype>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace pc {

namespace {

constexpr int kShift = kShiftLeft | kShiftRight;

std::uint16_t word_of(std::uint8_t scan, int ch) { return static_cast<std::uint16_t>(scan << 8 | (ch & 0xFF)); }

// The keypad's digit keys, with their characters under NumLock.
struct PadKey {
  std::uint8_t make;
  char digit;
};
constexpr PadKey kPad[] = {{0x47, '7'}, {0x48, '8'}, {0x49, '9'}, {0x4B, '4'}, {0x4C, '5'}, {0x4D, '6'},
                           {0x4F, '1'}, {0x50, '2'}, {0x51, '3'}, {0x52, '0'}, {0x53, '.'}};

bool keypad_stroke(const HostKey& key, KeyStroke* stroke) {
  stroke->make = key.make;
  stroke->modifiers = key.modifiers;
  switch (key.make) {
    case 0x37:
      stroke->word = word_of(0x37, '*');
      return true;
    case 0x4A:
      stroke->word = word_of(0x4A, '-');
      return true;
    case 0x4E:
      stroke->word = word_of(0x4E, '+');
      return true;
    case 0x35:
      stroke->word = word_of(0x35, '/');
      return true;
    default:
      break;
  }
  for (const PadKey& p : kPad) {
    if (p.make != key.make) continue;
    bool digits = key.numlock != ((key.modifiers & kShift) != 0);
    if (digits && !(key.modifiers & (kShiftCtrl | kShiftAlt))) {
      stroke->word = word_of(key.make, p.digit);
      return true;
    }
    if (key.make == 0x4C) return false;  // the middle key moves nothing
    // A Shift that only turned NumLock off is no Shift for the cursor key.
    return key_from_make(key.make, key.numlock ? key.modifiers & ~kShift : key.modifiers, stroke);
  }
  return key_from_make(key.make, key.modifiers, stroke);  // the keypad's Enter
}

// The physical key that carries the label on a US keyboard, else the key itself.
std::uint8_t labelled_make(const HostKey& key) {
  KeyStroke us;
  if (key.label > 0 && key.label < 0x80 &&
      key_from_char(static_cast<char>(std::tolower(static_cast<int>(key.label))), &us))
    return us.make;
  return key.make;
}

}  // namespace

bool key_types_text(const HostKey& key) {
  if (key.keypad || (key.modifiers & (kShiftCtrl | kShiftAlt))) return false;
  KeyStroke plain;
  if (!key_from_make(key.make, 0, &plain)) return false;
  int ch = plain.word & 0xFF;
  return ch >= 0x20 && ch != 0x7F;
}

bool key_stroke(const HostKey& key, char32_t text, KeyStroke* stroke) {
  if (key.keypad) return keypad_stroke(key, stroke);
  if (key_types_text(key)) {
    int code = text ? cp437_code(text) : -1;
    if (code < 0x20) return false;  // no character, or none the code page has
    *stroke = {word_of(key.make, code), key.make, key.modifiers};
    return true;
  }
  if (!key_from_make((key.modifiers & (kShiftCtrl | kShiftAlt)) ? labelled_make(key) : key.make, key.modifiers, stroke))
    return false;
  stroke->make = key.make;
  return true;
}

}  // namespace pc
