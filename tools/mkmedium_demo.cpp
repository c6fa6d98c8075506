// The built-in demo product of mkmedium and its icons.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "graphics/graphics.h"
#include "mkmedium.h"

namespace mkmedium {

namespace {

// ---- The demo product -----------------------------------------------------------

Bytes demo_batch() {
  // The batch file calls WAIT.COM and PLAVORK3.EXE and types PLAVORK3.DOC by name, so those names
  // must stay the same as in kProduct below.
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
  // DOS function 9 prints up to the "$", so the text must end with one and hold none before it.
  const std::string_view message = "PLV3 3.0 - start the program with KRM.BAT\r\n$";
  // DOS starts an EXE with DS at the program's prefix, not its code; push cs / pop ds makes the
  // message address in dx valid.
  Bytes code = {0x0E, 0x1F,                     // push cs / pop ds
                0xBA, 0x10, 0x00,               // mov dx, message
                0xB4, 0x09, 0xCD, 0x21,         // mov ah, 9 / int 21h
                0xB8, 0x00, 0x4C, 0xCD, 0x21};  // mov ax, 4C00h / int 21h
  // The 14 bytes of code are padded with NOPs to 16, because dx points to offset 10h. Longer code
  // would need a new offset here and in the mov. The NOPs never run, as function 4Ch has already
  // ended the program.
  code.resize(0x10, 0x90);
  append(&code, message);
  // 37 is odd, so the 256 bytes, cut to 8 bits, hold each value once: 11, 48, 85 and so on.
  for (int i = 0; i < 256; ++i) code.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  for (int i = 0; i < 24; ++i) {
    char line[48];
    // The %c writes a zero, which ends the text for strlen; the insert then copies the text with
    // one zero behind it.
    std::snprintf(line, sizeof line, "Menu %02d: Page %d of the planner%c", i, i % 7 + 1, 0);
    code.insert(code.end(), line, line + std::strlen(line) + 1);
  }
  // The code comes to 16 + 44 + 256 + 24 * 31 = 1060 bytes, so size is 1092: 3 pages with 68 bytes
  // in the last one.
  std::uint32_t size = 32 + static_cast<std::uint32_t>(code.size());
  Bytes b;
  append(&b, "MZ");
  put16(&b, size % 512);                                             // bytes in the last page
  put16(&b, (size + 511) / 512);                                     // pages
  put16(&b, 0);                                                      // relocations
  put16(&b, 2);                                                      // header paragraphs
  put16(&b, 0x0010);                                                 // minimum extra paragraphs
  put16(&b, 0xFFFF);                                                 // maximum extra paragraphs
  // SS counts paragraphs from the start of the loaded code, not of the file: 1060 bytes round up
  // to 67, plus 16 gives 83. The stack grows down from SP 100h and so stays above the tables.
  put16(&b, static_cast<unsigned>((code.size() + 15) / 16 + 0x10));  // SS
  put16(&b, 0x0100);                                                 // SP
  put16(&b, 0);                                                      // checksum
  put16(&b, 0);                                                      // IP
  put16(&b, 0);                                                      // CS
  put16(&b, 0x1C);                                                   // relocation table
  put16(&b, 0);                                                      // overlay
  // The fields end at byte 28; the zeros fill the header up to the 2 paragraphs declared above.
  // DOS loads the code from there, so this 32, that field and the 32 in size must change together.
  b.resize(32, 0);
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

// Builds the file in sequence: a tag, a 16-bit count of 17, the texts, 32 words of shape and 48
// bytes of colours. No offsets are stored, so a reader has to walk through the texts to reach what
// follows them.
Bytes demo_resources() {
  Bytes b;
  append(&b, "KRX1");
  const char* const texts[] = {"Day",       "Week",     "Month",  "Year",     "Appointments", "Notes",
                               "Print",     "Settings", "Help",   "Quit",     "Monday",       "Tuesday",
                               "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  put16(&b, sizeof texts / sizeof texts[0]);
  for (const char* t : texts) {
    // A length byte stands before each text and no zero after it, so "Day" becomes 03 44 61 79. A
    // text may have at most 255 characters.
    b.push_back(static_cast<std::uint8_t>(std::strlen(t)));
    append(&b, t);
  }
  // A 16 x 16 cursor shape and a colour table.
  for (int i = 0; i < 32; ++i) put16(&b, i < 16 ? 0xFFFFu >> (i / 2) : 0x8000u >> (i % 16));
  // Sixteen triples with levels from 0 to 63; the first is 63, 5, 10.
  for (int i = 0; i < 48; ++i) b.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 63 : i * 5 % 64));
  return b;
}

// WAIT.COM: shows a line and waits for a key.
Bytes demo_wait() {
  // DOS loads a COM file at 0100h and the code takes 12 bytes, hence the message at 010Ch; a
  // change in the code's length moves it. DS already equals CS here. The ret pops the zero DOS
  // left on the stack and reaches the exit call at the start of the prefix.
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
  // The DOS end-of-file character; TYPE, which the batch file uses for its help, stops here.
  b.push_back(0x1A);
  return b;
}

// The settings file: the icon directory lives in the 66 bytes from byte 21.
Bytes demo_settings() {
  Bytes b;
  append(&b, "PLV3 SETTINGS 3.0\r\n");
  b.push_back(0x1A);
  // The heading and its end mark take 20 bytes, so this adds one zero. A heading longer than 21
  // bytes would be cut off here.
  b.resize(21, 0);
  append(&b, "C:\\PLV3\\KRM_AICO");
  // The path takes 16 bytes and zeros fill the rest of its field, so the settings text starts at
  // byte 87 whatever the path's length.
  b.resize(21 + 66, 0);
  append(&b, "LANG=EN\r\nCOLORS=16\r\nWEEKSTART=MONDAY\r\nPRINTER=LPT1\r\nBEEP=ON\r\n");
  b.push_back(0x1A);
  return b;
}

}  // namespace

// A const table is local to its source file by default; the extern declaration in mkmedium.h is
// what makes this one visible to others, so it stands outside the unnamed namespace. The progress
// bar labels in mkmedium_screen.cpp repeat these six names.
const ProductFile kProduct[6] = {{"KRM.BAT", "KRM.BA~", demo_batch},
                                 {"PLAVORK3.EXE", "PLAVORK3.EX~", demo_program},
                                 {"RESOURCE.KRX", "RESOURCE.KR~", demo_resources},
                                 {"WAIT.COM", "WAIT.CO~", demo_wait},
                                 {"PLAVORK3.DOC", "PLAVORK3.DO~", demo_readme},
                                 {"EINSTELL.KRX", "EINSTELL.KR~", demo_settings}};

namespace {

// ---- Icons ------------------------------------------------------------------------

// A 32 x 32 icon in the standard 16 colours of an icon file; -1 is transparent.
struct Icon {
  // Indexed row first, px[y][x]; values from 0 to 15 are rows of kIconPalette.
  int px[32][32];
};

// The order must match kIconPalette, since icon_file writes these numbers straight into the
// pixels.
enum IconColour {
  kIBlack = 0,
  kIDarkRed,
  kIDarkGreen,
  kIDarkYellow,
  kIDarkBlue,
  kIDarkMagenta,
  kIDarkCyan,
  kILightGrey,
  kIDarkGrey,
  kIRed,
  kIGreen,
  kIYellow,
  kIBlue,
  kIMagenta,
  kICyan,
  kIWhite,
  kIClear = -1
};

// Both corners are included and nothing is clipped, so coordinates must lie within 0 to 31. When
// x2 < x1 or y2 < y1 nothing is drawn, which sheet relies on.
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

// Sets only the font's lit pixels and leaves the background alone. Clipping covers the right and
// bottom edges only, so x and y must not be negative.
void glyphs(Icon* ic, int x, int y, std::string_view text, int c) {
  for (unsigned char ch : text) {
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (pc::font8x8[ch][r] & (0x80 >> b) && x + b < 32 && y + r < 32) ic->px[y + r][x + b] = c;
    x += 8;
  }
}

// Testing every pixel of the icon clips the disc at the edges without further checks.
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
  // Cuts the corner out of paper, frame and shadow alike, so it has to come after all three.
  fill(ic, 19, 1, 24, 6, kIClear);
  // Draws the fold row by row: for i = 3, grey from x 19 to 21 and the black diagonal at 22. For i
  // = 0 the grey span is empty.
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
  // Marks one day by repainting the grid cell r = 1, c = 2: x = 5 + 2 * 5, y = 12 + 4.
  fill(ic, 15, 16, 17, 17, kIRed);
  fill(ic, 8, 0, 9, 5, kILightGrey);
  fill(ic, 20, 0, 21, 5, kILightGrey);
}

void icon_notes(Icon* ic) {  // a page of notes with a pencil
  sheet(ic);
  // The last line, at y = 24, stops at x = 15 to leave room for the pencil.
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
      // Compares squared distances, so no root is needed: (27, 15) gives 144 and falls in the dark
      // rim, (26, 15) gives 121 and stays yellow.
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
  // The sheet comes first so that the printer's body, from row 13 down, covers its lower end.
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

constexpr IconFile kIcons[] = {{"PLAVORK3.ICO", icon_program},
                               {"NOTIZEN.ICO", icon_notes},
                               {"HILFE.ICO", icon_help},
                               {"EINSTELL.ICO", icon_settings},
                               {"DRUCKEN.ICO", icon_print}};

// The standard palette of 16-colour icons, blue, green, red, reserved.
constexpr std::uint8_t kIconPalette[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                              {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// An icon file with one 32 x 32, 4-bit image: directory, bitmap header,
// palette, colour rows bottom up, then the transparency mask.
Bytes icon_file(const Icon& ic) {
  // 40 + 64 + 512 + 128 = 744 bytes: bitmap header, palette, colour rows and mask. The image
  // starts at 22, after the 6-byte file header and one 16-byte directory entry.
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
  put32(&b, 0);  // no compression
  put32(&b, 32 * 16 + 32 * 4);
  put32(&b, 0);
  put32(&b, 0);
  put32(&b, 16);
  put32(&b, 0);
  // The table holds red first but the file wants blue first, so {128, 0, 0} is written as 0, 0,
  // 128, 0.
  for (const auto& c : kIconPalette) b.insert(b.end(), {c[2], c[1], c[0], 0});
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 2) {
      // Transparent pixels get colour 0, because the colour is combined by XOR with the background
      // where the mask is set, and black leaves it unchanged. The left pixel takes the high half:
      // 9 and 15 give 9F.
      int hi = ic.px[y][x] < 0 ? 0 : ic.px[y][x], lo = ic.px[y][x + 1] < 0 ? 0 : ic.px[y][x + 1];
      b.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
  // A set bit means transparent, the leftmost pixel in the top bit. Each row takes 4 bytes, which
  // meets the format's 4-byte row alignment without padding.
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 8) {
      std::uint8_t m = 0;
      for (int k = 0; k < 8; ++k)
        if (ic.px[y][x + k] < 0) m |= static_cast<std::uint8_t>(0x80 >> k);
      b.push_back(m);
    }
  return b;
}
}  // namespace

std::vector<NamedBytes> demo_icons() {
  std::vector<NamedBytes> files;
  for (const IconFile& i : kIcons) {
    Icon ic;
    // The drawing functions set only the pixels they paint, so the icon must be cleared first; the
    // rest then ends up transparent.
    for (auto& row : ic.px)
      for (int& p : row) p = kIClear;
    i.draw(&ic);
    files.push_back({i.name, icon_file(ic)});
  }
  return files;
}

}  // namespace mkmedium
