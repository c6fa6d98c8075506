// What xdotool cannot do for the window tests, through Xlib:
//   xhelper close WINDOW     asks the window to close (WM_DELETE_WINDOW), as
//                            a window manager's close button does
//   xhelper pixel X Y        prints the colour at X, Y of the root window
//                            as "R G B" (8 bits each)
//   xhelper grab X Y W H FILE  writes the W x H area at X, Y of the root
//                            window to FILE as 8-bit RGB, row by row
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int close_window(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, w, False, NoEventMask, &e)) return 1;
  XSync(d, False);
  return 0;
}

int print_pixel(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 1;
  unsigned long p = XGetPixel(image, 0, 0);
  std::printf("%lu %lu %lu\n", (p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask);
  XDestroyImage(image);
  return 0;
}

int grab(Display* d, int x, int y, int w, int h, const char* path) {
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return 1;
  std::FILE* out = std::fopen(path, "wb");
  for (int row = 0; out && row < h; ++row)
    for (int col = 0; col < w; ++col) {
      unsigned long p = XGetPixel(image, col, row);
      unsigned char rgb[3] = {static_cast<unsigned char>((p & image->red_mask) >> 16),
                              static_cast<unsigned char>((p & image->green_mask) >> 8),
                              static_cast<unsigned char>(p & image->blue_mask)};
      std::fwrite(rgb, 1, 3, out);
    }
  XDestroyImage(image);
  return out && std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xhelper: cannot open the display\n");
    return 2;
  }
  int rc = 2;
  if (argc == 3 && std::strcmp(argv[1], "close") == 0)
    rc = close_window(d, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
  else if (argc == 4 && std::strcmp(argv[1], "pixel") == 0)
    rc = print_pixel(d, std::atoi(argv[2]), std::atoi(argv[3]));
  else if (argc == 7 && std::strcmp(argv[1], "grab") == 0)
    rc = grab(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
  else
    std::fprintf(stderr, "usage: xhelper close WINDOW | xhelper pixel X Y | xhelper grab X Y W H FILE\n");
  XCloseDisplay(d);
  return rc;
}
