// Element tables and the event loop: the installer's main screen and a demo
// table with every element kind.
#include <string>
#include <vector>

#include "INSTALL.h"
#include "MAUS.h"
#include "graphics/graphics.h"
#include "toolkit.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"

namespace {

using tk::Toolkit;

// The installer's main screen.
struct MainScreen {
  std::int16_t ox = 0, oy = 0;
  char program[66] = "C:\\PLV3";
  char icons[66] = "C:\\PLV3\\KRM_AICO";
  std::uint8_t autoexec = 1;
  // Records follow one another without separators; the type word settles how many words belong to
  // each, here 6, 6, 6, 6 and 4. A button has x1, x2, y1, y2, a line x, y, width and maximum
  // length, a check box x and y, and after these comes the hot key. 0x011f is Alt with scan code
  // 0x1f (S), 0x001b is Esc, and 0x69, 0x63 and 0x64 are i, c and d.
  std::vector<std::uint16_t> words = {0xf801, 450,    519,    28,     80,     0x011f, 0xf001, 523,    592,    28,
                                      80,     0x001b, 0xf002, 35,     123,    399,    65,     0x0069, 0xf002, 35,
                                      159,    399,    65,     0x0063, 0xf000, 36,     187,    0x0064};
  std::string texts[4] = {"Click here to start installation" + std::string(14, ' '),
                          "Click here to abort the installation program" + std::string(13, ' '),
                          "Enter a directory name in the form DRIVE:\\DIRECTORY" + std::string(12, ' '),
                          "Check in the HINTs" + std::string(15, ' ')};
  const char* help[5] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[2].c_str(), texts[3].c_str()};
  void* data[3] = {program, icons, &autoexec};
  // The pointers here lead into this same object, and members are initialised in the order they
  // are declared, so the table must stay last. A copy of the struct would still point at the
  // original's buffers.
  ElementTable table{&ox, &oy, 5, -2, help, 1, words.data(), data, 0, 0, 0, 0, 0, 0};
};

// Every kind at an origin of (100, 50): two check boxes sharing the hot
// key 'x', a button on Ctrl+F1, an input line, a button nothing can focus.
struct Demo {
  std::int16_t ox = 100, oy = 50;
  std::uint8_t box_a = 0, box_b = 1;
  char line[21] = "DEMO";
  // Records start at words 0, 4, 8, 14 and 19, numbers that OnlyFocusableElementKeepsTheFocus
  // relies on. The line takes five words because it has no hot key. Type 0x9001 lacks the bit
  // 0x4000 that the other four types share. Positions are relative to the origin: button 4 covers
  // x 200 to 270 and y 150 to 180 on the screen, so a click at (230, 165) hits it.
  std::vector<std::uint16_t> words = {
      0xF000, 10,  10,  'x',                     // 0 check box
      0xF000, 10,  40,  'x',                     // 1 check box
      0xE001, 100, 170, 10,  40,  0x200 + 0x5E,  // 2 button, Ctrl+F1, no help
      0xD002, 10,  70,  236, 20,                 // 3 input line (200 pixels of text)
      0x9001, 100, 170, 100, 130,                // 4 button, not focusable
  };
  const char* help[4] = {"box a", "box b", "line", "plain button"};
  void* data[3] = {&box_a, &box_b, line};
  ElementTable table{&ox, &oy, 5, -2, help, 1, words.data(), data, 0, 0, 0, 0, 0, 0};
};

class Loop : public Toolkit {
 protected:
  // Runs the event loop on the script until it has run out; the results
  // that were not -1.
  std::vector<int> run(ElementTable* table, const std::string& keys) {
    script(keys);
    std::vector<int> results;
    try {
      // The loop has no exit of its own: RanOut, thrown once the script has nothing left, ends it,
      // and the results gathered until then are kept.
      for (;;)
        if (int r = __CheckMousepos(table); r != -1) results.push_back(r);
    } catch (const testsupport::RanOut&) {
    }
    return results;
  }
  // The first call, on a screen of colour 3 so that every drawing shows.
  void set_up(ElementTable* table) {
    {
      tk::Hidden hidden;
      pc::setfillstyle(pc::SOLID_FILL, 3);
      pc::bar(0, 0, 639, 479);
    }
    pc::text_log_clear();
    ASSERT_EQ(__CheckMousepos(table), -1);
    ASSERT_EQ(table->state, EL_IDLE);
  }
};

TEST_F(Loop, FirstCallDrawsTheTableFocusesAndShowsHelp) {
  MainScreen m;
  set_up(&m.table);
  EXPECT_EQ(m.table.focus_element, 0);
  // The fifth record starts after four of 6 words, at word 24. Its data pointer is number 2,
  // because the buttons have none.
  EXPECT_EQ(m.table.last_word, 24);
  EXPECT_EQ(m.table.last_data, 2);
  bool program = false, icons = false;
  for (const auto& t : pc::text_log()) {
    // A line draws its text 18 pixels right of and 5 below its corner: 35 + 18 = 53 and 123 + 5 =
    // 128, or 159 + 5 = 164 for the second line.
    program |= t.x == 53 && t.y == 128 && t.text == "C:\\PLV3";
    icons |= t.x == 53 && t.y == 164 && t.text == "C:\\PLV3\\KRM_AICO";
  }
  EXPECT_TRUE(program);
  EXPECT_TRUE(icons);
  EXPECT_EQ(tk::status_texts(), std::vector<std::string>{m.help[0]});
  EXPECT_EQ(pc::vga_get_pixel(38, 193), 0);  // the tick
  EXPECT_EQ(pc::vga_get_pixel(35, 186), 3);  // no focus frame on the check box
  for (int x = 450; x <= 519; ++x) {         // black focus rectangle on button 0
    ASSERT_EQ(pc::vga_get_pixel(x, 28), 0);
    ASSERT_EQ(pc::vga_get_pixel(x, 80), 0);
  }
  EXPECT_EQ(pc::vga_get_pixel(523, 28), 3);  // the abort button's area is not drawn
}

// The defaults are what a fresh MainScreen has after its first call, so a case names just what its
// keys change.
struct LoopCase {
  const char* name;
  std::string keys;
  std::vector<int> results;
  int focus = 0;
  std::uint8_t autoexec = 1;
  std::string program = "C:\\PLV3";
};

TEST_F(Loop, MainScreenAnswersKeysAndClicks) {
  // A result is the index of the activated element; moving the focus gives none. Tab twice reaches
  // element 2, whose edit opens at once; a third Tab leaves it for the edit of element 3, which
  // Enter closes unchanged, so no result appears. Hot keys and clicks leave the focus on 0. The
  // click at x = 100 falls in cell (100 - 53) / 8 = 5, so z goes between L and V. In the last case
  // the d typed with the button down still goes into the text and does not toggle the box.
  const LoopCase cases[] = {
      {.name = "esc_aborts", .keys = "key Esc", .results = {1}},
      {.name = "alt_s_installs", .keys = "key Alt+S", .results = {0}},
      {.name = "plain_s_matches_nothing", .keys = "type s", .results = {}},
      {.name = "upper_case_i_matches_nothing", .keys = "type I", .results = {}},
      {.name = "d_toggles_the_box", .keys = "key d", .results = {4}, .autoexec = 0},
      {.name = "ctrl_enter_activates_the_focus", .keys = "key Ctrl+Enter", .results = {0}},
      {.name = "tab_to_abort", .keys = "key Tab", .results = {}, .focus = 1},
      {.name = "shift_tab_wraps_to_the_last", .keys = "key Shift+Tab", .results = {}, .focus = 4},
      {.name = "tab_wraps_to_the_first", .keys = "key Shift+Tab\nkey Tab", .results = {}},
      {.name = "tab_edits_at_once",
       .keys = "key Tab\nkey Tab\ntype d:\\x\nkey Enter",
       .results = {2},
       .focus = 2,
       .program = "d:\\x"},
      {.name = "tab_out_of_an_edit_moves_on",
       .keys = "key Tab\nkey Tab\nkey Tab\nkey Enter",
       .results = {},
       .focus = 3},
      {.name = "shift_tab_out_of_an_edit", .keys = "key Tab\nkey Tab\nkey Shift+Tab", .results = {}, .focus = 1},
      {.name = "hot_key_edits_without_focus", .keys = "key i\ntype q\nkey Enter", .results = {2}, .program = "q"},
      {.name = "click_install", .keys = tk::click(480, 50), .results = {0}},
      {.name = "click_let_go_outside", .keys = "move 480 50\ndown\nwait 50\nmove 300 300\nwait 50\nup", .results = {}},
      {.name = "click_the_box", .keys = tk::click(40, 190), .results = {4}, .autoexec = 0},
      {.name = "click_into_a_line",
       .keys = tk::click(100, 130) + "type z\nkey Enter",
       .results = {2},
       .program = "C:\\PLzV3"},
      {.name = "key_behind_the_click_that_ends_an_edit",
       .keys = "move 300 300\nkey i\nwait 20\nmove 600 300\ndown\nkey d\nwait 100\nup",
       .results = {2},
       .program = "dC:\\PLV3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainScreen m;
    set_up(&m.table);
    EXPECT_EQ(run(&m.table, c.keys), c.results);
    EXPECT_EQ(m.table.focus_element, c.focus);
    EXPECT_EQ(m.autoexec, c.autoexec);
    EXPECT_EQ(std::string(m.program), c.program);
  }
}

TEST_F(Loop, DemoTableHotKeysAndFocus) {
  // The key x toggles both boxes, yet one result comes back, the index of the later box. Shift+Tab
  // from element 0 passes over element 4 to the line, whose edit Enter closes unchanged. A click
  // does activate element 4, but the focus stays on 0.
  const struct Case {
    const char* name;
    std::string keys;
    std::vector<int> results;
    int focus = 0;
    std::uint8_t box_a, box_b;
  } cases[] = {
      {.name = "duplicate_hot_keys_both_act", .keys = "type x", .results = {1}, .box_a = 1, .box_b = 0},
      {.name = "ctrl_hot_key", .keys = "key Ctrl+F1", .results = {2}, .box_a = 0, .box_b = 1},
      {.name = "plain_f1_is_not_ctrl_f1", .keys = "key F1", .results = {}, .box_a = 0, .box_b = 1},
      {.name = "alt_f1_is_not_ctrl_f1", .keys = "key Alt+F1", .results = {}, .box_a = 0, .box_b = 1},
      {.name = "shift_tab_skips_the_unfocusable",
       .keys = "key Shift+Tab\nkey Enter",
       .results = {},
       .focus = 3,
       .box_a = 0,
       .box_b = 1},
      {.name = "tab_to_the_button", .keys = "key Tab\nkey Tab", .results = {}, .focus = 2, .box_a = 0, .box_b = 1},
      {.name = "click_the_unfocusable_button", .keys = tk::click(230, 165), .results = {4}, .box_a = 0, .box_b = 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Demo d;
    set_up(&d.table);
    EXPECT_EQ(run(&d.table, c.keys), c.results);
    EXPECT_EQ(d.table.focus_element, c.focus);
    EXPECT_EQ(d.box_a, c.box_a);
    EXPECT_EQ(d.box_b, c.box_b);
  }
}

TEST_F(Loop, OnlyFocusableElementKeepsTheFocus) {
  Demo d;
  for (std::size_t w : {0u, 4u, 8u, 19u}) d.words[w] &= static_cast<std::uint16_t>(~EL_FOCUSABLE);
  d.words[14] |= EL_INITIAL_FOCUS;  // the input line gets the focus and is edited at once
  // The script has to be in place before the first call, because that call already opens the edit
  // and returns only when Enter ends it. The text is unchanged, so it gives -1.
  script("key Enter");
  ASSERT_EQ(__CheckMousepos(&d.table), -1);
  EXPECT_EQ(d.table.focus_element, 3);
  d.words[14] &= static_cast<std::uint16_t>(~EL_INITIAL_FOCUS);
  EXPECT_EQ(run(&d.table, "key Tab\nkey Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Enter"), std::vector<int>{});
  EXPECT_EQ(d.table.focus_element, 3);
}

TEST_F(Loop, InitialFocusOnAChangedLineReportsIt) {
  Demo d;
  d.words[14] |= EL_INITIAL_FOCUS;
  script("type new\nkey Enter");
  EXPECT_EQ(__CheckMousepos(&d.table), 3);
  EXPECT_EQ(std::string(d.line), "new");
}

TEST_F(Loop, LatchedMessageOutlivesHoverUntilTab) {
  MainScreen m;
  set_up(&m.table);
  ErrorMsg("Not enough free disk space (min. 2 MByte)");
  pc::text_log_clear();
  run(&m.table, "move 480 50\nwait 20\nmove 550 50\nwait 20");
  EXPECT_TRUE(tk::status_texts().empty());
  EXPECT_EQ(m.table.state, 1);  // the hover state moves on all the same
  EXPECT_EQ(msg_to_Klick, 1);
  run(&m.table, "key Tab");
  EXPECT_EQ(msg_to_Klick, 0);
  EXPECT_EQ(tk::status_texts(), std::vector<std::string>{m.help[1]});
}

TEST_F(Loop, ActivationClearsTheLatchAndNothingElseDoes) {
  MainScreen m;
  set_up(&m.table);
  Hinweis("Program and icon directories must be separate        ");
  run(&m.table, "type I");  // matches nothing
  EXPECT_EQ(msg_to_Klick, 1);
  run(&m.table, "key d");
  EXPECT_EQ(msg_to_Klick, 0);
  Hinweis("again");
  run(&m.table, "move 480 50\ndown\nwait 50\nmove 300 300\nwait 50\nup");  // not activated
  EXPECT_EQ(msg_to_Klick, 1);
  run(&m.table, tk::click(480, 50));
  EXPECT_EQ(msg_to_Klick, 0);
}

TEST_F(Loop, HoverHelpFollowsThePointer) {
  MainScreen m;
  set_up(&m.table);
  pc::text_log_clear();
  // (480, 50) and (485, 55) both lie in the install button, so the second move shows nothing new.
  // (40, 190) is on the check box, element 4.
  run(&m.table, "move 480 50\nwait 20\nmove 485 55\nwait 20\nmove 40 190\nwait 20\nmove 300 300\nwait 20");
  // Shown once per element entered; leaving all of them clears the line.
  EXPECT_EQ(tk::status_texts(), (std::vector<std::string>{m.help[0], m.help[4]}));
  EXPECT_EQ(m.table.state, EL_IDLE);
}

TEST_F(Loop, WithoutHoverHelpTheStatusLineIsLeftAlone) {
  // The value 1 switches hover help on and these four do not. 0x81 and 0xFF have the lowest bit
  // set too, so neither a test for non-zero nor one for that bit would do.
  for (std::uint8_t hover : {0, 2, 0x81, 0xFF}) {
    SCOPED_TRACE(int(hover));
    MainScreen m;
    m.table.help_on_hover = hover;
    set_up(&m.table);
    EXPECT_TRUE(tk::status_texts().empty());
    run(&m.table, "move 480 50\nwait 20\nkey Tab\nmove 300 300\nwait 20");
    EXPECT_TRUE(tk::status_texts().empty());
    EXPECT_EQ(m.table.state, EL_IDLE);
    EXPECT_EQ(m.table.focus_element, 1);
  }
}

// Tab, Shift+Tab and Ctrl+Enter free the latch before they act, even when
// nothing is activated; other keys that activate nothing leave it.
TEST_F(Loop, FocusKeysFreeTheLatch) {
  struct Case {
    const char* name;
    std::string before = "";
    std::string keys;
    std::uint8_t latch;
  } cases[] = {
      {.name = "tab", .keys = "key Tab", .latch = 0},
      {.name = "shift_tab", .keys = "key Shift+Tab", .latch = 0},
      {.name = "ctrl_enter_on_an_unchanged_line",
       .before = "key Tab\nkey Tab\nkey Enter",
       .keys = "key Ctrl+Enter\nkey Enter",
       .latch = 0},
      {.name = "left", .keys = "key Left", .latch = 1},
      {.name = "enter", .keys = "key Enter", .latch = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainScreen m;
    set_up(&m.table);
    run(&m.table, c.before);
    // The message comes after the keys in before, whose Tabs would free the latch. In the
    // Ctrl+Enter case they leave the focus on element 2 with its edit closed; Ctrl+Enter opens it
    // again and Enter closes it unchanged, so there is no result.
    ErrorMsg("Not enough free disk space (min. 2 MByte)");
    EXPECT_EQ(run(&m.table, c.keys), std::vector<int>{});
    EXPECT_EQ(msg_to_Klick, c.latch);
    // The latch is global and outlives the MainScreen, so a case that leaves it set would pass it
    // on to the next.
    ResetStatusLatch();
  }
}

// Hit areas compare unsigned: an area reaching left of the screen's edge
// holds no pointer at all.
TEST_F(Loop, HitAreasLeftOfTheScreenHoldNothing) {
  for (std::int16_t ox : {0, -480}) {
    SCOPED_TRACE(ox);
    MainScreen m;
    m.ox = ox;  // the install button from x = ox + 450 to ox + 519
    set_up(&m.table);
    pc::text_log_clear();
    // With ox = -480 the button runs from -30 to 39, and a signed comparison would find x = 10
    // inside. Read as unsigned, -30 is far above 10, so the pointer counts as left of the area.
    const std::vector<int> results = run(&m.table, tk::click(ox < 0 ? 10 : 480, 50));
    EXPECT_EQ(results, ox < 0 ? std::vector<int>{} : std::vector<int>{0});
    EXPECT_EQ(tk::status_texts(), ox < 0 ? std::vector<std::string>{} : std::vector<std::string>{m.help[0]});
  }
}

TEST_F(Loop, RedrawKeepsTheFocusAndShowsChangedData) {
  MainScreen m;
  set_up(&m.table);
  run(&m.table, "key Tab");
  std::snprintf(m.program, sizeof m.program, "D:\\PLV3");
  m.table.state = EL_REDRAW;
  pc::text_log_clear();
  EXPECT_EQ(__CheckMousepos(&m.table), -1);
  EXPECT_EQ(m.table.state, EL_IDLE);
  EXPECT_EQ(m.table.focus_element, 1);
  bool redrawn = false;
  for (const auto& t : pc::text_log()) redrawn |= t.x == 53 && t.y == 128 && t.text == "D:\\PLV3";
  EXPECT_TRUE(redrawn);
  EXPECT_EQ(pc::vga_get_pixel(523, 28), 0);  // focus frame on the abort button
}

TEST(Element, RecordLengthsByType) {
  struct Case {
    std::uint16_t type;
    Element counts;
  };
  // The length is one type word, 2 words of position for a check box or 4 for a button or line,
  // and one more when bit 0x2000 marks a hot key: 0xA000 gives 1 + 2 + 1 = 4. Boxes and lines have
  // a data pointer, buttons none.
  for (const Case c : {Case{.type = 0x8000, .counts = {.hotkeys = 0, .data = 1, .length = 3}},
                       Case{.type = 0xA000, .counts = {.hotkeys = 1, .data = 1, .length = 4}},
                       Case{.type = 0xF801, .counts = {.hotkeys = 1, .data = 0, .length = 6}},
                       Case{.type = 0x9001, .counts = {.hotkeys = 0, .data = 0, .length = 5}},
                       Case{.type = 0xF002, .counts = {.hotkeys = 1, .data = 1, .length = 6}},
                       Case{.type = 0x8002, .counts = {.hotkeys = 0, .data = 1, .length = 5}}}) {
    Element e{};
    EXPECT_EQ(Anzahl_Eintraege_pro_Typ(c.type, &e), c.counts.length);
    EXPECT_EQ(e.hotkeys, c.counts.hotkeys);
    EXPECT_EQ(e.data, c.counts.data);
    EXPECT_EQ(e.length, c.counts.length);
  }
}

TEST(Element, HotKeyWordsByShiftState) {
  // The high byte of the word names the shift key, 1 for Alt and 2 for Ctrl; in the second
  // argument Alt is 8 and Ctrl 4. When just that key is down, the high byte is dropped. 0x0A is
  // Alt plus Shift, so the word stays as it is, while 0x18 & 0x0F = 8 counts as Alt.
  EXPECT_EQ(Taste_Umformen(0x011F, 8), 0x1F);       // Alt
  EXPECT_EQ(Taste_Umformen(0x025E, 4), 0x5E);       // Ctrl
  EXPECT_EQ(Taste_Umformen(0x011F, 0x0A), 0x011F);  // Alt with Shift: unchanged
  EXPECT_EQ(Taste_Umformen(0x011F, 0x18), 0x1F);    // high bits do not count
  EXPECT_EQ(Taste_Umformen(0x001B, 0), 0x1B);
}

}  // namespace
