/*
 * Decodes PNG and GIF files into plain RGB pictures and compares such pictures for tests. Both
 * readers fill the same packed layout, three bytes per pixel, row after row from the top, which
 * the comparison indexes directly. GIF frames are composed on one canvas, and a copy of it is kept
 * for each frame with its start time, by which the lookup finds the picture shown at a given
 * moment.
 */
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <sstream>

#include "pc/display.h"
#include "host.h"
#include "images.h"
#include "host/png.h"

namespace testsupport {

bool read_png(const std::string& path, Image* image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng reports an error by jumping back to this setjmp, so a failure in a png call of the
  // branch below still reaches the cleanup.
  if (ok && setjmp(png_jmpbuf(png))) {
    ok = false;
  } else if (ok) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Brings the info up to date with the conversions above, after which a row is width * 3 bytes:
    // 30 for a width of 10.
    png_read_update_info(png, info);
    image->width = static_cast<int>(png_get_image_width(png, info));
    image->height = static_cast<int>(png_get_image_height(png, info));
    image->rgb.assign(static_cast<std::size_t>(image->width) * image->height * 3, 0);
    for (int y = 0; y < image->height; ++y)
      png_read_row(png, image->rgb.data() + static_cast<std::size_t>(y) * image->width * 3, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

bool read_gif(const std::string& path, std::vector<GifFrame>* frames, std::string* why) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    *why = std::string("cannot open: ") + GifErrorString(error);
    return false;
  }
  frames->clear();
  bool ok = DGifSlurp(gif) == GIF_OK;
  if (!ok) *why = std::string("cannot decode: ") + GifErrorString(gif->Error);
  Image canvas{gif->SWidth, gif->SHeight,
               std::vector<std::uint8_t>(static_cast<std::size_t>(gif->SWidth) * gif->SHeight * 3)};
  long t = 0;
  for (int i = 0; ok && i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    const GifImageDesc& d = frame.ImageDesc;
    // These values stand for a frame without a graphics control block: no delay and no transparent
    // colour.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // The bounds checked here keep the pixel writes below inside the canvas, and a frame without a
    // colour table of its own needs the global one.
    if (!map || d.Interlace || gcb.DisposalMode > DISPOSE_DO_NOT || d.Left < 0 || d.Top < 0 ||
        d.Left + d.Width > canvas.width || d.Top + d.Height > canvas.height) {
      *why = "frame " + std::to_string(i) + " is no frame of a recording";
      ok = false;
      break;
    }
    for (int y = 0; ok && y < d.Height; ++y)
      for (int x = 0; ok && x < d.Width; ++x) {
        const int index = frame.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        if (index >= map->ColorCount) {
          *why = "frame " + std::to_string(i) + " uses a colour beyond its table";
          ok = false;
          continue;
        }
        // On a canvas 100 wide, pixel (2, 1) of a frame at left 10, top 5 lands at (6 * 100 + 12)
        // * 3 = 1836.
        std::uint8_t* p = &canvas.rgb[(static_cast<std::size_t>(d.Top + y) * canvas.width + d.Left + x) * 3];
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
      }
    // Stores a copy, so later frames can draw on over the canvas. Delays of 10 and 20 give starts
    // 0 and 10.
    frames->push_back({t, gcb.DelayTime, canvas});
    t += gcb.DelayTime;
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// Relies on frames being in order of start, as the last match wins: with starts 0, 10 and 30, t =
// 29 gives the second.
const GifFrame* gif_frame_at(const std::vector<GifFrame>& frames, long t) {
  const GifFrame* shown = nullptr;
  for (const GifFrame& f : frames)
    if (f.start <= t) shown = &f;
  return shown;
}

std::string compare_images(const Image& actual, const Image& expected, const std::string& expected_path) {
  std::ostringstream out;
  if (actual.width != expected.width || actual.height != expected.height) {
    out << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x" << expected.height;
  } else {
    long differing = 0;
    int fx = -1, fy = -1;
    for (int i = 0; i < actual.width * actual.height; ++i) {
      if (actual.rgb[i * 3] != expected.rgb[i * 3] || actual.rgb[i * 3 + 1] != expected.rgb[i * 3 + 1] ||
          actual.rgb[i * 3 + 2] != expected.rgb[i * 3 + 2]) {
        // Only the first difference sets the position: i = 205 at width 100 is (5, 2).
        if (differing++ == 0) {
          fx = i % actual.width;
          fy = i / actual.width;
        }
      }
    }
    if (differing == 0) return "";
    out << differing << " pixels differ, the first at (" << fx << ", " << fy << ")";
  }
  std::string actual_path = expected_path + ".actual.png";
  if (pc::write_png(actual_path, actual.rgb.data(), actual.width, actual.height))
    out << "; actual image written to " << actual_path;
  return out.str();
}

}  // namespace testsupport
