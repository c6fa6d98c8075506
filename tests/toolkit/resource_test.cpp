// Palette, shadow, progress bar, 3D frames, sounds, paper panel, screen scroll.
#include <cstring>

#include "COLOR.h"
#include "RESOURCE.h"
#include "SCRMOVE.h"
#include "display_memory.h"
#include "graphics/graphics.h"
#include "pc/timer.h"
#include "toolkit.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"
#include "pc/timer_host.h"

namespace {

using tk::Hidden;
using tk::Screen;
using tk::Toolkit;

// Every pixel of the rectangle in a colour of its own position, all 16 occur.
void paint_pattern(int x1, int y1, int x2, int y2) {
  // The step of 7 along a row is odd, so 16 neighbouring pixels of a row take all 16 colours once;
  // the step of 3 sets each row off from the one above.
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) pc::vga_put_pixel(x, y, (x * 7 + y * 3) & 15);
}

TEST_F(Toolkit, PaletteGivesTheProgramsSixteenColours) {
  const std::uint8_t expected[16][3] = {
      {0, 0, 0},    {42, 0, 0}, {0, 42, 0},   {42, 42, 21}, {0, 0, 42},   {42, 0, 42},  {0, 42, 42},  {37, 37, 37},
      {48, 48, 48}, {63, 0, 0}, {21, 63, 21}, {63, 63, 21}, {21, 21, 63}, {63, 21, 63}, {21, 63, 63}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) {
    std::uint8_t rgb[3];
    pc::vga_colour_rgb6(i, rgb);
    EXPECT_EQ(std::memcmp(rgb, expected[i], 3), 0)
        << "index " << i << ": " << int(rgb[0]) << ", " << int(rgb[1]) << ", " << int(rgb[2]);
  }
}

// The shadow is two strips, each 3 pixels wide: columns 301 to 303 in rows 103 to 203, and rows
// 201 to 203 in columns 103 to 300. The corner belongs to the right strip only, because a pixel
// flipped in both would get its old colour back. Flipping bit 3 turns colour 5 into 13, and a
// second call turns 13 into 5.
TEST_F(Toolkit, ShadowFlipsTheBrightBitOfBothStripsAndTwiceRestores) {
  Hidden hidden;
  const int x1 = 100, y1 = 100, x2 = 300, y2 = 200;
  paint_pattern(90, 90, 320, 220);
  const Screen before = tk::screen();
  Fensterschatten(x1, y1, x2, y2);
  Screen expected = before;
  for (int y = y1 + 3; y <= y2 + 3; ++y)
    for (int x = x2 + 1; x <= x2 + 3; ++x) expected.at(x, y) ^= 8;
  for (int y = y2 + 1; y <= y2 + 3; ++y)
    for (int x = x1 + 3; x <= x2; ++x) expected.at(x, y) ^= 8;
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "shadow_once"));
  Fensterschatten(x1, y1, x2, y2);
  EXPECT_TRUE(tk::same_screen(tk::screen(), before, "shadow_twice"));
}

struct BarCase {
  const char* name;
  std::int32_t current, total;
  int width;
  int end;  // last column drawn, relative to x
};

// The end column is current * width / total, rounded down and stopped at width + 3. So 50 of 100
// at width 410 gives 205, and 5 of 1 would give 2050 but stops at 413. A billion times 410 does
// not fit in 32 bits, so that case fails if the product is formed in a 32-bit integer.
TEST_F(Toolkit, ProgressBarEndsWhereTheFractionSays) {
  const BarCase cases[] = {
      {.name = "total_0_runs_to_the_cap", .current = 0, .total = 0, .width = 410, .end = 413},
      {.name = "a_billion_of_a_billion", .current = 1000000000, .total = 1000000000, .width = 410, .end = 410},
      {.name = "more_than_total_stops_at_the_cap", .current = 5, .total = 1, .width = 410, .end = 413},
      {.name = "half", .current = 50, .total = 100, .width = 410, .end = 205},
      {.name = "truncated", .current = 1, .total = 3, .width = 100, .end = 33},
  };
  const int x = 25, y = 424, height = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hidden hidden;
    pc::setfillstyle(pc::SOLID_FILL, 0);
    pc::bar(0, 400, 639, 440);
    std::int16_t progress = 0;
    Balken(x, y, c.width, height, c.current, c.total, &progress);
    EXPECT_EQ(progress, c.end);
    Screen expected = tk::screen();
    // The copy comes from the real screen, so only rows 400 to 440 are really compared. The left
    // column has to be filled after the body, which covers it as well.
    expected.fill(0, 400, 639, 440, 0);
    expected.fill(x, y + 1, x + c.end, y + height, 6);
    expected.fill(x, y, x + c.end, y, 14);
    expected.fill(x, y, x, y + height, 14);
    EXPECT_TRUE(tk::same_screen(tk::screen(), expected, std::string("bar_") + c.name));
  }
}

// The variable behind the last argument carries state from call to call: a later call starts at
// the column where the last one ended and leaves what lies to the left alone.
TEST_F(Toolkit, ProgressBarDrawsOnlyFromWhereItEnded) {
  Hidden hidden;
  const int x = 25, y = 424;
  std::int16_t progress = 0;
  Balken(x, y, 410, 5, 0, 100, &progress);  // ends at x: nothing drawn
  EXPECT_EQ(progress, 0);
  EXPECT_EQ(pc::vga_get_pixel(x, y), 0);
  Balken(x, y, 410, 5, 50, 100, &progress);
  ASSERT_EQ(progress, 205);
  EXPECT_EQ(pc::vga_get_pixel(x, y + 3), 14);  // the left highlight came with the first drawing
  // Painted over, the same values again redraw only the end column.
  pc::setfillstyle(pc::SOLID_FILL, 3);
  pc::bar(x, y, x + 205, y + 5);
  Screen expected = tk::screen();
  // Column 230 is the only one expected to change. Column 25 stays in colour 3, since the left
  // highlight is not drawn again.
  expected.fill(x + 205, y + 1, x + 205, y + 5, 6);
  expected.at(x + 205, y) = 14;
  Balken(x, y, 410, 5, 50, 100, &progress);
  EXPECT_EQ(progress, 205);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "bar_again"));
}

TEST_F(Toolkit, FramesAreSunkenOrRaised) {
  struct Case {
    std::uint8_t raised;
    int top_left, bottom_right;  // colour of the top and left, bottom and right edges
  };
  for (const Case c : {Case{0, 7, 15}, Case{1, 15, 7}, Case{2, 15, 7}}) {
    Hidden hidden;
    const int x1 = 50, y1 = 60, x2 = 90, y2 = 80;
    Screen expected = tk::screen();
    // Bottom and right go first so that top and left overwrite the two shared corners; of the four
    // corners only (90, 80) keeps bottom_right.
    expected.fill(x1, y2, x2, y2, c.bottom_right);
    expected.fill(x2, y1, x2, y2, c.bottom_right);
    expected.fill(x1, y1, x2, y1, c.top_left);  // the corners (x2, y1) and (x1, y2) too
    expected.fill(x1, y1, x1, y2, c.top_left);
    if (c.raised)
      Draw_Tal_Berg(x1, y1, x2, y2, c.raised);
    else
      DrawTal(x1, y1, x2, y2);
    EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "frame_" + std::to_string(c.raised)));
  }
}

// One round lasts 6 + 3 + 6 = 15 ms, so six rounds give 18 tones and 90 ms.
TEST_F(Toolkit, ErrorAndHintSignalsAreSixRoundsOfThreeTones) {
  for (auto signal : {ErrorSound, HinweisSound}) {
    pc::tone_log_clear();
    const std::uint64_t start = pc::clock_ms();
    signal();
    const auto& tones = pc::tone_log();
    ASSERT_EQ(tones.size(), 18u);
    const unsigned hz[3] = {200, 600, 300};
    const std::uint64_t ms[3] = {6, 3, 6};
    for (std::size_t i = 0; i < tones.size(); ++i) {
      EXPECT_EQ(tones[i].hz, hz[i % 3]) << "tone " << i;
      EXPECT_EQ(tones[i].duration_ms, ms[i % 3]) << "tone " << i;
    }
    EXPECT_EQ(tones.back().start_ms + tones.back().duration_ms - start, 90u);
    EXPECT_EQ(pc::clock_ms() - start, 90u);  // returns when the speaker is off
  }
  pc::tone_log_clear();
  const std::uint64_t start = pc::clock_ms();
  OkSound();
  EXPECT_TRUE(pc::tone_log().empty());
  EXPECT_EQ(pc::clock_ms(), start);
}

// The middle of the panel is (120 + 480) / 2 = 300. Sixteen characters of 8 pixels are 128 wide,
// so the text starts at 300 - 64 = 236, and the box begins 5 pixels before it.
TEST_F(Toolkit, PaperTitleBoxIsCentredOnTheTitle) {
  Hidden hidden;
  const int x1 = 120, y1 = 100, x2 = 480, y2 = 300;
  pc::setcolor(3);
  PutPaper(x1, y1, x2, y2, 6, 1, 0, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(pc::getcolor(), 3);
  const auto& text = pc::text_log().back();
  EXPECT_EQ(text.text, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(text.x, 236);
  EXPECT_EQ(text.y, y1 + 8);
  // Sunken box from x 231 to 367: mid grey above and left, white below and right.
  for (int x = 231; x <= 366; ++x) ASSERT_EQ(pc::vga_get_pixel(x, y1 + 5), 7) << x;
  // Both shared corners are white here, (367, 105) and (231, 118), unlike in the frames of
  // DrawTal. That is why the grey row stops at 366 and the grey column at row 117.
  for (int x = 231; x <= 367; ++x) ASSERT_EQ(pc::vga_get_pixel(x, y1 + 18), 15) << x;
  for (int y = y1 + 5; y < y1 + 18; ++y) {
    ASSERT_EQ(pc::vga_get_pixel(231, y), 7) << y;
    ASSERT_EQ(pc::vga_get_pixel(367, y), 15) << y;
  }
  EXPECT_EQ(pc::vga_get_pixel(230, y1 + 5), 8);  // title bar beside the box
  EXPECT_EQ(pc::vga_get_pixel(368, y1 + 5), 8);
  EXPECT_EQ(pc::vga_get_pixel(x1 + 5, y1 + 22), 7);  // line under the bar
  EXPECT_EQ(pc::vga_get_pixel(200, 200), 6);         // face
  EXPECT_EQ(pc::vga_get_pixel(x1 + 4, y1 + 4), 8);   // no close button
}

// The close button needs both flags at 1: with title_flag 2 there is no bar, and neither button
// nor title appears although close_flag is 1. A title of "#" keeps the bar but draws no text.
TEST_F(Toolkit, PaperTitleBarAndCloseButtonFollowTheirFlags) {
  struct Case {
    const char* name;
    int title_flag, close_flag;
    const char* title = "TITLE";
    int bar, close_corner, arrow;  // pixels (x1 + 10, y1 + 14), (x1 + 4, y1 + 4), (x1 + 12, y1 + 9)
    bool titled;
  };
  const Case cases[] = {
      {.name = "no_bar", .title_flag = 2, .close_flag = 1, .bar = 6, .close_corner = 7, .arrow = 6, .titled = false},
      {.name = "bar_and_close",
       .title_flag = 1,
       .close_flag = 1,
       .bar = 8,
       .close_corner = 0,
       .arrow = 0,
       .titled = true},
      {.name = "bar_without_close",
       .title_flag = 1,
       .close_flag = 2,
       .bar = 8,
       .close_corner = 8,
       .arrow = 8,
       .titled = true},
      {.name = "hash_title",
       .title_flag = 1,
       .close_flag = 0,
       .title = "#",
       .bar = 8,
       .close_corner = 8,
       .arrow = 8,
       .titled = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hidden hidden;
    pc::text_log_clear();
    const int x1 = 100, y1 = 100;
    PutPaper(x1, y1, 400, 300, 6, c.title_flag, c.close_flag, c.title);
    EXPECT_EQ(pc::vga_get_pixel(x1 + 10, y1 + 14), c.bar);
    EXPECT_EQ(pc::vga_get_pixel(x1 + 4, y1 + 4), c.close_corner);
    EXPECT_EQ(pc::vga_get_pixel(x1 + 12, y1 + 9), c.arrow);
    bool titled = false;
    for (const auto& t : pc::text_log()) titled |= t.text == c.title;
    EXPECT_EQ(titled, c.titled);
  }
}

// Rows from 480 on lie below the visible screen but still in display memory, so a block can be
// kept there: rows 200 to 303 go to 485 to 588 and come back with -285.
TEST_F(Toolkit, ScreenScrollParksABlockInTheHiddenRowsAndBringsItBack) {
  Hidden hidden;
  testsupport::fill_display_noise(1);
  const auto before = testsupport::display_memory();
  // Pixels 13 to 250 are byte columns 1 to 31: pixels 8 to 255.
  ScrScl(13, 200, 250, 303, 285);
  for (int y = 200; y <= 303; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool copied = x >= 8 && x <= 255;
      int want = 0;
      // Builds the colour from four planes of 65536 bytes, with 80 bytes to a row and the leftmost
      // pixel in bit 7. For x = 13 that is byte 1, bit 2; plane p gives bit p of the colour.
      // Outside the block the hidden row itself is read, which must be unchanged.
      for (int p = 0; p < 4; ++p)
        want |= (before[p * 65536 + ((copied ? y : y + 285) * 80 + x / 8)] >> (7 - x % 8) & 1) << p;
      ASSERT_EQ(pc::vga_get_pixel(x, y + 285), want) << x << ", " << y + 285;
    }
  pc::setfillstyle(pc::SOLID_FILL, 5);
  pc::bar(0, 190, 639, 310);  // the screen changes meanwhile
  ScrScl(13, 485, 250, 588, -285);
  for (int y = 200; y <= 303; ++y)
    for (int x = 0; x < 640; ++x) {
      int want = 5;
      if (x >= 8 && x <= 255) {
        want = 0;
        for (int p = 0; p < 4; ++p) want |= (before[p * 65536 + (y * 80 + x / 8)] >> (7 - x % 8) & 1) << p;
      }
      ASSERT_EQ(pc::vga_get_pixel(x, y), want) << x << ", " << y;
    }
}

TEST_F(Toolkit, ScreenScrollCopiesWholeByteColumns) {
  Hidden hidden;
  testsupport::fill_display_noise(2);
  auto expected = testsupport::display_memory();
  ScrScl(3, 10, 12, 20, 300);  // byte columns 0 and 1
  for (int p = 0; p < 4; ++p)
    for (int y = 10; y <= 20; ++y)
      for (int b = 0; b < 2; ++b) expected[p * 65536 + (y + 300) * 80 + b] = expected[p * 65536 + y * 80 + b];
  EXPECT_TRUE(testsupport::display_memory() == expected);
  ScrScl(0, 0, 639, 479, 0);
  EXPECT_TRUE(testsupport::display_memory() == expected);
}

// Moving down by 10, row 100 lands on row 110, which is still to be copied, so a row by row copy
// has to run from the bottom up; moving up it has to run from the top down. The wrong order would
// repeat the same ten rows through the block.
TEST_F(Toolkit, ScreenScrollMovesOverlappingBlocksEitherWay) {
  Hidden hidden;
  for (int dy : {10, -10}) {
    SCOPED_TRACE(dy);
    testsupport::fill_display_noise(3);
    const auto before = testsupport::display_memory();
    auto expected = before;
    ScrScl(0, 100, 639, 199, dy);
    for (int p = 0; p < 4; ++p)
      for (int y = 100; y <= 199; ++y)
        for (int b = 0; b < 80; ++b) expected[p * 65536 + (y + dy) * 80 + b] = before[p * 65536 + y * 80 + b];
    EXPECT_TRUE(testsupport::display_memory() == expected);
  }
}

}  // namespace
