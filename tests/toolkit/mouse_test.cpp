// The mouse layer and the two keyboard helpers.
#include <cstring>

#include "INSTALL.h"
#include "MAUS.h"
#include "graphics/graphics.h"
#include "pc/keyboard.h"
#include "machine.h"
#include "pc/mouse.h"
#include "pc/timer.h"
#include "toolkit.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"
#include "pc/vga_host.h"
#include "pc/timer_host.h"
#include "pc/mouse_host.h"

namespace {

using tk::Toolkit;

TEST_F(Toolkit, PointerGetsTheArrowAndTheSpeed) {
  EXPECT_EQ(globalmaus, 1);
  EXPECT_EQ(pc::mouse_state().hot_x, 2);
  EXPECT_EQ(pc::mouse_state().hot_y, 1);
  EXPECT_EQ(std::memcmp(pc::mouse_state().screen_mask, maus_pfeil.screen_mask, sizeof maus_pfeil.screen_mask), 0);
  EXPECT_EQ(std::memcmp(pc::mouse_state().cursor_mask, maus_pfeil.cursor_mask, sizeof maus_pfeil.cursor_mask), 0);
  EXPECT_EQ(pc::mouse_state().mickeys_x, 8);
  EXPECT_EQ(pc::mouse_state().mickeys_y, 8);
}

TEST_F(Toolkit, HideBracketsNest) {
  // Two hides need two shows, so the first show leaves the pointer hidden and the second brings it
  // back. Were the extra show after that counted, the next hide would not take the pointer off the
  // screen.
  ShowMouse(0);
  ShowMouse(0);
  ShowMouse(1);
  EXPECT_FALSE(pc::mouse_visible());
  ShowMouse(1);
  EXPECT_TRUE(pc::mouse_visible());
  ShowMouse(1);  // never above the visible level
  ShowMouse(0);
  EXPECT_FALSE(pc::mouse_visible());
  ShowMouse(1);
}

TEST_F(Toolkit, AreaHoldsItsEdgesAndCorners) {
  struct Case {
    int x, y, in;
  };
  const Case cases[] = {{100, 50, 1}, {200, 50, 1}, {100, 80, 1}, {200, 80, 1}, {150, 65, 1},
                        {99, 50, 0},  {201, 80, 0}, {150, 49, 0}, {150, 81, 0}};
  for (const auto& c : cases) {
    script("move " + std::to_string(c.x) + " " + std::to_string(c.y));
    while (MStat.x != c.x || MStat.y != c.y) MouseStat();
    EXPECT_EQ(IsMouseInArea(100, 50, 200, 80), c.in) << c.x << ", " << c.y;
  }
}

TEST_F(Toolkit, WaitDelayEndsOnlyWhenEverythingIsLetGo) {
  script("down\nhold a 500\nwait 100\nup");
  while (!pc::kbhit()) {
  }
  const std::uint64_t start = pc::clock_ms();
  EXPECT_EQ(WaitDelay(300), 0);  // the key is held
  EXPECT_EQ(pc::clock_ms() - start, 300u);
  EXPECT_FALSE(pc::kbhit());      // keys typed meanwhile are thrown away
  EXPECT_EQ(WaitDelay(1000), 1);  // the key let go at 500, the button at 600
  EXPECT_EQ(pc::clock_ms(), 600u);
  // Everything is let go by now, yet a count of 0 gives 0: it reads as time run out, not as a
  // release.
  EXPECT_EQ(WaitDelay(0), 0);
}

// With a key held and no mouse button, WaitDelay waits its whole count.
TEST_F(Toolkit, WaitDelayWaitsForTheKeyAlone) {
  struct Case {
    const char* script;
    unsigned ms;
    int result;
    std::uint64_t waited;
  } cases[] = {
      {.script = "hold a 500", .ms = 300, .result = 0, .waited = 300},
      {.script = "hold a 200", .ms = 300, .result = 1, .waited = 200},
      {.script = "down\nwait 200\nup", .ms = 300, .result = 1, .waited = 200},
      {.script = "key a", .ms = 300, .result = 1, .waited = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The added wait keeps the script from running out while WaitDelay is still polling.
    script(c.script + std::string("\nwait 1000"));
    // One of the scripts has a button and no key, so either of them ends this loop.
    while (!pc::kbhit() && !MouseStat()) {
    }
    const std::uint64_t start = pc::clock_ms();
    EXPECT_EQ(WaitDelay(c.ms), c.result);
    EXPECT_EQ(pc::clock_ms() - start, c.waited);
  }
}

// The pointer check counts every write into the visible rows while the
// pointer is shown, and only those.
TEST_F(Toolkit, PointerCheckCountsDrawingUnderAShownPointer) {
  // Row 500 lies below the 480 rows shown, so drawing there cannot touch the pointer and must not
  // be counted.
  struct Case {
    const char* what;
    bool shown;
    int y;
    bool counted;
  } cases[] = {
      {.what = "shown", .shown = true, .y = 100, .counted = true},
      {.what = "hidden", .shown = false, .y = 100, .counted = false},
      {.what = "shown, hidden rows", .shown = true, .y = 500, .counted = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.shown) ShowMouse(0);
    pc::setfillstyle(pc::SOLID_FILL, 4);
    pc::bar(40, c.y, 47, c.y);
    if (!c.shown) ShowMouse(1);
    EXPECT_EQ(pc::pointer_check_state().violations > 0, c.counted);
    if (c.counted) {
      EXPECT_EQ(pc::pointer_check_state().first_x, 40);
      EXPECT_EQ(pc::pointer_check_state().first_y, c.y);
    }
    // Starts the count afresh; without this the violations of the first case would still stand in
    // the second, which expects none.
    pc::vga_start_pointer_check(true);
  }
}

TEST_F(Toolkit, TypeAheadIsThrownAway) {
  script("type abc\nwait 10");
  while (!pc::kbhit()) {
  }
  // kbhit is true from the first character on; the delay lets b and c arrive as well, so LoschTbuf
  // has more than one key to remove.
  pc::delay(10);
  LoschTbuf();
  EXPECT_FALSE(pc::kbhit());
}

TEST(NoMouse, QueriesReportNothingAndNothingWaits) {
  pc::machine_reset({pc::Adapter::Vga, false, true});
  globalmaus = InitMouse() != 0 ? 1 : 0;
  EXPECT_EQ(globalmaus, 0);
  pc::mouse_host_buttons(1);
  // Non-zero values beforehand show that MouseStat writes the zeros itself, although a button is
  // down on the host.
  MStat = {5, 5, 5};
  EXPECT_EQ(MouseStat(), 0);
  EXPECT_EQ(MStat.x, 0);
  EXPECT_EQ(MStat.y, 0);
  EXPECT_EQ(MStat.buttons, 0);
  // Must return at once: the host's button is never let go, so waiting for its release would not
  // end.
  EXPECT_EQ(While_Klick(), 0);
  // Without a mouse the position reads as (0, 0), so an area of that one point holds it.
  EXPECT_EQ(IsMouseInArea(0, 0, 0, 0), 1);
  ShowMouse(1);
  EXPECT_FALSE(pc::mouse_visible());
}

}  // namespace
