#include "screen.h"

#include <cstring>

#include "display.h"
#include "graphics.h"
#include "host.h"
#include "vga.h"

namespace gfxtest {

Planes snapshot() {
  const auto* p = &pc::vga.planes[0][0];
  return Planes(p, p + sizeof pc::vga.planes);
}

void fill_noise(std::uint32_t seed) {
  auto* p = &pc::vga.planes[0][0];
  for (std::size_t i = 0; i < sizeof pc::vga.planes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p[i] = static_cast<std::uint8_t>(seed >> 24);
  }
}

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

void write_picture(const Planes& planes, const std::string& path) {
  Planes saved = snapshot();
  std::memcpy(pc::vga.planes, planes.data(), planes.size());
  std::vector<std::uint8_t> rgb(pc::kScreenWidth * pc::kScreenHeight * 3);
  for (int i = 0; i < pc::kScreenWidth * pc::kScreenHeight; ++i) {
    std::uint8_t c[3];
    pc::vga_colour_rgb6(pc::vga_get_pixel(i % pc::kScreenWidth, i / pc::kScreenWidth), c);
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<std::uint8_t>(c[k] * 255 / 63);
  }
  std::memcpy(pc::vga.planes, saved.data(), saved.size());
  pc::write_png(path, rgb.data(), pc::kScreenWidth, pc::kScreenHeight);
}

}  // namespace

::testing::AssertionResult same_memory(const Planes& expected, const std::string& name) {
  Planes actual = snapshot();
  if (actual == expected) return ::testing::AssertionSuccess();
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
  ASSERT_GE(pc::registerbgidriver(pc::EGAVGA_driver), 0);
  int driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  ASSERT_EQ(pc::graphresult(), pc::grOk);
}

}  // namespace gfxtest
