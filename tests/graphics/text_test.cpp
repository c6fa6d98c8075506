// Text in the 8 x 8 font: where it lands, what it draws, justification and
// the record of drawn texts.
#include <string>

#include "graphics/graphics.h"
#include "screen.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"

using namespace pc;
using gfxtest::GraphicsTest;

namespace {

// The leftmost pixel of a glyph row is the top bit: column 0 tests 0x80, column 7 tests 0x01.
bool ink(unsigned char ch, int row, int col) { return font8x8[ch][row] & (0x80 >> col); }

// The text's glyph cells start at (left, top); everything else in the
// surrounding area keeps the background.
void expect_text_at(const std::string& text, int left, int top, int colour, const gfxtest::Screen& before) {
  gfxtest::Screen after = gfxtest::screen();
  int width = 8 * static_cast<int>(text.size());
  // The area reaches 10 pixels beyond the text on each side. Callers must keep it on the screen,
  // because the index is not checked.
  for (int y = top - 10; y < top + 18; ++y)
    for (int x = left - 10; x < left + width + 10; ++x) {
      int i = y * kScreenWidth + x;
      bool cell = x >= left && x < left + width && y >= top && y < top + 8;
      // Testing cell first keeps the index inside the text. At x = left + 13 the character is
      // number 1 and the column 5.
      bool set = cell && ink(static_cast<unsigned char>(text[(x - left) / 8]), y - top, (x - left) % 8);
      ASSERT_EQ(after[i], set ? colour : before[i]) << x << "," << y;
    }
}

}  // namespace

TEST_F(GraphicsTest, TextAtLeftTopFillsTheCellFromThePoint) {
  // Black on white shows that colour 0 is drawn like any other and that the rest of the cell stays
  // white.
  setcolor(0);
  setfillstyle(SOLID_FILL, 15);
  bar(0, 0, 639, 479);
  gfxtest::Screen before = gfxtest::screen();
  outtextxy(100, 50, "A");
  expect_text_at("A", 100, 50, 0, before);
}

TEST_F(GraphicsTest, TextDrawsOnlyTheGlyphsSetPixels) {
  testsupport::fill_display_noise(21);
  gfxtest::Screen before = gfxtest::screen();
  setcolor(13);
  setwritemode(XOR_PUT);  // text is always copied
  outtextxy(203, 117, "Hi, A_z!");
  expect_text_at("Hi, A_z!", 203, 117, 13, before);
}

TEST_F(GraphicsTest, JustificationPlacesTheCellAroundThePoint) {
  struct Case {
    int horiz, vert, left, top;  // cell of "AB" drawn at (300, 200)
  };
  // The text is 16 x 8 pixels. Centring moves it by half of that, to 300 - 8 = 292 and 200 - 4 =
  // 196. Right and bottom put its last pixel on the point: 300 - 15 = 285 and 200 - 7 = 193.
  const Case cases[] = {
      {.horiz = LEFT_TEXT, .vert = TOP_TEXT, .left = 300, .top = 200},
      {.horiz = CENTER_TEXT, .vert = TOP_TEXT, .left = 292, .top = 200},
      {.horiz = RIGHT_TEXT, .vert = TOP_TEXT, .left = 285, .top = 200},
      {.horiz = LEFT_TEXT, .vert = CENTER_TEXT, .left = 300, .top = 196},
      {.horiz = LEFT_TEXT, .vert = BOTTOM_TEXT, .left = 300, .top = 193},
      {.horiz = RIGHT_TEXT, .vert = BOTTOM_TEXT, .left = 285, .top = 193},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horiz << "/" << c.vert);
    // Clears the text of the previous case, which would otherwise be part of the background.
    vga_reset();
    gfxtest::Screen before = gfxtest::screen();
    settextjustify(c.horiz, c.vert);
    textsettingstype t;
    gettextsettings(&t);
    EXPECT_EQ(t.horiz, c.horiz);
    EXPECT_EQ(t.vert, c.vert);
    EXPECT_EQ(t.charsize, 1);
    outtextxy(300, 200, "AB");
    expect_text_at("AB", c.left, c.top, 15, before);
  }
}

TEST_F(GraphicsTest, TextLogRecordsEveryTextAsGiven) {
  setcolor(4);
  outtextxy(10, 20, "ERROR: ");
  settextjustify(CENTER_TEXT, TOP_TEXT);
  setcolor(0);
  // Nothing is drawn, yet an entry is expected. Its x stays 300, the point given, not the left
  // edge after centring.
  outtextxy(300, 243, "");
  ASSERT_EQ(text_log().size(), 2u);
  EXPECT_EQ(text_log()[0].x, 10);
  EXPECT_EQ(text_log()[0].y, 20);
  EXPECT_EQ(text_log()[0].colour, 4);
  EXPECT_EQ(text_log()[0].text, "ERROR: ");
  EXPECT_EQ(text_log()[1].x, 300);
  EXPECT_EQ(text_log()[1].text, "");
  text_log_clear();
  EXPECT_TRUE(text_log().empty());
}
