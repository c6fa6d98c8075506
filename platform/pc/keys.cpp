/*
 * Translates between key strokes and their outside forms: make codes, characters and written
 * names. Lookups search the constant table kCaps, and stroke then picks one of the four stored
 * words by the modifiers. Characters from 0x80 up have no row there and are represented as typed
 * with Alt and the keypad. key_name goes the other way and builds names that key_from_name can
 * read.
 */
#include "pc/keys.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace pc {

namespace {

// One physical key: its make code and the words the enhanced (101/102-key)
// keyboard BIOS stores in the ring for it plain, with Shift, with Ctrl and
// with Alt (0: it stores nothing). Alt goes before Ctrl, Ctrl before Shift.
// Extended keys have character 0; the cursor keys are those of the keypad
// with Num Lock off.
struct KeyCap {
  const char* name;
  std::uint8_t make;
  // The high byte is what the BIOS reports as scan code and need not equal make: F1 with Ctrl is
  // 0x5E00, though its make code is 0x3B.
  std::uint16_t plain, shift, ctrl, alt;
};

// Make codes are unique, so cap_by_make has at most one match. A 0 word still belongs to a real
// key, one that stores nothing in that state, such as 1 with Ctrl.
constexpr KeyCap kCaps[] = {
    {"Esc", 0x01, 0x011B, 0x011B, 0x011B, 0x0100},   {"1", 0x02, 0x0231, 0x0221, 0x0000, 0x7800},
    {"2", 0x03, 0x0332, 0x0340, 0x0300, 0x7900},     {"3", 0x04, 0x0433, 0x0423, 0x0000, 0x7A00},
    {"4", 0x05, 0x0534, 0x0524, 0x0000, 0x7B00},     {"5", 0x06, 0x0635, 0x0625, 0x0000, 0x7C00},
    {"6", 0x07, 0x0736, 0x075E, 0x071E, 0x7D00},     {"7", 0x08, 0x0837, 0x0826, 0x0000, 0x7E00},
    {"8", 0x09, 0x0938, 0x092A, 0x0000, 0x7F00},     {"9", 0x0A, 0x0A39, 0x0A28, 0x0000, 0x8000},
    {"0", 0x0B, 0x0B30, 0x0B29, 0x0000, 0x8100},     {"-", 0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"=", 0x0D, 0x0D3D, 0x0D2B, 0x0000, 0x8300},     {"Backspace", 0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", 0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},   {"q", 0x10, 0x1071, 0x1051, 0x1011, 0x1000},
    {"w", 0x11, 0x1177, 0x1157, 0x1117, 0x1100},     {"e", 0x12, 0x1265, 0x1245, 0x1205, 0x1200},
    {"r", 0x13, 0x1372, 0x1352, 0x1312, 0x1300},     {"t", 0x14, 0x1474, 0x1454, 0x1414, 0x1400},
    {"y", 0x15, 0x1579, 0x1559, 0x1519, 0x1500},     {"u", 0x16, 0x1675, 0x1655, 0x1615, 0x1600},
    {"i", 0x17, 0x1769, 0x1749, 0x1709, 0x1700},     {"o", 0x18, 0x186F, 0x184F, 0x180F, 0x1800},
    {"p", 0x19, 0x1970, 0x1950, 0x1910, 0x1900},     {"[", 0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"]", 0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},     {"Enter", 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"a", 0x1E, 0x1E61, 0x1E41, 0x1E01, 0x1E00},     {"s", 0x1F, 0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {"d", 0x20, 0x2064, 0x2044, 0x2004, 0x2000},     {"f", 0x21, 0x2166, 0x2146, 0x2106, 0x2100},
    {"g", 0x22, 0x2267, 0x2247, 0x2207, 0x2200},     {"h", 0x23, 0x2368, 0x2348, 0x2308, 0x2300},
    {"j", 0x24, 0x246A, 0x244A, 0x240A, 0x2400},     {"k", 0x25, 0x256B, 0x254B, 0x250B, 0x2500},
    {"l", 0x26, 0x266C, 0x264C, 0x260C, 0x2600},     {";", 0x27, 0x273B, 0x273A, 0, 0x2700},
    {"'", 0x28, 0x2827, 0x2822, 0, 0x2800},          {"`", 0x29, 0x2960, 0x297E, 0, 0x2900},
    {"\\", 0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},    {"z", 0x2C, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {"x", 0x2D, 0x2D78, 0x2D58, 0x2D18, 0x2D00},     {"c", 0x2E, 0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {"v", 0x2F, 0x2F76, 0x2F56, 0x2F16, 0x2F00},     {"b", 0x30, 0x3062, 0x3042, 0x3002, 0x3000},
    {"n", 0x31, 0x316E, 0x314E, 0x310E, 0x3100},     {"m", 0x32, 0x326D, 0x324D, 0x320D, 0x3200},
    {",", 0x33, 0x332C, 0x333C, 0, 0x3300},          {".", 0x34, 0x342E, 0x343E, 0, 0x3400},
    {"/", 0x35, 0x352F, 0x353F, 0, 0x3500},          {"Space", 0x39, 0x3920, 0x3920, 0x3920, 0x3920},
    {"F1", 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},    {"F2", 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},    {"F4", 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},    {"F6", 0x40, 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},    {"F8", 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x43, 0x4300, 0x5C00, 0x6600, 0x7000},    {"F10", 0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
    {"Home", 0x47, 0x4700, 0x4700, 0x7700, 0x9700},  {"Up", 0x48, 0x4800, 0x4800, 0x8D00, 0x9800},
    {"PgUp", 0x49, 0x4900, 0x4900, 0x8400, 0x9900},  {"Left", 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"Right", 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00}, {"End", 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"Down", 0x50, 0x5000, 0x5000, 0x9100, 0xA000},  {"PgDn", 0x51, 0x5100, 0x5100, 0x7600, 0xA100},
    {"Ins", 0x52, 0x5200, 0x5200, 0x9200, 0xA200},   {"Del", 0x53, 0x5300, 0x5300, 0x9300, 0xA300},
};

// Alt has no row in kCaps, so this make code can't be confused with a key of the table.
constexpr std::uint8_t kAltMake = 0x38;

// A character typed with Alt and the keypad digits.
bool keypad_typed(const KeyStroke& key) { return key.make == kAltMake && (key.word >> 8) == 0 && key.word >= 0x80; }

const KeyCap* cap_by_make(std::uint8_t make) {
  for (const auto& c : kCaps)
    if (c.make == make) return &c;
  return nullptr;
}

const KeyCap* cap_by_name(const std::string& name) {
  for (const auto& c : kCaps)
    if (strcasecmp(c.name, name.c_str()) == 0) return &c;
  return nullptr;
}

char character(std::uint16_t word) { return static_cast<char>(word & 0xFF); }

// The stroke of the key with the modifiers held; false when the BIOS
// stores nothing for it.
bool stroke(const KeyCap& cap, int mods, KeyStroke* key) {
  // The first modifier that matches decides alone: Ctrl+Alt+C takes the alt word 0x2E00, not
  // Ctrl's 0x2E03.
  const std::uint16_t word = mods & kShiftAlt                    ? cap.alt
                             : mods & kShiftCtrl                 ? cap.ctrl
                             : mods & (kShiftLeft | kShiftRight) ? cap.shift
                                                                 : cap.plain;
  *key = {word, cap.make, mods, word != 0};
  // The stroke is filled in completely even when this is false, which key_from_name relies on.
  return key->stored;
}

}  // namespace

// False both for an unknown make code, which leaves *key alone, and for a key that stores nothing,
// which fills it with stored false.
bool key_from_make(std::uint8_t make, int modifiers, KeyStroke* key) {
  const KeyCap* cap = cap_by_make(make);
  return cap && stroke(*cap, modifiers, key);
}

bool key_from_char(char c, KeyStroke* key) {
  // Character 0 marks words without a character; let through, it would match Tab's Shift word
  // 0x0F00.
  if (c == 0) return false;
  // The word is the bare code with scan code 0, which is how keypad_typed knows it again: 0x82
  // gives 0x0082.
  if (static_cast<unsigned char>(c) >= 0x80) {
    *key = {static_cast<std::uint16_t>(static_cast<unsigned char>(c)), kAltMake, 0, true};
    return true;
  }
  for (const auto& cap : kCaps) {
    // Plain goes first, so 13 is Enter without Shift although its Shift word has the same
    // character. 'A' matches only the Shift word 0x1E41 and so gets kShiftLeft.
    if (character(cap.plain) == c) return stroke(cap, 0, key);
    if (character(cap.shift) == c) return stroke(cap, kShiftLeft, key);
  }
  return false;
}

// Unlike key_from_make, this returns true for a known key that stores nothing: Ctrl+1 succeeds
// with word 0 and stored false. False means that the name itself could not be resolved.
bool key_from_name(const std::string& name, KeyStroke* key) {
  int mods = 0;
  std::string rest = name;
  for (;;) {
    auto plus = rest.find('+');
    // A plus sign at the front or the end is left as part of the key, so Alt++ becomes + with Alt,
    // found on the = key as 0x8300.
    if (plus == std::string::npos || plus == 0 || plus + 1 >= rest.size()) break;
    std::string mod = rest.substr(0, plus);
    if (strcasecmp(mod.c_str(), "Alt") == 0)
      mods |= kShiftAlt;
    else if (strcasecmp(mod.c_str(), "Ctrl") == 0)
      mods |= kShiftCtrl;
    else if (strcasecmp(mod.c_str(), "Shift") == 0)
      mods |= kShiftLeft;
    else
      return false;
    rest = rest.substr(plus + 1);
  }
  std::string code;
  // One character of several UTF-8 bytes counts as a keypad character if the code page has it. A
  // name such as F1 converts to two codes and falls through to the table search.
  if (mods == 0 && rest.size() > 1 && utf8_to_cp437(rest, &code) == 0 && code.size() == 1 &&
      static_cast<unsigned char>(code[0]) >= 0x80)
    return key_from_char(code[0], key);
  // A lone byte from 0x80 up is not valid UTF-8; it skips this branch and finds no name below.
  if (rest.size() == 1 && static_cast<unsigned char>(rest[0]) < 0x80) {
    char c = rest[0];
    if (mods == 0) return key_from_char(c, key);
    // With a modifier, a character names its key whatever its case.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Either character of a key names it, and the modifiers stay as written: Ctrl+C gives 0x2E03,
    // and Alt+? is the / key with Alt, 0x3500.
    for (const auto& cap : kCaps)
      if (character(cap.plain) == lower || character(cap.shift) == c) {
        // The result is dropped on purpose, since a key that stores nothing is still a valid name.
        stroke(cap, mods, key);
        return true;
      }
    return false;
  }
  const KeyCap* cap = cap_by_name(rest);
  if (!cap) return false;
  stroke(*cap, mods, key);
  return true;
}

std::string key_name(const KeyStroke& key) {
  // This must come before the table search, where the make code of Alt finds nothing and would
  // give an empty name.
  if (keypad_typed(key) && key.modifiers == 0) return utf8_of(kCp437[key.word]);
  const KeyCap* cap = cap_by_make(key.make);
  if (!cap) return {};
  std::string name;
  if (key.modifiers & kShiftAlt) name += "Alt+";
  if (key.modifiers & kShiftCtrl) name += "Ctrl+";
  // Either Shift key gives the same prefix, so a right Shift read back by key_from_name becomes
  // kShiftLeft. The stroke of 'A' is named Shift+a, which reads back as the same word, 0x1E41.
  if (key.modifiers & (kShiftLeft | kShiftRight)) name += "Shift+";
  return name + cap->name;
}

}  // namespace pc
