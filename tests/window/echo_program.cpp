// A program for the window tests: it shows a known picture with the mouse
// pointer and then polls keyboard and mouse in a tight loop, as the
// installer does, writing every key it reads (all getch codes, and the shift
// flags while the key was read) and every change of the mouse buttons to
// the file named by WINDOW_ECHO_OUT. Ctrl+Q ends it: it leaves graphics,
// prints one line and ends with exit code 7.
#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "host.h"
#include "pc/intr.h"
#include "pc/keyboard.h"

namespace pc {

namespace {

void mouse_call(REGPACK* r, std::uint16_t function) {
  r->r_ax = function;
  intr(0x33, r);
}

}  // namespace

std::vector<std::string> medium_files() { return {}; }

// The installer's window title, so the window tests find both the same way.
ProgramIdentity program_identity() { return {"window_echo", "plv3-window-echo", "PLV3 setup"}; }

int program_main() {
  const char* path = std::getenv("WINDOW_ECHO_OUT");
  std::FILE* out = path ? std::fopen(path, "w") : nullptr;
  if (!out) return 2;

  int driver = DETECT, mode = 0;
  registerbgidriver(EGAVGA_driver);
  initgraph(&driver, &mode, "");
  // Colour 1 everywhere, colour 14 in the top left quarter.
  setfillstyle(1, 1);
  bar(0, 0, 639, 479);
  setfillstyle(1, 14);
  bar(0, 0, 319, 239);

  REGPACK r{};
  mouse_call(&r, 0);
  mouse_call(&r, 1);
  std::fputs("ready\n", out);
  std::fflush(out);

  int buttons = 0;
  for (;;) {
    if (kbhit()) {
      int c = getch();
      int flags = bioskey(2) & 0x0F;
      if (c == 0)
        std::fprintf(out, "key 0 %d flags %d\n", getch(), flags);
      else
        std::fprintf(out, "key %d flags %d\n", c, flags);
      std::fflush(out);
      if (c == 17) break;  // Ctrl+Q
    }
    mouse_call(&r, 3);
    if (r.r_bx != buttons) {
      buttons = r.r_bx;
      std::fprintf(out, "mouse %d %d %d\n", r.r_cx, r.r_dx, buttons);
      std::fflush(out);
    }
  }
  std::fclose(out);
  closegraph();
  pc::puts("Echo program ended.");
  return 7;
}

}  // namespace pc
