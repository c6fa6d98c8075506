// Code page 437 and UTF-8: text both ways, and the capitals DOS gives
// file names.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "pc/cp437.h"

namespace {

TEST(Cp437, EveryNameCodeGoesToUtf8AndBack) {
  std::string codes;
  for (int code = 0x20; code < 0x100; ++code)
    if (code != 0x7F) codes += static_cast<char>(code);
  const std::string utf8 = pc::cp437_to_utf8(codes);
  std::string back;
  ASSERT_EQ(pc::utf8_to_cp437(utf8, &back), 0);
  EXPECT_EQ(back, codes);
  EXPECT_EQ(pc::cp437_to_utf8("GR\x9AN\x81\xE1\xFF"), "GR\xC3\x9CN\xC3\xBC\xC3\x9F\xC2\xA0");
  EXPECT_EQ(pc::cp437_to_utf8(std::string("\x01\x0D\x7F", 3)), "\xE2\x98\xBA\xE2\x99\xAA\xE2\x8C\x82")
      << "control codes as the glyphs they show";
}

TEST(Cp437, Utf8ThatIsNoCodePage437IsRefused) {
  struct Case {
    const char* utf8;
    int result;
    char32_t bad;
  } cases[] = {
      {"\xE2\x82\xAC", -2, 0x20AC},       // the euro sign
      {"A\xC5\x92", -2, 0x152},           // OE
      {"\xF0\x9F\x98\x80", -2, 0x1F600},  // beyond the basic plane
      {"\xFC", -1, 0},                    // a Latin-1 byte
      {"\xC3", -1, 0},                    // cut short
      {"\xC0\xAF", -1, 0},                // overlong
      {"\xED\xA0\x80", -1, 0},            // a surrogate
      {"\xF4\x90\x80\x80", -1, 0},        // beyond U+10FFFF
      {"\xC3\x28", -1, 0},                // no continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    char32_t bad = 0;
    EXPECT_EQ(pc::utf8_to_cp437(c.utf8, &out, &bad), c.result);
    EXPECT_EQ(bad, c.bad);
  }
  EXPECT_EQ(pc::utf8_valid("a\xFC\xC3\xBC\xC3(\xE2\x82\xAC\xE2\x82"),
            "a\xEF\xBF\xBD\xC3\xBC\xEF\xBF\xBD(\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD")
      << "a message quoting bad bytes stays valid UTF-8";
}

// The capital of each code is the code of its character's Unicode capital
// when the code page has one, else the code itself.
TEST(Cp437, UpperCaseIsTheCapitalInTheCodePage) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  int changed = 0;
  for (int code = 0; code < 0x100; ++code) {
    const wint_t capital = towupper_l(static_cast<wint_t>(pc::kCp437[code]), utf8);
    const int expected = code < 0x20 ? code : pc::cp437_code(static_cast<char32_t>(capital));
    EXPECT_EQ(pc::cp437_upper(static_cast<unsigned char>(code)), expected < 0 ? code : expected) << std::hex << code;
    changed += pc::cp437_upper(static_cast<unsigned char>(code)) != code;
  }
  freelocale(utf8);
  EXPECT_EQ(changed, 26 + 10);
  EXPECT_EQ(pc::cp437_upper(0x81), 0x9A);
  EXPECT_EQ(pc::cp437_upper(0x83), 0x83) << "no A-circumflex in the code page";
}

}  // namespace
