// Host keys to BIOS words under any keyboard layout: the layout's
// characters with the physical keys' scan codes, combinations by label,
// and the numeric keypad by NumLock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "keyboard.h"
#include "keymap.h"

namespace {

constexpr int kAlt = pc::kShiftAlt, kCtrl = pc::kShiftCtrl, kShift = pc::kShiftLeft;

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
    pc::HostKey key;
    char32_t text;
    const char* stroke;
  };
  const Case cases[] = {
      // A German layout: Z and Y swapped, ":" on Shift+".", "\" on AltGr+"ß".
      {"z on the US Y key", {0x15, false, 0, false, U'z'}, U'z', "157A make 15"},
      {"y on the US Z key", {0x2C, false, 0, false, U'y'}, U'y', "2C79 make 2C"},
      {"Shift+. types :", {0x34, false, kShift, false, U'.'}, U':', "343A make 34"},
      {"AltGr+sharp s types a backslash", {0x0C, false, 0, false, U'\u00DF'}, U'\\', "0C5C make 0C"},
      {"minus on the US slash key", {0x35, false, 0, false, U'-'}, U'-', "352D make 35"},
      {"a umlaut in code page 437", {0x28, false, 0, false, U'\u00E4'}, U'\u00E4', "2884 make 28"},
      {"a character the code page lacks", {0x12, false, 0, false, U'e'}, U'\u20AC', "none"},
      {"a dead key types nothing", {0x0D, false, 0, false, U'\u00B4'}, 0, "none"},
      // Combinations by label; the make code stays the physical key's.
      {"Alt+Z by its label", {0x15, false, kAlt, false, U'z'}, 0, "2C00 make 15"},
      {"Ctrl+Z by its label", {0x15, false, kCtrl, false, U'z'}, 0, "2C1A make 15"},
      {"Alt+S", {0x1F, false, kAlt, false, U's'}, 0, "1F00 make 1F"},
      {"Alt on a label no US key has: the key itself", {0x28, false, kAlt, false, U'\u00E4'}, 0, "2800 make 28"},
      // Keys that type no character.
      {"Enter", {0x1C, false, 0, false, 0}, 0, "1C0D make 1C"},
      {"Ctrl+Enter", {0x1C, false, kCtrl, false, 0}, 0, "1C0A make 1C"},
      {"F1", {0x3B, false, 0, false, 0}, 0, "3B00 make 3B"},
      {"Shift+Tab", {0x0F, false, kShift, false, 0}, 0, "0F00 make 0F"},
      // The numeric keypad.
      {"pad 7, NumLock on", {0x47, true, 0, true, 0}, U'7', "4737 make 47"},
      {"pad 7, NumLock off", {0x47, true, 0, false, 0}, 0, "4700 make 47"},
      {"pad 7, NumLock on, Shift", {0x47, true, kShift, true, 0}, 0, "4700 make 47"},
      {"pad 7, NumLock off, Shift", {0x47, true, kShift, false, 0}, 0, "4737 make 47"},
      {"pad 0, NumLock off: Ins", {0x52, true, 0, false, 0}, 0, "5200 make 52"},
      {"pad ., NumLock on", {0x53, true, 0, true, 0}, 0, "532E make 53"},
      {"pad ., NumLock off: Del", {0x53, true, 0, false, 0}, 0, "5300 make 53"},
      {"pad 5, NumLock off", {0x4C, true, 0, false, 0}, 0, "none"},
      {"pad 5, NumLock on", {0x4C, true, 0, true, 0}, 0, "4C35 make 4C"},
      {"pad +", {0x4E, true, 0, false, 0}, 0, "4E2B make 4E"},
      {"pad -", {0x4A, true, 0, true, 0}, 0, "4A2D make 4A"},
      {"pad *", {0x37, true, 0, false, 0}, 0, "372A make 37"},
      {"pad /", {0x35, true, 0, false, 0}, 0, "352F make 35"},
      {"pad Enter", {0x1C, true, 0, false, 0}, 0, "1C0D make 1C"},
      {"Ctrl+pad Home", {0x47, true, kCtrl, false, 0}, 0, "7700 make 47"},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_of(c.key, c.text), c.stroke) << c.what;
}

TEST(Keymap, OnlyCharacterKeysWithoutCtrlOrAltWaitForText) {
  struct Case {
    pc::HostKey key;
    bool text;
  };
  const Case cases[] = {
      {{0x1E, false, 0, false, U'a'}, true},      {{0x1E, false, kShift, false, U'a'}, true},
      {{0x39, false, 0, false, U' '}, true},      {{0x1E, false, kAlt, false, U'a'}, false},
      {{0x1E, false, kCtrl, false, U'a'}, false}, {{0x1C, false, 0, false, 0}, false},
      {{0x01, false, 0, false, 0}, false},        {{0x0E, false, 0, false, 0}, false},
      {{0x3B, false, 0, false, 0}, false},        {{0x47, true, 0, true, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::key_types_text(c.key), c.text) << int{c.key.make};
}

}  // namespace
