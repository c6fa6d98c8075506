// Helpers of the picture loader tests: PCX files built byte by byte, a drive
// to put them on, and display memory as a picture of colour indices.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host_files.h"

namespace pcxtest {

using Bytes = std::vector<std::uint8_t>;

// The header fields the loader reads; everything else is zero but the
// version, encoding and plane count a real file carries.
struct Header {
  std::uint8_t magic = 0x0A;
  std::uint8_t bits = 1;
  std::uint16_t xmin = 0, xmax = 0;
  std::uint16_t row_bytes = 0;
};
Bytes pcx_file(const Header& h, const Bytes& data);

// Colour indices, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> index;
  std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

// Colour index's 8-bit red, green and blue in the installer's palette.
std::array<int, 3> palette_rgb(int index);

// A whole file for the picture: rows of (width + 7) / 8 bytes per plane,
// runs never crossing a plane row.
Bytes encode(const Picture& p);

// Display memory, all 819 rows, as colour indices.
Picture display();
// The picture pasted onto the background with its top-left corner at (x, y).
Picture pasted(Picture background, const Picture& p, int x, int y);

// The two pictures are equal; otherwise both are written as PNG files,
// NAME.png and NAME.png.actual.png, in the test output folder.
::testing::AssertionResult same_picture(const Picture& actual, const Picture& expected, const std::string& name);

// A machine with drive C: on a fresh host folder and noise on the screen.
class PcxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Writes a file into the drive's folder; its DOS path is "C:\\" + name.
  void put_file(const std::string& name, const Bytes& bytes) const;
  testsupport::TempDir drive{"pcx_drive"};
  const std::string& folder = drive.path();
};

}  // namespace pcxtest
