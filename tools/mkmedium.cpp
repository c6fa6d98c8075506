// mkmedium: writes an installation medium for the installer into a folder:
// the six packed product files, the icon folder KRM_AICO and the background
// picture IOVL.RES, a 16-colour four-plane PCX of the main screen.
//
// The product comes from a folder (--product DIR) or is a small built-in
// demo product. The picture is drawn with the installer's own drawing
// operations on the emulated adapter, read back from the planes and coded.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "COLOR.h"
#include "MAUS.h"
#include "RESOURCE.h"
#include "graphics.h"
#include "host.h"
#include "krmpack_core.h"
#include "machine.h"
#include "vga.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kUsage[] =
    "usage: mkmedium OUTDIR [--product DIR] [--png FILE]\n"
    "Writes an installation medium into OUTDIR: the packed product files,\n"
    "the icon folder KRM_AICO and the background picture IOVL.RES.\n"
    "  --product DIR  take KRM.BAT, PLAVORK3.EXE, RESOURCE.KRX, WAIT.COM,\n"
    "                 PLAVORK3.DOC and EINSTELL.KRX from DIR (default: a\n"
    "                 built-in demo product)\n"
    "  --png FILE     also write the background picture as a PNG\n";

// ---- Files ------------------------------------------------------------------

bool write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "mkmedium: cannot write %s\n", path.string().c_str());
  return static_cast<bool>(out);
}

bool read_file(const fs::path& path, Bytes* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkmedium: cannot read %s\n", path.string().c_str());
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "mkmedium: cannot read %s\n", path.string().c_str());
    return false;
  }
  return true;
}

void append(Bytes* b, std::string_view text) { b->insert(b->end(), text.begin(), text.end()); }

void put16(Bytes* b, unsigned v) {
  b->push_back(static_cast<std::uint8_t>(v));
  b->push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes* b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// ---- The demo product -----------------------------------------------------------

Bytes demo_batch() {
  Bytes b;
  append(&b,
         "@ECHO OFF\r\n"
         "REM Starts PLV3 from its program directory.\r\n"
         "IF \"%1\"==\"/?\" GOTO HELP\r\n"
         "WAIT.COM\r\n"
         "PLAVORK3.EXE %1 %2 %3\r\n"
         "GOTO END\r\n"
         ":HELP\r\n"
         "TYPE PLAVORK3.DOC | MORE\r\n"
         ":END\r\n");
  return b;
}

// A small MZ program: prints its banner through DOS and ends with code 0,
// followed by the tables and texts of the program.
Bytes demo_program() {
  const std::string_view message = "PLV3 3.0 - start the program with KRM.BAT\r\n$";
  Bytes code = {0x0E, 0x1F,              // push cs / pop ds
                0xBA, 0x10, 0x00,        // mov dx, message
                0xB4, 0x09, 0xCD, 0x21,  // mov ah, 9 / int 21h
                0xB8, 0x00, 0x4C, 0xCD, 0x21};  // mov ax, 4C00h / int 21h
  code.resize(0x10, 0x90);
  append(&code, message);
  for (int i = 0; i < 256; ++i) code.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  for (int i = 0; i < 24; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "Menu %02d: Page %d of the planner%c", i, i % 7 + 1, 0);
    code.insert(code.end(), line, line + std::strlen(line) + 1);
  }
  std::uint32_t size = 32 + static_cast<std::uint32_t>(code.size());
  Bytes b;
  append(&b, "MZ");
  put16(&b, size % 512);            // bytes in the last page
  put16(&b, (size + 511) / 512);    // pages
  put16(&b, 0);                     // relocations
  put16(&b, 2);                     // header paragraphs
  put16(&b, 0x0010);                // minimum extra paragraphs
  put16(&b, 0xFFFF);                // maximum extra paragraphs
  put16(&b, static_cast<unsigned>((code.size() + 15) / 16 + 0x10));  // SS
  put16(&b, 0x0100);                // SP
  put16(&b, 0);                     // checksum
  put16(&b, 0);                     // IP
  put16(&b, 0);                     // CS
  put16(&b, 0x1C);                  // relocation table
  put16(&b, 0);                     // overlay
  b.resize(32, 0);
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

Bytes demo_resources() {
  Bytes b;
  append(&b, "KRX1");
  const char* const texts[] = {"Day", "Week", "Month", "Year", "Appointments", "Notes", "Print",
                               "Settings", "Help", "Quit", "Monday", "Tuesday", "Wednesday",
                               "Thursday", "Friday", "Saturday", "Sunday"};
  put16(&b, sizeof texts / sizeof texts[0]);
  for (const char* t : texts) {
    b.push_back(static_cast<std::uint8_t>(std::strlen(t)));
    append(&b, t);
  }
  // A 16 x 16 cursor shape and a colour table.
  for (int i = 0; i < 32; ++i) put16(&b, i < 16 ? 0xFFFFu >> (i / 2) : 0x8000u >> (i % 16));
  for (int i = 0; i < 48; ++i) b.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 63 : i * 5 % 64));
  return b;
}

// WAIT.COM: shows a line and waits for a key.
Bytes demo_wait() {
  Bytes b = {0xBA, 0x0C, 0x01,        // mov dx, message (010Ch)
             0xB4, 0x09, 0xCD, 0x21,  // mov ah, 9 / int 21h
             0x32, 0xE4, 0xCD, 0x16,  // xor ah, ah / int 16h
             0xC3};                   // ret
  append(&b, "Press any key to start PLV3 ...\r\n$");
  return b;
}

Bytes demo_readme() {
  Bytes b;
  append(&b,
         "PLV3 - Personal planner, version 3.0\r\n"
         "====================================\r\n\r\n"
         "Thank you for choosing PLV3. This file holds the latest notes that\r\n"
         "did not make it into the printed manual.\r\n\r\n"
         "Starting the program\r\n"
         "--------------------\r\n"
         "Change to the program directory and type KRM. If the installation\r\n"
         "added the program directory to the PATH in AUTOEXEC.BAT, KRM can be\r\n"
         "started from any directory once the computer has been restarted.\r\n\r\n"
         "Icons\r\n"
         "-----\r\n"
         "The icons of the planner are kept in the icon directory you chose\r\n"
         "during the installation (normally C:\\PLV3\\KRM_AICO). You may add\r\n"
         "icons of your own there; the planner shows every *.ICO file.\r\n\r\n"
         "Memory\r\n"
         "------\r\n"
         "PLV3 needs 450 KB of free conventional memory. If the program reports\r\n"
         "that memory is short, remove resident programs from AUTOEXEC.BAT.\r\n\r\n"
         "Known problems\r\n"
         "--------------\r\n"
         "- Some mouse drivers older than version 7 draw the pointer in the\r\n"
         "  wrong colour. Update the driver if the pointer is hard to see.\r\n"
         "- Printing to a network printer needs the spooler to be loaded.\r\n");
  b.push_back(0x1A);
  return b;
}

// The settings file: the icon directory lives in the 66 bytes from byte 21.
Bytes demo_settings() {
  Bytes b;
  append(&b, "PLV3 SETTINGS 3.0\r\n");
  b.push_back(0x1A);
  b.resize(21, 0);
  append(&b, "C:\\PLV3\\KRM_AICO");
  b.resize(21 + 66, 0);
  append(&b, "LANG=EN\r\nCOLORS=16\r\nWEEKSTART=MONDAY\r\nPRINTER=LPT1\r\nBEEP=ON\r\n");
  b.push_back(0x1A);
  return b;
}

struct ProductFile {
  const char* name;    // in the product folder and after the installation
  const char* packed;  // on the medium
  Bytes (*demo)();
};

constexpr ProductFile kProduct[] = {
    {"KRM.BAT", "KRM.BA~", demo_batch},          {"PLAVORK3.EXE", "PLAVORK3.EX~", demo_program},
    {"RESOURCE.KRX", "RESOURCE.KR~", demo_resources}, {"WAIT.COM", "WAIT.CO~", demo_wait},
    {"PLAVORK3.DOC", "PLAVORK3.DO~", demo_readme}, {"EINSTELL.KRX", "EINSTELL.KR~", demo_settings}};

constexpr std::size_t kSettingsMin = 21 + 66;  // room for the icon directory

// ---- Icons ------------------------------------------------------------------------

// A 32 x 32 icon in the standard 16 colours of an icon file; -1 is transparent.
struct Icon {
  int px[32][32];
};

enum IconColour {
  kIBlack = 0, kIDarkRed, kIDarkGreen, kIDarkYellow, kIDarkBlue, kIDarkMagenta, kIDarkCyan,
  kILightGrey, kIDarkGrey, kIRed, kIGreen, kIYellow, kIBlue, kIMagenta, kICyan, kIWhite,
  kIClear = -1
};

void fill(Icon* ic, int x1, int y1, int x2, int y2, int c) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) ic->px[y][x] = c;
}

void frame(Icon* ic, int x1, int y1, int x2, int y2, int c) {
  fill(ic, x1, y1, x2, y1, c);
  fill(ic, x1, y2, x2, y2, c);
  fill(ic, x1, y1, x1, y2, c);
  fill(ic, x2, y1, x2, y2, c);
}

void glyphs(Icon* ic, int x, int y, std::string_view text, int c) {
  for (unsigned char ch : text) {
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (pc::font8x8[ch][r] & (0x80 >> b) && x + b < 32 && y + r < 32) ic->px[y + r][x + b] = c;
    x += 8;
  }
}

void disc(Icon* ic, int cx, int cy, int r, int c) {
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) ic->px[y][x] = c;
}

// A sheet of paper with a folded corner and a shadow.
void sheet(Icon* ic) {
  fill(ic, 7, 3, 26, 29, kIDarkGrey);
  fill(ic, 5, 1, 24, 27, kIWhite);
  frame(ic, 5, 1, 24, 27, kIBlack);
  fill(ic, 19, 1, 24, 6, kIClear);
  for (int i = 0; i <= 5; ++i) {
    ic->px[1 + i][19 + i] = kIBlack;
    fill(ic, 19, 1 + i, 18 + i, 1 + i, kILightGrey);
  }
  fill(ic, 19, 1, 19, 6, kIBlack);
  fill(ic, 19, 6, 24, 6, kIBlack);
}

void icon_program(Icon* ic) {  // the planner: a calendar page
  fill(ic, 3, 4, 29, 29, kIDarkGrey);
  fill(ic, 2, 3, 27, 27, kIWhite);
  fill(ic, 2, 3, 27, 9, kIDarkBlue);
  frame(ic, 2, 3, 27, 27, kIBlack);
  glyphs(ic, 6, 3, "PL", kIWhite);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) fill(ic, 5 + c * 5, 12 + r * 4, 7 + c * 5, 13 + r * 4, kIDarkGrey);
  fill(ic, 15, 16, 17, 17, kIRed);
  fill(ic, 8, 0, 9, 5, kILightGrey);
  fill(ic, 20, 0, 21, 5, kILightGrey);
}

void icon_notes(Icon* ic) {  // a page of notes with a pencil
  sheet(ic);
  for (int y = 9; y <= 24; y += 3) fill(ic, 8, y, y < 22 ? 21 : 15, y, kIBlue);
  for (int i = 0; i < 12; ++i) {
    fill(ic, 17 + i, 26 - i, 18 + i, 26 - i, kIYellow);
    ic->px[27 - i][17 + i] = kIDarkYellow;
  }
  ic->px[27][16] = kIBlack;
  fill(ic, 29, 14, 30, 15, kIRed);
}

void icon_help(Icon* ic) {  // a question mark on a yellow disc
  disc(ic, 17, 17, 13, kIDarkGrey);
  disc(ic, 15, 15, 13, kIYellow);
  disc(ic, 15, 15, 11, kIYellow);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int d = (x - 15) * (x - 15) + (y - 15) * (y - 15);
      if (d > 11 * 11 && d <= 13 * 13) ic->px[y][x] = kIDarkYellow;
    }
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 8; ++b)
      if (pc::font8x8[static_cast<unsigned char>('?')][r] & (0x80 >> b))
        fill(ic, 8 + 2 * b, 7 + 2 * r, 9 + 2 * b, 8 + 2 * r, kIDarkBlue);
}

void icon_settings(Icon* ic) {  // three sliders on a panel
  fill(ic, 3, 5, 29, 28, kIDarkGrey);
  fill(ic, 2, 4, 27, 26, kILightGrey);
  frame(ic, 2, 4, 27, 26, kIBlack);
  fill(ic, 3, 5, 26, 5, kIWhite);
  fill(ic, 3, 5, 3, 25, kIWhite);
  const int knob[3] = {8, 19, 13};
  for (int i = 0; i < 3; ++i) {
    int x = 8 + i * 7;
    fill(ic, x, 8, x + 1, 23, kIBlack);
    fill(ic, x - 2, knob[i], x + 3, knob[i] + 3, i == 1 ? kIRed : kIBlue);
    frame(ic, x - 2, knob[i], x + 3, knob[i] + 3, kIBlack);
  }
}

void icon_print(Icon* ic) {  // a printer with a sheet
  fill(ic, 9, 2, 22, 14, kIWhite);
  frame(ic, 9, 2, 22, 14, kIBlack);
  for (int y = 5; y <= 11; y += 3) fill(ic, 11, y, 20, y, kIDarkGrey);
  fill(ic, 4, 14, 29, 27, kIDarkGrey);
  fill(ic, 3, 13, 27, 25, kILightGrey);
  frame(ic, 3, 13, 27, 25, kIBlack);
  fill(ic, 4, 14, 26, 14, kIWhite);
  fill(ic, 7, 21, 23, 22, kIBlack);
  fill(ic, 22, 16, 24, 17, kIGreen);
}

struct IconFile {
  const char* name;
  void (*draw)(Icon*);
};

constexpr IconFile kIcons[] = {{"PLAVORK3.ICO", icon_program}, {"NOTIZEN.ICO", icon_notes},
                               {"HILFE.ICO", icon_help},       {"EINSTELL.ICO", icon_settings},
                               {"DRUCKEN.ICO", icon_print}};

// The standard palette of 16-colour icons, blue, green, red, reserved.
constexpr std::uint8_t kIconPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// An icon file with one 32 x 32, 4-bit image: directory, bitmap header,
// palette, colour rows bottom up, then the transparency mask.
Bytes icon_file(const Icon& ic) {
  constexpr std::uint32_t kImage = 40 + 16 * 4 + 32 * 16 + 32 * 4;
  Bytes b;
  put16(&b, 0);
  put16(&b, 1);  // an icon
  put16(&b, 1);  // one image
  b.insert(b.end(), {32, 32, 16, 0});
  put16(&b, 1);  // planes
  put16(&b, 4);  // bits per pixel
  put32(&b, kImage);
  put32(&b, 22);  // image offset
  put32(&b, 40);
  put32(&b, 32);
  put32(&b, 64);  // colour rows and mask rows
  put16(&b, 1);
  put16(&b, 4);
  put32(&b, 0);   // no compression
  put32(&b, 32 * 16 + 32 * 4);
  put32(&b, 0);
  put32(&b, 0);
  put32(&b, 16);
  put32(&b, 0);
  for (const auto& c : kIconPalette) b.insert(b.end(), {c[2], c[1], c[0], 0});
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 2) {
      int hi = ic.px[y][x] < 0 ? 0 : ic.px[y][x], lo = ic.px[y][x + 1] < 0 ? 0 : ic.px[y][x + 1];
      b.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 8) {
      std::uint8_t m = 0;
      for (int k = 0; k < 8; ++k)
        if (ic.px[y][x + k] < 0) m |= static_cast<std::uint8_t>(0x80 >> k);
      b.push_back(m);
    }
  return b;
}

// ---- The main screen ---------------------------------------------------------------

// Colour indices of the installer's palette.
enum Colour {
  kBlack = 0, kDarkRed = 1, kDarkGreen = 2, kDarkYellow = 3, kDarkBlue = 4, kDarkCyan = 6,
  kMidGrey = 7, kLightGrey = 8, kRed = 9, kGreen = 10, kYellow = 11, kBlue = 12, kCyan = 14,
  kWhite = 15
};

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
  fill_rect(494, 52, 497, 54, kGreen);
  fill_rect(481, 32, 488, 39, kGreen);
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
  shaded(4, 4, 635, 21, kDarkBlue, kBlue);
  const char* title = "PLV3 Setup";
  text(320 - 4 * static_cast<int>(std::strlen(title)) + 1, 10, title, kBlack);
  text(320 - 4 * static_cast<int>(std::strlen(title)), 9, title, kWhite);
  // Product banner left of the buttons.
  DrawTal(9, 27, 441, 81);
  shaded(10, 28, 440, 80, kDarkCyan, kBlue);
  big_text(23, 35, "PLV3", 4, kBlack);
  big_text(20, 32, "PLV3", 4, kYellow);
  big_text(172, 35, "Installation", 2, kBlack);
  big_text(170, 33, "Installation", 2, kWhite);
  text(172, 57, "Personal planner, version 3.0", kCyan);
  text(172, 68, "for DOS PCs and compatibles", kWhite);
  // The right edge beside the buttons.
  DrawTal(599, 27, 630, 81);
  shaded(600, 28, 629, 80, kDarkCyan, kBlue);
  for (int i = 0; i < 3; ++i) fill_rect(606 + 7 * i, 68 - 8 * i, 610 + 7 * i, 74, kYellow);
}

void destination() {
  group(14, 97, 447, 214, "Destination");
  input_line(35, 123, 399, "Program directory:", 10);
  input_line(35, 159, 399, "Icon directory:", 2);
  CheckBox(36, 187, 0);
  text(56, 190, "Update AUTOEXEC.BAT", kBlack, 3);

  group(457, 97, 626, 214, "Requirements");
  const char* const lines[][2] = {{"Disk space", "2 MB"}, {"Memory", "450 KB"}, {"Display", "VGA"},
                                  {"Mouse", "optional"}, {"System", "DOS 3.3"}};
  for (int i = 0; i < 5; ++i) {
    text(469, 116 + 18 * i, lines[i][0], kBlack);
    text(614 - 8 * static_cast<int>(std::strlen(lines[i][1])), 116 + 18 * i, lines[i][1], kDarkBlue);
  }
}

void guide() {
  group(14, 226, 626, 332, "Welcome");
  DrawTal(24, 238, 616, 322);
  fill_rect(25, 239, 615, 321, kWhite);
  const char* const lines[] = {
      "This program copies PLV3 onto your hard disk.",
      "",
      "1. Check the program directory and the icon directory above.",
      "2. Leave \"Update AUTOEXEC.BAT\" ticked to add PLV3 to the PATH;",
      "   a copy of the old file is kept as AUTOEXEC.BAK.",
      "3. Press Start (Alt+S) to install, or Esc to leave without changes."};
  for (int i = 0; i < 6; ++i) text(36, 247 + 12 * i, lines[i], i == 0 ? kDarkBlue : kBlack);
}

void progress() {
  group(14, 346, 626, 442, "Progress");
  const char* const names[2][3] = {{"KRM.BAT", "PLAVORK3.EXE", "RESOURCE.KRX"},
                                   {"WAIT.COM", "PLAVORK3.DOC", "EINSTELL.KRX"}};
  for (int col = 0; col < 2; ++col)
    for (int row = 0; row < 3; ++row) bar_place(col ? 323 : 25, 364 + 20 * row, 112, 5, names[col][row]);
  bar_place(25, 424, 410, 5, "Icons");
}

void status_line() {
  DrawTal(9, 459, 560, 475);
  fill_rect(10, 460, 559, 474, kLightGrey);
  DrawTal(566, 459, 630, 475);
  fill_rect(567, 460, 629, 474, kLightGrey);
  text(575, 463, "V 3.0", kDarkBlue);
}

void draw_main_screen() {
  fill_rect(0, 0, 639, 479, kLightGrey);
  Draw_Tal_Berg(0, 0, 639, 479, 1);
  Draw_Tal_Berg(1, 1, 638, 478, 1);
  header();
  install_button();
  abort_button();
  destination();
  guide();
  progress();
  status_line();
}

// The installer's palette as 8-bit levels, for the picture's own header.
Bytes header_palette() {
  Bytes p;
  for (int i = 0; i < 16; ++i) {
    std::uint8_t rgb[3];
    pc::vga_colour_rgb6(i, rgb);
    for (std::uint8_t level : rgb) p.push_back(static_cast<std::uint8_t>(level * 255 / 63));
  }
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

// Draws the main screen on a fresh machine; the PCX file, and the PNG too
// when png is not empty.
bool render_screen(const std::string& png, Bytes* pcx) {
  pc::machine_reset(pc::MachineConfig{});
  int driver = pc::DETECT, mode = 0;
  if (pc::registerbgidriver(pc::EGAVGA_driver) < 0) return false;
  pc::initgraph(&driver, &mode, "");
  if (pc::graphresult() != pc::grOk) {
    std::fprintf(stderr, "mkmedium: the graphics mode cannot be set\n");
    return false;
  }
  SetPal();
  draw_main_screen();
  *pcx = screen_pcx();
  if (png.empty()) return true;
  std::vector<std::uint8_t> rgb(pc::kScreenWidth * pc::kScreenHeight * 3);
  pc::render_frame(rgb.data());
  if (pc::write_png(png, rgb.data(), pc::kScreenWidth, pc::kScreenHeight)) return true;
  std::fprintf(stderr, "mkmedium: cannot write %s\n", png.c_str());
  return false;
}

// ---- The medium ------------------------------------------------------------------------

struct Options {
  fs::path out;
  std::string product;  // empty: the demo product
  std::string png;
};

// 0 when the options are complete, 1 for --help, 2 for a bad command line.
int parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return 1;
    if (a == "--product" || a == "--png") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "mkmedium: %s needs a value\n", argv[i]);
        return 2;
      }
      (a == "--product" ? o->product : o->png) = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "mkmedium: unknown option %s\n", argv[i]);
      return 2;
    } else if (o->out.empty()) {
      o->out = argv[i];
    } else {
      std::fprintf(stderr, "mkmedium: more than one output folder given\n");
      return 2;
    }
  }
  if (!o->out.empty()) return 0;
  std::fprintf(stderr, "mkmedium: no output folder given\n");
  return 2;
}

bool product_file(const Options& o, const ProductFile& f, Bytes* bytes) {
  if (o.product.empty()) {
    *bytes = f.demo();
    return true;
  }
  fs::path path = fs::path(o.product) / f.name;
  if (!read_file(path, bytes)) return false;
  if (std::strcmp(f.name, "EINSTELL.KRX") == 0 && bytes->size() < kSettingsMin) {
    std::fprintf(stderr, "mkmedium: %s is %zu bytes; it needs at least %zu for the icon directory\n",
                 path.string().c_str(), bytes->size(), kSettingsMin);
    return false;
  }
  return true;
}

bool write_medium(const Options& o) {
  std::error_code ec;
  fs::create_directories(o.out / "KRM_AICO", ec);
  if (ec) {
    std::fprintf(stderr, "mkmedium: cannot create %s: %s\n", (o.out / "KRM_AICO").string().c_str(),
                 ec.message().c_str());
    return false;
  }
  for (const ProductFile& f : kProduct) {
    Bytes plain;
    if (!product_file(o, f, &plain)) return false;
    Bytes packed = krm_pack(plain.data(), plain.size());
    if (packed.empty()) {
      std::fprintf(stderr, "mkmedium: %s is too large to be packed\n", f.name);
      return false;
    }
    if (!write_file(o.out / f.packed, packed)) return false;
  }
  for (const IconFile& i : kIcons) {
    Icon ic;
    for (auto& row : ic.px)
      for (int& p : row) p = kIClear;
    i.draw(&ic);
    if (!write_file(o.out / "KRM_AICO" / i.name, icon_file(ic))) return false;
  }
  Bytes pcx;
  return render_screen(o.png, &pcx) && write_file(o.out / "IOVL.RES", pcx);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int r = parse(argc, argv, &o);
  if (r == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (r == 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return write_medium(o) ? 0 : 1;
}
