// The parts of mkmedium: the built-in demo product and icons, and the
// background picture with the form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkmedium {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes* b, std::string_view text) { b->insert(b->end(), text.begin(), text.end()); }

// Little-endian words, as the file formats on the medium keep them.
inline void put16(Bytes* b, unsigned v) {
  b->push_back(static_cast<std::uint8_t>(v));
  b->push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(Bytes* b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A product file: its name in the product folder and after the
// installation, its packed name on the medium, and the demo's content.
struct ProductFile {
  const char* name;
  const char* packed;
  Bytes (*demo)();
};
extern const ProductFile kProduct[6];

struct NamedBytes {
  std::string name;
  Bytes bytes;
};
// The demo's icon files, 32 x 32 in 16 colours.
std::vector<NamedBytes> demo_icons();

// A picture of width x height, 8-bit red, green and blue per pixel, row by
// row: of it only the rows from top on that the screen shows.
struct RgbPicture {
  int width = 0, height = 0;
  int top = 0;
  Bytes rgb;
};

// A PNG file of any colour type, at most 8192 x 8192 pixels; transparent
// parts come out light grey. False with *error set when it is unreadable,
// larger, or holds a chunk of more than 8 MiB.
bool read_png_picture(const std::string& path, RgbPicture* picture, std::string* error);

struct ScreenOptions {
  const RgbPicture* picture = nullptr;  // nullptr: the built-in background
  bool dither = false;                  // error diffusion to the 16 colours
  std::string png;                      // also a PNG of the picture there
};
// The background picture IOVL.RES: the built-in background or the user's
// picture fitted to the screen, the form's fixed parts drawn over it, as a
// PCX file in pcx. False, with the reason in error, when the emulated screen
// cannot be set up or the PNG asked for cannot be written.
bool render_screen(const ScreenOptions& options, Bytes* pcx, std::string* error);

}  // namespace mkmedium
