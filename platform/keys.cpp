/*
 * Turns a make code, a character or a written key name into a KeyStroke: make code, modifier flags
 * and a key word of scan code << 8 | character. The three public functions each find a KeyCap by a
 * linear search of the constant table kCaps and hand it to stroke, which picks the word for the
 * modifiers. They return false when no key matches or the combination has no code, and key->word
 * is then left as it was.
 */
#include "keys.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "keyboard.h"

namespace pc {

namespace {

// One physical key: make code, its characters plain and shifted (0 for
// none), and the extended codes it gives with Alt and Ctrl (0 for none).
struct KeyCap {
  const char* name;
  std::uint8_t make;
  // Letters must be small in plain, since stroke works out their Ctrl codes from plain - 'a'.
  char plain, shifted;
  // A 0 in alt makes stroke fail for that key with Alt, as for Alt+[.
  std::uint8_t alt, ctrl_ext;
  // Extended keys (no character): codes plain, with Shift, Ctrl, Alt.
  std::uint8_t ext, ext_shift, ext_ctrl, ext_alt;
};

// A non-zero ext marks an extended key to stroke; Tab has ext 0 and so counts as a character key.
// Make codes are unique here, so a search by make code has at most one match.
constexpr KeyCap kCaps[] = {
    // Character keys.
    {"1", 0x02, '1', '!', 0x78, 0, 0, 0, 0, 0}, {"2", 0x03, '2', '@', 0x79, 0, 0, 0, 0, 0},
    {"3", 0x04, '3', '#', 0x7A, 0, 0, 0, 0, 0}, {"4", 0x05, '4', '$', 0x7B, 0, 0, 0, 0, 0},
    {"5", 0x06, '5', '%', 0x7C, 0, 0, 0, 0, 0}, {"6", 0x07, '6', '^', 0x7D, 0, 0, 0, 0, 0},
    {"7", 0x08, '7', '&', 0x7E, 0, 0, 0, 0, 0}, {"8", 0x09, '8', '*', 0x7F, 0, 0, 0, 0, 0},
    {"9", 0x0A, '9', '(', 0x80, 0, 0, 0, 0, 0}, {"0", 0x0B, '0', ')', 0x81, 0, 0, 0, 0, 0},
    {"-", 0x0C, '-', '_', 0x82, 0, 0, 0, 0, 0}, {"=", 0x0D, '=', '+', 0x83, 0, 0, 0, 0, 0},
    {"q", 0x10, 'q', 'Q', 0x10, 0, 0, 0, 0, 0}, {"w", 0x11, 'w', 'W', 0x11, 0, 0, 0, 0, 0},
    {"e", 0x12, 'e', 'E', 0x12, 0, 0, 0, 0, 0}, {"r", 0x13, 'r', 'R', 0x13, 0, 0, 0, 0, 0},
    {"t", 0x14, 't', 'T', 0x14, 0, 0, 0, 0, 0}, {"y", 0x15, 'y', 'Y', 0x15, 0, 0, 0, 0, 0},
    {"u", 0x16, 'u', 'U', 0x16, 0, 0, 0, 0, 0}, {"i", 0x17, 'i', 'I', 0x17, 0, 0, 0, 0, 0},
    {"o", 0x18, 'o', 'O', 0x18, 0, 0, 0, 0, 0}, {"p", 0x19, 'p', 'P', 0x19, 0, 0, 0, 0, 0},
    {"[", 0x1A, '[', '{', 0, 0, 0, 0, 0, 0},    {"]", 0x1B, ']', '}', 0, 0, 0, 0, 0, 0},
    {"a", 0x1E, 'a', 'A', 0x1E, 0, 0, 0, 0, 0}, {"s", 0x1F, 's', 'S', 0x1F, 0, 0, 0, 0, 0},
    {"d", 0x20, 'd', 'D', 0x20, 0, 0, 0, 0, 0}, {"f", 0x21, 'f', 'F', 0x21, 0, 0, 0, 0, 0},
    {"g", 0x22, 'g', 'G', 0x22, 0, 0, 0, 0, 0}, {"h", 0x23, 'h', 'H', 0x23, 0, 0, 0, 0, 0},
    {"j", 0x24, 'j', 'J', 0x24, 0, 0, 0, 0, 0}, {"k", 0x25, 'k', 'K', 0x25, 0, 0, 0, 0, 0},
    {"l", 0x26, 'l', 'L', 0x26, 0, 0, 0, 0, 0}, {";", 0x27, ';', ':', 0, 0, 0, 0, 0, 0},
    {"'", 0x28, '\'', '"', 0, 0, 0, 0, 0, 0},   {"`", 0x29, '`', '~', 0, 0, 0, 0, 0, 0},
    {"\\", 0x2B, '\\', '|', 0, 0, 0, 0, 0, 0},  {"z", 0x2C, 'z', 'Z', 0x2C, 0, 0, 0, 0, 0},
    {"x", 0x2D, 'x', 'X', 0x2D, 0, 0, 0, 0, 0}, {"c", 0x2E, 'c', 'C', 0x2E, 0, 0, 0, 0, 0},
    {"v", 0x2F, 'v', 'V', 0x2F, 0, 0, 0, 0, 0}, {"b", 0x30, 'b', 'B', 0x30, 0, 0, 0, 0, 0},
    {"n", 0x31, 'n', 'N', 0x31, 0, 0, 0, 0, 0}, {"m", 0x32, 'm', 'M', 0x32, 0, 0, 0, 0, 0},
    {",", 0x33, ',', '<', 0, 0, 0, 0, 0, 0},    {".", 0x34, '.', '>', 0, 0, 0, 0, 0, 0},
    {"/", 0x35, '/', '?', 0, 0, 0, 0, 0, 0},    {"Space", 0x39, ' ', ' ', 0, 0, 0, 0, 0, 0},
    // Control keys with characters: Esc, Backspace, Tab, Enter.
    {"Esc", 0x01, 27, 27, 0, 0, 0, 0, 0, 0},
    {"Backspace", 0x0E, 8, 8, 0, 0, 0, 0, 0, 0},
    {"Tab", 0x0F, 9, 0, 0, 0, 0, 0x0F, 0, 0},
    {"Enter", 0x1C, 13, 13, 0, 0, 0, 0, 0, 0},
    // Extended keys.
    {"F1", 0x3B, 0, 0, 0, 0, 0x3B, 0x54, 0x5E, 0x68}, {"F2", 0x3C, 0, 0, 0, 0, 0x3C, 0x55, 0x5F, 0x69},
    {"F3", 0x3D, 0, 0, 0, 0, 0x3D, 0x56, 0x60, 0x6A}, {"F4", 0x3E, 0, 0, 0, 0, 0x3E, 0x57, 0x61, 0x6B},
    {"F5", 0x3F, 0, 0, 0, 0, 0x3F, 0x58, 0x62, 0x6C}, {"F6", 0x40, 0, 0, 0, 0, 0x40, 0x59, 0x63, 0x6D},
    {"F7", 0x41, 0, 0, 0, 0, 0x41, 0x5A, 0x64, 0x6E}, {"F8", 0x42, 0, 0, 0, 0, 0x42, 0x5B, 0x65, 0x6F},
    {"F9", 0x43, 0, 0, 0, 0, 0x43, 0x5C, 0x66, 0x70}, {"F10", 0x44, 0, 0, 0, 0, 0x44, 0x5D, 0x67, 0x71},
    {"Home", 0x47, 0, 0, 0, 0, 0x47, 0x47, 0x77, 0x97}, {"Up", 0x48, 0, 0, 0, 0, 0x48, 0x48, 0x8D, 0x98},
    {"PgUp", 0x49, 0, 0, 0, 0, 0x49, 0x49, 0x84, 0x99}, {"Left", 0x4B, 0, 0, 0, 0, 0x4B, 0x4B, 0x73, 0x9B},
    {"Right", 0x4D, 0, 0, 0, 0, 0x4D, 0x4D, 0x74, 0x9D}, {"End", 0x4F, 0, 0, 0, 0, 0x4F, 0x4F, 0x75, 0x9F},
    {"Down", 0x50, 0, 0, 0, 0, 0x50, 0x50, 0x91, 0xA0}, {"PgDn", 0x51, 0, 0, 0, 0, 0x51, 0x51, 0x76, 0xA1},
    {"Ins", 0x52, 0, 0, 0, 0, 0x52, 0x52, 0x92, 0xA2}, {"Del", 0x53, 0, 0, 0, 0, 0x53, 0x53, 0x93, 0xA3},
};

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

// The mask keeps ch out of the scan code's byte: word_of(0x1E, 'A') is 0x1E41.
std::uint16_t word_of(std::uint8_t scan, int ch) {
  return static_cast<std::uint16_t>(scan << 8 | (ch & 0xFF));
}

// Alt is tested before Ctrl and Ctrl before Shift, so Ctrl+Alt+F1 gives Alt's word, 0x6800. The
// make code and modifiers are filled in even when the result is false.
bool stroke(const KeyCap& cap, int mods, KeyStroke* key) {
  bool alt = mods & kShiftAlt, ctrl = mods & kShiftCtrl, shift = mods & (kShiftLeft | kShiftRight);
  key->make = cap.make;
  key->modifiers = mods;
  if (cap.ext) {  // extended key
    std::uint8_t code = alt ? cap.ext_alt : ctrl ? cap.ext_ctrl : shift ? cap.ext_shift : cap.ext;
    if (!code) return false;
    key->word = word_of(code, 0);
    return true;
  }
  if (alt) {
    // Enter has 0 in its alt column, so without this case Alt+Enter would fail at the next test.
    if (cap.make == 0x1C) {  // Alt+Enter
      key->word = word_of(0x1C, 0);
      return true;
    }
    if (!cap.alt) return false;
    key->word = word_of(cap.alt, 0);
    return true;
  }
  if (ctrl) {
    // Letters become 1 to 26 with Ctrl: Ctrl+C is scan code 0x2E with 'c' - 'a' + 1 = 3, so
    // 0x2E03. Esc and Space keep their plain character, and the keys left over, such as the
    // digits, fail.
    if (cap.make == 0x1C) key->word = word_of(0x1C, 10);             // Ctrl+Enter: line feed
    else if (cap.make == 0x0E) key->word = word_of(0x0E, 0x7F);      // Ctrl+Backspace
    else if (std::isalpha(static_cast<unsigned char>(cap.plain)))
      key->word = word_of(cap.make, cap.plain - 'a' + 1);
    else if (cap.make == 0x01 || cap.make == 0x39) key->word = word_of(cap.make, cap.plain);
    else return false;
    return true;
  }
  if (shift) {
    if (cap.make == 0x0F) key->word = word_of(0x0F, 0);  // Shift+Tab
    else key->word = word_of(cap.make, cap.shifted);
    return true;
  }
  key->word = word_of(cap.make, cap.plain);
  return true;
}

}  // namespace

bool key_from_make(std::uint8_t make, int modifiers, KeyStroke* key) {
  const KeyCap* cap = cap_by_make(make);
  return cap && stroke(*cap, modifiers, key);
}

// A match in the shifted column implies Shift: 'A' misses a's plain character, matches its shifted
// one and gives 0x1E41 with kShiftLeft. Plain is tried first, so Space, Enter and Esc, with the
// same character in both columns, come back without Shift.
bool key_from_char(char c, KeyStroke* key) {
  for (const auto& cap : kCaps) {
    if (cap.ext) continue;
    if (cap.plain == c) return stroke(cap, 0, key);
    if (cap.shifted == c) return stroke(cap, kShiftLeft, key);
  }
  return false;
}

// Strips modifier prefixes from the left, then resolves the rest as one character or as a name
// from the table. Ctrl+Alt+Del leaves Del with both flags set; an unknown prefix fails at once.
bool key_from_name(const std::string& name, KeyStroke* key) {
  int mods = 0;
  std::string rest = name;
  for (;;) {
    auto plus = rest.find('+');
    // A plus sign at the front or the end is no separator, so it can be the key itself: Alt++
    // loses its prefix and leaves +, the shifted character of the = key, which gives 0x8300.
    if (plus == std::string::npos || plus == 0 || plus + 1 >= rest.size()) break;
    std::string mod = rest.substr(0, plus);
    if (strcasecmp(mod.c_str(), "Alt") == 0) mods |= kShiftAlt;
    else if (strcasecmp(mod.c_str(), "Ctrl") == 0) mods |= kShiftCtrl;
    else if (strcasecmp(mod.c_str(), "Shift") == 0) mods |= kShiftLeft;
    else return false;
    rest = rest.substr(plus + 1);
  }
  if (rest.size() == 1) {
    char c = rest[0];
    // Without a prefix case counts, and a capital brings its own Shift; Ctrl+A sets Ctrl alone.
    if (mods == 0) return key_from_char(c, key);
    // With a modifier, a letter names its key whatever its case.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A shifted symbol names its key too, without adding a Shift flag: Alt+! is the 1 key with
    // Alt, 0x7800.
    for (const auto& cap : kCaps)
      if (!cap.ext && (cap.plain == lower || cap.shifted == c)) return stroke(cap, mods, key);
    return false;
  }
  const KeyCap* cap = cap_by_name(rest);
  return cap && stroke(*cap, mods, key);
}

}  // namespace pc
