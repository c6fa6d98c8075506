#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host.h"
#include "pc/keyboard.h"
#include "pc/intr.h"
#include "machine.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "run_end.h"
#include "pc/timer.h"
#include "pc/timer_host.h"
#include "pc/keyboard_host.h"

namespace {

using testsupport::RanOut;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { pc::machine_reset({}); }
  void TearDown() override { pc::set_frontend(nullptr); }
  void start(const std::string& script) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(pc::parse_script(script, &events, &error)) << error;
    fe = std::make_unique<pc::Headless>(std::move(events));
    pc::set_frontend(fe.get());
    pc::REGPACK r{};
    pc::intr(0x33, &r);  // mouse reset
  }
  static int buttons() {
    pc::REGPACK r{};
    r.r_ax = 3;
    pc::intr(0x33, &r);
    return r.r_bx;
  }
  testsupport::ThrowOnEnd on_end_;
  std::unique_ptr<pc::Headless> fe;
};

TEST_F(Headless, DelayMovesTheVirtualClock) {
  start("");
  pc::delay(250);
  pc::delay(1);
  EXPECT_EQ(pc::clock_ms(), 251u);
}

TEST_F(Headless, IdlePollingJumpsToTheNextEvent) {
  start("wait 5000\nkey a\n");
  int c = pc::getch();  // polls without delay until the key is there
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(pc::clock_ms(), 5000u);
}

TEST_F(Headless, DelayPollingLoopSeesTimeAtItsTrueRate) {
  start("wait 300\nkey b\n");
  int loops = 0;
  while (!pc::kbhit()) {
    pc::delay(1);
    ++loops;
  }
  EXPECT_EQ(loops, 300);
  EXPECT_EQ(pc::getch(), 'b');
}

TEST_F(Headless, EveryEventIsSeenByAPollBeforeTheNext) {
  start("click 100 200\n");
  // A down is never lost behind its up: some poll sees the button down.
  bool seen_down = false;
  for (int i = 0; i < 10 && !seen_down; ++i) seen_down = buttons() != 0;
  EXPECT_TRUE(seen_down);
  EXPECT_EQ(pc::mouse_state().x, 100);
  while (buttons()) {
  }
  EXPECT_EQ(pc::clock_ms(), pc::Headless::kClickMs);
}

TEST_F(Headless, ClickHoldsTheButtonForALoopThatPollsMouseAndKeyboard) {
  start("click 50 60\nkey z\n");
  // An event loop: a look at the mouse, then at the keyboard.
  int polls_down = 0;
  std::uint64_t released = 0;
  for (int i = 0; i < 5000; ++i) {
    if (buttons())
      ++polls_down;
    else if (polls_down && !released)
      released = pc::clock_ms();
    if (pc::kbhit()) {
      EXPECT_EQ(pc::getch(), 'z');
      break;
    }
  }
  EXPECT_GT(polls_down, 1);
  EXPECT_EQ(released, pc::Headless::kClickMs);
}

TEST_F(Headless, HeldButtonStaysDownForItsScriptedTime) {
  start("move 10 10\ndown\nwait 700\nup\n");
  while (buttons() == 0) {
  }
  std::uint64_t pressed = pc::clock_ms();
  while (buttons() != 0) {
  }  // busy loop without delay, as a click tracker does
  EXPECT_EQ(pc::clock_ms() - pressed, 700u);
}

TEST_F(Headless, HeldKeyShowsItsMakeCodeUntilRelease) {
  start("hold Right 100\n");
  while (!pc::kbhit()) {
  }
  EXPECT_EQ(pc::inportb(0x60), 0x4D);
  int ms = 0;
  while (pc::inportb(0x60) < 0x80) {
    pc::delay(1);
    ++ms;
  }
  EXPECT_EQ(ms, 100);
  EXPECT_EQ(pc::inportb(0x60), 0xCD);
}

TEST_F(Headless, KeysWaitWhileTheBufferIsFull) {
  std::string script;
  for (int i = 0; i < 20; ++i) script += "key " + std::string(1, static_cast<char>('a' + i)) + "\n";
  start(script);
  for (int i = 0; i < 200; ++i) pc::bioskey(1);  // polls that do not read (fewer than end a run)
  EXPECT_TRUE(pc::kbd_full());
  std::string typed;
  for (int i = 0; i < 20; ++i) typed += static_cast<char>(pc::getch());
  EXPECT_EQ(typed, "abcdefghijklmnopqrst");
}

TEST_F(Headless, ModifierIsHeldUntilTheKeyIsReadAndTheNextKeyWaits) {
  start("key Alt+S\nkey x\n");
  while (!pc::kbhit()) {
  }
  for (int i = 0; i < 200; ++i) pc::bioskey(1);
  EXPECT_EQ(pc::bioskey(2) & 0x0F, pc::kShiftAlt);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x1F);
  EXPECT_EQ(pc::getch(), 'x');
  EXPECT_EQ(pc::bioskey(2) & 0x0F, 0);
}

TEST_F(Headless, RunEndsWhenTheScriptRanOutAndTheProgramIsIdle) {
  start("key q\n");
  EXPECT_EQ(pc::getch(), 'q');
  try {
    pc::getch();
    FAIL() << "the run should have ended";
  } catch (const RanOut& ran) {
    EXPECT_TRUE(ran.end.script_done);
  }
}

// The hook sees the end with the context it was set with; when it returns,
// the run unwinds to its starter with the same end.
TEST_F(Headless, EndHookSeesItsContextThenTheRunUnwinds) {
  std::vector<std::string> seen;
  pc::set_end_hook(
      [](void* context, const pc::RunEnd& end) {
        static_cast<std::vector<std::string>*>(context)->push_back("hook " + std::to_string(end.exit_code));
      },
      &seen);
  try {
    pc::exit(7);
  } catch (const pc::RunEnded& ended) {
    seen.push_back("unwound " + std::to_string(ended.end.exit_code) + (ended.end.script_done ? " done" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"hook 7", "unwound 7 done"}));
}

// The 256th empty poll ends the run; delays between the polls do not keep
// it alive.
TEST_F(Headless, RunEndsWhenAnExhaustedScriptLeavesADelayLoopWaiting) {
  start("");
  int polls = 0;
  EXPECT_THROW(
      for (;;) {
        ++polls;
        pc::kbhit();
        pc::delay(1);
      },
      RanOut);
  EXPECT_EQ(polls, 256);
  EXPECT_EQ(pc::clock_ms(), 255u);
}

// A program that waits for the mouse button to be let go without reading
// keys (with or without delay between its polls), then reads keys until
// the run ends: what it saw, and how the run ended.
TEST_F(Headless, KeyThatCannotBeDeliveredHoldsBackOnlyLaterKeys) {
  std::string flood;
  for (char c = 'a'; c <= 'p'; ++c) flood += std::string("key ") + c + "\n";
  const std::string stuck = "script line 3: the key could not be delivered";
  struct Case {
    const char* name;
    std::string script;
    bool delays = false;  // the program waits in a delay loop
    std::string seen;
  } cases[] = {
      {.name = "modifier_pending", .script = "down\nkey Alt+x\nkey y\nup\n", .seen = "up@0 0,45,y ran out done"},
      {.name = "ring_full", .script = "down\n" + flood + "up\n", .seen = "up@0 abcdefghijklmnop ran out done"},
      {.name = "wait_behind_the_key",
       .script = "down\nkey Alt+x\nkey y\nwait 500\nup\n",
       .seen = "up@500 0,45,y ran out done"},
      {.name = "delay_loop",
       .script = "down\nkey Alt+x\nkey y\nwait 500\nup\n",
       .delays = true,
       .seen = "up@500 0,45,y ran out done"},
      {.name = "never_let_go", .script = "down\nkey Alt+x\nkey y\n", .seen = "held " + stuck + " not done"},
      {.name = "never_let_go_delay_loop",
       .script = "down\nkey Alt+x\nkey y\n",
       .delays = true,
       .seen = "held " + stuck + " not done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    std::string seen = "held";
    try {
      while (buttons() == 0) {
      }
      while (buttons() != 0)
        if (c.delays) pc::delay(1);
      seen = "up@" + std::to_string(pc::clock_ms()) + " ";
      for (;;) {
        const int ch = pc::getch();  // the run ends in here
        seen += ch < 'a' ? std::to_string(ch) + "," : std::string(1, static_cast<char>(ch));
      }
    } catch (const RanOut& ran) {
      const std::string message = ran.end.message.rfind(stuck, 0) == 0 ? stuck : ran.end.message;
      if (seen.back() != ' ') seen += ' ';
      seen += (message == "the script ran out while the program waited for input" ? "ran out" : message) +
              (ran.end.script_done ? " done" : " not done");
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_LE(pc::clock_ms(), 1000u);
    pc::set_frontend(nullptr);
    pc::machine_reset({});
  }
}

// A combination the BIOS stores nothing for still reaches port 60h, and
// the key behind it comes next.
TEST_F(Headless, KeyThatStoresNothingReachesOnlyThePort) {
  start("key Ctrl+1\nkey x\n");
  std::vector<int> port;
  while (port.size() < 4)
    if (const int code = pc::inportb(0x60); port.empty() || port.back() != code) port.push_back(code);
  EXPECT_EQ(port, (std::vector<int>{0x02, 0x82, 0x2D, 0xAD}));
  EXPECT_EQ(pc::bioskey(2) & 0x0F, 0);
  EXPECT_EQ(pc::getch(), 'x');
  EXPECT_TRUE(pc::kbd_empty());
}

TEST(Script, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (Case c : {Case{"key Tab\nfly away\n", "script line 2:"}, Case{"# c\nkey Hyper\n", "script line 2:"},
                 Case{"move 640 1\n", "script line 1:"}, Case{"wait -3\n", "script line 1:"},
                 Case{"hold a\n", "script line 1:"}}) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(pc::parse_script(c.text, &events, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// A typed character the code page lacks, or text that is no UTF-8, is
// refused naming the line and the character in valid UTF-8.
TEST(Script, TypeRefusesWhatCodePage437Lacks) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (Case c :
       {Case{"key Tab\ntype GR\xC3\x9CN \xE2\x82\xAC\n", "script line 2: code page 437 has no '\xE2\x82\xAC' (U+20AC)"},
        Case{"type \xE2\x98\xBA\n", "script line 1: code page 437 has no '\xE2\x98\xBA' (U+263A)"},
        Case{"type GR\xDCN\n", "script line 1: the text is no UTF-8 (at byte 3)"},
        Case{"type \xC3\n", "script line 1: the text is no UTF-8 (at byte 1)"},
        Case{"type \xED\xA0\x80\n", "script line 1: the text is no UTF-8 (at byte 1)"},
        Case{"type a\x01\n", "script line 1: no key types U+0001"}}) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(pc::parse_script(c.text, &events, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// Events as the parser gives them, line numbers apart.
std::string event_lines(const std::vector<pc::ScriptEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    out += std::to_string(e.kind) + "@" + std::to_string(e.due_ms) + ":";
    if (e.kind == pc::ScriptEvent::KeyPress || e.kind == pc::ScriptEvent::KeyRelease)
      out += std::to_string(e.key.word) + "," + std::to_string(e.key.make) + "," + std::to_string(e.key.modifiers) +
             "," + std::to_string(e.key.stored);
    if (e.kind == pc::ScriptEvent::Move) out += std::to_string(e.x) + "," + std::to_string(e.y);
    out += e.arg;
    for (const auto& w : e.words) out += " " + w;
    out += "\n";
  }
  return out;
}

TEST(Script, CanonicalFormParsesToTheSameEvents) {
  const std::string script =
      "# every kind of line\nkey alt+s\ntype Ab!\t\nhold shift+F1 250\nclick 10 20\nwait 7\nmove 639 479\n"
      "down\nup\nscreenshot /tmp/x.png\nkey Ctrl+1\nkey Ctrl+Shift+Alt+Del\nhold + 1\n";
  std::vector<pc::ScriptEvent> events, again;
  std::string error;
  ASSERT_TRUE(pc::parse_script(script, &events, &error)) << error;
  const std::string canonical = pc::canonical_script(events);
  EXPECT_EQ(canonical,
            "key Alt+s\nkey Shift+a\nkey b\nkey Shift+1\nkey Tab\nhold Shift+F1 250\nmove 10 20\ndown\nwait 50\n"
            "up\nwait 7\n"
            "move 639 479\ndown\nup\nscreenshot /tmp/x.png\nkey Ctrl+1\nkey Alt+Ctrl+Shift+Del\nhold Shift+= 1\n");
  ASSERT_TRUE(pc::parse_script(canonical, &again, &error)) << error;
  EXPECT_EQ(event_lines(again), event_lines(events));
  EXPECT_TRUE(std::equal(again.begin(), again.end(), events.begin(), events.end(), pc::same_input));
  again.back().due_ms += 1;
  EXPECT_FALSE(std::equal(again.begin(), again.end(), events.begin(), events.end(), pc::same_input));
}

TEST(Script, TypeTakesTheRestOfTheLineLiterally) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(pc::parse_script("type C:\\A #1 b\n", &events, &error)) << error;
  std::string typed;
  for (const auto& e : events)
    if (e.kind == pc::ScriptEvent::KeyPress) typed += static_cast<char>(e.key.word & 0xFF);
  EXPECT_EQ(typed, "C:\\A #1 b");
}

// UTF-8 text types its code page 437 characters; one that no key of the
// keyboard types goes in as typed with Alt and the keypad: scan code 0,
// the Alt key's make code on port 60h. "key" takes such a character too,
// and the canonical form writes it back the same.
TEST(Script, TypeGivesCodePage437) {
  std::vector<pc::ScriptEvent> events, again;
  std::string error;
  ASSERT_TRUE(pc::parse_script("type \\GR\xC3\x9CN \xC3\xA9\xCE\xA3\xC2\xA0\nkey \xC3\xBC\n", &events, &error))
      << error;
  std::vector<std::string> pressed;
  for (const auto& e : events) {
    if (e.kind != pc::ScriptEvent::KeyPress) continue;
    char word[32];
    std::snprintf(word, sizeof word, "%04X %02X %d", e.key.word, e.key.make, e.key.modifiers);
    pressed.push_back(word);
  }
  EXPECT_EQ(pressed, (std::vector<std::string>{"2B5C 2B 0", "2247 22 2", "1352 13 2", "009A 38 0", "314E 31 2",
                                               "3920 39 0", "0082 38 0", "00E4 38 0", "00FF 38 0", "0081 38 0"}));
  const std::string canonical = pc::canonical_script(events);
  EXPECT_NE(canonical.find("key \xC3\x9C\n"), std::string::npos) << canonical;
  ASSERT_TRUE(pc::parse_script(canonical, &again, &error)) << error;
  EXPECT_TRUE(std::equal(again.begin(), again.end(), events.begin(), events.end(), pc::same_input)) << canonical;
  pc::KeyStroke key;
  EXPECT_FALSE(pc::key_from_name("Alt+\xC3\xBC", &key)) << "a character without its key takes no modifier";
}

}  // namespace
