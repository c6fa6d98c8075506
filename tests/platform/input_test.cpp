/*
 * Drives the emulated PC's keyboard and mouse and checks what a DOS program would read back. Key
 * names become KeyStrokes through key_from_name; kbd_push puts their words into the ring in the
 * BIOS data area, and getch, kbhit and bioskey take them out again. Mouse tests set position and
 * buttons from the host side, then call interrupt 0x33 with a register pack and look at the
 * registers or the pointer state. The calls take no machine argument, so the tests share one
 * machine and depend on the reset that comes before each of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "bios_calls.h"
#include "pc/intr.h"
#include "pc/keyboard.h"
#include "pc/keys.h"
#include "machine.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/mouse_host.h"
#include "pc/keyboard_host.h"

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override { pc::machine_reset({}); }
  // Queues a key the way typed input arrives, its modifiers along with its word. A failed ASSERT
  // here returns from press only: the calling test goes on with the key not queued.
  static void press(const char* name) {
    pc::KeyStroke k;
    ASSERT_TRUE(pc::key_from_name(name, &k)) << name;
    ASSERT_TRUE(pc::kbd_push(k.word, k.modifiers)) << name;
  }
  // Calls the mouse driver with the function number in AX and the other registers zero, and
  // returns what the driver leaves in AX.
  static int mouse_call(int ax) {
    pc::REGPACK r{};
    r.r_ax = static_cast<std::uint16_t>(ax);
    pc::intr(0x33, &r);
    return r.r_ax;
  }
};

TEST_F(Input, RingHoldsFifteenKeysAndWrapsAround) {
  // Keep the ring going round several times; order is kept across the wrap.
  int next_read = 0, next_write = 0;
  // The first round pushes 15 keys, the later ones 10 each, since every round reads 10 and leaves
  // 5. The counters never wrap; key number n carries letter n % 26, so a lost or swapped key shows
  // up as a wrong letter.
  for (int round = 0; round < 4; ++round) {
    while (pc::kbd_push(static_cast<std::uint16_t>(0x1E00 | ('a' + next_write % 26)), 0)) ++next_write;
    EXPECT_TRUE(pc::kbd_full());
    for (int i = 0; i < 10; ++i, ++next_read) ASSERT_EQ(pc::getch(), 'a' + next_read % 26);
  }
  // Written 15 + 3 * 10 = 45, read 4 * 10 = 40.
  EXPECT_EQ(next_write - next_read, 5);
  while (pc::kbhit()) ASSERT_EQ(pc::getch(), 'a' + next_read++ % 26);
  EXPECT_EQ(next_read, next_write);
  // 15 keys fill the 16-word ring.
  int count = 0;
  while (pc::kbd_push(0x3920, 0)) ++count;
  EXPECT_EQ(count, 15);
  // With 45 + 15 = 60 keys written, the tail has gone round the 16 slots at least three times; the
  // offsets must still lie inside the ring.
  std::uint16_t head = pc::peek(pc::kBiosDataSeg, pc::kBdaKbdHead);
  std::uint16_t tail = pc::peek(pc::kBiosDataSeg, pc::kBdaKbdTail);
  EXPECT_GE(head, pc::kBdaKbdStart);
  EXPECT_LT(tail, pc::kBdaKbdEnd);
}

TEST_F(Input, ExtendedKeysGiveZeroThenTheirCode) {
  press("Shift+Tab");
  press("F1");
  press("Ctrl+Enter");
  press("Alt+S");
  // A word with a zero low byte takes two reads, 0 and then its high byte: F1 is 0x3B00.
  // Ctrl+Enter is 0x1C0A, so it reads as the single character 10.
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 15);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x3B);
  EXPECT_EQ(pc::getch(), 10);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 0x1F);
  EXPECT_FALSE(pc::kbhit());
}

TEST_F(Input, UngetchComesBeforeTheBuffer) {
  press("x");
  EXPECT_EQ(pc::ungetch('\t'), '\t');
  EXPECT_EQ(pc::ungetch('y'), -1);  // one character only
  EXPECT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), '\t');
  EXPECT_EQ(pc::getch(), 'x');
}

TEST_F(Input, ModifierStaysDownUntilTheKeyIsRead) {
  press("Alt+S");
  // bioskey(2) returns the shift flags; the low four bits are the two Shifts, Ctrl and Alt.
  EXPECT_EQ(pc::bioskey(2) & 0x0F, pc::kShiftAlt);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::bioskey(2) & 0x0F, pc::kShiftAlt);  // read between the two codes
  EXPECT_EQ(pc::getch(), 0x1F);
  EXPECT_EQ(pc::bioskey(2) & 0x0F, 0);
}

TEST_F(Input, FlushedKeysLetTheirModifiersGo) {
  press("Ctrl+F1");
  EXPECT_TRUE(pc::kbd_modifier_pending());
  // Head equal to tail means an empty ring, which is how a program flushes the keyboard directly
  // in memory. No getch runs, so the modifier has to be let go by looking at the ring itself.
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdHead, pc::peek(pc::kBiosDataSeg, pc::kBdaKbdTail));
  EXPECT_FALSE(pc::kbd_modifier_pending());
  EXPECT_EQ(pc::bioskey(2) & 0x0F, 0);
}

// The word the enhanced keyboard BIOS stores for a key, or none (-1):
// Alt goes before Ctrl, Ctrl before Shift.
TEST_F(Input, KeyWordsOfNamedKeys) {
  struct Case {
    const char* name;
    // An int, so that -1 stays apart from every 16-bit word.
    int word;
    // The physical key's scan code, expected even where no word is stored. It differs from the
    // word's high byte where the BIOS has a special code: Alt+F1 stores 0x68 but its key is 0x3B.
    std::uint8_t make;
  };
  for (Case c : {Case{"Tab", 0x0F09, 0x0F},
                 Case{"Enter", 0x1C0D, 0x1C},
                 Case{"Esc", 0x011B, 0x01},
                 Case{"Backspace", 0x0E08, 0x0E},
                 Case{"Del", 0x5300, 0x53},
                 Case{"Home", 0x4700, 0x47},
                 Case{"End", 0x4F00, 0x4F},
                 Case{"Left", 0x4B00, 0x4B},
                 Case{"Right", 0x4D00, 0x4D},
                 Case{"Space", 0x3920, 0x39},
                 Case{"F10", 0x4400, 0x44},
                 Case{"Alt+F1", 0x6800, 0x3B},
                 Case{"Ctrl+Left", 0x7300, 0x4B},
                 Case{"Ctrl+a", 0x1E01, 0x1E},
                 Case{"i", 0x1769, 0x17},
                 Case{"I", 0x1749, 0x17},
                 Case{"#", 0x0423, 0x04},
                 Case{"\\", 0x2B5C, 0x2B},
                 Case{"Alt+d", 0x2000, 0x20},
                 Case{"Alt+Esc", 0x0100, 0x01},
                 Case{"Alt+Tab", 0xA500, 0x0F},
                 Case{"Ctrl+Tab", 0x9400, 0x0F},
                 Case{"Alt+Backspace", 0x0E00, 0x0E},
                 Case{"Alt+Space", 0x3920, 0x39},
                 Case{"Ctrl+[", 0x1A1B, 0x1A},
                 Case{"Ctrl+1", -1, 0x02},
                 Case{"Ctrl+2", 0x0300, 0x03},
                 Case{"Alt+.", 0x3400, 0x34},
                 Case{"Ctrl+.", -1, 0x34},
                 Case{"Alt+/", 0x3500, 0x35},
                 Case{"Ctrl+-", 0x0C1F, 0x0C},
                 Case{"Ctrl+6", 0x071E, 0x07},
                 Case{"Ctrl+=", -1, 0x0D},
                 Case{"Alt+=", 0x8300, 0x0D},
                 Case{"Ctrl+\\", 0x2B1C, 0x2B},
                 Case{"Ctrl+]", 0x1B1D, 0x1B},
                 Case{"Ctrl+;", -1, 0x27},
                 Case{"Alt+'", 0x2800, 0x28},
                 Case{"Ctrl+`", -1, 0x29},
                 Case{"Ctrl+Esc", 0x011B, 0x01},
                 Case{"Shift+Esc", 0x011B, 0x01},
                 Case{"Shift+Tab", 0x0F00, 0x0F},
                 Case{"Ctrl+Backspace", 0x0E7F, 0x0E},
                 Case{"Ctrl+Enter", 0x1C0A, 0x1C},
                 Case{"Alt+Enter", 0x1C00, 0x1C},
                 Case{"Ctrl+Space", 0x3920, 0x39},
                 Case{"Shift+F1", 0x5400, 0x3B},
                 Case{"Ctrl+F10", 0x6700, 0x44},
                 Case{"Ctrl+Up", 0x8D00, 0x48},
                 Case{"Alt+Del", 0xA300, 0x53},
                 Case{"Ctrl+Alt+Del", 0xA300, 0x53},
                 Case{"Ctrl+Shift+a", 0x1E01, 0x1E},
                 Case{"Alt+Shift+A", 0x1E00, 0x1E},
                 Case{"Shift+1", 0x0221, 0x02},
                 Case{"Alt+!", 0x7800, 0x02},
                 Case{"Ctrl+@", 0x0300, 0x03}}) {
    pc::KeyStroke k;
    ASSERT_TRUE(pc::key_from_name(c.name, &k)) << c.name;
    EXPECT_EQ(k.stored ? k.word : -1, c.word) << c.name;
    EXPECT_EQ(k.make, c.make) << c.name;
  }
  pc::KeyStroke k;
  EXPECT_FALSE(pc::key_from_name("Hyper+x", &k));
  EXPECT_FALSE(pc::key_from_name("F13", &k));
}

// Every key the script language names, behind every set of modifiers, is
// a key, and its canonical name gives it back.
TEST_F(Input, EveryNamedKeyWithEveryModifier) {
  std::vector<std::string> keys = {"Tab",  "Enter", "Esc",  "Backspace", "Del", "Ins",  "Home", "End",
                                   "PgUp", "PgDn",  "Left", "Right",     "Up",  "Down", "Space"};
  for (int f = 1; f <= 10; ++f) keys.push_back("F" + std::to_string(f));
  // The 94 printable characters after the blank, which goes by the name Space above. They include
  // '+', also the separator, so names such as "Ctrl++" must parse.
  for (char c = '!'; c <= '~'; ++c) keys.emplace_back(1, c);
  for (const std::string& key : keys)
    for (const char* mods :
         {"", "Shift+", "Ctrl+", "Alt+", "Ctrl+Shift+", "Alt+Shift+", "Ctrl+Alt+", "Alt+Ctrl+Shift+"}) {
      const std::string name = mods + key;
      pc::KeyStroke k, again;
      ASSERT_TRUE(pc::key_from_name(name, &k)) << name;
      ASSERT_TRUE(pc::key_from_name(pc::key_name(k), &again)) << name << " as " << pc::key_name(k);
      // Fields are compared, not spellings, so key_name is free to pick another name for the same
      // stroke. Combinations without a word must survive the trip too, hence stored is in the
      // tuple.
      EXPECT_EQ(std::tie(again.word, again.make, again.modifiers, again.stored),
                std::tie(k.word, k.make, k.modifiers, k.stored))
          << name << " as " << pc::key_name(k);
    }
}

TEST_F(Input, PortSixtyShowsMakeAndReleaseCodes) {
  pc::kbd_scan(0x4D);
  EXPECT_EQ(pc::inportb(0x60), 0x4D);
  // A release code is the make code with the top bit set: 0x4D | 0x80 = 0xCD.
  pc::kbd_scan(0xCD);
  EXPECT_EQ(pc::inportb(0x60), 0xCD);
}

// The driver keeps a counter, visible at 0 and hidden below. Here it runs -1 after the reset, 0,
// still 0 after the second show, then -1, -2, -1 and 0. If the extra show counted up to 1, the
// first hide would leave the pointer visible.
TEST_F(Input, NestedHideAndShowKeepTheDriverCount) {
  EXPECT_EQ(mouse_call(0), 0xFFFF);
  EXPECT_FALSE(pc::mouse_visible());  // hidden after the reset
  mouse_call(1);
  EXPECT_TRUE(pc::mouse_visible());
  mouse_call(1);  // never above the visible level
  mouse_call(2);
  EXPECT_FALSE(pc::mouse_visible());
  mouse_call(2);
  mouse_call(1);
  EXPECT_FALSE(pc::mouse_visible());  // inner show
  mouse_call(1);
  EXPECT_TRUE(pc::mouse_visible());  // outer show
}

TEST_F(Input, MouseDriverReportsPositionButtonsAndTakesAShape) {
  mouse_call(0);
  pc::mouse_host_move(700, -5);  // clamped to the screen
  pc::mouse_host_buttons(1);
  pc::REGPACK r{};
  r.r_ax = 3;
  pc::intr(0x33, &r);
  EXPECT_EQ(r.r_cx, 639);
  EXPECT_EQ(r.r_dx, 0);
  EXPECT_EQ(r.r_bx, 1);

  static std::uint16_t masks[32];
  // The first 16 words are the screen mask, the next 16 the cursor mask. Word i holds i in both
  // bytes, so cursor_mask[0] is word 16, 0x1010.
  for (int i = 0; i < 32; ++i) masks[i] = static_cast<std::uint16_t>(i * 0x0101);
  platformtest::set_pointer_shape(2, 1, masks);
  EXPECT_EQ(pc::mouse_state().hot_x, 2);
  EXPECT_EQ(pc::mouse_state().hot_y, 1);
  EXPECT_EQ(pc::mouse_state().screen_mask[3], 0x0303);
  EXPECT_EQ(pc::mouse_state().cursor_mask[0], 0x1010);
}

// Outside the fixture because it needs its own configuration. The zeroed registers already ask for
// function 0, the reset; a present driver answers 0xFFFF, so an unchanged 0 tells the program
// there is no mouse.
TEST(InputNoMouse, ResetLeavesAxAtZero) {
  pc::MachineConfig config;
  config.mouse = false;
  pc::machine_reset(config);
  pc::REGPACK r{};
  pc::intr(0x33, &r);
  EXPECT_EQ(r.r_ax, 0);
}

}  // namespace
