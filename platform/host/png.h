// PNG files of the screen, for the front ends and the tools.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// rgb holds width x height x 3 bytes of 8-bit RGB; false when the file
// cannot be written.
bool write_png(const std::string& path, const std::uint8_t* rgb, int width, int height);
// The frame the user last saw (display.h), 640 x 480; false as write_png.
bool write_screenshot(const std::string& path);

}  // namespace pc
