#include "graphics/graphics.h"
#include "graphics/graphics_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pc/display.h"
#include "pc/text_screen.h"
#include "pc/vga.h"

namespace pc {

// The linked-in driver: only its address matters to registerbgidriver.
extern const unsigned char EGAVGA_driver[] = "EGA/VGA 640 x 480 x 16 linked-in display driver";

namespace {

constexpr int kMaxColour = 15;

struct DrawState {
  int colour = kMaxColour;
  int fill_colour = kMaxColour;
  int thickness = NORM_WIDTH;
  int write_mode = COPY_PUT;
  int horiz = LEFT_TEXT;
  int vert = TOP_TEXT;
};

struct Graph {
  Adapter adapter = Adapter::Vga;
  bool registered = false;
  int result = grOk;
  int mode = grNoInitGraph;
  DrawState draw;
};

Graph g;
std::vector<TextRecord> texts;

// The driver works in 16-bit coordinates, as the program's callers do.
int coord(int v) { return static_cast<std::int16_t>(v); }

bool visible(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// A figure: the visible pixels of one line or rectangle, as y * width + x.
using Figure = std::vector<int>;

// Adds a pixel at f[*n] when it is visible (f has room for it).
void add_pixel(Figure& f, std::size_t* n, int x, int y) {
  if (visible(x, y)) f[(*n)++] = y * kScreenWidth + x;
}

// Bresenham from end to end, both ends included; a thick line adds the
// pixels on either side across its main direction.
void add_line(Figure& f, int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  bool mostly_horizontal = dx >= dy;
  int half = g.draw.thickness / 2;
  int err = dx - dy;
  std::size_t n = f.size();  // room for every pixel of every step, cut to the visible ones at the end
  f.resize(n + static_cast<std::size_t>(std::max(dx, dy) + 1) * static_cast<std::size_t>(2 * half + 1));
  for (int x = x1, y = y1;;) {
    for (int k = -half; k <= half; ++k) {
      if (mostly_horizontal)
        add_pixel(f, &n, x, y + k);
      else
        add_pixel(f, &n, x + k, y);
    }
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  f.resize(n);
}

// An empty figure, its storage kept from figure to figure.
Figure& new_figure() {
  static Figure f;
  f.clear();
  return f;
}

// Sorts a figure's pixels in two passes of ten bits (every pixel number is
// below 2^20), counting instead of comparing; a figure in order already
// (a line drawn rightwards or downwards) stays as it is.
void sort_pixels(Figure& f) {
  static_assert(kScreenWidth * kScreenHeight <= 1 << 20);
  std::size_t i = 1;
  while (i < f.size() && f[i - 1] <= f[i]) ++i;
  if (i >= f.size()) return;
  static Figure sorted;
  sorted.resize(f.size());
  for (int shift : {0, 10}) {
    int start[1025] = {};
    for (int p : f) ++start[(p >> shift & 1023) + 1];
    for (int i = 0; i < 1024; ++i) start[i + 1] += start[i];
    for (int p : f) sorted[static_cast<std::size_t>(start[p >> shift & 1023]++)] = p;
    f.swap(sorted);
  }
}

// Draws every pixel of the figure once, top to bottom and left to right,
// in the current colour and write mode, so an XOR figure drawn twice
// leaves the screen as it was.
void draw_figure(Figure& f) {
  sort_pixels(f);
  int drawn = -1;
  for (int p : f) {
    if (p == drawn) continue;  // where two lines meet
    drawn = p;
    int x = p % kScreenWidth, y = p / kScreenWidth;
    int c = g.draw.colour;
    if (g.draw.write_mode == XOR_PUT) c ^= vga_get_pixel(x, y);
    vga_put_pixel(x, y, c);
  }
  vga_driver_state();
}

// The set pixels of an 8 x 8 glyph with its top left corner at left, top,
// in the current colour, as far as they are visible.
void draw_glyph(int left, int top, const unsigned char* glyph) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      int px = left + col, py = top + row;
      if ((glyph[row] & (0x80 >> col)) && visible(px, py)) vga_put_pixel(px, py, g.draw.colour);
    }
}

void fail(int error) { g.result = error; }

struct Rect {
  int left, top, right, bottom;
};

Rect normalised(int left, int top, int right, int bottom) {
  left = coord(left), top = coord(top), right = coord(right), bottom = coord(bottom);
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Image block: width - 1 and height - 1 as little-endian words, then per
// row the bytes of planes 0 to 3, 8 pixels a byte, bit 7 leftmost.
constexpr unsigned kImageHeader = 4;

unsigned row_bytes(unsigned width) { return (width + 7) / 8; }

unsigned image_bytes(const Rect& r) {
  unsigned w = static_cast<unsigned>(r.right - r.left) + 1;
  unsigned h = static_cast<unsigned>(r.bottom - r.top) + 1;
  return kImageHeader + h * 4 * row_bytes(w);
}

}  // namespace

int registerbgidriver(const void* driver) {
  if (driver != EGAVGA_driver) {
    fail(grInvalidDriver);
    return grInvalidDriver;
  }
  g.registered = true;
  return VGA;
}

void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver) {
  (void)pathtodriver;  // the only driver is linked in
  if (!graphdriver || !graphmode) return fail(grError);
  int driver = g.adapter == Adapter::Vga ? VGA : g.adapter == Adapter::Ega ? EGA : grNotDetected;
  int error = grOk;
  if (*graphdriver != DETECT && *graphdriver != driver)
    error = grNotDetected;
  else if (driver == grNotDetected)
    error = grNotDetected;
  else if (!g.registered)
    error = grFileNotFound;  // it would have to be loaded from pathtodriver
  if (error != grOk) {
    *graphdriver = error;
    return fail(error);
  }
  *graphdriver = driver;
  *graphmode = driver == VGA ? VGAHI : EGAHI;
  // The BIOS mode set: planes cleared, registers, palette and DAC as the
  // mode leaves them.
  vga_set_graphics_mode();
  g.mode = *graphmode;
  g.draw = DrawState{};
  g.result = grOk;
}

int graphresult() {
  int r = g.result;
  g.result = grOk;
  return r;
}

int getgraphmode() { return g.mode; }

void closegraph() {
  if (g.mode == grNoInitGraph) return;
  capture_frame();               // the screen as the user last saw it
  text_clear(console_screen());  // the text mode starts on a blank screen
  g.mode = grNoInitGraph;
  vga_set_text_mode();
}

void setcolor(int colour) { g.draw.colour = colour & kMaxColour; }

int getcolor() { return g.draw.colour; }

void setallpalette(const palettetype* palette) {
  if (!palette) return fail(grError);
  int n = std::min<int>(palette->size, MAXCOLORS + 1);
  for (int i = 0; i < n; ++i)
    if (palette->colors[i] != -1) vga_set_palette(i, palette->colors[i]);
}

void setlinestyle(int linestyle, unsigned pattern, int thickness) {
  (void)pattern;  // only used by user-defined styles
  if (linestyle != SOLID_LINE || (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) return fail(grError);
  g.draw.thickness = thickness;
}

void setwritemode(int mode) {
  if (mode == COPY_PUT || mode == XOR_PUT) g.draw.write_mode = mode;
}

void setfillstyle(int pattern, int colour) {
  if (pattern != SOLID_FILL) return fail(grError);
  g.draw.fill_colour = colour & kMaxColour;
}

void line(int x1, int y1, int x2, int y2) {
  Figure& f = new_figure();
  add_line(f, coord(x1), coord(y1), coord(x2), coord(y2));
  draw_figure(f);
}

void rectangle(int left, int top, int right, int bottom) {
  Rect r = normalised(left, top, right, bottom);
  Figure& f = new_figure();
  add_line(f, r.left, r.top, r.right, r.top);
  add_line(f, r.right, r.top, r.right, r.bottom);
  add_line(f, r.right, r.bottom, r.left, r.bottom);
  add_line(f, r.left, r.bottom, r.left, r.top);
  draw_figure(f);  // shared corners are drawn once
}

void bar(int left, int top, int right, int bottom) {
  Rect r = normalised(left, top, right, bottom);
  for (int y = std::max(r.top, 0); y <= std::min(r.bottom, kScreenHeight - 1); ++y)
    vga_fill_row(y, r.left, r.right, g.draw.fill_colour);
  vga_driver_state();
}

void putpixel(int x, int y, int colour) {
  x = coord(x), y = coord(y);
  if (visible(x, y)) vga_put_pixel(x, y, colour & kMaxColour);
  vga_driver_state();
}

int getpixel(int x, int y) {
  x = coord(x), y = coord(y);
  vga_driver_state();
  return visible(x, y) ? vga_get_pixel(x, y) : 0;
}

void outtextxy(int x, int y, const char* text) {
  if (!text) return;
  x = coord(x), y = coord(y);
  texts.push_back({x, y, g.draw.colour, text});
  int width = 8 * static_cast<int>(std::strlen(text));
  // The given point is the cell's left, centre or right column and its
  // top, centre or bottom row.
  int left = g.draw.horiz == LEFT_TEXT ? x : g.draw.horiz == CENTER_TEXT ? x - width / 2 : x - width + 1;
  int top = g.draw.vert == TOP_TEXT ? y : g.draw.vert == CENTER_TEXT ? y - 4 : y - 7;
  for (int i = 0; text[i]; ++i) draw_glyph(left + 8 * i, top, font8x8[static_cast<unsigned char>(text[i])]);
  vga_driver_state();
}

void gettextsettings(textsettingstype* settings) {
  if (!settings) return;
  *settings = {0, 0, 1, g.draw.horiz, g.draw.vert};  // default font, horizontal, scale 1
}

void settextjustify(int horiz, int vert) {
  if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) return fail(grError);
  g.draw.horiz = horiz;
  g.draw.vert = vert;
}

unsigned imagesize(int left, int top, int right, int bottom) {
  return image_bytes(normalised(left, top, right, bottom));
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
  if (!bitmap) return;
  Rect r = normalised(left, top, right, bottom);
  auto* out = static_cast<std::uint8_t*>(bitmap);
  unsigned w = static_cast<unsigned>(r.right - r.left) + 1;
  unsigned h = static_cast<unsigned>(r.bottom - r.top) + 1;
  unsigned bytes = row_bytes(w);
  std::memset(out, 0, image_bytes(r));
  out[0] = static_cast<std::uint8_t>(w - 1);
  out[1] = static_cast<std::uint8_t>((w - 1) >> 8);
  out[2] = static_cast<std::uint8_t>(h - 1);
  out[3] = static_cast<std::uint8_t>((h - 1) >> 8);
  std::uint8_t* data = out + kImageHeader;
  for (unsigned row = 0; row < h; ++row)
    for (unsigned col = 0; col < w; ++col) {
      int x = r.left + static_cast<int>(col), y = r.top + static_cast<int>(row);
      int c = visible(x, y) ? vga_get_pixel(x, y) : 0;  // outside the screen reads as 0
      for (unsigned p = 0; p < 4; ++p)
        if (c & (1 << p)) data[(row * 4 + p) * bytes + col / 8] |= static_cast<std::uint8_t>(0x80 >> (col & 7));
    }
  vga_driver_state();
}

void putimage(int left, int top, const void* bitmap, int op) {
  if (!bitmap) return;
  if (op != COPY_PUT && op != XOR_PUT) return fail(grError);
  const auto* in = static_cast<const std::uint8_t*>(bitmap);
  unsigned w = (in[0] | in[1] << 8) + 1u;
  unsigned h = (in[2] | in[3] << 8) + 1u;
  unsigned bytes = row_bytes(w);
  const std::uint8_t* data = in + kImageHeader;
  left = coord(left), top = coord(top);
  for (unsigned row = 0; row < h; ++row)
    for (unsigned col = 0; col < w; ++col) {
      int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
      if (!visible(x, y)) continue;
      int c = 0;
      for (unsigned p = 0; p < 4; ++p)
        if (data[(row * 4 + p) * bytes + col / 8] & (0x80 >> (col & 7))) c |= 1 << p;
      if (op == XOR_PUT) c ^= vga_get_pixel(x, y);
      vga_put_pixel(x, y, c);
    }
  vga_driver_state();
}

void graphics_set_adapter(Adapter adapter) { g.adapter = adapter; }

void graphics_reset() {
  Adapter adapter = g.adapter;
  g = Graph{};
  g.adapter = adapter;
}

const std::vector<TextRecord>& text_log() { return texts; }

void text_log_clear() { texts.clear(); }

}  // namespace pc
