// The font converter on small fonts made here, and the converted console
// fonts the driver and the text screen are built with: every code of code
// page 437 shows its own character.
#include <gtest/gtest.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "host/png.h"
#include "images.h"
#include "pc/cp437.h"
#include "pc/display.h"
#include "pc/text_screen.h"
#include "pc/vga.h"
#include "psf.h"
#include "screen.h"

namespace {

using gfxtest::GraphicsTest;
using Bytes = std::vector<std::uint8_t>;
using Glyphs = std::vector<std::vector<int>>;  // 256 glyphs of 8 rows

// Glyph g of a made-up font: rows that tell every glyph apart.
std::uint8_t row_of(int glyph, int row) { return static_cast<std::uint8_t>(glyph * 7 + row * 31 + (glyph >> 8)); }

void add_glyphs(Bytes& f, int count) {
  for (int g = 0; g < count; ++g)
    for (int r = 0; r < 8; ++r) f.push_back(row_of(g, r));
}

void add16(Bytes& f, unsigned v) {
  f.push_back(static_cast<std::uint8_t>(v));
  f.push_back(static_cast<std::uint8_t>(v >> 8));
}

void add32(Bytes& f, unsigned v) {
  add16(f, v & 0xFFFF);
  add16(f, v >> 16);
}

void add_utf8(Bytes& f, char32_t c) {
  if (c < 0x80) {
    f.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    f.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
    f.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    f.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
    f.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    f.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// Which characters each glyph of the test fonts shows: glyph 255 - c shows
// Latin-1 character c, except that "?" has no glyph; glyph 256 + 3 (where
// there is one) shows the box-drawing line U+2500 and glyph 256 + 4 the
// triangle U+25B6. A glyph also lists a sequence, which must not count as
// its character.
std::vector<char32_t> chars_of(int glyph) {
  std::vector<char32_t> chars;
  if (glyph < 256 && 255 - glyph != '?') chars.push_back(static_cast<char32_t>(255 - glyph));
  if (glyph == 256 + 3) chars.push_back(0x2500);
  if (glyph == 256 + 4) chars.push_back(0x25B6);
  return chars;
}

Bytes psf1() {
  Bytes f = {0x36, 0x04, 0x02, 8};  // 256 glyphs, unicode table, 8 lines
  add_glyphs(f, 256);
  for (int g = 0; g < 256; ++g) {
    for (char32_t c : chars_of(g)) add16(f, c);
    add16(f, 0xFFFE);
    add16(f, 'x'), add16(f, 0x0301);  // x with an accent: a sequence
    add16(f, 0xFFFF);
  }
  return f;
}

Bytes psf2(int height = 8) {
  Bytes f;
  add32(f, 0x864AB572), add32(f, 0), add32(f, 32), add32(f, 1);
  add32(f, 512), add32(f, static_cast<unsigned>(height)), add32(f, static_cast<unsigned>(height)), add32(f, 8);
  add_glyphs(f, 512 * height / 8);
  for (int g = 0; g < 512; ++g) {
    for (char32_t c : chars_of(g)) add_utf8(f, c);
    f.push_back(0xFE);
    add_utf8(f, 'x'), add_utf8(f, 0x0301);
    f.push_back(0xFF);
  }
  return f;
}

class Psf2FontTest : public ::testing::Test {
 protected:
  // Names per test and process: ctest runs the tests in parallel, and two
  // builds may run theirs at the same time.
  std::string base = ::testing::TempDir() + "psf2font_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid());
  std::string in = base + ".psf", out = base + ".cpp";
  void TearDown() override {
    std::remove(in.c_str());
    std::remove(out.c_str());
  }

  void write(const Bytes& font, bool compressed) {
    if (compressed) {
      gzFile f = gzopen(in.c_str(), "wb");
      ASSERT_TRUE(f);
      ASSERT_EQ(gzwrite(f, font.data(), static_cast<unsigned>(font.size())), static_cast<int>(font.size()));
      gzclose(f);
    } else {
      std::ofstream(in, std::ios::binary)
          .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
    }
  }

  int convert(int height = 8) {
    return std::system(
        (std::string(PSF2FONT_BIN) + " " + in + " " + out + " " + std::to_string(height) + " 2>/dev/null").c_str());
  }

  // The 256 glyphs of the generated source, in order: one "{0x.., ...}" a line.
  Glyphs generated(int height = 8) {
    std::ifstream text(out);
    Glyphs glyphs;
    for (std::string line; std::getline(text, line);) {
      std::size_t open = line.find("{0x");
      if (open == std::string::npos) continue;
      std::vector<int> rows;
      const char* p = line.c_str() + open + 1;
      for (unsigned r; rows.size() < 32 && std::sscanf(p, "%x", &r) == 1;) {
        rows.push_back(static_cast<int>(r));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
      }
      EXPECT_EQ(rows.size(), static_cast<std::size_t>(height)) << line;
      glyphs.push_back(rows);
    }
    return glyphs;
  }
};

std::vector<int> made_glyph(int g) {
  std::vector<int> rows;
  for (int r = 0; r < 8; ++r) rows.push_back(row_of(g, r));
  return rows;
}

TEST_F(Psf2FontTest, GlyphsAreOrderedByCodePage437ThroughTheUnicodeTable) {
  struct Case {
    const char* name;
    Bytes font;
    bool compressed, has_box_line;
  };
  const Case cases[] = {{.name = "psf1 plain", .font = psf1(), .compressed = false, .has_box_line = false},
                        {.name = "psf2 gzip", .font = psf2(), .compressed = true, .has_box_line = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.font, c.compressed);
    ASSERT_EQ(convert(), 0);
    Glyphs g = generated();
    ASSERT_EQ(g.size(), 256u);
    for (int ch = 32; ch < 127; ++ch) {
      if (ch != '?') {
        EXPECT_EQ(g[ch], made_glyph(255 - ch)) << ch;
      }
    }
    EXPECT_EQ(g[0x81], made_glyph(255 - 0xFC));  // u with diaeresis
    EXPECT_EQ(g[0xE1], made_glyph(255 - 0xDF));  // sharp s
    EXPECT_EQ(g[0], made_glyph(255 - ' '));      // code 0 is blank like a space
    // Missing characters: the box line only in the larger font, "?" in
    // neither; nothing found gives a blank glyph.
    EXPECT_EQ(g[0xC4], c.has_box_line ? made_glyph(256 + 3) : std::vector<int>(8, 0));
    EXPECT_EQ(g['?'], std::vector<int>(8, 0));
    // The pointer 10h takes the triangle where the font has no pointer; a
    // glyph drawn for a character comes before the font's own (a with ring).
    EXPECT_EQ(g[0x10], c.has_box_line ? made_glyph(256 + 4) : std::vector<int>(8, 0));
    const std::uint8_t* ring = psf::drawn_glyph(0xE5, 8);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(g[0x86], std::vector<int>(ring, ring + 8));
  }
}

// The text screen's font is 16 lines high: each glyph is two 8-line units
// of the test font.
TEST_F(Psf2FontTest, ConvertsAnEightBySixteenFont) {
  write(psf2(16), true);
  ASSERT_EQ(convert(16), 0);
  Glyphs g = generated(16);
  ASSERT_EQ(g.size(), 256u);
  for (int ch : {int{'A'}, int{'z'}, int{'0'}, 0x81}) {
    int glyph = 255 - (ch == 0x81 ? 0xFC : ch);
    std::vector<int> rows = made_glyph(2 * glyph), second = made_glyph(2 * glyph + 1);
    rows.insert(rows.end(), second.begin(), second.end());
    EXPECT_EQ(g[ch], rows) << ch;
  }
  write(psf2(8), true);
  EXPECT_NE(convert(16), 0) << "an 8-line font is no 16-line one";
}

TEST_F(Psf2FontTest, RefusesWhatIsNotAnEightByEightFont) {
  Bytes truncated = psf1();
  truncated.resize(4 + 256 * 8 + 100);
  const Bytes bad[] = {psf2(16), truncated, Bytes{'h', 'e', 'l', 'l', 'o'}, Bytes{}};
  for (const Bytes& font : bad) {
    write(font, true);
    EXPECT_NE(convert(), 0);
  }
  std::remove(in.c_str());
  EXPECT_NE(convert(), 0);  // no file at all
}

// The console font as built in: the characters are where their shapes say.
TEST(Font8x8, ConsoleFontMapsAsciiToItsShapes) {
  auto rows_with_ink = [](unsigned char ch) {
    std::string rows;
    for (int r = 0; r < 8; ++r) rows += pc::font8x8[ch][r] ? '#' : '.';
    return rows;
  };
  EXPECT_EQ(rows_with_ink(' '), "........");
  EXPECT_EQ(rows_with_ink(0), "........");
  EXPECT_EQ(rows_with_ink('_').back(), '#');  // ink at the bottom only
  EXPECT_EQ(rows_with_ink('_').find('#'), rows_with_ink('_').rfind('#'));
  EXPECT_EQ(rows_with_ink('\'').front(), '#');  // ink at the top only
  EXPECT_EQ(rows_with_ink('\'').substr(4), "....");
  EXPECT_EQ(pc::font8x8[0xDB][0], 0xFF);  // full block
  for (int a = 33; a < 127; ++a)
    for (int b = a + 1; b < 127; ++b)
      EXPECT_NE(std::vector<unsigned char>(pc::font8x8[a], pc::font8x8[a] + 8),
                std::vector<unsigned char>(pc::font8x8[b], pc::font8x8[b] + 8))
          << static_cast<char>(a) << " " << static_cast<char>(b);
}

// The 256 glyphs as a picture of 16 x 16 cells, white ink on black: code c
// in row c / 16, column c % 16. rows(code, row) says whether each pixel is
// ink, as a byte of the font.
testsupport::Image glyph_sheet(int height, const std::function<std::uint8_t(int, int)>& rows) {
  testsupport::Image sheet{.width = 16 * 8, .height = 16 * height, .rgb = {}};
  sheet.rgb.assign(static_cast<std::size_t>(sheet.width * sheet.height * 3), 0);
  for (int code = 0; code < 256; ++code)
    for (int row = 0; row < height; ++row) {
      std::uint8_t bits = rows(code, row);
      for (int x = 0; x < 8; ++x)
        if (bits & (0x80 >> x)) {
          std::size_t i = static_cast<std::size_t>((code / 16 * height + row) * sheet.width + code % 16 * 8 + x) * 3;
          sheet.rgb[i] = sheet.rgb[i + 1] = sheet.rgb[i + 2] = 255;
        }
    }
  return sheet;
}

// What each code must show: the glyph drawn for its code page 437
// character where there is one (the font lacks the character or shows it
// wrongly), else the character's glyph in the source font, or that of the
// character the font has in its place.
testsupport::Image expected_sheet(const std::string& font_path, int height) {
  psf::Font font;
  std::string error = psf::read(font_path, static_cast<unsigned>(height), &font);
  EXPECT_EQ(error, "") << font_path;
  std::vector<const std::uint8_t*> glyphs;
  for (int code = 0; code < 256; ++code) {
    char32_t ch = pc::kCp437[code];
    int g = psf::glyph_of(font, ch);
    if (g < 0 && psf::stand_in(ch)) g = psf::glyph_of(font, psf::stand_in(ch));
    const std::uint8_t* rows = psf::drawn_glyph(ch, static_cast<unsigned>(height));
    if (!rows && g >= 0) rows = &font.glyphs[static_cast<std::size_t>(g * height)];
    EXPECT_NE(rows, nullptr) << font_path << " lacks U+" << std::hex << static_cast<unsigned>(ch) << std::dec
                             << " (code " << code << ") and no glyph is drawn for it";
    glyphs.push_back(rows);
  }
  return glyph_sheet(height, [&](int code, int row) { return glyphs[code] ? glyphs[code][row] : 0; });
}

// The sheet shown equals the expected one (else both are written beside the
// test as NAME.png and NAME.png.actual.png), and no two codes show the same
// glyph unless both are blanks (00h, space, no-break space): no character
// falls back to another's glyph.
void expect_sheet(const testsupport::Image& shown, const testsupport::Image& expected, int height,
                  const std::string& name) {
  std::string difference = testsupport::compare_images(shown, expected, name + ".png");
  if (!difference.empty()) pc::write_png(name + ".png", expected.rgb.data(), expected.width, expected.height);
  EXPECT_EQ(difference, "") << name;
  auto cell = [&](int code) {
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < height; ++row) {
      auto line = shown.rgb.begin() + ((code / 16 * height + row) * shown.width + code % 16 * 8) * 3;
      pixels.insert(pixels.end(), line, line + 8 * 3);
    }
    return pixels;
  };
  auto blank = [](int code) { return code == 0 || code == 0x20 || code == 0xFF; };
  for (int a = 0; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      if (!blank(a) || !blank(b)) {
        EXPECT_NE(cell(a), cell(b)) << name << ": codes " << a << " and " << b;
      }
}

// The text screen with every code in its cells, as the window shows it.
TEST(TextScreenFont, EveryCodeShowsItsCharacter) {
  pc::TextScreen screen;
  pc::text_clear(screen);
  for (int code = 0; code < 256; ++code) screen.cells[code / 16][code % 16] = static_cast<std::uint8_t>(code);
  screen.row = pc::kTextRows - 1, screen.column = pc::kTextColumns - 1;  // the cursor out of the way
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(pc::kTextWidth * pc::kTextHeight * 3));
  pc::text_render(screen, rgb.data());
  testsupport::Image shown = glyph_sheet(16, [&](int code, int row) {
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      std::size_t i = static_cast<std::size_t>((code / 16 * 16 + row) * pc::kTextWidth + code % 16 * 8 + x) * 3;
      if (rgb[i] != 0) bits |= static_cast<std::uint8_t>(0x80 >> x);
    }
    return bits;
  });
  expect_sheet(shown, expected_sheet(PC_FONT_8X16_FILE, 16), 16, "font8x16_codes");
}

// The graphics screen's text: codes 1 to 255 drawn with outtextxy (0 ends
// the text, so its glyph is taken from the font as converted).
TEST_F(GraphicsTest, EveryCodeShowsItsCharacterInTheEightByEightFont) {
  pc::setcolor(15);
  for (int code = 1; code < 256; ++code) {
    const char text[] = {static_cast<char>(code), '\0'};
    pc::outtextxy(code % 16 * 8, code / 16 * 8, text);
  }
  gfxtest::Screen drawn = gfxtest::screen();
  testsupport::Image shown = glyph_sheet(8, [&](int code, int row) {
    if (code == 0) return pc::font8x8[0][row];
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x)
      if (drawn[static_cast<std::size_t>((code / 16 * 8 + row) * pc::kScreenWidth + code % 16 * 8 + x)] != 0)
        bits |= static_cast<std::uint8_t>(0x80 >> x);
    return bits;
  });
  expect_sheet(shown, expected_sheet(PC_FONT_8X8_FILE, 8), 8, "font8x8_codes");
}

}  // namespace
