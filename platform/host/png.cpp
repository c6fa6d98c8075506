// PNG files of frames: the screenshot of the last frame seen in graphics
// mode, and any RGB frame.
#include <png.h>

#include <cstdio>

#include "host/png.h"
#include "pc/display.h"
#include "host.h"
#include "pc/vga.h"

namespace pc {

bool write_screenshot(const std::string& path) {
  return write_png(path, seen_frame().data(), kScreenWidth, kScreenHeight);
}

bool write_png(const std::string& path, const std::uint8_t* rgb, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // When libpng fails it jumps back here and setjmp returns non-zero, so ok turns false and the
  // cleanup below still runs.
  if (ok && setjmp(png_jmpbuf(png)))
    ok = false;
  else if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts y * width * 3 bytes in, computed in size_t: at width 640, row 2 starts at byte
    // 3840.
    for (int y = 0; y < height; ++y)
      png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so the file is closed even when ok is false; its own failure, such as
  // buffered bytes that cannot be flushed, also gives false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace pc
