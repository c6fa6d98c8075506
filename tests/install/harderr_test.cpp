// The critical-error window: its messages from real critical errors, its
// geometry, the screen parked and restored, and its keys and clicks.
#include <cstring>

#include "host_files.h"
#include "HARDERR.h"
#include "MAUS.h"
#include "dos/dos_host.h"
#include "INSTALL.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "support.h"
#include "images.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"

namespace {

using it::PcTest;

// A pattern that differs in every pixel of a byte column.
int pattern_colour(int x, int y) { return (x * 5 + y * 3 + x / 7) % 16; }

// Fills the visible 640 by 480 screen so that a later read can tell a pixel that was moved, shaded
// or overwritten from one left alone.
void paint_pattern() {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pc::putpixel(x, y, pattern_colour(x, y));
}

// Colour indices row by row, so two calls can be compared with ==. The default of 480 rows stops
// short of row 485, where the window parks what it covers; the parked copy therefore can't upset a
// before-and-after comparison.
std::vector<std::uint8_t> screen_bytes(int rows = 480) {
  std::vector<std::uint8_t> s;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 640; ++x) s.push_back(static_cast<std::uint8_t>(pc::vga_get_pixel(x, y)));
  return s;
}

// Palette index shown at x, y of a screenshot.
int index_at(const testsupport::Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgb[static_cast<std::size_t>((y * image.width + x) * 3)];
  for (int c = 0; c < 16; ++c) {
    std::uint8_t rgb[3];
    // The palette holds 6-bit components, the screenshot 8-bit ones: 42 becomes 42 * 255 / 63 =
    // 170. The tolerance of 2 absorbs different rounding. If two palette entries look alike, the
    // lower index is returned.
    pc::vga_colour_rgb6(c, rgb);
    bool same = true;
    for (int k = 0; k < 3; ++k) same = same && std::abs(p[k] - rgb[k] * 255 / 63) <= 2;
    if (same) return c;
  }
  // No palette colour matches; -1 is outside 0 to 15, so a comparison with an expected colour
  // fails.
  return -1;
}

class ErrorWindowTest : public PcTest {
 protected:
  // error_win on the pattern with the script; the screen during the
  // window is in shot_ when the script takes it.
  int run_window(const char* message, const std::string& script) {
    // The script has to be in place first, because error_win returns only once a key or click has
    // answered it.
    start(script);
    return error_win(message);
  }
  std::string shot_ = testsupport::fresh_dir("inst_shot") + "/during.png";
};

TEST_F(ErrorWindowTest, PanelHalfWidthAndTheParkedArea) {
  // The expected half widths fit 4 pixels per character plus 20: 48 characters give 212 and 40
  // give 180. The 13 characters of the last message would give 72, so that row checks the lower
  // limit of 180.
  struct Case {
    const char* message;
    int hw;
  } cases[] = {
      {"Error on drive      A: 'Drive not ready      ' !", 212},  // 48 characters
      {"Error on drive      A: 'Write error  ' !", 180},          // 40 characters
      {"System error !", 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    pc::dos_reset();
    ShowMouse(0);
    paint_pattern();
    ShowMouse(1);
    // Taken after ShowMouse(1), so that anything this call changes on the screen is in both
    // pictures.
    std::vector<std::uint8_t> before = screen_bytes();
    // The screenshot must come before the key, since the key closes the window. 3 is the answer
    // for cancel.
    EXPECT_EQ(run_window(c.message, "screenshot " + shot_ + "\nkey a\n"), 3);
    testsupport::Image image;
    ASSERT_TRUE(testsupport::read_png(shot_, &image));
    int left = 300 - c.hw, right = 300 + c.hw;
    EXPECT_EQ(index_at(image, left, 250), 15);  // outer left edge
    EXPECT_EQ(index_at(image, left - 1, 250), pattern_colour(left - 1, 250));
    EXPECT_EQ(index_at(image, right, 250), 7);                                       // outer right edge
    // The shadow keeps the pattern and flips bit 3 of each colour, so 3 turns into 11. It still
    // covers right + 3 and has ended at right + 4.
    EXPECT_EQ(index_at(image, right + 3, 250), pattern_colour(right + 3, 250) ^ 8);  // shadow
    EXPECT_EQ(index_at(image, right + 4, 250), pattern_colour(right + 4, 250));
    // Rows 200 to 303 of the byte columns from x 295 - hw to x hw + 305
    // wait in rows 485 to 588.
    int first = (295 - c.hw) / 8 * 8, last = (c.hw + 305) / 8 * 8 + 7;
    // Samples rows 200, 213 and so on to 291 at both outer columns. For hw 212 these are x 80 and
    // 519, the range 83 to 517 widened to whole bytes. Row 200 is found again at row 485.
    for (int y = 200; y <= 303; y += 13) {
      EXPECT_EQ(pc::vga_get_pixel(first, y + 285), pattern_colour(first, y));
      EXPECT_EQ(pc::vga_get_pixel(last, y + 285), pattern_colour(last, y));
    }
    EXPECT_EQ(screen_bytes(), before) << "the screen under the window is restored";
    // The message centred on x 300.
    bool shown = false;
    // With characters 8 pixels wide, half the text is 4 per character: 48 characters start at x
    // 108.
    for (const auto& t : pc::text_log())
      shown |= t.y == 243 && t.x == 300 - 4 * static_cast<int>(std::strlen(c.message)) && t.text == c.message;
    EXPECT_TRUE(shown);
  }
}

TEST_F(ErrorWindowTest, ColourAndJustificationComeBack) {
  // Values the window would have to put back itself if it draws with its own colour or
  // justification.
  pc::setcolor(5);
  pc::settextjustify(pc::CENTER_TEXT, pc::TOP_TEXT);
  EXPECT_EQ(run_window("System error !", "key i\n"), 0);
  pc::textsettingstype t;
  pc::gettextsettings(&t);
  EXPECT_EQ(pc::getcolor(), 5);
  EXPECT_EQ(t.horiz, pc::CENTER_TEXT);
  EXPECT_EQ(t.vert, pc::TOP_TEXT);
  bool titled = false;
  for (const auto& r : pc::text_log()) titled |= r.text == "Hardware error  ";
  EXPECT_TRUE(titled);
}

// Results are 0 for ignore, 1 for retry and 3 for cancel. In the last script the seven keys before
// w must leave the window waiting.
TEST_F(ErrorWindowTest, OnlyTheLowerCaseKeysChoose) {
  struct Case {
    const char* keys;
    int result;
  } cases[] = {
      {"key a\n", 3},
      {"key w\n", 1},
      {"key i\n", 0},
      {"key A\nkey c\nkey r\nkey Enter\nkey Esc\nkey F1\nkey Alt+W\nkey w\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run_window("System error !", c.keys), c.result) << c.keys;
}

class MouseErrorWindowTest : public ErrorWindowTest {
 protected:
  // The constructor runs before SetUp, so the flag is already set when the fixture is prepared.
  MouseErrorWindowTest() { mouse_ = true; }
};

// Where pointer and key disagree, the pointer wins: w alone means retry (1), but with the pointer
// on Cancel it returns 3.
TEST_F(MouseErrorWindowTest, ThePressChoosesAndThePointerComesBeforeTheKey) {
  struct Case {
    const char* what;
    const char* script;
    int result;
  } cases[] = {
      // Each script starts after the error signal has played (90 ms).
      {"click Cancel", "click 140 270\n", 3},
      {"press on Retry, release elsewhere", "move 300 275\ndown\nwait 50\nmove 10 10\nup\n", 1},
      {"click Ignore", "click 465 285\n", 0},
      {"press beside the buttons chooses nothing", "click 240 275\nkey i\n", 0},
      {"any key on Cancel", "move 135 265\nkey w\n", 3},
      {"Enter on Retry", "move 350 285\nkey Enter\n", 1},
  };
  for (const Case& c : cases) {
    pc::dos_reset();
    // A window that never gets its answer ends in RanOut. Catching it here names the case and lets
    // the remaining ones run.
    try {
      EXPECT_EQ(run_window("System error !", std::string("wait 100\n") + c.script), c.result) << c.what;
    } catch (const testsupport::RanOut&) {
      ADD_FAILURE() << c.what << ": the window still waited when the script ran out";
    }
  }
}

// DOS raises codes up to 15 only; this handler passes a data error (4) on
// as code 20.
int beyond_the_table(int errval, int ax, int bp, int si) { return CritHandler(errval + 16, ax, bp, si); }

// Real critical errors from DOS calls reach the window with their text.
class CriticalTest : public PcTest {
 protected:
  // Row 243 carries the message, so the title and button texts are left out. One entry is expected
  // per window opened.
  std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& t : pc::text_log())
      if (t.y == 243) texts.push_back(t.text);
    return texts;
  }
};

// The answer decides what mkdir returns: cancel makes it fail with -1, ignore lets it report 0,
// and retry repeats the call, which succeeds because the script has inserted the disk by then.
TEST_F(CriticalTest, MessagesAndAnswers) {
  struct Case {
    const char* what;
    std::string drive_options = "";
    std::string fault = "";  // --fault value
    pc::HardErrorHandler handler;
    const char* script;
    int made;  // mkdir result
    const char* message;
  } cases[] = {
      {.what = "write protected, cancel",
       .drive_options = "ro",
       .handler = CritHandler,
       .script = "key a\n",
       .made = -1,
       .message = "Error on drive      B: 'Disk is write protected      ' !"},
      {.what = "not ready, retry after insert",
       .drive_options = "floppy=4,empty",
       .handler = CritHandler,
       .script = "drive B insert\nkey w\n",
       .made = 0,
       .message = "Error on drive      B: 'Drive not ready      ' !"},
      {.what = "write fault 10, ignore",
       .fault = "B:\\NEW=mkdir,critical=10",
       .handler = CritHandler,
       .script = "key i\n",
       .made = 0,
       .message = "Error on drive      B: 'Write error  ' !"},
      {.what = "code 20",
       .fault = "B:\\NEW=mkdir,critical=4",
       .handler = beyond_the_table,
       .script = "key a\n",
       .made = -1,
       .message = "Error on drive      B: 'Unknown error     ' !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::dos_reset();
    // The whole list of messages is compared below, so texts of the previous case must be gone.
    pc::text_log_clear();
    drive('B', c.drive_options);
    if (!c.fault.empty()) option("--fault", c.fault);
    start(c.script);
    // Drive, fault, script and handler must all be set before mkdir, which raises the error and
    // opens the window within the call.
    pc::harderr(c.handler);
    EXPECT_EQ(pc::mkdir("B:\\NEW"), c.made);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
  }
}

}  // namespace
