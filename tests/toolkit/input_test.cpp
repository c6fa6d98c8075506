// The input line editor, driven by scripted keys and mouse.
#include <algorithm>
#include <string>
#include <vector>

#include "MAUS.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "toolkit.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"
#include "pc/keyboard_host.h"

namespace {

using tk::Hidden;
using tk::Screen;
using tk::Toolkit;

// The installer's program directory line: text origin (53, 128), 45 characters.
constexpr int kX = 35, kY = 123, kW = 399, kTx = 53, kTy = 128, kN = 45;

// 60 characters: more than the 45 columns of the window and fewer than the 65 a field takes, so
// the text scrolls and can still grow.
const std::string kSixty = "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ\\ABCDEFGHIJKLMNOPQRSTUVWXYZ\\ABC";

class Input : public Toolkit {
 protected:
  // One edit of text under the script; the text as the caller's buffer has it after.
  int edit(const std::string& keys, std::string* text, int max = 65,
           std::vector<std::pair<std::uint64_t, Screen>>* shots = nullptr) {
    script(keys, shots);
    // Sized by the longer of the two, so a text over max (67 characters against 65 in one case)
    // fits whole and the cutting is left to _Input. The zero fill provides the terminator.
    std::vector<char> buffer(std::max<std::size_t>(text->size(), static_cast<std::size_t>(max)) + 1, '\0');
    std::copy(text->begin(), text->end(), buffer.begin());
    pc::text_log_clear();
    // 1 means the text ends up different from how it began, 0 that it does not, and -1 that there
    // was no memory for the work buffer.
    const int result = _Input(kX, kY, kW, buffer.data(), max);
    *text = buffer.data();
    return result;
  }
  // Texts the editor drew at the window's start, by length.
  static int drawn_at_start(std::size_t length) {
    return static_cast<int>(std::count_if(pc::text_log().begin(), pc::text_log().end(), [&](const auto& t) {
      return t.x == kTx && t.y == kTy && t.text.size() == length;
    }));
  }
};

TEST_F(Input, KeysEditTheText) {
  struct Case {
    const char* name;
    std::string before = "C:\\PLV3";  // the line's text at the start
    std::string keys;
    int result;
    std::string after;
  };
  const std::string full(65, 'Q');
  // The text is selected on entry, so a first typed character replaces it, while Right or
  // Backspace just drops the selection. The result goes by the text at the end, not by the keys:
  // abc followed by Esc gives 0. Esc also selects the text again, so a z typed next replaces it.
  // 67 characters are cut to 65, which counts as a change even though only Enter was pressed.
  const Case cases[] = {
      {.name = "typing_replaces_the_selection", .keys = "type d\nkey Enter", .result = 1, .after = "d"},
      {.name = "right_keeps_it", .keys = "key Right\ntype x\nkey Enter", .result = 1, .after = "Cx:\\PLV3"},
      {.name = "backspace_first_keeps_it",
       .keys = "key Backspace\ntype x\nkey Enter",
       .result = 1,
       .after = "xC:\\PLV3"},
      {.name = "backspace_at_the_second_position",
       .keys = "key Right\nkey Backspace\nkey Enter",
       .result = 1,
       .after = ":\\PLV3"},
      {.name = "esc_restores", .keys = "type abc\nkey Esc\nkey Enter", .result = 0, .after = "C:\\PLV3"},
      {.name = "esc_restores_selected", .keys = "type abc\nkey Esc\ntype z\nkey Enter", .result = 1, .after = "z"},
      {.name = "esc_in_an_empty_field", .before = "", .keys = "type ab\nkey Esc\nkey Enter", .result = 0, .after = ""},
      {.name = "del", .keys = "key Del\nkey Enter", .result = 1, .after = ":\\PLV3"},
      {.name = "end_backspace_home",
       .keys = "key End\nkey Backspace\nkey Home\ntype x\nkey Enter",
       .result = 1,
       .after = "xC:\\PLV"},
      {.name = "left_at_the_start",
       .before = "AB",
       .keys = "key Left\nkey Right\nkey Left\ntype x\nkey Enter",
       .result = 1,
       .after = "xAB"},
      {.name = "right_at_the_end_stays",
       .before = "AB",
       .keys = "key End\nkey Right\ntype x\nkey Enter",
       .result = 1,
       .after = "ABx"},
      {.name = "other_extended_keys_do_nothing",
       .before = "AB",
       .keys = "key F1\nkey Up\ntype x\nkey Enter",
       .result = 1,
       .after = "xAB"},
      {.name = "66th_character_refused",
       .before = full,
       .keys = "key End\ntype x\nkey Enter",
       .result = 0,
       .after = full},
      {.name = "65th_character_taken",
       .before = full.substr(1),
       .keys = "key End\ntype x\nkey Enter",
       .result = 1,
       .after = full.substr(1) + "x"},
      {.name = "too_long_is_cut", .before = full + "RS", .keys = "key Enter", .result = 1, .after = full},
      {.name = "leaving_at_once", .keys = "key Enter", .result = 0, .after = "C:\\PLV3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.before;
    EXPECT_EQ(edit(c.keys, &text), c.result);
    EXPECT_EQ(text, c.after);
  }
}

TEST_F(Input, LeavingTakesTheHighlightOff) {
  for (const std::string& keys :
       std::vector<std::string>{"key Enter", "key Right\nkey Enter", "key Tab", tk::click(300, 300)}) {
    SCOPED_TRACE(keys);
    std::string text = "C:\\PLV3";
    EXPECT_EQ(edit(keys, &text), 0);
    // The highlight's corners, white again; the text black on white.
    EXPECT_EQ(pc::vga_get_pixel(kTx - 1, kTy - 3), 15);
    EXPECT_EQ(pc::vga_get_pixel(kTx + 8 * 7, kTy + 9), 15);
    EXPECT_EQ(pc::vga_get_pixel(kTx + 8 * 7 - 1, kTy - 3), 15);
    while (pc::kbhit()) pc::getch();
  }
}

TEST_F(Input, TabAndShiftTabAreHandedOn) {
  std::string text = "C:\\PLV3";
  EXPECT_EQ(edit("key Tab", &text), 0);
  ASSERT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 9);
  EXPECT_EQ(edit("key Shift+Tab", &text), 0);
  // Shift+Tab is an extended key and arrives as two bytes, 0 and then 15. The event loop reads
  // what the edit puts back here, which is how one Tab both leaves a line and moves the focus.
  ASSERT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 15);
  EXPECT_EQ(edit("key Ctrl+Enter", &text), 0);
  EXPECT_EQ(pc::getch(), 10);
}

TEST_F(Input, EndShowsTheLast44CharactersAndAnEmptyColumn) {
  std::string text = kSixty;
  EXPECT_EQ(edit("key End\nkey Enter", &text), 0);
  const auto& last = pc::text_log().back();
  EXPECT_EQ(last.x, kTx);
  // One column is kept for the cursor behind the text, so 45 - 1 = 44 characters show, starting at
  // 60 - 44 = 16.
  EXPECT_EQ(last.text, kSixty.substr(16));
  // The column under the cursor, the last one, is blank.
  for (int y = kTy; y < kTy + 8; ++y)
    for (int x = kTx + 8 * 44; x < kTx + 8 * 45; ++x) ASSERT_EQ(pc::vga_get_pixel(x, y), 15);
}

TEST_F(Input, MouseSetsTheCursorOnlyOnTheText) {
  struct Case {
    const char* name;
    int x;
    std::string after;
  };
  // The cell is the distance from the text origin divided by 8: 26 / 8 = 3 puts x in front of P
  // and 59 / 8 = 7 at the end. 65 / 8 = 8 is past the end of 7 characters, so the cursor stays at
  // the start; the press still takes the selection off, and x does not replace the text.
  const Case cases[] = {
      {"fourth_cell", kTx + 8 * 3 + 2, "C:\\xPLV3"},
      {"cell_after_the_text", kTx + 8 * 7 + 3, "C:\\PLV3x"},
      {"two_cells_after_the_text", kTx + 8 * 8 + 1, "xC:\\PLV3"},
      {"right_of_the_text", kTx + 8 * 20, "xC:\\PLV3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "C:\\PLV3";
    EXPECT_EQ(edit(tk::click(c.x, kY + 8) + "type x\nkey Enter", &text), 1);
    EXPECT_EQ(text, c.after);
  }
}

TEST_F(Input, PressOutsideTheFieldEndsTheEditWithTheButtonDown) {
  std::string text = "C:\\PLV3";
  EXPECT_EQ(edit("type ab\nwait 20\n" + tk::click(300, 300), &text), 1);
  EXPECT_EQ(text, "ab");
  EXPECT_NE(MStat.buttons, 0);
}

TEST_F(Input, ArrowScrollsOnceOnATapAndEvery30MsWhenHeld) {
  struct Case {
    int hold_ms;
    int low, high;  // steps
  };
  // The ranges leave room for timing. 1230 ms would hold 41 steps of 30 ms; only about 21 come, as
  // the repeat starts some 600 ms after the press.
  for (const Case c : {Case{.hold_ms = 100, .low = 1, .high = 1}, Case{.hold_ms = 1230, .low = 20, .high = 22}}) {
    SCOPED_TRACE(c.hold_ms);
    std::string text(120, 'M');  // long enough never to reach its end
    const std::string keys = "move " + std::to_string(kX + kW - 7) + " " + std::to_string(kY + 8) + "\ndown\nwait " +
                             std::to_string(c.hold_ms) + "\nup\nwait 50\nkey Enter";
    EXPECT_EQ(edit(keys, &text, 120), 0);
    // A step redraws the window with 44 characters, one less than its 45 columns, so drawings of
    // that length count the steps.
    const int steps = drawn_at_start(kN - 1);
    EXPECT_GE(steps, c.low);
    EXPECT_LE(steps, c.high);
  }
}

// A text typed past the window, shortened by Backspace or Del, then the
// right arrow: the cursor stops at the end of the text, so the next
// character goes there.
TEST_F(Input, RightArrowStopsAtTheEndOfAShortenedText) {
  const std::string typed(50, 'K');
  const std::string arrow = tk::click(kX + kW - 7, kY + 8);
  // Both ways leave 47 characters: Backspace from the end, or Del after going back three. The 50
  // typed had moved the window to start at 50 - 44 = 6, which it keeps, so the end lies in column
  // 47 - 6 = 41.
  for (const std::string& shorten : {std::string("key Backspace\nkey Backspace\nkey Backspace\n"),
                                     std::string("key Left\nkey Left\nkey Left\nkey Del\nkey Del\nkey Del\n")}) {
    SCOPED_TRACE(shorten);
    std::string text;
    EXPECT_EQ(edit("type " + typed + "\n" + shorten + "wait 50\n" + arrow + "wait 50\ntype x\nkey Enter", &text), 1);
    EXPECT_EQ(text, std::string(47, 'K') + "x");
    // The window still starts at the seventh character: the x sits in column 41.
    const auto x =
        std::find_if(pc::text_log().rbegin(), pc::text_log().rend(), [](const auto& t) { return t.text == "x"; });
    ASSERT_NE(x, pc::text_log().rend());
    EXPECT_EQ(x->x, kTx + 8 * 41);
  }
}

// While the edit waits: the entry text highlighted, and the cursor, a bar
// under the character cell with an upturned end on each side, on for 151 ms
// and off for 151 ms.
TEST_F(Input, EntryHighlightAndTheBlinkingCursor) {
  struct Case {
    const char* name;
    int highlighted;
  } cases[] = {{"", 0}, {"C:\\PLV3", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The times sit on both sides of each change: on at 10 and 150, off at 151 and 301, on again
    // at 302.
    std::vector<std::pair<std::uint64_t, Screen>> shots = {{10, {}}, {150, {}}, {151, {}}, {301, {}}, {302, {}}};
    std::string text = c.name;
    EXPECT_EQ(edit("wait 400\nkey Enter", &text, 65, &shots), 0);
    const Screen plain = tk::screen();  // left with Enter: no highlight, no cursor
    // The expected screens are built from the plain one by inverting pixels with 15. An empty text
    // has no highlight; without the test of c.highlighted the loop would still invert the columns
    // kTx - 1 and kTx.
    Screen lit = plain;
    for (int y = kTy - 3; y <= kTy + 9 && c.highlighted; ++y)
      for (int x = kTx - 1; x <= kTx + 8 * c.highlighted; ++x) lit.at(x, y) ^= 15;
    // The cursor is inverted on top of the highlight, so this screen starts from lit and not from
    // plain.
    Screen on = lit;
    on.at(kTx - 1, kTy + 8) ^= 15;
    on.at(kTx + 8, kTy + 8) ^= 15;
    for (int x = kTx - 1; x <= kTx + 8; ++x) on.at(x, kTy + 9) ^= 15;
    const Screen* expected[] = {&on, &on, &lit, &lit, &on};
    for (std::size_t i = 0; i < shots.size(); ++i)
      EXPECT_TRUE(tk::same_screen(shots[i].second, *expected[i], "input_blink_" + std::to_string(shots[i].first)))
          << "at " << shots[i].first << " ms";
  }
}

// A press on an arrow first jumps (left: to the first visible character;
// right: to the end of a short text), then steps once on a tap; a press
// is on the text only up to x = tx + 8 (n - 1).
TEST_F(Input, ArrowJumpsAndTheTextBound) {
  struct Case {
    const char* name;
    std::string before, keys, after;
  };
  const std::string left = tk::click(kX + 7, kY + 8), right = tk::click(kX + kW - 7, kY + 8);
  // The x typed at the end marks where the cursor went. After End the window starts at character
  // 16 and three times Left does not move it; the press then jumps to 16 and the step goes on to
  // 15. A click at kTx + 352 is still in cell 44, but one pixel further is off the text, so the
  // cursor stays at 0.
  const Case cases[] = {
      {.name = "right_to_the_end_of_a_short_text", .before = "C:\\PLV3", .keys = right, .after = "C:\\PLV3x"},
      {.name = "left_to_the_first_visible",
       .before = kSixty,
       .keys = "key End\nkey Left\nkey Left\nkey Left\nwait 50\n" + left,
       .after = kSixty.substr(0, 15) + "x" + kSixty.substr(15)},
      {.name = "last_cell_of_the_window",
       .before = kSixty,
       .keys = tk::click(kTx + 8 * (kN - 1), kY + 8),
       .after = kSixty.substr(0, 44) + "x" + kSixty.substr(44)},
      {.name = "right_of_the_last_cell",
       .before = kSixty,
       .keys = tk::click(kTx + 8 * (kN - 1) + 1, kY + 8),
       .after = "x" + kSixty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.before;
    EXPECT_EQ(edit(c.keys + "wait 50\ntype x\nkey Enter", &text), 1);
    EXPECT_EQ(text, c.after);
  }
}

TEST_F(Input, NoMemoryForTheWorkBufferIsAnError) {
  void* hog = pc::malloc(pc::farcoreleft() - 60);  // less than 65 + 2 bytes left
  ASSERT_NE(hog, nullptr);
  const Screen before = tk::screen();
  std::string text = "C:\\PLV3";
  // The script is empty, so the edit has to give up before it reads a key.
  EXPECT_EQ(edit("", &text), -1);
  EXPECT_EQ(text, "C:\\PLV3");
  EXPECT_EQ(tk::status_texts(), std::vector<std::string>{"ERROR: Not enough memory"});
  // Nothing drawn but the message.
  Screen expected = tk::screen();
  // Rows from 460 down hold the message and are taken from the screen as it is now; above them the
  // pixels must equal those from before the call.
  for (int y = 0; y < 460; ++y)
    for (int x = 0; x < 640; ++x) expected.at(x, y) = before.at(x, y);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "input_no_memory"));
  pc::free(hog);
}

TEST_F(Toolkit, FieldPrimitivesClearDrawAndInvert) {
  Hidden hidden;
  WhiteClearN(kTx, kTy, 3);
  pc::text_log_clear();
  OutTextN(kTx, kTy, "ABCDEF", 3);
  EXPECT_EQ(pc::text_log().back().text, "ABC");
  Screen drawn = tk::screen();
  // Clearing reaches one row and one column further than inverting: for 3 characters x runs to kTx
  // + 25 and y to kTy + 10, against kTx + 24 and kTy + 9.
  for (int y = kTy - 3; y <= kTy + 10; ++y) {
    ASSERT_EQ(drawn.at(kTx - 1, y), 15);
    ASSERT_EQ(drawn.at(kTx + 25, y), 15);
  }
  EXPECT_EQ(drawn.at(kTx - 2, kTy), 0);
  EXPECT_EQ(drawn.at(kTx + 26, kTy), 0);
  Screen expected = drawn;
  for (int y = kTy - 3; y <= kTy + 9; ++y)
    for (int x = kTx - 1; x <= kTx + 24; ++x) expected.at(x, y) ^= 15;
  InputReverse(kTx, kTy, 3);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "input_reverse"));
  InputReverse(kTx, kTy, 3);
  EXPECT_TRUE(tk::same_screen(tk::screen(), drawn, "input_reverse_twice"));
  // The same field as the event loop draws it, focused.
  pc::setcolor(4);
  // The corner lies 18 left of and 5 above the text, and the width is 36 pixels plus 8 per
  // character, so 60 gives the same 3 characters. The last argument draws the field inverted, and
  // the caller's colour must be back afterwards.
  InputRahmen(kTx - 18, kTy - 5, 36 + 8 * 3, "ABCDEF", 1);
  EXPECT_EQ(pc::getcolor(), 4);
  EXPECT_TRUE(tk::same_screen(tk::screen(), expected, "input_rahmen"));
}

TEST_F(Toolkit, LongTextsAreCutToTheLineBuffer) {
  Hidden hidden;
  pc::text_log_clear();
  const std::string text(200, 'W');
  OutTextN(0, 0, text.c_str(), 100);
  OutTextN(0, 20, text.c_str(), -1);
  // A count of 100 is cut to the 81 characters the line buffer takes, and a negative one gives an
  // empty text instead of a huge length.
  EXPECT_EQ(pc::text_log()[0].text, std::string(81, 'W'));
  EXPECT_EQ(pc::text_log()[1].text, "");
}

TEST_F(Toolkit, ExtendedKeyGoesInFrontOfTheBuffer) {
  pc::KeyStroke a{0x1E61, 0x1E, 0};
  ASSERT_TRUE(pc::kbd_push(a.word, 0));
  EXPECT_EQ(extended_ungetch(15), 15);
  EXPECT_EQ(pc::getch(), 0);
  EXPECT_EQ(pc::getch(), 15);
  EXPECT_EQ(pc::getch(), 'a');
  while (pc::kbd_push(a.word, 0)) {
  }
  // A key put in front needs room too; with none left it is dropped and the waiting keys stay as
  // they were.
  EXPECT_EQ(extended_ungetch(15), -1);  // full: dropped
  EXPECT_EQ(pc::getch(), 'a');
}

}  // namespace
