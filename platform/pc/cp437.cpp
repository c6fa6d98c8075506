/*
 * Converts text between code page 437 and UTF-8 by way of Unicode code points, with the table
 * kCp437 giving the character of each code. utf8_next is the strict decoder on which both
 * utf8_valid and utf8_to_cp437 advance, and utf8_of is the encoder.
 */
#include "pc/cp437.h"

namespace pc {

namespace {

// The letters of the code page whose capital it also holds, small and capital.
constexpr unsigned char kCapitals[][2] = {
    {0x81, 0x9A},  // u-umlaut
    {0x82, 0x90},  // e-acute
    {0x84, 0x8E},  // a-umlaut
    {0x86, 0x8F},  // a-ring
    {0x87, 0x80},  // c-cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o-umlaut
    {0xA4, 0xA5},  // n-tilde
    {0xE5, 0xE4},  // sigma
    {0xED, 0xE8},  // phi
};

}  // namespace

int cp437_code(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  // Only the upper half is searched, so a character that the table holds just below 0x80 gives -1.
  for (int code = 0x80; code < 256; ++code)
    if (kCp437[code] == ch) return code;
  return -1;
}

std::string utf8_of(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    out += static_cast<char>(0xC0 | ch >> 6);
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ch >> 18);
    out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    // Codes below 0x20 and 0x7F also go through the table instead of being copied.
    if (code >= 0x20 && code < 0x7F)
      out += c;
    else
      out += utf8_of(kCp437[code]);
  }
  return out;
}

// On false, at the end or on a malformed sequence, *at and *ch are unchanged, so the caller must
// move on itself.
bool utf8_next(const std::string& text, std::size_t* at, char32_t* ch) {
  std::size_t i = *at;
  if (i >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    *ch = lead;
    *at = i + 1;
    return true;
  }
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
  const int more = lead >= 0xC2 && lead < 0xE0   ? 1
                   : lead >= 0xE0 && lead < 0xF0 ? 2
                   : lead >= 0xF0 && lead < 0xF5 ? 3
                                                 : -1;
  if (more < 0 || text.size() - i <= static_cast<std::size_t>(more)) return false;
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes.
  char32_t value = lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, such as E0 80 80 with value 0 below 0x800, and surrogates.
  if (value < kLeast[more] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return false;
  *ch = value;
  *at = i + 1 + static_cast<std::size_t>(more);
  return true;
}

std::string utf8_valid(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    char32_t ch;
    if (utf8_next(text, &at, &ch)) {
      out.append(text, from, at - from);
    } else {
      out += "\xEF\xBF\xBD";
      // Skipping a single byte lets decoding resume at the next good lead; a cut-off E2 82 gives
      // two replacement characters.
      ++at;
    }
  }
  return out;
}

// Returns -1 for malformed UTF-8 and -2 for a character without a code; out then holds what was
// converted before it.
int utf8_to_cp437(const std::string& text, std::string* out, char32_t* bad) {
  out->clear();
  for (std::size_t at = 0; at < text.size();) {
    char32_t ch;
    if (!utf8_next(text, &at, &ch)) return -1;
    int code = cp437_code(ch);
    if (code < 0) {
      if (bad) *bad = ch;
      return -2;
    }
    *out += static_cast<char>(code);
  }
  return 0;
}

// A code without a capital in the table comes back unchanged.
unsigned char cp437_upper(unsigned char code) {
  if (code >= 'a' && code <= 'z') return static_cast<unsigned char>(code - 'a' + 'A');
  for (const auto& pair : kCapitals)
    if (pair[0] == code) return pair[1];
  return code;
}

}  // namespace pc
