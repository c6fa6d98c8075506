// Lines, rectangles, bars, pixels, images, palette, modes and the adapter
// state the drawing operations leave behind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

#include "machine.h"
#include "pc/display.h"
#include "pc/intr.h"
#include "pc/vga_host.h"
#include "graphics/graphics.h"
#include "host.h"
#include "screen.h"
#include "images.h"
#include "pc/vga.h"
#include "host/png.h"
#include "graphics/graphics_host.h"

using namespace pc;
using gfxtest::GraphicsTest;

namespace {

// Ends are handed to line() as they stand: they may lie off the screen and come in either order.
struct Segment {
  int x1, y1, x2, y2;
};

// Horizontal, vertical, both diagonals, shallow and steep slopes in every
// direction, a single point, and lines running off every screen edge.
const Segment kSegments[] = {
    {10, 100, 200, 100}, {300, 20, 300, 400}, {50, 50, 150, 150},   {150, 50, 50, 150}, {20, 300, 400, 330},
    {400, 330, 20, 300}, {100, 10, 130, 300}, {130, 300, 100, 10},  {77, 77, 77, 77},   {-50, 200, 100, 240},
    {600, 10, 700, 60},  {320, -40, 330, 40}, {200, 470, 260, 520}, {0, 0, 639, 479},
};

using Pixel = std::pair<int, int>;

// Collects the visible pixels whose colour is not 0. Whatever was on the screen before counts too,
// so callers clear it first, and a figure drawn in colour 0 on black would not be found.
std::set<Pixel> set_pixels() {
  std::set<Pixel> s;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (vga_get_pixel(x, y)) s.insert({x, y});
  return s;
}

bool on_screen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// Draws the segment alone on a cleared screen and returns its pixels. Write mode, line style and
// colour are set each time because the tests change them between calls.
std::set<Pixel> thin_line(const Segment& s) {
  vga_reset();
  setwritemode(COPY_PUT);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(15);
  line(s.x1, s.y1, s.x2, s.y2);
  return set_pixels();
}

// True when both ends keep at least one pixel away from every screen edge. The pixels between them
// then do too, so a line three pixels wide still fits on the screen.
bool inside_margin(const Segment& s) {
  auto in = [](int x, int y) { return x > 0 && x < kScreenWidth - 1 && y > 0 && y < kScreenHeight - 1; };
  return in(s.x1, s.y1) && in(s.x2, s.y2);
}

// A tie counts as horizontal: from (50, 50) to (150, 150) both distances are 100, so the 45 degree
// diagonals are stepped by column and thickened up and down.
bool mostly_horizontal(const Segment& s) { return std::abs(s.x2 - s.x1) >= std::abs(s.y2 - s.y1); }

}  // namespace

TEST_F(GraphicsTest, ThinLinesRunFromEndToEndOnePixelPerStep) {
  for (const Segment& s : kSegments) {
    SCOPED_TRACE(testing::Message() << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2);
    std::set<Pixel> thin = thin_line(s);
    // An end off the screen, such as (-50, 200), has no pixel to look for. The visible rest of
    // that line still goes through the step check below.
    for (Pixel end : {Pixel{s.x1, s.y1}, Pixel{s.x2, s.y2}})
      if (on_screen(end.first, end.second)) {
        EXPECT_TRUE(thin.count(end));
      }
    // One pixel in each column (or row) along the main direction.
    std::set<int> steps;
    // The set keeps each column or row once. If two pixels shared a step, it would be smaller than
    // the line's pixel count and the comparison would fail.
    for (auto [x, y] : thin) steps.insert(mostly_horizontal(s) ? x : y);
    EXPECT_EQ(steps.size(), thin.size());
  }
}

// Builds the thick line the test expects from the thin one: each pixel is widened by one on both
// sides, across the main direction. A shallow line through (60, 80) must therefore cover (60, 79),
// (60, 80) and (60, 81), and a steep one (59, 80) to (61, 80).
TEST_F(GraphicsTest, ThickLinesAreCentredOnTheThinLine) {
  for (const Segment& s : kSegments) {
    if (!inside_margin(s)) continue;  // the thin line must be seen whole
    SCOPED_TRACE(testing::Message() << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2);
    std::set<Pixel> thin = thin_line(s);
    std::set<Pixel> expected;
    for (auto [x, y] : thin)
      for (int k = -1; k <= 1; ++k) {
        Pixel p = mostly_horizontal(s) ? Pixel{x, y + k} : Pixel{x + k, y};
        if (on_screen(p.first, p.second)) expected.insert(p);
      }
    // thin_line() left its pixels on the screen. Without this reset they would be counted with the
    // thick line and could hide a gap in its middle.
    vga_reset();
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(s.x1, s.y1, s.x2, s.y2);
    EXPECT_EQ(set_pixels(), expected);
  }
}

// Counts a line's pixels on a black screen, then draws the same line in XOR mode over noise. The
// number of changed pixels must match, and a second drawing must bring the old memory back.
TEST_F(GraphicsTest, XorLinesFlipEachPixelOnceAndTwiceRestore) {
  for (int thickness : {NORM_WIDTH, THICK_WIDTH})
    for (const Segment& s : kSegments) {
      SCOPED_TRACE(testing::Message() << "thickness " << thickness << ", " << s.x1 << "," << s.y1 << " - " << s.x2
                                      << "," << s.y2);
      vga_reset();
      setlinestyle(SOLID_LINE, 0, thickness);
      line(s.x1, s.y1, s.x2, s.y2);
      // The count is taken from what is visible, so lines cut by a screen edge need no special
      // case. From the second pass on, XOR mode and colour 8 are still set, but on black 0 ^ 8 is
      // 8 and the count stays the same.
      int expected = static_cast<int>(set_pixels().size());
      ASSERT_GT(expected, 0);
      // The seed differs between segments to vary the background. For a negative x1 the sum can be
      // negative; the conversion to unsigned wraps in a defined way.
      testsupport::fill_display_noise(static_cast<std::uint32_t>(s.x1 * 31 + s.y2));
      testsupport::Planes before = testsupport::display_memory();
      gfxtest::Screen shown = gfxtest::screen();
      // XOR with 8 flips one bit, so a pixel touched once differs whatever colour it had. A pixel
      // touched twice within one line would return to its old colour and make the count too small.
      setcolor(8);
      setwritemode(XOR_PUT);
      setlinestyle(SOLID_LINE, 0, thickness);
      line(s.x1, s.y1, s.x2, s.y2);
      EXPECT_EQ(gfxtest::changed_pixels(shown, gfxtest::screen()), expected);
      line(s.x1, s.y1, s.x2, s.y2);
      // Compares the whole planes rather than the visible screen, so a stray write into the hidden
      // rows fails as well.
      EXPECT_TRUE(gfxtest::same_memory(before, "xor_line"));
    }
}

TEST_F(GraphicsTest, RectangleIsTheOutlineWithItsCorners) {
  testsupport::fill_display_noise(7);
  gfxtest::Screen before = gfxtest::screen();
  setcolor(12);
  rectangle(100, 60, 40, 20);  // corners in either order
  gfxtest::Screen after = gfxtest::screen();
  // The area checked reaches 10 pixels beyond the rectangle on each side and includes its
  // interior. Both must still show the noise.
  for (int y = 10; y <= 70; ++y)
    for (int x = 30; x <= 110; ++x) {
      bool edge = (x >= 40 && x <= 100 && (y == 20 || y == 60)) || (y >= 20 && y <= 60 && (x == 40 || x == 100));
      int i = y * kScreenWidth + x;
      EXPECT_EQ(after[i], edge ? 12 : before[i]) << x << "," << y;
    }
}

// In XOR mode a pixel drawn by two sides cancels out, so corners and coinciding sides must be
// drawn once. The pixel counts show this on the first drawing, the memory comparison after the
// second.
TEST_F(GraphicsTest, XorRectanglesKeepTheirCornersAndTwiceRestore) {
  struct Case {
    int left, top, right, bottom, thickness, pixels;
  };
  // Thin: 61 columns for top and bottom, and 41 rows less the 2 corners for each side, which is
  // 200. Thick: two bands of 61 x 3 and two of 41 x 3 make 612; each corner shares 2 x 2 pixels,
  // so 612 - 16 = 596. Cut by the edges: 20 pixels of the top side and 20 of the left side remain
  // visible, with one corner in common, which is 39.
  const Case cases[] = {
      {.left = 40, .top = 20, .right = 100, .bottom = 60, .thickness = NORM_WIDTH, .pixels = 2 * 61 + 2 * 39},
      // The union of four 3-pixel bands.
      {.left = 40, .top = 20, .right = 100, .bottom = 60, .thickness = THICK_WIDTH, .pixels = 596},
      // Degenerate: one line, one point.
      {.left = 200, .top = 200, .right = 200, .bottom = 250, .thickness = NORM_WIDTH, .pixels = 51},
      {.left = 300, .top = 300, .right = 300, .bottom = 300, .thickness = NORM_WIDTH, .pixels = 1},
      // Cut by the screen edges.
      {.left = 620, .top = 460, .right = 660, .bottom = 500, .thickness = NORM_WIDTH, .pixels = 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " - " << c.right << "," << c.bottom << " t"
                                    << c.thickness);
    testsupport::fill_display_noise(static_cast<std::uint32_t>(c.left + c.thickness));
    testsupport::Planes before = testsupport::display_memory();
    gfxtest::Screen shown = gfxtest::screen();
    setcolor(15);
    setwritemode(XOR_PUT);
    setlinestyle(SOLID_LINE, 0, c.thickness);
    rectangle(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(gfxtest::changed_pixels(shown, gfxtest::screen()), c.pixels);
    rectangle(c.left, c.top, c.right, c.bottom);
    EXPECT_TRUE(gfxtest::same_memory(before, "xor_rectangle"));
  }
}

// A figure's pixels are drawn once each, top to bottom and left to right:
// with the pointer shown, the check counts each of them once and names the
// byte of the top left one as the first.
TEST_F(GraphicsTest, FiguresAreDrawnOnceFromTheTopLeft) {
  struct Case {
    const char* name;
    int thickness;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"shallow_line_up_to_the_left", NORM_WIDTH, [] { line(400, 330, 20, 300); }},
      {"steep_thick_line_up_to_the_left", THICK_WIDTH, [] { line(130, 300, 100, 10); }},
      {"thick_rectangle", THICK_WIDTH, [] { rectangle(100, 60, 40, 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check is part of the machine's configuration, so the machine is reset for each case.
    // SetUp() then has to run again to bring that machine into graphics mode and register the
    // driver.
    pc::MachineConfig config;
    config.pointer_check = true;
    pc::machine_reset(config);
    SetUp();
    pc::REGPACK r{};
    r.r_ax = 1;  // show the pointer
    // Interrupt 0x33 is the mouse driver; function 1 in AX shows the pointer. The drawing below
    // must come after it, or there would be no pointer to check against.
    pc::intr(0x33, &r);
    setcolor(15);
    setlinestyle(SOLID_LINE, 0, c.thickness);
    c.draw();
    const std::set<Pixel> pixels = set_pixels();
    ASSERT_FALSE(pixels.empty());
    // Pixel sorts by x first, so the comparison swaps the two. For the thick rectangle the top
    // left pixel is (40, 19), at the start of the upper band; plain pair order would choose (39,
    // 20) from the left band.
    const auto top_left = std::min_element(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
      return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    const pc::PointerCheck& check = pc::pointer_check_state();
    // One violation for each pixel of the figure: drawing a pixel twice would raise the count
    // above the size of the set.
    EXPECT_EQ(check.violations, static_cast<long>(pixels.size()));
    // The check reports the x of the byte's first pixel. The steep thick line has 99 to 101 in its
    // top row, and 99 / 8 * 8 gives 96.
    EXPECT_EQ(check.first_x, top_left->first / 8 * 8);
    EXPECT_EQ(check.first_y, top_left->second);
  }
  pc::machine_reset({});  // no pointer and no check for the tests after this one
}

TEST_F(GraphicsTest, BarFillsBothCornersWithoutOutlineAndNeverXors) {
  testsupport::fill_display_noise(3);
  gfxtest::Screen before = gfxtest::screen();
  // Colour 0 and XOR mode are both settings that bar() must ignore. An outline would show up as a
  // black border, and XOR would mix the fill colour 6 with the noise.
  setcolor(0);
  setwritemode(XOR_PUT);
  setfillstyle(SOLID_FILL, 6);
  bar(70, 50, 20, 10);
  gfxtest::Screen after = gfxtest::screen();
  for (int y = 5; y <= 55; ++y)
    for (int x = 15; x <= 75; ++x) {
      int i = y * kScreenWidth + x;
      // Both corners belong to the bar, although the call names the lower right one first.
      bool inside = x >= 20 && x <= 70 && y >= 10 && y <= 50;
      EXPECT_EQ(after[i], inside ? 6 : before[i]) << x << "," << y;
    }
}

TEST_F(GraphicsTest, DrawingStopsAtTheScreenEdges) {
  // Nothing reaches the hidden rows or wraps round to the other side.
  struct Case {
    // Each operation reaches or starts beyond an edge; draws says whether part of it must still be
    // visible.
    std::function<void()> op;
    bool draws;
  };
  // With rows stored one behind the other, an unchecked putpixel(640, 0) would land at the start
  // of row 1 and putpixel(-1, 10) at the end of row 9. Row 480 is the first one below the screen.
  const Case cases[] = {
      {[] { bar(600, 470, 700, 500); }, true},   {[] { line(-100, 479, 800, 479); }, true},
      {[] { outtextxy(636, 476, "WW"); }, true}, {[] { line(630, 480, 630, 600); }, false},
      {[] { putpixel(640, 0, 15); }, false},     {[] { putpixel(0, 480, 15); }, false},
      {[] { putpixel(-1, 10, 15); }, false},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    vga_reset();
    setfillstyle(SOLID_FILL, 15);
    cases[k].op();
    int visible = 0;
    // Runs over all rows of the plane, not only the visible ones, so a pixel written below the
    // screen is found and stops the test.
    for (int y = 0; y < kPlaneRows; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        if (vga_get_pixel(x, y)) {
          ASSERT_LT(y, kScreenHeight) << x;
          ++visible;
        }
    EXPECT_EQ(visible > 0, cases[k].draws);
  }
  EXPECT_EQ(getpixel(640, 0), 0);
  EXPECT_EQ(getpixel(0, -1), 0);
}

TEST_F(GraphicsTest, PutpixelAndGetpixel) {
  putpixel(5, 7, 9);
  putpixel(6, 7, 0x1A);  // only the colour's four bits count
  // Pixels 0 to 7 of a row share one byte in each plane. The write to pixel 6 must leave its
  // neighbour 5 as it was, and pixel 4 must stay black.
  EXPECT_EQ(getpixel(5, 7), 9);
  EXPECT_EQ(getpixel(6, 7), 10);
  EXPECT_EQ(getpixel(4, 7), 0);
}

TEST_F(GraphicsTest, ImagesRoundTripExactly) {
  testsupport::fill_display_noise(11);
  const int left = 13, top = 7, right = 50, bottom = 30;  // 38 x 24, not byte aligned
  unsigned size = imagesize(left, top, right, bottom);
  // A header of 4 bytes, then 24 rows of 4 planes with 5 bytes each: 38 pixels need 4 full bytes
  // and part of a fifth.
  EXPECT_EQ(size, 4u + 24u * 4u * 5u);
  std::vector<unsigned char> block(size);
  getimage(left, top, right, bottom, block.data());
  testsupport::Planes before = testsupport::display_memory();
  gfxtest::Screen shown = gfxtest::screen();
  // Blanks the area first. Otherwise a putimage() that did nothing would pass the comparison
  // below.
  setfillstyle(SOLID_FILL, 0);
  bar(left, top, right, bottom);
  putimage(left, top, block.data(), COPY_PUT);
  EXPECT_TRUE(gfxtest::same_memory(before, "image_copy"));

  putimage(left + 1, top + 1, block.data(), COPY_PUT);  // moved by one, as a pressed button
  gfxtest::Screen moved = gfxtest::screen();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      bool inside = x > left && x <= right + 1 && y > top && y <= bottom + 1;
      // Inside the moved image the expected colour comes from one pixel up and to the left: (14,
      // 8) must show what was at (13, 7). Row 7 and column 13 lie outside it and keep the restored
      // picture.
      int source = inside ? (y - 1) * kScreenWidth + x - 1 : y * kScreenWidth + x;
      ASSERT_EQ(moved[y * kScreenWidth + x], shown[source]) << x << "," << y;
    }

  testsupport::Planes shifted = testsupport::display_memory();
  putimage(left, top, block.data(), XOR_PUT);
  // The first XOR must change something, or an operation without effect would pass the restoring
  // check that follows.
  EXPECT_NE(testsupport::display_memory(), shifted);
  putimage(left, top, block.data(), XOR_PUT);
  EXPECT_TRUE(gfxtest::same_memory(shifted, "image_xor"));
}

TEST_F(GraphicsTest, ImagesOffTheScreenEdgeKeepTheirSize) {
  testsupport::fill_display_noise(5);
  std::vector<unsigned char> block(imagesize(630, 470, 649, 489));
  // The size follows from the coordinates, not from what is visible: 20 rows of 4 planes, and 3
  // bytes for 20 pixels.
  EXPECT_EQ(block.size(), 4u + 20u * 4u * 3u);
  getimage(630, 470, 649, 489, block.data());
  gfxtest::Screen shown = gfxtest::screen();
  putimage(0, 0, block.data(), COPY_PUT);
  gfxtest::Screen after = gfxtest::screen();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // Of the 20 x 20 pixels only columns 630 to 639 and rows 470 to 479 are on the screen. They
      // fill the upper left 10 x 10 of the image, and the rest reads as 0.
      int expected = x < 10 && y < 10 ? shown[(470 + y) * kScreenWidth + 630 + x] : 0;
      ASSERT_EQ(after[y * kScreenWidth + x], expected) << x << "," << y;
    }
}

// Each operation starts with adapter registers that would spoil its output, must still draw colour
// 15 at (200, 100), and must leave map mask and write mode ready for whoever draws next.
TEST_F(GraphicsTest, OperationsWorkAndLeaveTheDriverStateWhateverTheRegisters) {
  std::vector<unsigned char> block(imagesize(0, 0, 7, 0));
  std::fill(block.begin(), block.end(), 0xFF);
  // The header holds width and height less one, low byte first. The 0xFF bytes behind it set all
  // eight pixels in each of the four planes.
  block[0] = 7, block[1] = 0, block[2] = 0, block[3] = 0;  // 8 x 1, all colour 15
  std::pair<int, int> ink{0, 0};                           // row and column of a set pixel of "A"
  // Searches the glyph row by row from the left for its first set pixel. The text is then drawn
  // that many rows and columns before (200, 100), so that this pixel lands exactly there.
  while (!(font8x8['A'][ink.first] & (0x80 >> ink.second)))
    if (++ink.second == 8) ink = {ink.first + 1, 0};
  const std::function<void()> ops[] = {
      [] { line(200, 100, 210, 100); },
      [] { rectangle(200, 100, 210, 110); },
      [] { bar(200, 100, 210, 110); },
      [] { putpixel(200, 100, 15); },
      [&] { outtextxy(200 - ink.second, 100 - ink.first, "A"); },
      [&] { putimage(200, 100, block.data(), COPY_PUT); },
  };
  for (std::size_t k = 0; k < std::size(ops); ++k) {
    SCOPED_TRACE(k);
    vga_reset();
    setcolor(15);
    setfillstyle(SOLID_FILL, 15);
    // As a direct copy through the latches leaves them, and worse.
    vga_port_write(0x3C4, 2), vga_port_write(0x3C5, 0x01);
    // Index 5 of the graphics controller is the mode register. In write mode 1 a write copies the
    // latches and ignores the data from the processor, so an operation that kept it could not draw
    // its own colour.
    vga_port_write(0x3CE, 5), vga_port_write(0x3CF, 0x01);
    vga_port_write(0x3CE, 4), vga_port_write(0x3CF, 0x02);
    // The bit mask lets only the right four pixels of a byte change. Pixel 200 is the leftmost of
    // its byte, since 200 = 25 * 8, and would keep its old colour under this mask.
    vga_port_write(0x3CE, 8), vga_port_write(0x3CF, 0x0F);
    // Enabling set/reset for all four planes makes them take their value from the set/reset
    // register instead of the data written.
    vga_port_write(0x3CE, 1), vga_port_write(0x3CF, 0x0F);
    ops[k]();
    EXPECT_EQ(vga_get_pixel(200, 100), 15);
    EXPECT_EQ(vga_state().map_mask, 0x0F);
    EXPECT_EQ(vga_state().mode & 3, 0);
    // A latch copy of the byte now moves all four planes.
    vga_port_write(0x3CE, 5), vga_port_write(0x3CF, 0x01);
    // The read fills the latches from the byte holding pixels 200 to 207 of row 100; the write
    // then stores them in the hidden row 500 and ignores its data 0. Pixel (200, 500) becomes 15
    // only if the operation left all four planes enabled.
    vga_cpu_read(100 * kBytesPerRow + 25);
    vga_cpu_write(500 * kBytesPerRow + 25, 0);
    EXPECT_EQ(vga_get_pixel(200, 500), 15);
  }
}

TEST_F(GraphicsTest, PaletteEntriesAreSetAndMinusOneKeepsOne) {
  // The last entry is -1 and must leave palette register 15 alone, so the loop below compares
  // entries 0 to 14 and the old value of 15 is kept for its own check.
  palettetype pal{16, {0, 4, 2, 14, 1, 5, 3, 56, 7, 36, 58, 62, 57, 61, 59, -1}};
  std::uint8_t kept = vga_state().palette[15];
  std::uint32_t generation = vga_state().generation;
  setallpalette(&pal);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(vga_state().palette[i], pal.colors[i]) << i;
  EXPECT_EQ(vga_state().palette[15], kept);
  // The generation has to change with the palette too, since the same pixels now appear in other
  // colours.
  EXPECT_NE(vga_state().generation, generation);
}

TEST_F(GraphicsTest, InitgraphDetectsTheAdapter) {
  struct Case {
    Adapter adapter;
    int result, driver, mode;
    bool graphics;
  };
  const Case cases[] = {
      {.adapter = Adapter::Vga, .result = grOk, .driver = VGA, .mode = VGAHI, .graphics = true},
      {.adapter = Adapter::Ega, .result = grOk, .driver = EGA, .mode = EGAHI, .graphics = true},
      {.adapter = Adapter::None,
       .result = grNotDetected,
       .driver = grNotDetected,
       .mode = grNoInitGraph,
       .graphics = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    vga_reset();
    graphics_set_adapter(c.adapter);
    graphics_reset();
    // graphics_reset() drops registered drivers, so registration has to come after it and before
    // initgraph().
    ASSERT_GE(registerbgidriver(EGAVGA_driver), 0);
    int driver = DETECT, mode = -99;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), c.result);
    EXPECT_EQ(graphresult(), grOk);  // read once, then reset
    EXPECT_EQ(driver, c.driver);
    // Without an adapter the value left in mode is not checked; getgraphmode() must then report
    // grNoInitGraph.
    if (c.graphics) {
      EXPECT_EQ(mode, c.mode);
    }
    EXPECT_EQ(getgraphmode(), c.mode);
    EXPECT_EQ(vga_state().graphics, c.graphics);
  }
}

// A mode set moves the screen's generation on, as any change does, rather
// than starting it over: a front end that saw an earlier screen shows the
// new one.
TEST_F(GraphicsTest, ModeSetsMoveTheScreenGenerationOn) {
  // Moves the counter away from its starting value, so that a mode set that began again from there
  // would not give before + 1.
  for (int i = 0; i < 3; ++i) vga_screen_changed();
  const std::uint32_t before = vga_state().generation;
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
  const std::uint32_t graphics_on = vga_state().generation;
  // Has to be read before closegraph(), which switches graphics off again.
  const bool was_graphics = vga_state().graphics;
  closegraph();
  EXPECT_EQ((std::vector<std::uint32_t>{graphics_on, vga_state().generation}),
            (std::vector<std::uint32_t>{before + 1, before + 2}));
  EXPECT_TRUE(was_graphics);
  EXPECT_FALSE(vga_state().graphics);
}

TEST_F(GraphicsTest, InitgraphStartsFromTheDefaults) {
  // Everything set from here to the port writes differs from the defaults, so the second
  // initgraph() has to undo it all.
  testsupport::fill_display_noise(9);
  vga_set_palette(3, 40);
  setcolor(3);
  setfillstyle(SOLID_FILL, 2);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  setwritemode(XOR_PUT);
  settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
  vga_port_write(0x3C4, 2), vga_port_write(0x3C5, 0x01);
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
  // The hidden rows must be cleared as well: the comparison covers all bytes of the planes.
  EXPECT_EQ(testsupport::display_memory(), testsupport::Planes(sizeof vga_state().planes, 0));
  EXPECT_EQ(vga_state().palette[3], 3);
  EXPECT_EQ(vga_state().map_mask, 0x0F);
  EXPECT_EQ(getcolor(), 15);
  textsettingstype t;
  gettextsettings(&t);
  EXPECT_EQ(t.horiz, LEFT_TEXT);
  EXPECT_EQ(t.vert, TOP_TEXT);
  // Copy mode, thickness 1, fill solid 15.
  putpixel(10, 11, 4);
  // With the old thickness of 3 this line would cover rows 9 to 11 and overwrite the colour 4 at
  // (10, 11).
  line(10, 10, 12, 10);
  bar(20, 20, 20, 20);
  EXPECT_EQ(getpixel(10, 10), 15);
  EXPECT_EQ(getpixel(10, 11), 4);
  EXPECT_EQ(getpixel(20, 20), 15);
}

TEST_F(GraphicsTest, DriverMustBeRegisteredAndOnlyTheLinkedInOneIs) {
  static const unsigned char other[] = "another driver";
  EXPECT_LT(registerbgidriver(other), 0);
  EXPECT_EQ(graphresult(), grInvalidDriver);
  EXPECT_LT(registerbgidriver(nullptr), 0);
  EXPECT_EQ(graphresult(), grInvalidDriver);

  vga_reset();
  // Forgets the driver that SetUp() registered. initgraph() then reports a missing file and the
  // adapter stays out of graphics mode.
  graphics_reset();
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grFileNotFound);
  EXPECT_FALSE(vga_state().graphics);
}

TEST_F(GraphicsTest, InvalidSettingsAreRefusedAndKeepTheOldOnes) {
  // Widths 1 and 3 are valid, 2 is not. graphresult() clears the error when read, so each check
  // below sees only the refusal just before it.
  setlinestyle(SOLID_LINE, 0, 2);
  EXPECT_EQ(graphresult(), grError);
  setfillstyle(7, 3);
  EXPECT_EQ(graphresult(), grError);
  settextjustify(3, TOP_TEXT);
  EXPECT_EQ(graphresult(), grError);
  setwritemode(5);
  line(0, 0, 2, 0);
  line(0, 0, 2, 0);  // still copy mode: drawn twice is drawn
  // A refused setfillstyle() must not take over its colour either: (5, 5) has to become 15, not 3.
  bar(5, 5, 5, 5);   // still solid 15
  EXPECT_EQ(getpixel(1, 0), 15);
  EXPECT_EQ(getpixel(1, 1), 0);  // still thin
  EXPECT_EQ(getpixel(5, 5), 15);
  textsettingstype t;
  gettextsettings(&t);
  EXPECT_EQ(t.horiz, LEFT_TEXT);
}

TEST_F(GraphicsTest, ClosegraphKeepsTheLastFrameAndLeavesGraphics) {
  setfillstyle(SOLID_FILL, 15);
  bar(0, 0, 9, 9);
  closegraph();
  EXPECT_FALSE(vga_state().graphics);
  EXPECT_EQ(getgraphmode(), grNoInitGraph);

  // Per process: two builds may run their tests at the same time.
  std::string path = testing::TempDir() + "closegraph_frame_" + std::to_string(getpid()) + ".png";
  // The screenshot is taken after closegraph(), when the adapter is no longer in graphics mode,
  // and must still show the last frame.
  ASSERT_TRUE(write_screenshot(path));
  testsupport::Image image;
  ASSERT_TRUE(testsupport::read_png(path, &image));
  std::remove(path.c_str());
  ASSERT_EQ(image.width, kScreenWidth);
  EXPECT_EQ(image.rgb[0], 255);                           // the white bar at 0,0
  // The bar covers 0 to 9 in both directions, so (10, 10) is the first pixel diagonally outside
  // it. Each pixel takes three bytes, hence the factor 3.
  EXPECT_EQ(image.rgb[(10 * kScreenWidth + 10) * 3], 0);  // black beside it
}
