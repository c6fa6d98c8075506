// The status line and its latch.
#include <string>

#include "INSTALL.h"
#include "MAUS.h"
#include "graphics/graphics.h"
#include "pc/timer.h"
#include "toolkit.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"
#include "pc/timer_host.h"

namespace {

using tk::Screen;
using tk::Toolkit;

// The bar covers x 10 to 559 and y 460 to 474; the probes take two opposite corners and pixels
// just outside them.
TEST_F(Toolkit, StatusLineIsALightGreyBarWithBlackText) {
  PrintStatus("Copying");
  const auto& t = pc::text_log().back();
  EXPECT_EQ(t.text, "Copying");
  EXPECT_EQ(t.x, 15);
  EXPECT_EQ(t.y, 463);
  EXPECT_EQ(t.colour, 0);
  Screen s = tk::screen();
  EXPECT_EQ(s.at(10, 460), 8);
  EXPECT_EQ(s.at(559, 474), 8);
  EXPECT_EQ(s.at(9, 460), 0);
  EXPECT_EQ(s.at(560, 474), 0);
  EXPECT_EQ(s.at(10, 475), 0);
  ClearStatus();
  Screen cleared = tk::screen();
  Screen expected = s;
  expected.fill(10, 460, 559, 474, 8);
  EXPECT_TRUE(tk::same_screen(cleared, expected, "status_cleared"));
}

// While msg_to_Klick is 1, PrintStatus and ClearStatus change neither the screen nor the logged
// status texts, but PrintStatus_to_Klick still replaces the line. ResetStatusLatch opens it to
// PrintStatus again.
TEST_F(Toolkit, LatchedLineTakesNoHelpOrProgressText) {
  PrintStatus_to_Klick("stands");
  EXPECT_EQ(msg_to_Klick, 1);
  const Screen before = tk::screen();
  pc::text_log_clear();
  PrintStatus("help");
  ClearStatus();
  EXPECT_TRUE(tk::status_texts().empty());
  EXPECT_TRUE(tk::same_screen(tk::screen(), before, "status_latched"));
  PrintStatus_to_Klick("replaced");  // a new message while latched
  EXPECT_EQ(tk::status_texts(), std::vector<std::string>{"replaced"});
  ResetStatusLatch();
  PrintStatus("free again");
  EXPECT_EQ(tk::status_texts().back(), "free again");
}

// The prefix counts towards the 69 characters: "ERROR: " takes 7 and leaves 62 for the text,
// "HINT: " takes 6 and leaves 63.
TEST_F(Toolkit, MessagesCarryTheirPrefixLatchAndSignal) {
  struct Case {
    void (*show)(const char*);
    std::string text, shown;
  };
  const std::string long_text(100, 'a');
  const Case cases[] = {
      {ErrorMsg, "Error in detecting free disk space", "ERROR: Error in detecting free disk space"},
      {Hinweis, "", "HINT: "},
      // Cut to the 69 characters the line's buffer holds.
      {ErrorMsg, long_text, "ERROR: " + std::string(62, 'a')},
      {Hinweis, long_text, "HINT: " + std::string(63, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The case before left the latch set; it is released so that the check of msg_to_Klick below
    // proves that this message set it.
    ResetStatusLatch();
    pc::text_log_clear();
    pc::tone_log_clear();
    c.show(c.text.c_str());
    EXPECT_EQ(tk::status_texts(), std::vector<std::string>{c.shown});
    EXPECT_EQ(msg_to_Klick, 1);
    EXPECT_EQ(pc::tone_log().size(), 18u);
  }
}

// The second message gets through although the first has set the latch, and each plays its 18
// tones, 36 in all.
TEST_F(Toolkit, TwoErrorsShowTheSecondAndSignalTwice) {
  pc::tone_log_clear();
  ErrorMsg("first");
  ErrorMsg("second");
  EXPECT_EQ(tk::status_texts().back(), "ERROR: second");
  EXPECT_EQ(pc::tone_log().size(), 36u);
}

}  // namespace
