/*
 * Copies the visible screen, compares such copies, and compares whole display memories for the
 * graphics tests. When two memories differ, same_memory() has write_picture() render both as PNG
 * files. All functions work on the one shared adapter state, which SetUp() brings into graphics
 * mode before each test.
 */
#include "screen.h"

#include "pc/display.h"
#include "graphics/graphics.h"
#include "host.h"
#include "pc/vga.h"
#include "host/png.h"
#include "graphics/graphics_host.h"

namespace gfxtest {

Screen screen() {
  Screen s(pc::kScreenWidth * pc::kScreenHeight);
  for (int y = 0; y < pc::kScreenHeight; ++y)
    for (int x = 0; x < pc::kScreenWidth; ++x)
      s[y * pc::kScreenWidth + x] = static_cast<std::uint8_t>(pc::vga_get_pixel(x, y));
  return s;
}

int changed_pixels(const Screen& a, const Screen& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

namespace {

void write_picture(const testsupport::Planes& planes, const std::string& path) {
  // Rendering reads pixels through the live display memory, so its content is saved here and put
  // back before the file is written.
  const testsupport::Planes saved = testsupport::display_memory();
  testsupport::load_display_memory(planes);
  std::vector<std::uint8_t> rgb(pc::kScreenWidth * pc::kScreenHeight * 3);
  for (int i = 0; i < pc::kScreenWidth * pc::kScreenHeight; ++i) {
    std::uint8_t c[3];
    pc::vga_colour_rgb6(pc::vga_get_pixel(i % pc::kScreenWidth, i / pc::kScreenWidth), c);
    // Scales 6 bits to 8: 63 becomes 255 and 32 becomes 129.
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<std::uint8_t>(c[k] * 255 / 63);
  }
  testsupport::load_display_memory(saved);
  pc::write_png(path, rgb.data(), pc::kScreenWidth, pc::kScreenHeight);
}

}  // namespace

::testing::AssertionResult same_memory(const testsupport::Planes& expected, const std::string& name) {
  const testsupport::Planes actual = testsupport::display_memory();
  if (actual == expected) return ::testing::AssertionSuccess();
  // Both copies must have the same size; the difference just found then ends the search inside
  // them.
  std::size_t i = 0;
  while (actual[i] == expected[i]) ++i;
  write_picture(actual, name + "_actual.png");
  write_picture(expected, name + "_expected.png");
  return ::testing::AssertionFailure() << "display memory differs first in plane " << i / pc::kPlaneSize
                                       << " at offset " << i % pc::kPlaneSize << "; pictures: " << name
                                       << "_actual.png, " << name << "_expected.png";
}

void GraphicsTest::SetUp() {
  pc::vga_reset();
  pc::graphics_set_adapter(pc::Adapter::Vga);
  pc::graphics_reset();
  pc::text_log_clear();
  // Must follow graphics_reset(), which forgets registered drivers, and precede initgraph(), which
  // needs one.
  ASSERT_GE(pc::registerbgidriver(pc::EGAVGA_driver), 0);
  int driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  ASSERT_EQ(pc::graphresult(), pc::grOk);
}

}  // namespace gfxtest
