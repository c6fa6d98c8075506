// Whole drawings of the button, its pressed and released looks and the
// paper panel, against the line lists they are made of.
#include <array>

#include "MAUS.h"
#include "RESOURCE.h"
#include "graphics/graphics.h"
#include "toolkit.h"

namespace {

using tk::Hidden;
using tk::Screen;
using tk::Toolkit;

// A screen of colour 3, so that every pixel drawn shows.
Screen backdrop() {
  Hidden hidden;
  pc::setfillstyle(pc::SOLID_FILL, 3);
  pc::bar(0, 0, 639, 479);
  return tk::screen();
}

// A button with an empty label: face, groove, inner edges, outline.
void button(Screen* s, int x1, int y1, int x2, int y2) {
  s->fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, 8);
  for (const auto [a, b, c, d] :
       {std::array{x1 - 1, y2 + 1, x2 + 1, y2 + 1}, std::array{x2 + 1, y1 - 1, x2 + 1, y2 + 1},
        std::array{x2 - 1, y1 + 1, x1 + 1, y1 + 1}, std::array{x1 + 1, y1 + 1, x1 + 1, y2 - 1}})
    s->line(a, b, c, d, 15);
  for (const auto [a, b, c, d] :
       {std::array{x1 - 1, y1 - 1, x1 - 1, y2 + 1}, std::array{x1 - 1, y1 - 1, x2, y1 - 1},
        std::array{x1 + 2, y2 - 2, x2 - 1, y2 - 2}, std::array{x1 + 1, y2 - 1, x2 - 1, y2 - 1},
        std::array{x2 - 2, y2 - 1, x2 - 2, y1 + 2}, std::array{x2 - 1, y2 - 1, x2 - 1, y1 + 1}})
    s->line(a, b, c, d, 7);
  for (const auto [a, b, c, d] :
       {std::array{x1, y1, x2, y1}, std::array{x2, y1, x2, y2}, std::array{x2, y2, x1, y2}, std::array{x1, y2, x1, y1}})
    s->line(a, b, c, d, 0);
}

// The block from (x1, y1) to (x2, y2) of from, put at (x, y) of to.
void copy(const Screen& from, int x1, int y1, int x2, int y2, Screen* to, int x, int y) {
  for (int dy = 0; dy <= y2 - y1; ++dy)
    for (int dx = 0; dx <= x2 - x1; ++dx) to->at(x + dx, y + dy) = from.at(x1 + dx, y1 + dy);
}

TEST_F(Toolkit, ButtonAndItsPressedAndReleasedLooks) {
  Screen expected = backdrop();
  const int x1 = 135, y1 = 300, x2 = 235, y2 = 330;
  {
    Hidden hidden;
    Button(x1, y1, x2, y2, "", 0);
  }
  button(&expected, x1, y1, x2, y2);
  ASSERT_TRUE(tk::same_screen(tk::screen(), expected, "button"));

  // Pressed, on the inside edge as a click presses it.
  const Screen up = expected;
  const int i1 = x1 + 1, j1 = y1 + 1, i2 = x2 - 1, j2 = y2 - 1;
  void* saved = nullptr;
  ButtonDown(&saved, i1, j1, i2, j2);
  copy(up, i1 + 2, j1 + 2, i2 - 2, j2 - 2, &expected, i1 + 3, j1 + 3);
  expected.line(i2 - 1, j1 + 1, i1 + 1, j1 + 1, 7);
  expected.line(i1 + 1, j1 + 1, i1 + 1, j2 - 1, 7);
  expected.line(i1 + 2, j1 + 2, i1 + 2, j2 - 2, 8);
  expected.line(i1 + 3, j1 + 2, i2 - 2, j1 + 2, 8);
  expected.line(i1 + 2, j2 - 1, i2 - 1, j2 - 1, 8);
  expected.line(i2 - 1, j2 - 2, i2 - 1, j1 + 2, 8);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "button_down"));

  ButtonUp(&saved, i1, j1, i2, j2);
  copy(up, i1 + 2, j1 + 2, i2 - 2, j2 - 2, &expected, i1 + 2, j1 + 2);
  expected.line(i2 - 1, j1 + 2, i2 - 1, j2 - 1, 7);
  expected.line(i1 + 2, j2 - 1, i2 - 2, j2 - 1, 7);
  expected.line(i1 + 1, j1 + 1, i2 - 2, j1 + 1, 15);
  expected.line(i1 + 1, j1 + 2, i1 + 1, j2 - 2, 15);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "button_up"));
}

TEST_F(Toolkit, PaperWithTitleBarCloseButtonAndShadow) {
  Screen expected = backdrop();
  const int x1 = 100, y1 = 120, x2 = 400, y2 = 300;
  {
    Hidden hidden;
    PutPaper(x1, y1, x2, y2, 6, 1, 1, "#");
  }
  expected.fill(x1 + 1, y1 + 1, x2 - 1, y1 + 3, 8);
  expected.fill(x1 + 1, y1 + 1, x1 + 3, y2 - 1, 8);
  expected.fill(x1 + 1, y2 - 3, x2 - 1, y2 - 1, 8);
  expected.fill(x2 - 3, y1 + 1, x2 - 1, y2 - 1, 8);
  expected.fill(x1 + 5, y1 + 5, x2 - 5, y2 - 5, 6);
  expected.line(x2, y1, x2, y2, 7);
  expected.line(x2, y2, x1, y2, 7);
  expected.line(x1 + 4, y1 + 4, x2 - 4, y1 + 4, 7);
  expected.line(x1 + 4, y1 + 4, x1 + 4, y2 - 4, 7);
  expected.line(x1, y1, x2, y1, 15);
  expected.line(x1, y1, x1, y2, 15);
  expected.line(x2 - 4, y1 + 4, x2 - 4, y2 - 4, 15);
  expected.line(x2 - 4, y2 - 4, x1 + 4, y2 - 4, 15);
  expected.fill(x1 + 4, y1 + 4, x2 - 4, y1 + 21, 8);  // the title bar
  expected.line(x1 + 5, y1 + 22, x2 - 5, y1 + 22, 7);
  button(&expected, x1 + 4, y1 + 4, x1 + 24, y1 + 19);  // the close button and its arrow
  expected.at(x1 + 12, y1 + 9) = 0;
  expected.at(x1 + 12, y1 + 13) = 0;
  expected.line(x1 + 11, y1 + 10, x1 + 16, y1 + 10, 0);
  expected.line(x1 + 10, y1 + 11, x1 + 16, y1 + 11, 0);
  expected.line(x1 + 11, y1 + 12, x1 + 16, y1 + 12, 0);
  for (int y = y1 + 3; y <= y2 + 3; ++y)  // the shadow flips the bright bit
    for (int x = x2 + 1; x <= x2 + 3; ++x) expected.at(x, y) ^= 8;
  for (int y = y2 + 1; y <= y2 + 3; ++y)
    for (int x = x1 + 3; x <= x2; ++x) expected.at(x, y) ^= 8;
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "paper"));
}

}  // namespace
