// The background picture of mkmedium: the main screen drawn with the
// installer's own drawing operations on the emulated adapter, over the
// built-in background or over the user's picture fitted to the screen and
// turned into the installer's 16 colours, then read back from the planes
// and coded as the four-plane PCX file the installer reads.
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "COLOR.h"
#include "MAUS.h"
#include "RESOURCE.h"
#include "pc/display.h"
#include "graphics/graphics.h"
#include "host.h"
#include "machine.h"
#include "mkmedium.h"
#include "pc/vga.h"
#include "host/png.h"

namespace mkmedium {

namespace {

void fill_rect(int x1, int y1, int x2, int y2, int colour) {
  pc::setfillstyle(pc::SOLID_FILL, colour);
  pc::bar(x1, y1, x2, y2);
}

void text(int x, int y, const char* s, int colour, int hot = 0) {
  pc::setcolor(colour);
  OutLineTextxy(x, y, s, hot);
}

// Text in the 8 x 8 font, each pixel drawn as a scale x scale block.
void big_text(int x, int y, const char* s, int scale, int colour) {
  pc::setfillstyle(pc::SOLID_FILL, colour);
  for (; *s; ++s, x += 8 * scale)
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (pc::font8x8[static_cast<unsigned char>(*s)][r] & (0x80 >> b))
          pc::bar(x + b * scale, y + r * scale, x + b * scale + scale - 1, y + r * scale + scale - 1);
}

// An etched group frame with its caption on the top edge.
void group(int x1, int y1, int x2, int y2, const char* caption) {
  DrawTal(x1, y1, x2 - 1, y2 - 1);
  Draw_Tal_Berg(x1 + 1, y1 + 1, x2, y2, 1);
  int w = 8 * static_cast<int>(std::strlen(caption));
  fill_rect(x1 + 8, y1 - 4, x1 + 8 + w + 7, y1 + 4, kLightGrey);
  text(x1 + 12, y1 - 3, caption, kDarkBlue);
}

// Blue shading from dark (left) to bright (right), ordered dithering.
void shaded(int x1, int y1, int x2, int y2, int dark, int bright) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      int level = 16 * (x - x1) / (x2 - x1 + 1);
      pc::putpixel(x, y, level > kBayer[y & 3][x & 3] ? bright : dark);
    }
}

// An input line of the form: the sunken frame, the white field and the two
// scroll-arrow buttons the editor presses.
void input_line(int x, int y, int w, const char* label, int hot) {
  text(x + 1, y - 12, label, kBlack, hot);
  fill_rect(x, y, x + w, y + 16, kWhite);
  Button(x, y, x + 14, y + 16, "", 0);
  Button(x + w - 14, y, x + w, y + 16, "", 0);
  pc::setcolor(kBlack);
  pc::rectangle(x, y, x + w, y + 16);
  DrawTal(x - 1, y - 1, x + w + 1, y + 17);
  // Arrow glyphs: small triangles pointing outwards.
  pc::setcolor(kBlack);
  for (int i = 0; i < 5; ++i) {
    pc::line(x + 5 + i, y + 8 - i, x + 5 + i, y + 8 + i);
    pc::line(x + w - 5 - i, y + 8 - i, x + w - 5 - i, y + 8 + i);
  }
}

// A sunken trough for a progress bar drawn by the installer at (x, y),
// width w, height h, with the file's name beside it.
void bar_place(int x, int y, int w, int h, const char* label) {
  DrawTal(x - 1, y - 1, x + w + 4, y + h + 1);
  fill_rect(x, y, x + w + 3, y + h, kWhite);
  text(x + w + 12, y - 1, label, kBlack);
}

// A button of the form in the look it has while another element has the
// focus: the event loop draws the focus frame itself.
void form_button(int x1, int y1, int x2, int y2) {
  Button(x1, y1, x2, y2, "", 0);
  ButtonRahmen(x1, y1, x2, y2, 0);
}

void install_button() {
  form_button(450, 28, 519, 80);
  // A hard disk with a green arrow pointing into it.
  pc::setcolor(kBlack);
  pc::rectangle(466, 48, 503, 58);
  fill_rect(467, 49, 502, 57, kMidGrey);
  Draw_Tal_Berg(467, 49, 502, 57, 1);
  pc::setcolor(kBlack);
  pc::line(471, 53, 488, 53);
  fill_rect(494, 52, 497, 54, kBrightGreen);
  fill_rect(481, 32, 488, 39, kBrightGreen);
  for (int i = 0; i < 8; ++i) pc::line(477 + i, 39 + i, 492 - i, 39 + i);
  pc::setcolor(kDarkGreen);
  pc::line(480, 32, 489, 32);
  pc::line(480, 32, 480, 39);
  pc::line(489, 32, 489, 39);
  pc::line(477, 39, 480, 39);
  pc::line(489, 39, 492, 39);
  pc::line(477, 39, 484, 46);
  pc::line(492, 39, 485, 46);
  text(465, 64, "Start", kBlack, 1);
}

void abort_button() {
  form_button(523, 28, 592, 80);
  // The Esc key as a small key cap.
  fill_rect(543, 35, 572, 53, kMidGrey);
  fill_rect(542, 34, 571, 52, kWhite);
  pc::setcolor(kBlack);
  pc::rectangle(541, 33, 572, 53);
  fill_rect(544, 36, 570, 50, kLightGrey);
  Draw_Tal_Berg(543, 35, 571, 52, 1);
  text(546, 39, "Esc", kDarkRed);
  text(538, 64, "Abort", kBlack);
}

void header() {
  // Title bar.
  DrawTal(3, 3, 636, 22);
  shaded(4, 4, 635, 21, kDarkBlue, kBrightBlue);
  const char* title = "PLV3 Setup";
  text(320 - 4 * static_cast<int>(std::strlen(title)) + 1, 10, title, kBlack);
  text(320 - 4 * static_cast<int>(std::strlen(title)), 9, title, kWhite);
  // Product banner left of the buttons.
  DrawTal(9, 27, 441, 81);
  shaded(10, 28, 440, 80, kDarkCyan, kBrightBlue);
  big_text(23, 35, "PLV3", 4, kBlack);
  big_text(20, 32, "PLV3", 4, kYellow);
  big_text(172, 35, "Installation", 2, kBlack);
  big_text(170, 33, "Installation", 2, kWhite);
  text(172, 57, "Personal planner, version 3.0", kBrightCyan);
  text(172, 68, "for DOS PCs and compatibles", kWhite);
  // The right edge beside the buttons.
  DrawTal(599, 27, 630, 81);
  shaded(600, 28, 629, 80, kDarkCyan, kBrightBlue);
  for (int i = 0; i < 3; ++i) fill_rect(606 + 7 * i, 68 - 8 * i, 610 + 7 * i, 74, kYellow);
}

// ---- The built-in background ------------------------------------------------

void requirements() {
  group(457, 97, 626, 214, "Requirements");
  const char* const lines[][2] = {
      {"Disk space", "2 MB"}, {"Memory", "450 KB"}, {"Display", "VGA"}, {"Mouse", "optional"}, {"System", "DOS 3.3"}};
  for (int i = 0; i < 5; ++i) {
    text(469, 116 + 18 * i, lines[i][0], kBlack);
    text(614 - 8 * static_cast<int>(std::strlen(lines[i][1])), 116 + 18 * i, lines[i][1], kDarkBlue);
  }
}

void guide() {
  group(14, 226, 626, 332, "Welcome");
  DrawTal(24, 238, 616, 322);
  fill_rect(25, 239, 615, 321, kWhite);
  const char* const lines[] = {"This program copies PLV3 onto your hard disk.",
                               "",
                               "1. Check the program directory and the icon directory above.",
                               "2. Leave \"Update AUTOEXEC.BAT\" ticked to add PLV3 to the PATH;",
                               "   a copy of the old file is kept as AUTOEXEC.BAK.",
                               "3. Press Start (Alt+S) to install, or Esc to leave without changes."};
  for (int i = 0; i < 6; ++i) text(36, 247 + 12 * i, lines[i], i == 0 ? kDarkBlue : kBlack);
}

void version_box() {
  DrawTal(566, 459, 630, 475);
  fill_rect(567, 460, 629, 474, kLightGrey);
  text(575, 463, "V 3.0", kDarkBlue);
}

void builtin_background() {
  fill_rect(0, 0, 639, 479, kLightGrey);
  Draw_Tal_Berg(0, 0, 639, 479, 1);
  Draw_Tal_Berg(1, 1, 638, 478, 1);
  header();
  group(14, 97, 447, 214, "Destination");
  requirements();
  guide();
  group(14, 346, 626, 442, "Progress");
  version_box();
}

// ---- The form ---------------------------------------------------------------

// The parts of the form that the installer's element table and its
// progress bars rely on, each on a light grey plate (x1, y1, x2, y2) that
// keeps it readable over any picture.
struct FormPart {
  int x1, y1, x2, y2;
  void (*draw)();
};

constexpr int kBarX[2] = {25, 323};
constexpr const char* kBarNames[2][3] = {{"KRM.BAT", "PLAVORK3.EXE", "RESOURCE.KRX"},
                                         {"WAIT.COM", "PLAVORK3.DOC", "EINSTELL.KRX"}};

void file_bars(int col) {
  for (int row = 0; row < 3; ++row) bar_place(kBarX[col], 364 + 20 * row, 112, 5, kBarNames[col][row]);
}

void status_line() {
  DrawTal(9, 459, 560, 475);
  fill_rect(10, 460, 559, 474, kLightGrey);
}

constexpr FormPart kForm[] = {
    {449, 27, 520, 81, install_button},
    {522, 27, 593, 81, abort_button},
    {34, 109, 435, 140, [] { input_line(35, 123, 399, "Program directory:", 10); }},
    {34, 145, 435, 176, [] { input_line(35, 159, 399, "Icon directory:", 2); }},
    {35, 186, 209, 201,
     [] {
       CheckBox(36, 187, 0);
       text(56, 190, "Update AUTOEXEC.BAT", kBlack, 3);
     }},
    {23, 362, 246, 411, [] { file_bars(0); }},
    {321, 362, 544, 411, [] { file_bars(1); }},
    {23, 422, 488, 431, [] { bar_place(25, 424, 410, 5, "Icons"); }},
    {9, 459, 560, 475, status_line},
};

void draw_form() {
  for (const FormPart& part : kForm) fill_rect(part.x1, part.y1, part.x2, part.y2, kLightGrey);
  for (const FormPart& part : kForm) part.draw();
}

// ---- The user's picture -----------------------------------------------------

constexpr int kWidth = pc::kScreenWidth, kHeight = pc::kScreenHeight;
// libpng refuses larger pictures, and chunks of more than kMaxChunk bytes.
// Only the rows the screen shows are held: at most 8192 x 6144 pixels,
// 144 MiB.
constexpr png_uint_32 kMaxSide = 8192;
constexpr png_alloc_size_t kMaxChunk = 8 << 20;

using Rgb = std::array<int, 3>;

// The installer's 16 colours as 8-bit levels (the palette must be set).
std::array<Rgb, 16> palette_rgb() {
  std::array<Rgb, 16> p;
  for (int i = 0; i < 16; ++i) {
    std::uint8_t rgb[3];
    pc::vga_colour_rgb6(i, rgb);
    for (int k = 0; k < 3; ++k) p[i][k] = rgb[k] * 255 / 63;
  }
  return p;
}

// The nearest of the 16 colours (the lowest index of equally near ones).
int nearest(const std::array<Rgb, 16>& palette, const Rgb& c) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    long d = 0;
    for (int k = 0; k < 3; ++k) d += static_cast<long>(c[k] - palette[i][k]) * (c[k] - palette[i][k]);
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// The source pixels [*lo, *hi] of output pixel i along one axis of n source
// pixels: the picture is scaled by num / den and its middle cut out at
// offset off. A pixel belongs to the output pixel that holds its centre;
// when none does (enlarging), the one under the output pixel's centre.
void source_span(int i, int off, long num, long den, int n, int* lo, int* hi) {
  long a = 2L * (i + off) * den - num, b = 2L * (i + off + 1) * den - num;
  long first = (a + 2 * num - 1) / (2 * num), last = (b + 2 * num - 1) / (2 * num) - 1;
  if (last < first) first = last = (2L * (i + off) + 1) * den / (2 * num);
  *lo = static_cast<int>(std::clamp<long>(first, 0, n - 1));
  *hi = static_cast<int>(std::clamp<long>(last, 0, n - 1));
}

// How a picture of width x height covers the screen: scaled by num / den,
// keeping its proportions, and its middle cut out at off_x, off_y.
struct Fit {
  long num, den;
  int off_x, off_y;
};

Fit fit_of(int width, int height) {
  bool by_width = static_cast<long>(kWidth) * height >= static_cast<long>(kHeight) * width;
  long num = by_width ? kWidth : kHeight, den = by_width ? width : height;
  return {num, den, static_cast<int>((width * num / den - kWidth) / 2),
          static_cast<int>((height * num / den - kHeight) / 2)};
}

// The first and last rows of a picture of width x height that the screen
// shows.
void shown_rows(int width, int height, int* first, int* last) {
  const Fit fit = fit_of(width, height);
  int unused;
  source_span(0, fit.off_y, fit.num, fit.den, height, first, &unused);
  source_span(kHeight - 1, fit.off_y, fit.num, fit.den, height, &unused, last);
}

// The picture scaled to cover the whole screen and its middle cut out; each
// screen pixel is the mean of the picture's pixels under it.
std::vector<Rgb> fit_to_screen(const RgbPicture& p) {
  const Fit fit = fit_of(p.width, p.height);
  std::vector<Rgb> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    int y0, y1;
    source_span(y, fit.off_y, fit.num, fit.den, p.height, &y0, &y1);
    for (int x = 0; x < kWidth; ++x) {
      int x0, x1;
      source_span(x, fit.off_x, fit.num, fit.den, p.width, &x0, &x1);
      long sum[3] = {0, 0, 0}, count = static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1);
      for (int sy = y0; sy <= y1; ++sy)
        for (int sx = x0; sx <= x1; ++sx)
          for (int k = 0; k < 3; ++k) sum[k] += p.rgb[(static_cast<std::size_t>(sy - p.top) * p.width + sx) * 3 + k];
      for (int k = 0; k < 3; ++k)
        out[static_cast<std::size_t>(y) * kWidth + x][k] = static_cast<int>((sum[k] + count / 2) / count);
    }
  }
  return out;
}

// Draws the screen-sized picture in the nearest of the 16 colours; with
// dither, each pixel's error is spread to its neighbours (Floyd-Steinberg).
void draw_picture(std::vector<Rgb> pixels, bool dither) {
  const std::array<Rgb, 16> palette = palette_rgb();
  auto spread = [&](int x, int y, const Rgb& error, int weight) {
    if (x < 0 || x >= kWidth || y >= kHeight) return;
    Rgb& c = pixels[static_cast<std::size_t>(y) * kWidth + x];
    for (int k = 0; k < 3; ++k) c[k] += error[k] * weight / 16;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      Rgb c = pixels[static_cast<std::size_t>(y) * kWidth + x];
      for (int& level : c) level = std::clamp(level, 0, 255);
      int index = nearest(palette, c);
      pc::putpixel(x, y, index);
      if (!dither) continue;
      Rgb error;
      for (int k = 0; k < 3; ++k) error[k] = c[k] - palette[index][k];
      spread(x + 1, y, error, 7);
      spread(x - 1, y + 1, error, 3);
      spread(x, y + 1, error, 5);
      spread(x + 1, y + 1, error, 1);
    }
}

// ---- The file -----------------------------------------------------------------

// The installer's palette as 8-bit levels, for the picture's own header.
Bytes header_palette() {
  Bytes p;
  for (const Rgb& c : palette_rgb())
    for (int level : c) p.push_back(static_cast<std::uint8_t>(level));
  return p;
}

// The visible screen as a PCX file: version 5, run-length coded, four
// planes of one bit, 80 bytes per plane row; runs end with their plane row.
Bytes screen_pcx() {
  Bytes f;
  f.insert(f.end(), {0x0A, 5, 1, 1});
  for (unsigned v : {0u, 0u, 639u, 479u, 640u, 480u}) put16(&f, v);
  Bytes pal = header_palette();
  f.insert(f.end(), pal.begin(), pal.end());
  f.push_back(0);
  f.push_back(4);
  put16(&f, pc::kBytesPerRow);
  put16(&f, 1);  // colour palette
  f.resize(128, 0);
  for (int y = 0; y < pc::kScreenHeight; ++y)
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t row[pc::kBytesPerRow] = {};
      for (int x = 0; x < pc::kScreenWidth; ++x)
        if (pc::vga_get_pixel(x, y) >> plane & 1) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      for (int i = 0; i < pc::kBytesPerRow;) {
        int n = 1;
        while (i + n < pc::kBytesPerRow && n < 63 && row[i + n] == row[i]) ++n;
        if (n > 1 || row[i] >= 0xC0) f.push_back(static_cast<std::uint8_t>(0xC0 | n));
        f.push_back(row[i]);
        i += n;
      }
    }
  return f;
}

// libpng's errors end the read at its setjmp with the message kept.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;
};

[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
  static_cast<PngRead*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Reads from the file given as the io pointer; an early end or a failed
// read is an error that says so.
void png_read_file(png_structp png, png_bytep data, png_size_t length) {
  std::FILE* f = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, f) == length) return;
  png_error(png, std::ferror(f) ? std::strerror(errno) : "the file ends early");
}

// Reads the shown rows of the open file into picture; false with
// read->message set when libpng refuses the file.
bool read_shown_rows(std::FILE* f, PngRead* read, RgbPicture* picture) {
  png_structp png = read->png;
  png_infop info = read->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunk);
  // libpng holds text and palette suggestions whole whatever the cap: the
  // chunks that do not make the pixels are skipped unread.
  static const png_byte kSkipped[] =
      "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0iCCP\0hIST\0pCAL\0sCAL\0tIME\0pHYs\0oFFs\0sBIT\0bKGD\0cHRM";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
  png_set_read_fn(png, f, png_read_file);
  png_read_info(png, info);
  // Any colour type as 8-bit RGB; transparent parts over the form's grey.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  // Levels as sRGB; a file without gamma is sRGB, or linear when it has
  // 16-bit levels, as libpng's simplified reader takes it.
  if (png_get_bit_depth(png, info) == 16) png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_GAMMA_LINEAR);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  const png_byte colour = png_get_color_type(png, info);
  if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_color_16 light_grey{0, 194, 194, 194, 0};
    png_set_background(png, &light_grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  picture->width = static_cast<int>(png_get_image_width(png, info));
  picture->height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t row_bytes = static_cast<std::size_t>(picture->width) * 3;
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row layout");
  int last;
  shown_rows(picture->width, picture->height, &picture->top, &last);
  picture->rgb.assign(row_bytes * static_cast<std::size_t>(last - picture->top + 1), 0);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < picture->height; ++y) {
      const bool shown = y >= picture->top && y <= last;
      png_read_row(png, shown ? picture->rgb.data() + row_bytes * static_cast<std::size_t>(y - picture->top) : nullptr,
                   nullptr);
    }
  return true;
}

// Why libpng refused the file at path. Refused by the size limits, its
// size is known from its header.
std::string png_refusal(const std::string& path, const PngRead& read) {
  if (!read.info) return "cannot read " + path + " as a PNG picture: out of memory";
  const png_uint_32 width = png_get_image_width(read.png, read.info);
  const png_uint_32 height = png_get_image_height(read.png, read.info);
  if (width > kMaxSide || height > kMaxSide)
    return path + " is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
           std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide) + " are taken";
  std::string text = "cannot read " + path + " as a PNG picture: " + read.message;
  if (read.message.find("chunk data is too large") != std::string::npos)
    text += " (a chunk may hold at most " + std::to_string(kMaxChunk) + " bytes)";
  return text;
}

}  // namespace

bool read_png_picture(const std::string& path, RgbPicture* picture, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  PngRead read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, png_failed, png_warned);
  read.info = read.png ? png_create_info_struct(read.png) : nullptr;
  bool ok = read.info && read_shown_rows(f, &read, picture);
  if (!ok) *error = png_refusal(path, read);
  png_destroy_read_struct(&read.png, &read.info, nullptr);
  std::fclose(f);
  if (!ok) *picture = RgbPicture{};
  return ok;
}

bool render_screen(const ScreenOptions& options, Bytes* pcx, std::string* error) {
  pc::machine_reset(pc::MachineConfig{});
  int driver = pc::DETECT, mode = 0;
  if (pc::registerbgidriver(pc::EGAVGA_driver) < 0) {
    *error = "the display driver cannot be registered";
    return false;
  }
  pc::initgraph(&driver, &mode, "");
  if (pc::graphresult() != pc::grOk) {
    *error = "the graphics mode cannot be set";
    return false;
  }
  SetPal();
  if (options.picture)
    draw_picture(fit_to_screen(*options.picture), options.dither);
  else
    builtin_background();
  draw_form();
  *pcx = screen_pcx();
  if (options.png.empty()) return true;
  std::vector<std::uint8_t> rgb(pc::kScreenWidth * pc::kScreenHeight * 3);
  pc::render_frame(rgb.data());
  errno = 0;
  if (pc::write_png(options.png, rgb.data(), pc::kScreenWidth, pc::kScreenHeight)) return true;
  *error = "cannot write " + options.png + ": " + (errno ? std::strerror(errno) : "the PNG coder failed");
  return false;
}

}  // namespace mkmedium
