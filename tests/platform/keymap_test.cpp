// Host keys to BIOS words under any keyboard layout: the layout's
// characters with the physical keys' scan codes, combinations by label,
// and the numeric keypad by NumLock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pc/keyboard.h"
#include "host/keymap.h"

namespace {

// The left Shift bit stands for Shift in all rows.
constexpr int kAlt = pc::kShiftAlt, kCtrl = pc::kShiftCtrl, kShift = pc::kShiftLeft;

// A host key as the rows give it: what a row leaves out is off (no keypad
// key, no modifier, NumLock off, no label).
struct Key {
  // The scan code of the physical key by its place on a US keyboard, whatever the layout prints on
  // it.
  std::uint8_t make;
  bool keypad = false;
  int modifiers = 0;
  bool numlock = false;
  char32_t label = 0;
};

// Fills HostKey by position, so the order of its fields matters here; the rows themselves name
// their fields.
pc::HostKey host_key(const Key& k) { return {k.make, k.keypad, k.modifiers, k.numlock, k.label}; }

// Turns the outcome into one string, so a single comparison covers word, make code and refusal,
// and a failure prints readably. The longest result, such as "157A make 15", has 12 characters and
// fits the buffer.
std::string stroke_of(const pc::HostKey& key, char32_t text) {
  pc::KeyStroke s{};
  if (!pc::key_stroke(key, text, &s)) return "none";
  char out[32];
  std::snprintf(out, sizeof out, "%04X make %02X", s.word, s.make);
  return out;
}

TEST(Keymap, LayoutCharactersComboLabelsAndTheKeypad) {
  struct Case {
    const char* what;
    Key key;
    // Stays 0 where no text came with the key, as for Ctrl and Alt combinations or dead keys.
    char32_t text = 0;  // the character the layout typed
    // The BIOS word in hex, scan code in the high byte and character in the low one, then the make
    // code; "none" when the key gives no stroke.
    const char* stroke;
  };
  // Typed text joins the physical key's scan code: 0x15 with 'z' (0x7A) gives 157A. With Ctrl or
  // Alt the label picks the US key instead, so z gives 2C00 or 2C1A while the make code stays 15.
  // On the keypad Shift reverses NumLock: a digit comes out when exactly one of them is on, even
  // with no text given. The keypad flag also separates keys that share a make code: 0x35 is '/' on
  // the pad but whatever the layout typed on the main block.
  const Case cases[] = {
      // A German layout: Z and Y swapped, ":" on Shift+".", "\" on AltGr+"ß".
      {.what = "z on the US Y key", .key = {.make = 0x15, .label = U'z'}, .text = U'z', .stroke = "157A make 15"},
      {.what = "y on the US Z key", .key = {.make = 0x2C, .label = U'y'}, .text = U'y', .stroke = "2C79 make 2C"},
      {.what = "Shift+. types :",
       .key = {.make = 0x34, .modifiers = kShift, .label = U'.'},
       .text = U':',
       .stroke = "343A make 34"},
      {.what = "AltGr+sharp s types a backslash",
       .key = {.make = 0x0C, .label = U'\u00DF'},
       .text = U'\\',
       .stroke = "0C5C make 0C"},
      {.what = "minus on the US slash key",
       .key = {.make = 0x35, .label = U'-'},
       .text = U'-',
       .stroke = "352D make 35"},
      {.what = "a umlaut in code page 437",
       .key = {.make = 0x28, .label = U'\u00E4'},
       .text = U'\u00E4',
       .stroke = "2884 make 28"},
      {.what = "a character the code page lacks",
       .key = {.make = 0x12, .label = U'e'},
       .text = U'\u20AC',
       .stroke = "none"},
      {.what = "a dead key types nothing", .key = {.make = 0x0D, .label = U'\u00B4'}, .stroke = "none"},
      // Combinations by label; the make code stays the physical key's.
      {.what = "Alt+Z by its label",
       .key = {.make = 0x15, .modifiers = kAlt, .label = U'z'},

       .stroke = "2C00 make 15"},
      {.what = "Ctrl+Z by its label",
       .key = {.make = 0x15, .modifiers = kCtrl, .label = U'z'},

       .stroke = "2C1A make 15"},
      {.what = "Alt+S", .key = {.make = 0x1F, .modifiers = kAlt, .label = U's'}, .stroke = "1F00 make 1F"},
      {.what = "Alt on a label no US key has: the key itself",
       .key = {.make = 0x28, .modifiers = kAlt, .label = U'\u00E4'},

       .stroke = "2800 make 28"},
      // Keys that type no character.
      {.what = "Enter", .key = {.make = 0x1C}, .stroke = "1C0D make 1C"},
      {.what = "Ctrl+Enter", .key = {.make = 0x1C, .modifiers = kCtrl}, .stroke = "1C0A make 1C"},
      {.what = "F1", .key = {.make = 0x3B}, .stroke = "3B00 make 3B"},
      {.what = "Shift+Tab", .key = {.make = 0x0F, .modifiers = kShift}, .stroke = "0F00 make 0F"},
      // The numeric keypad.
      {.what = "pad 7, NumLock on",
       .key = {.make = 0x47, .keypad = true, .numlock = true},
       .text = U'7',
       .stroke = "4737 make 47"},
      {.what = "pad 7, NumLock off", .key = {.make = 0x47, .keypad = true}, .stroke = "4700 make 47"},
      {.what = "pad 7, NumLock on, Shift",
       .key = {.make = 0x47, .keypad = true, .modifiers = kShift, .numlock = true},

       .stroke = "4700 make 47"},
      {.what = "pad 7, NumLock off, Shift",
       .key = {.make = 0x47, .keypad = true, .modifiers = kShift},

       .stroke = "4737 make 47"},
      {.what = "pad 0, NumLock off: Ins", .key = {.make = 0x52, .keypad = true}, .stroke = "5200 make 52"},
      {.what = "pad ., NumLock on",
       .key = {.make = 0x53, .keypad = true, .numlock = true},

       .stroke = "532E make 53"},
      {.what = "pad ., NumLock off: Del", .key = {.make = 0x53, .keypad = true}, .stroke = "5300 make 53"},
      {.what = "pad 5, NumLock off", .key = {.make = 0x4C, .keypad = true}, .stroke = "none"},
      {.what = "pad 5, NumLock on",
       .key = {.make = 0x4C, .keypad = true, .numlock = true},

       .stroke = "4C35 make 4C"},
      {.what = "pad +", .key = {.make = 0x4E, .keypad = true}, .stroke = "4E2B make 4E"},
      {.what = "pad -", .key = {.make = 0x4A, .keypad = true, .numlock = true}, .stroke = "4A2D make 4A"},
      {.what = "pad *", .key = {.make = 0x37, .keypad = true}, .stroke = "372A make 37"},
      {.what = "pad /", .key = {.make = 0x35, .keypad = true}, .stroke = "352F make 35"},
      {.what = "pad Enter", .key = {.make = 0x1C, .keypad = true}, .stroke = "1C0D make 1C"},
      {.what = "Ctrl+pad Home",
       .key = {.make = 0x47, .keypad = true, .modifiers = kCtrl},

       .stroke = "7700 make 47"},
  };
  // The left side is a std::string, so the contents are compared and not the pointers. EXPECT lets
  // the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(stroke_of(host_key(c.key), c.text), c.stroke) << c.what;
}

// A true answer means the stroke has to wait for the layout's character, because the key alone
// does not settle it. Shift still waits, since it only selects another character; Ctrl and Alt
// combinations go by the label.
TEST(Keymap, OnlyCharacterKeysWithoutCtrlOrAltWaitForText) {
  struct Case {
    Key key;
    bool text;
  };
  // Enter, Esc, Backspace and F1 carry no label and have fixed words. The keypad 7 needs no text
  // even with NumLock on, as key_stroke finds the digit from the make code.
  const Case cases[] = {
      {.key = {.make = 0x1E, .label = U'a'}, .text = true},
      {.key = {.make = 0x1E, .modifiers = kShift, .label = U'a'}, .text = true},
      {.key = {.make = 0x39, .label = U' '}, .text = true},
      {.key = {.make = 0x1E, .modifiers = kAlt, .label = U'a'}, .text = false},
      {.key = {.make = 0x1E, .modifiers = kCtrl, .label = U'a'}, .text = false},
      {.key = {.make = 0x1C}, .text = false},
      {.key = {.make = 0x01}, .text = false},
      {.key = {.make = 0x0E}, .text = false},
      {.key = {.make = 0x3B}, .text = false},
      {.key = {.make = 0x47, .keypad = true, .numlock = true}, .text = false},
  };
  // The make code is converted to int for the message because a std::uint8_t would print as a
  // character; 0x1E appears as 30.
  for (const Case& c : cases) EXPECT_EQ(pc::key_types_text(host_key(c.key)), c.text) << int{c.key.make};
}

}  // namespace
