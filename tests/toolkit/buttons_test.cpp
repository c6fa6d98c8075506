// Buttons, check boxes, their pressed looks and focus frames.
#include <string>

#include "MAUS.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "toolkit.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"

namespace {

using tk::Hidden;
using tk::Screen;
using tk::Toolkit;

TEST_F(Toolkit, ButtonLabelIsCentredByItsFullLength) {
  struct Case {
    const char* label;
    int hot, x;
  };
  // The expected x is the button's centre, 185, less half of the label at 8 pixels a character.
  // "Retry " has 6 characters with its space, so 185 - 24 = 161; the one with 9 gives 185 - 36 =
  // 149. Trailing spaces thus shift the text left.
  for (const Case c : {Case{"Retry ", 0, 161}, Case{"Retry    ", 1, 149}, Case{"Ignore", 2, 161}}) {
    SCOPED_TRACE(c.label);
    Hidden hidden;
    pc::text_log_clear();
    pc::setcolor(5);
    Button(135, 300, 235, 330, c.label, c.hot);
    EXPECT_EQ(pc::getcolor(), 5);
    const auto& t = pc::text_log().back();
    EXPECT_EQ(t.x, c.x);
    EXPECT_EQ(t.y, 300 + 15 - 3);
    EXPECT_EQ(t.colour, 0);
    // The hot letter's underline: nine pixels one row below the glyph cell.
    const int y = t.y + 9;
    for (int x = 136; x < 235; ++x) {
      // For "Ignore" with hot 2, the underline runs from 161 + 8 - 1 = 168 to 176. With hot 0 the
      // condition is false everywhere, so the row must hold no pixel of colour 0.
      const bool under = c.hot && x >= c.x + 8 * (c.hot - 1) - 1 && x <= c.x + 8 * (c.hot - 1) + 7;
      ASSERT_EQ(pc::vga_get_pixel(x, y) == 0, under) << x;
    }
  }
}

TEST_F(Toolkit, ButtonIsOutlinedInAGroove) {
  Hidden hidden;
  const int x1 = 135, y1 = 300, x2 = 235, y2 = 330;
  Button(x1, y1, x2, y2, "", 0);
  struct Pixel {
    int x, y, colour;
  };
  const Pixel pixels[] = {
      {x1 - 1, y1 - 1, 7},  {x1 - 1, y2 + 1, 7},  {x2 + 1, y1 - 1, 15},  {x2 + 1, y2 + 1, 15},  // groove
      {x1, y1, 0},          {x2, y2, 0},          {x1 + 50, y1, 0},      {x1, y1 + 10, 0},      // outline
      {x1 + 1, y1 + 1, 15}, {x1 + 1, y2 - 2, 15}, {x1 + 1, y2 - 1, 7},   {x2 - 1, y1 + 1, 7},   // inner edge
      {x2 - 2, y1 + 2, 7},  {x1 + 2, y2 - 2, 7},  {x1 + 50, y1 + 15, 8},                        // face
  };
  for (const auto& p : pixels) EXPECT_EQ(pc::vga_get_pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST_F(Toolkit, CheckBoxDrawsItsTickOrClearsIt) {
  Hidden hidden;
  const int x = 200, y = 100;
  Screen expected = tk::screen();
  expected.fill(x + 1, y + 1, x + 11, y + 11, 8);
  expected.fill(x, y, x + 11, y, 15);
  expected.fill(x, y, x, y + 11, 15);
  expected.fill(x + 12, y, x + 12, y + 12, 7);
  expected.fill(x, y + 12, x + 12, y + 12, 7);
  // Copied before the tick is added, so both pictures share the same box.
  const Screen unticked = expected;
  expected.fill(x + 2, y + 6, x + 2, y + 10, 0);
  expected.fill(x + 3, y + 5, x + 3, y + 10, 0);
  // The long arm is two diagonals side by side, here from 204, 108 up to 209, 103 and from 204,
  // 109 up to 210, 103.
  for (int i = 0; i <= 5; ++i) expected.at(x + 4 + i, y + 8 - i) = 0;
  for (int i = 0; i <= 6; ++i) expected.at(x + 4 + i, y + 9 - i) = 0;
  pc::setcolor(4);
  CheckBox(x, y, 1);
  EXPECT_EQ(pc::getcolor(), 4);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "checkbox_ticked"));
  // Drawn over the ticked box, so this call has to paint the tick out as well.
  CheckBox(x, y, 0);
  EXPECT_TRUE(tk::same_screen(tk::screen(), unticked, "checkbox_unticked"));
}

TEST_F(Toolkit, FocusFramesOnlyForFocusedExactlyOne) {
  Hidden hidden;
  // The 2 checks that a non-zero value other than 1 counts as unfocused.
  for (std::uint8_t focused : {1, 0, 2}) {
    SCOPED_TRACE(int(focused));
    const int x = 200, y = 100, x1 = 300, y1 = 100, x2 = 360, y2 = 130;
    CheckBoxRahmen(x, y, focused);
    ButtonRahmen(x1, y1, x2, y2, focused);
    const int frame = focused == 1 ? 0 : 8;
    // The box covers 200 to 212, so steps -1 to 13 walk the frame one pixel outside it, corners
    // included.
    for (int i = -1; i <= 13; ++i) {
      ASSERT_EQ(pc::vga_get_pixel(x + i, y - 1), frame);
      ASSERT_EQ(pc::vga_get_pixel(x + i, y + 13), frame);
      ASSERT_EQ(pc::vga_get_pixel(x - 1, y + i), frame);
      ASSERT_EQ(pc::vga_get_pixel(x + 13, y + i), frame);
    }
    // Unfocused, the button's own rectangle is a sunken edge.
    const int light = focused == 1 ? 0 : 15, dark = focused == 1 ? 0 : 7;
    EXPECT_EQ(pc::vga_get_pixel(x1, y1), dark);
    EXPECT_EQ(pc::vga_get_pixel(x2, y1), dark);
    EXPECT_EQ(pc::vga_get_pixel(x1, y2), dark);
    EXPECT_EQ(pc::vga_get_pixel(x1 + 30, y2), light);
    EXPECT_EQ(pc::vga_get_pixel(x2, y1 + 15), light);
    EXPECT_EQ(pc::vga_get_pixel(x2, y2), light);
  }
}

// Gives each test a drawn button and, in before, the screen as it looked right after. The tests
// press 136, 301 to 234, 329, one pixel inside the button's own corners.
class Pressing : public Toolkit {
 protected:
  void SetUp() override {
    Toolkit::SetUp();
    Hidden hidden;
    Button(135, 300, 235, 330, "Cancel", 1);
    before = tk::screen();
  }
  // The inside of the pressed rectangle (136, 301)-(234, 329) is as it was.
  ::testing::AssertionResult inside_restored() const {
    const Screen now = tk::screen();
    // Two pixels on each side are left out (136 + 2 = 138, 329 - 2 = 327): the edge lines lie
    // there, and the release draws them anew.
    for (int y = 303; y <= 327; ++y)
      for (int x = 138; x <= 232; ++x)
        if (now.at(x, y) != before.at(x, y)) return ::testing::AssertionFailure() << "differs at " << x << ", " << y;
    return ::testing::AssertionSuccess();
  }
  Screen before;
};

TEST_F(Pressing, KeyActivationNeedsNoDrawing) {
  MouseStat();
  EXPECT_EQ(KlickButton(136, 301, 234, 329), 1);
  EXPECT_TRUE(tk::same_screen(tk::screen(), before, "button_key"));
}

TEST_F(Pressing, ClickCountsOnlyWhenLetGoOverTheButton) {
  struct Case {
    const char* name;
    std::string script;
    int clicked;
  };
  const Case cases[] = {
      {"inside", tk::click(180, 315), 1},
      {"outside", "move 180 315\ndown\nwait 50\nmove 300 400\nwait 50\nup\n", 0},
      {"out_and_back", "move 180 315\ndown\nwait 50\nmove 300 400\nwait 50\nmove 150 320\nwait 50\nup\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.script);
    // Spins until MouseStat returns non-zero; KlickButton then follows the rest of the script to
    // the release, which is why no button is down afterwards. 300, 400 lies outside the pressed
    // rectangle, while 150, 320 is back inside.
    while (!MouseStat()) {
    }
    EXPECT_EQ(KlickButton(136, 301, 234, 329), c.clicked);
    EXPECT_EQ(MStat.buttons, 0);
    EXPECT_TRUE(inside_restored());  // the released look puts the inside back
  }
}

TEST_F(Pressing, PressedLookMovesTheInsideDownAndRight) {
  void* saved = nullptr;
  const int x1 = 136, y1 = 301, x2 = 234, y2 = 329;
  ButtonDown(&saved, x1, y1, x2, y2);
  ASSERT_NE(saved, nullptr);
  const Screen pressed = tk::screen();
  // Each pixel must equal its upper left neighbour from before: 139, 304 now shows what 138, 303
  // did.
  for (int y = y1 + 3; y <= y2 - 2; ++y)
    for (int x = x1 + 3; x <= x2 - 2; ++x) ASSERT_EQ(pressed.at(x, y), before.at(x - 1, y - 1)) << x << ", " << y;
  EXPECT_EQ(pressed.at(x1 + 1, y1 + 1), 7);
  EXPECT_EQ(pressed.at(x1 + 2, y2 - 3), 8);
  ButtonUp(&saved, x1, y1, x2, y2);
  EXPECT_EQ(saved, nullptr);
  EXPECT_TRUE(inside_restored());
  EXPECT_EQ(pc::vga_get_pixel(x1 + 1, y1 + 1), 15);  // raised edge
  EXPECT_EQ(pc::vga_get_pixel(x2 - 1, y2 - 1), 7);
}

TEST_F(Pressing, NoMemoryForThePressedLookEndsTheProgram) {
  void* hog = pc::malloc(pc::farcoreleft() - 16);  // too little left for the inside
  ASSERT_NE(hog, nullptr);
  void* saved = nullptr;
  ::testing::internal::CaptureStdout();
  try {
    // The pressed look needs memory to save the inside; with hog in place that fails and the
    // program's end arrives as a RanOut exception, so a normal return is a failure.
    ButtonDown(&saved, 136, 301, 234, 329);
    ADD_FAILURE() << "ButtonDown returned";
  } catch (const testsupport::RanOut& ran) {
    EXPECT_TRUE(ran.end.has_exit_code);
    EXPECT_EQ(ran.end.exit_code, 255);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Not enough memory\n");
  EXPECT_EQ(pc::getgraphmode(), pc::grNoInitGraph);  // back in text mode
  pc::free(hog);
}

TEST_F(Toolkit, CheckBoxPressShowsADoubleOutlineUntilLetGo) {
  {
    Hidden hidden;
    CheckBox(200, 100, 0);
  }
  script("down\nwait 50\nup\n");
  while (!MouseStat()) {
  }
  pc::setcolor(6);
  KlickCheckBox(200, 100);
  // The button is already up here, yet the checks below still find the outline: KlickCheckBox
  // returns without drawing the plain box again.
  EXPECT_EQ(MStat.buttons, 0);
  EXPECT_EQ(pc::getcolor(), 6);
  for (int i = 0; i <= 12; ++i) {
    ASSERT_EQ(pc::vga_get_pixel(200 + i, 100), 0);
    ASSERT_EQ(pc::vga_get_pixel(200, 100 + i), 0);
    ASSERT_EQ(pc::vga_get_pixel(212, 100 + i), 0);
  }
  // The second ring runs from 201 to 211, just inside the first; 202, 102 is the face again.
  EXPECT_EQ(pc::vga_get_pixel(201, 101), 0);
  EXPECT_EQ(pc::vga_get_pixel(211, 111), 0);
  EXPECT_EQ(pc::vga_get_pixel(202, 102), 8);
}

}  // namespace
