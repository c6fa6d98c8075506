// Frames, shadows, progress bars, sounds and the paper panel.
#include "RESOURCE.h"

#include <algorithm>
#include <cstring>

#include "COLOR.h"
#include "MAUS.h"
#include "graphics/graphics.h"
#include "pc/timer.h"

void Fensterschatten(int x1, int y1, int x2, int y2) {
  // XOR with 8 turns a bright colour into its dark partner; the two strips
  // do not overlap, so drawing the shadow again restores the screen.
  pc::setcolor(kLightGrey);
  pc::setwritemode(pc::XOR_PUT);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  pc::line(x2 + 2, y1 + 3, x2 + 2, y2 + 3);
  pc::line(x1 + 3, y2 + 2, x2, y2 + 2);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
  pc::setwritemode(pc::COPY_PUT);
}

void Balken(int x, int y, int width, int height, std::int32_t current, std::int32_t total, std::int16_t* progress) {
  pc::setcolor(kBrightCyan);
  pc::setfillstyle(pc::SOLID_FILL, kDarkCyan);
  const int cap = x + width + 3;
  std::int64_t end = cap;
  if (total != 0) end = x + static_cast<std::int64_t>(current) * width / total;
  // Capped on the right; on the left kept within the 16-bit coordinates.
  end = std::clamp<std::int64_t>(end, INT16_MIN, cap);
  const int right = static_cast<int>(end);
  if (right != x) {
    pc::bar(x + *progress, y + 1, right, y + height);
    if (*progress == 0) pc::line(x, y, x, y + height);
    pc::line(x + *progress, y, right, y);
  }
  *progress = static_cast<std::int16_t>(right - x);
}

void Draw_Tal_Berg(int x1, int y1, int x2, int y2, std::uint8_t raised) {
  pc::setcolor(raised ? kMidGrey : kWhite);
  pc::line(x1, y2, x2, y2);
  pc::line(x2, y2, x2, y1);
  pc::setcolor(raised ? kWhite : kMidGrey);
  pc::line(x1, y1, x2, y1);
  pc::line(x1, y1, x1, y2);
}

void DrawTal(int x1, int y1, int x2, int y2) { Draw_Tal_Berg(x1, y1, x2, y2, 0); }

void OkSound() {}

namespace {

// Six times 200, 600 and 300 Hz back to back: 90 ms.
void play_signal() {
  for (int i = 0; i < 6; ++i) {
    pc::sound(200);
    pc::delay(6);
    pc::sound(600);
    pc::delay(3);
    pc::sound(300);
    pc::delay(6);
  }
  pc::nosound();
}

}  // namespace

void ErrorSound() { play_signal(); }

void HinweisSound() { play_signal(); }

void PutPaper(int x1, int y1, int x2, int y2, int face, int title_flag, int close_flag, const char* title) {
  const int colour = pc::getcolor();
  pc::setfillstyle(pc::SOLID_FILL, kLightGrey);
  pc::bar(x1 + 1, y1 + 1, x2 - 1, y1 + 3);
  pc::bar(x1 + 1, y1 + 1, x1 + 3, y2 - 1);
  pc::bar(x1 + 1, y2 - 3, x2 - 1, y2 - 1);
  pc::bar(x2 - 3, y1 + 1, x2 - 1, y2 - 1);
  pc::setfillstyle(pc::SOLID_FILL, face);
  pc::bar(x1 + 5, y1 + 5, x2 - 5, y2 - 5);
  // Raised outer edge, sunken inner edge.
  pc::setcolor(kMidGrey);
  pc::line(x2, y1, x2, y2);
  pc::line(x2, y2, x1, y2);
  pc::line(x1 + 4, y1 + 4, x2 - 4, y1 + 4);
  pc::line(x1 + 4, y1 + 4, x1 + 4, y2 - 4);
  pc::setcolor(kWhite);
  pc::line(x1, y1, x2, y1);
  pc::line(x1, y1, x1, y2);
  pc::line(x2 - 4, y1 + 4, x2 - 4, y2 - 4);
  pc::line(x2 - 4, y2 - 4, x1 + 4, y2 - 4);
  if (title_flag == 1) {
    pc::setfillstyle(pc::SOLID_FILL, kLightGrey);
    pc::bar(x1 + 4, y1 + 4, x2 - 4, y1 + 21);
    pc::setcolor(kMidGrey);
    pc::line(x1 + 5, y1 + 22, x2 - 5, y1 + 22);
    if (title[0] != '#') {
      const int n = static_cast<int>(std::strlen(title));
      const int tx = x1 + ((x2 - x1) >> 1) - 4 * n;
      const int te = tx + 8 * n;
      pc::line(tx - 5, y1 + 5, te + 3, y1 + 5);
      pc::line(tx - 5, y1 + 5, tx - 5, y1 + 18);
      pc::setcolor(kWhite);
      pc::line(tx - 5, y1 + 18, te + 3, y1 + 18);
      pc::line(te + 3, y1 + 18, te + 3, y1 + 5);
      pc::setcolor(kBlack);
      pc::outtextxy(tx, y1 + 8, title);
    }
    if (close_flag == 1) {
      Button(x1 + 4, y1 + 4, x1 + 24, y1 + 19, "", 0);
      // A small arrow pointing left.
      pc::setcolor(kBlack);
      pc::putpixel(x1 + 12, y1 + 9, kBlack);
      pc::putpixel(x1 + 12, y1 + 13, kBlack);
      pc::line(x1 + 11, y1 + 10, x1 + 16, y1 + 10);
      pc::line(x1 + 10, y1 + 11, x1 + 16, y1 + 11);
      pc::line(x1 + 11, y1 + 12, x1 + 16, y1 + 12);
    }
  }
  Fensterschatten(x1, y1, x2, y2);
  pc::setcolor(colour);
}
