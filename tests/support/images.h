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

// An animated GIF decoded (giflib) into the pictures it shows: each frame
// drawn over what the frames before it left (transparent pixels keep it),
// from start to start + delay, in hundredths of a second.
struct GifFrame {
  long start = 0, delay = 0;
  Image image;
};
// False with why set when the file cannot be read or uses what a recording
// never does (interlace, a disposal other than keeping the frame).
bool read_gif(const std::string& path, std::vector<GifFrame>* frames, std::string* why);
// The frame shown at hundredth t (the last one from its end on); nullptr
// when there is none.
const GifFrame* gif_frame_at(const std::vector<GifFrame>& frames, long t);

// Compares two images pixel by pixel. On a difference, writes the actual
// image as PATH.actual.png beside expected_path and says where and how many
// pixels differ.
std::string compare_images(const Image& actual, const Image& expected, const std::string& expected_path);

}  // namespace testsupport
