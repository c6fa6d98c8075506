#include <gtest/gtest.h>

#include "bios_calls.h"
#include "intr.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "memory.h"
#include "mouse.h"

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override { pc::machine_reset({}); }
  static void press(const char* name) {
    pc::KeyStroke k;
    ASSERT_TRUE(pc::key_from_name(name, &k)) << name;
    ASSERT_TRUE(pc::kbd_push(k.word, k.modifiers)) << name;
  }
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
  for (int round = 0; round < 4; ++round) {
    while (pc::kbd_push(static_cast<std::uint16_t>(0x1E00 | ('a' + next_write % 26)), 0)) ++next_write;
    EXPECT_TRUE(pc::kbd_full());
    for (int i = 0; i < 10; ++i, ++next_read) ASSERT_EQ(pc::getch(), 'a' + next_read % 26);
  }
  EXPECT_EQ(next_write - next_read, 5);
  while (pc::kbhit()) ASSERT_EQ(pc::getch(), 'a' + next_read++ % 26);
  EXPECT_EQ(next_read, next_write);
  // 15 keys fill the 16-word ring.
  int count = 0;
  while (pc::kbd_push(0x3920, 0)) ++count;
  EXPECT_EQ(count, 15);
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
  EXPECT_EQ(pc::bioskey(2) & 0x0F, pc::kShiftAlt);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::bioskey(2) & 0x0F, pc::kShiftAlt);  // read between the two codes
  EXPECT_EQ(pc::getch(), 0x1F);
  EXPECT_EQ(pc::bioskey(2) & 0x0F, 0);
}

TEST_F(Input, FlushedKeysLetTheirModifiersGo) {
  press("Ctrl+F1");
  EXPECT_TRUE(pc::kbd_modifier_pending());
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdHead, pc::peek(pc::kBiosDataSeg, pc::kBdaKbdTail));
  EXPECT_FALSE(pc::kbd_modifier_pending());
  EXPECT_EQ(pc::bioskey(2) & 0x0F, 0);
}

TEST_F(Input, KeyWordsOfNamedKeys) {
  struct Case { const char* name; std::uint16_t word; std::uint8_t make; };
  for (Case c : {Case{"Tab", 0x0F09, 0x0F}, Case{"Enter", 0x1C0D, 0x1C}, Case{"Esc", 0x011B, 0x01},
                 Case{"Backspace", 0x0E08, 0x0E}, Case{"Del", 0x5300, 0x53}, Case{"Home", 0x4700, 0x47},
                 Case{"End", 0x4F00, 0x4F}, Case{"Left", 0x4B00, 0x4B}, Case{"Right", 0x4D00, 0x4D},
                 Case{"Space", 0x3920, 0x39}, Case{"F10", 0x4400, 0x44}, Case{"Alt+F1", 0x6800, 0x3B},
                 Case{"Ctrl+Left", 0x7300, 0x4B}, Case{"Ctrl+a", 0x1E01, 0x1E}, Case{"i", 0x1769, 0x17},
                 Case{"I", 0x1749, 0x17}, Case{"#", 0x0423, 0x04}, Case{"\\", 0x2B5C, 0x2B},
                 Case{"Alt+d", 0x2000, 0x20}}) {
    pc::KeyStroke k;
    ASSERT_TRUE(pc::key_from_name(c.name, &k)) << c.name;
    EXPECT_EQ(k.word, c.word) << c.name;
    EXPECT_EQ(k.make, c.make) << c.name;
  }
  pc::KeyStroke k;
  EXPECT_FALSE(pc::key_from_name("Hyper+x", &k));
  EXPECT_FALSE(pc::key_from_name("F13", &k));
}

TEST_F(Input, PortSixtyShowsMakeAndReleaseCodes) {
  pc::kbd_scan(0x4D);
  EXPECT_EQ(pc::inportb(0x60), 0x4D);
  pc::kbd_scan(0xCD);
  EXPECT_EQ(pc::inportb(0x60), 0xCD);
}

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
  EXPECT_TRUE(pc::mouse_visible());   // outer show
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
  for (int i = 0; i < 32; ++i) masks[i] = static_cast<std::uint16_t>(i * 0x0101);
  platformtest::set_pointer_shape(2, 1, masks);
  EXPECT_EQ(pc::mouse.hot_x, 2);
  EXPECT_EQ(pc::mouse.hot_y, 1);
  EXPECT_EQ(pc::mouse.screen_mask[3], 0x0303);
  EXPECT_EQ(pc::mouse.cursor_mask[0], 0x1010);
}

TEST(InputNoMouse, ResetLeavesAxAtZero) {
  pc::MachineConfig config;
  config.mouse = false;
  pc::machine_reset(config);
  pc::REGPACK r{};
  pc::intr(0x33, &r);
  EXPECT_EQ(r.r_ax, 0);
}

}  // namespace
