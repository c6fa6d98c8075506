/*
 * Turns pictures of colour indices into PCX files and display memory back into such pictures, so
 * that a test can compare what it meant with what was drawn. encode() splits the pixels into plane
 * rows, codes them with put_run() and lets pcx_file() set the header in front; put_file() stores
 * the result on the drive. After the loader has drawn, display() copies the screen and
 * same_picture() compares it with an expected picture, often one made by pasted(). All of this
 * works on one emulated machine, which PcxTest::SetUp() resets before each test.
 */
#include "pcx_picture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "pc/display.h"
#include "display_memory.h"
#include "dos/dos_host.h"
#include "host.h"
#include "machine.h"
#include "images.h"
#include "pc/vga.h"
#include "host/png.h"

namespace pcxtest {

// The data are copied as they are, unchecked, so tests can pass broken or cut-off codes. No height
// is written: the vertical limits in the header stay 0.
Bytes pcx_file(const Header& h, const Bytes& data) {
  Bytes f(128 + data.size(), 0);
  auto word = [&](int at, std::uint16_t v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  f[0] = h.magic;
  f[1] = 5;  // version
  f[2] = 1;  // run-length coded
  f[3] = h.bits;
  word(4, h.xmin);
  word(8, h.xmax);
  f[65] = 4;  // planes
  word(66, h.row_bytes);
  std::copy(data.begin(), data.end(), f.begin() + 128);
  return f;
}

namespace {

// A byte from 0xC0 up would be read as a run code, so even a single one is written as a run: 0xC5
// becomes 0xC1 0xC5. The count must be 1 to 63; 64 would turn into 0xC0, a run of none.
void put_run(Bytes* out, std::uint8_t value, int count) {
  if (count == 1 && value < 0xC0) {
    out->push_back(value);
  } else {
    out->push_back(static_cast<std::uint8_t>(0xC0 | count));
    out->push_back(value);
  }
}

}  // namespace

Bytes encode(const Picture& p) {
  int row_bytes = (p.width + 7) / 8;
  Header h;
  h.xmax = static_cast<std::uint16_t>(p.width - 1);
  h.row_bytes = static_cast<std::uint16_t>(row_bytes);
  Bytes data;
  for (int y = 0; y < p.height; ++y) {
    // Plane k holds bit k of each index, so a pixel of colour 5 sets its bit in planes 0 and 2.
    // The leftmost pixel is the highest bit: x = 9 is 0x40 in byte 1.
    for (int plane = 0; plane < 4; ++plane) {
      Bytes row(row_bytes, 0);
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, y) >> plane & 1) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      for (int i = 0; i < row_bytes;) {
        int n = 1;
        while (i + n < row_bytes && n < 63 && row[i + n] == row[i]) ++n;
        put_run(&data, row[i], n);
        i += n;
      }
    }
  }
  return pcx_file(h, data);
}

Picture display() {
  Picture p{pc::kScreenWidth, pc::kPlaneRows, {}};
  p.index.resize(static_cast<std::size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.index[static_cast<std::size_t>(y) * p.width + x] = static_cast<std::uint8_t>(pc::vga_get_pixel(x, y));
  return p;
}

// Only the right and bottom edges are clipped, so x and y must not be negative. A picture 700 wide
// pasted at 0 onto 640 columns loses its last 60.
Picture pasted(Picture background, const Picture& p, int x, int y) {
  for (int r = 0; r < p.height; ++r)
    for (int c = 0; c < p.width; ++c)
      if (x + c < background.width && y + r < background.height)
        background.index[static_cast<std::size_t>(y + r) * background.width + x + c] = p.at(c, r);
  return background;
}

namespace {

// The installer's palette, 6-bit levels, for pictures a person looks at.
constexpr std::uint8_t kLevels[16][3] = {
    {0, 0, 0},    {42, 0, 0}, {0, 42, 0},   {42, 42, 21}, {0, 0, 42},   {42, 0, 42},  {0, 42, 42},  {37, 37, 37},
    {48, 48, 48}, {63, 0, 0}, {21, 63, 21}, {63, 63, 21}, {21, 21, 63}, {63, 21, 63}, {21, 63, 63}, {63, 63, 63}};

}  // namespace

std::array<int, 3> palette_rgb(int index) {
  std::array<int, 3> c;
  // Scales 0..63 to 0..255, rounding down: 21 gives 85, 42 gives 170 and 37 gives 149.
  for (int k = 0; k < 3; ++k) c[k] = kLevels[index & 15][k] * 255 / 63;
  return c;
}

namespace {

testsupport::Image rgb_of(const Picture& p) {
  testsupport::Image img{p.width, p.height, {}};
  for (std::uint8_t i : p.index)
    for (int level : palette_rgb(i)) img.rgb.push_back(static_cast<std::uint8_t>(level));
  return img;
}

}  // namespace

::testing::AssertionResult same_picture(const Picture& actual, const Picture& expected, const std::string& name) {
  if (actual.width == expected.width && actual.height == expected.height && actual.index == expected.index)
    return ::testing::AssertionSuccess();
  std::string path = std::string(PCX_TEST_OUT) + "/" + name + ".png";
  testsupport::Image want = rgb_of(expected);
  pc::write_png(path, want.rgb.data(), want.width, want.height);
  return ::testing::AssertionFailure() << name << ": " << testsupport::compare_images(rgb_of(actual), want, path)
                                       << "; expected image " << path;
}

void PcxTest::SetUp() {
  ASSERT_NE(folder, "");
  pc::machine_reset(pc::MachineConfig{});
  std::string error;
  ASSERT_EQ(pc::dos_host_option("--drive", "C=" + folder, &error), 1) << error;
  ASSERT_TRUE(pc::dos_start(&error)) << error;
  // Over noise, a pixel drawn by mistake or left out shows up as a difference; on a blank screen,
  // drawing colour 0 would go unnoticed.
  testsupport::fill_display_noise(17);
}

void PcxTest::put_file(const std::string& name, const Bytes& bytes) const {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pcxtest
