// The critical-error handler: a Retry/Cancel/Ignore window over the screen,
// whose area is parked in the hidden display rows meanwhile.
#include "HARDERR.h"

#include <cstdio>
#include <cstring>

#include "COLOR.h"
#include "MAUS.h"
#include "RESOURCE.h"
#include "SCRMOVE.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "pc/keyboard.h"

namespace {

// Indexed by the low byte of errval; CritHandler checks that it is below 16 first, so a higher
// code gets the fallback text instead of reading past the table.
const char* const kErrorText[16] = {
    "Disk is write protected      ",
    "Unknown unit      ",
    "Drive not ready      ",
    "unknown command     ",
    "Data error  (CRC)",
    "Bad length (Request-structure)  ",
    "Seek error",
    "Invalid media         ",
    "Sector not found     ",
    "Printer out of paper   ",
    "Write error  ",
    "Read error",
    "General failure   ",
    "Unknown error     ",
    "Unknown error     ",
    "Invalid disk change        ",
};

// Rows of the hidden display memory that hold the screen under the window.
constexpr int kPark = 285;

bool InBox(int x, int y, int x1, int x2) { return x >= x1 && x <= x2 && y >= 265 && y <= 285; }

}  // namespace

// The low byte of ax counts drives from 0, so 2 gives "C:", unless kHardNotDisk marks an error
// without a drive.
int CritHandler(int errval, int ax, int bp, int si) {
  (void)bp;
  (void)si;
  int code = errval & 0xFF;
  char message[100];
  if (ax & pc::kHardNotDisk)
    std::snprintf(message, sizeof message, "System error !");
  else
    std::snprintf(message, sizeof message, "Error on drive      %c: '%s' !", 'A' + (ax & 0xFF),
                  code < 16 ? kErrorText[code] : "Unknown error     ");
  pc::hardresume(error_win(message));
}

int error_win(const char* message) {
  // -1 means no choice yet; it differs from the three results, as Ignore is already 0.
  int result = -1;
  int colour = pc::getcolor();
  pc::textsettingstype text;
  pc::gettextsettings(&text);
  pc::settextjustify(pc::LEFT_TEXT, text.vert);
  int n = static_cast<int>(std::strlen(message));
  // Half the window's width around x = 300: 4 pixels per character plus a margin. The minimum of
  // 180 spans 120 to 480, which holds the buttons at 135 to 465; 50 characters give 220.
  int hw = 4 * n + 20 > 180 ? 4 * n + 20 : 180;

  ErrorSound();
  ShowMouse(0);
  // Rows 200 to 303 go to 485 to 588, below the 480 visible ones. The pointer is hidden first so
  // that it isn't saved with the picture.
  ScrScl(295 - hw, 200, hw + 305, 303, kPark);
  PutPaper(300 - hw, 200, 300 + hw, 300, kDarkCyan, 1, 0, "Hardware error  ");
  pc::setfillstyle(pc::SOLID_FILL, kLightGrey);
  pc::bar(312 - hw, 238, hw + 288, 254);
  DrawTal(312 - hw, 238, hw + 288, 254);
  pc::setcolor(kBlack);
  pc::outtextxy(300 - 4 * n, 243, message);
  Button(135, 265, 235, 285, "Cancel   ", 1);
  Button(250, 265, 350, 285, "Retry      ", 1);
  Button(365, 265, 465, 285, "Ignore    ", 1);
  ShowMouse(1);

  while (result == -1) {
    int key = 0;
    if (MouseStat() == 0) {
      key = pc::kbhit();
      // With neither button nor key, the position isn't tested, so merely hovering chooses
      // nothing.
      if (key == 0) continue;
    }
    if (key != 0) {
      key = pc::getch();
      if (key == 0) pc::getch();  // the second code of an extended key
    }
    int x = MStat.x, y = MStat.y;
    if (InBox(x, y, 135, 235) || key == 'a')
      result = pc::kHardFail;
    else if (InBox(x, y, 250, 350) || key == 'w')
      result = pc::kHardRetry;
    else if (InBox(x, y, 365, 465) || key == 'i')
      result = pc::kHardIgnore;
    // Waits for the release, so that this click isn't also taken by the screen underneath.
    while (MouseStat() != 0) {
    }
  }

  ShowMouse(0);
  ScrScl(295 - hw, 200 + kPark, hw + 305, 303 + kPark, -kPark);
  ShowMouse(1);
  pc::settextjustify(text.horiz, text.vert);
  pc::setcolor(colour);
  return result;
}
