// Graphics operations of the linked-in EGA/VGA display driver: a BGI-style
// interface on the 640 x 480, 16-colour screen. Every operation draws into
// the four planes itself, whatever the adapter registers were left at, and
// leaves the adapter as the driver does (map mask 0Fh, write mode 0).
#pragma once

namespace pc {

// Drivers, modes and results.
constexpr int DETECT = 0;
constexpr int EGA = 3;
constexpr int VGA = 9;
constexpr int EGAHI = 1;
constexpr int VGAHI = 2;
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;  // getgraphmode outside graphics mode
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grError = -11;

// Styles.
constexpr int SOLID_LINE = 0;
constexpr int NORM_WIDTH = 1;
constexpr int THICK_WIDTH = 3;
constexpr int SOLID_FILL = 1;
constexpr int COPY_PUT = 0;
constexpr int XOR_PUT = 1;
constexpr int LEFT_TEXT = 0;
constexpr int CENTER_TEXT = 1;
constexpr int RIGHT_TEXT = 2;
constexpr int BOTTOM_TEXT = 0;
constexpr int TOP_TEXT = 2;
constexpr int MAXCOLORS = 15;

struct palettetype {
  unsigned char size;
  signed char colors[MAXCOLORS + 1];
};

struct textsettingstype {
  int font, direction, charsize, horiz, vert;
};

// The linked-in driver; registerbgidriver gives its driver number (>= 0)
// or a negative error.
extern const unsigned char EGAVGA_driver[];
int registerbgidriver(const void* driver);
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();   // result of the last operation that sets it, then grOk
int getgraphmode();  // the mode initgraph set, grNoInitGraph outside graphics mode
void closegraph();

void setcolor(int colour);
int getcolor();  // the current colour, 0..15
void setallpalette(const palettetype* palette);
void setlinestyle(int linestyle, unsigned pattern, int thickness);
void setwritemode(int mode);
void setfillstyle(int pattern, int colour);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void putpixel(int x, int y, int colour);
int getpixel(int x, int y);  // the pixel's colour index 0..15; 0 off the screen
void outtextxy(int x, int y, const char* text);
void gettextsettings(textsettingstype* settings);
void settextjustify(int horiz, int vert);
unsigned imagesize(int left, int top, int right, int bottom);  // the bytes getimage stores for the rectangle
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

// The driver's 8 x 8 font: 256 glyphs by code page 437 character code,
// 8 rows from the top, bit 7 the leftmost pixel.
extern const unsigned char font8x8[256][8];

}  // namespace pc
