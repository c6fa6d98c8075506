/*
 * Checks the display path from program calls to pixels: drawing, palette and mouse calls change
 * the emulated machine, and the tests read the result back as a PNG or a rendered RGB frame. The
 * graphics tests share machine state, so each resets the machine and enters graphics mode before
 * drawing. The console test compares only the lines it adds itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "bios_calls.h"
#include "pc/display.h"
#include "graphics/graphics.h"
#include "host.h"
#include "host_files.h"
#include "pc/intr.h"
#include "machine.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "images.h"
#include "pc/vga.h"
#include "host/png.h"
#include "pc/mouse_host.h"

namespace {

// The palette a program sets: sixteen colour numbers, then two DAC
// registers redefined through the video BIOS.
void set_program_palette() {
  // The position is the colour number and the value its DAC register, so colour 7 goes through
  // register 56 and colour 8 through register 7.
  pc::palettetype pal{16, {0, 4, 2, 14, 1, 5, 3, 56, 7, 36, 58, 62, 57, 61, 59, 63}};
  pc::setallpalette(&pal);
  platformtest::set_dac(56, 37, 37, 37);
  platformtest::set_dac(7, 48, 48, 48);
}

// Returns void because the ASSERT macros require it. The driver is registered before initgraph so
// that detection can use the linked-in one.
void start_graphics() {
  ASSERT_GE(pc::registerbgidriver(pc::EGAVGA_driver), 0);
  int driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  ASSERT_EQ(pc::graphresult(), pc::grOk);
}

// Scales 0..255 back to the DAC's 0..63, rounding to nearest: 170 gives (10710 + 127) / 255 = 42.
int to6(std::uint8_t level8) { return (level8 * 63 + 127) / 255; }

TEST(Display, PaletteAndDacReachThePng) {
  pc::machine_reset({});
  start_graphics();
  set_program_palette();
  for (int colour = 0; colour < 16; ++colour)
    for (int y = 0; y < 10; ++y) pc::vga_put_pixel(colour * 10 + 3, y, colour);
  testsupport::TempDir folder("plv3_palette_test");
  std::string path = folder.path() + "/screen.png";
  ASSERT_TRUE(pc::write_screenshot(path));
  testsupport::Image image;
  ASSERT_TRUE(testsupport::read_png(path, &image));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  struct Case {
    int colour, r, g, b;
  };
  // Colours 7 and 8 prove the redefined DAC registers; the others keep default ones, such as
  // colour 3 through register 14.
  for (Case c : {Case{7, 37, 37, 37}, Case{8, 48, 48, 48}, Case{3, 42, 42, 21}, Case{6, 0, 42, 42},
                 Case{14, 21, 63, 63}, Case{15, 63, 63, 63}, Case{0, 0, 0, 0}}) {
    // Row 5 lies within the ten rows drawn; colour 7 is read at x 73, byte (3200 + 73) * 3 = 9819.
    const std::uint8_t* p = &image.rgb[(5 * 640 + c.colour * 10 + 3) * 3];
    EXPECT_EQ(to6(p[0]), c.r) << "colour " << c.colour;
    EXPECT_EQ(to6(p[1]), c.g) << "colour " << c.colour;
    EXPECT_EQ(to6(p[2]), c.b) << "colour " << c.colour;
  }
}

TEST(Display, PointerIsDrawnFromItsMasksAtItsHotSpot) {
  pc::machine_reset({});
  start_graphics();
  pc::REGPACK r{};
  // AX is 0 here, which resets the mouse; function 1 then shows the pointer.
  pc::intr(0x33, &r);
  r = {};
  r.r_ax = 1;
  pc::intr(0x33, &r);
  static std::uint16_t masks[32];
  for (int i = 0; i < 16; ++i) masks[i] = 0x7FFF;   // column 0 cleared to black
  for (int i = 16; i < 32; ++i) masks[i] = 0x4000;  // column 1 inverted
  platformtest::set_pointer_shape(1, 0, masks);
  // Only row 100 turns white, so row 101 tests the same masks over black.
  for (int x = 0; x < 640; ++x) pc::vga_put_pixel(x, 100, 15);
  pc::mouse_host_move(200, 100);
  std::vector<std::uint8_t> rgb(640 * 480 * 3);
  pc::render_frame(rgb.data());
  auto at = [&](int x, int y) { return rgb[(y * 640 + x) * 3]; };
  EXPECT_EQ(at(199, 100), 0);    // hot spot column 1 sits at x 200: column 0 at 199
  EXPECT_EQ(at(200, 100), 0);    // white XOR 15 = black
  EXPECT_EQ(at(201, 100), 255);  // untouched
  EXPECT_EQ(at(200, 101), 255);  // black background inverted to white
}

// The frame last seen in graphics mode outlives closegraph, whole.
TEST(Display, SeenFrameKeepsTheLastGraphicsFrame) {
  pc::machine_reset({});
  start_graphics();
  set_program_palette();
  // One pixel per row, spread across the width: row 100 gets colour 4 at x 60.
  for (int y = 0; y < 480; ++y) pc::vga_put_pixel((y * 7) % 640, y, y % 16);
  std::vector<std::uint8_t> shown(640 * 480 * 3);
  pc::render_frame(shown.data());
  pc::closegraph();
  std::vector<std::uint8_t> blank(640 * 480 * 3);
  pc::render_frame(blank.data());
  ASSERT_EQ(blank, std::vector<std::uint8_t>(640 * 480 * 3)) << "text mode renders black";
  EXPECT_EQ(pc::seen_frame(), shown);
}

// The program's console lines, in order, as the text screen shows them.
TEST(Display, ConsoleLinesKeepEveryLineInOrder) {
  // Nothing is reset here, so lines logged earlier are counted and skipped.
  std::size_t before = pc::console_lines().size();
  pc::puts("first line ");
  pc::puts("");
  pc::puts("  third");
  std::vector<std::string> tail(pc::console_lines().begin() + static_cast<std::ptrdiff_t>(before),
                                pc::console_lines().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"first line ", "", "  third"}));
}

}  // namespace
