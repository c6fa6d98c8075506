// Images in tests: PNG files read back, and whole images compared.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 8-bit red, green, blue per pixel
};

// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false when unreadable.
bool read_png(const std::string& path, Image* image);

// Compares two images pixel by pixel. On a difference, writes the actual
// image as PATH.actual.png beside expected_path and says where and how many
// pixels differ.
std::string compare_images(const Image& actual, const Image& expected, const std::string& expected_path);

}  // namespace testsupport
