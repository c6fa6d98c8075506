// The window front end in a real X server: the tests start Xvfb, run the
// echo program in its window and drive it with real X input (xdotool),
// then read what the program saw from its echo file, the picture from the
// X server, and its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_files.h"
#include "process.h"
#include "images.h"
#include "pc/text_screen.h"
#include "window_fixture.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using testsupport::command_output;
using testsupport::wait_until;

class WindowTest : public testsupport::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!layout_.empty()) {
      if (!testsupport::on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is needed";
      ASSERT_EQ(std::system(("setxkbmap " + layout_).c_str()), 0) << "setxkbmap " << layout_;
    }
    // A folder of this run's own: runs of other builds may go on at the same time.
    folder_ = std::make_unique<testsupport::TempDir>("plv3_window");
    ASSERT_NE(folder_->path(), "");
    std::string base = folder_->path() + "/run";
    echo_path_ = base + ".echo";
    state_path_ = base + ".json";
    floppy_dir_ = base + ".b";
    mkdir(floppy_dir_.c_str(), 0700);
    testsupport::Command echo;
    echo.argv = {ECHO_EXE, "--scale", scale_, "--state", state_path_, "--drive=B=" + floppy_dir_ + ",floppy=4"};
    if (exit_at_end_) echo.argv.push_back("--exit-at-end");
    echo.env = {{"WINDOW_ECHO_OUT", echo_path_}};
    start_window(echo, "^PLV3 setup - drive A:$");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] { return !read_lines(echo_path_).empty(); })) << "the program did not start";
    // The pointer inside the window.
    xdo("mousemove --window " + window_ + " 10 10");
  }

  void TearDown() override {
    WindowFixture::TearDown();
    if (!layout_.empty()) {
      EXPECT_EQ(std::system("setxkbmap us"), 0) << "the US layout is set back";
    }
    folder_.reset();
  }

  // What the program echoed after its start line.
  std::vector<std::string> echoed() {
    std::vector<std::string> lines = read_lines(echo_path_);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  // Presses each key (xdotool names) in turn, then Ctrl+Q, and expects the
  // program to have read the given lines.
  void expect_keys(const std::vector<std::pair<std::string, std::string>>& table) {
    std::string keys;
    std::vector<std::string> expected;
    for (const auto& [key, line] : table) {
      keys += " " + key;
      expected.push_back(line);
    }
    expected.push_back("key 17 flags 4");
    xdo("key --delay 20" + keys + " ctrl+q");
    EXPECT_EQ(exit_code(), 7);
    EXPECT_EQ(echoed(), expected);
  }

  // The colour the X server shows at a point of the PC screen (scale 2).
  std::string pc_pixel(int x, int y) { return window_pixel(2 * x + 1, 2 * y + 1); }

  std::unique_ptr<testsupport::TempDir> folder_;
  std::string echo_path_, state_path_, floppy_dir_;
  // Set by a derived fixture before its SetUp: the keyboard layout of the
  // X server (empty: as it starts), the --scale, the --exit-at-end option.
  std::string layout_, scale_ = "2";
  bool exit_at_end_ = true;
};

class GermanLayout : public WindowTest {
 protected:
  void SetUp() override {
    layout_ = "de";
    WindowTest::SetUp();
  }
};

// The keys are pressed by their keysyms in the German layout, so xdotool
// sends the German keyboard's keycodes; AltGr is held by its own keysym.
TEST_F(GermanLayout, TypedCharactersFollowTheLayout) {
  xdo("key --delay 20 d shift+period keydown ISO_Level3_Shift key ssharp keyup ISO_Level3_Shift "
      "key --delay 20 y z minus shift+period");
  xdo("key --delay 20 alt+z ctrl+z ctrl+q");
  EXPECT_EQ(exit_code(), 7);
  EXPECT_EQ(echoed(), (std::vector<std::string>{
                          "key 100 flags 0", "key 58 flags 2", "key 92 flags 8", "key 121 flags 0", "key 122 flags 0",
                          "key 45 flags 0", "key 58 flags 2", "key 0 44 flags 8", "key 26 flags 4", "key 17 flags 4"}))
      << "d:\\yz-: (AltGr sets the Alt flag, as on a PC), then Alt+Z and Ctrl+Z by the keys' labels";
}

TEST_F(WindowTest, KeysArriveAsPcKeys) {
  expect_keys({
      {"a", "key 97 flags 0"},         {"shift+a", "key 65 flags 2"},     {"z", "key 122 flags 0"},
      {"1", "key 49 flags 0"},         {"shift+1", "key 33 flags 2"},     {"0", "key 48 flags 0"},
      {"minus", "key 45 flags 0"},     {"equal", "key 61 flags 0"},       {"bracketleft", "key 91 flags 0"},
      {"semicolon", "key 59 flags 0"}, {"apostrophe", "key 39 flags 0"},  {"grave", "key 96 flags 0"},
      {"backslash", "key 92 flags 0"}, {"comma", "key 44 flags 0"},       {"period", "key 46 flags 0"},
      {"slash", "key 47 flags 0"},     {"shift+slash", "key 63 flags 2"}, {"space", "key 32 flags 0"},
      {"Return", "key 13 flags 0"},    {"Escape", "key 27 flags 0"},      {"BackSpace", "key 8 flags 0"},
      {"Tab", "key 9 flags 0"},        {"F1", "key 0 59 flags 0"},        {"F10", "key 0 68 flags 0"},
      {"Up", "key 0 72 flags 0"},      {"Down", "key 0 80 flags 0"},      {"Left", "key 0 75 flags 0"},
      {"Right", "key 0 77 flags 0"},   {"Home", "key 0 71 flags 0"},      {"End", "key 0 79 flags 0"},
      {"Prior", "key 0 73 flags 0"},   {"Next", "key 0 81 flags 0"},      {"Insert", "key 0 82 flags 0"},
      {"Delete", "key 0 83 flags 0"},
  });
}

TEST_F(WindowTest, ModifiedKeysArriveAsPcCodes) {
  expect_keys({
      {"alt+s", "key 0 31 flags 8"},
      {"alt+a", "key 0 30 flags 8"},
      {"ctrl+Return", "key 10 flags 4"},
      {"shift+Tab", "key 0 15 flags 2"},
      {"ctrl+a", "key 1 flags 4"},
      {"shift+F1", "key 0 84 flags 2"},
      {"Alt_R+s", "key 0 31 flags 8"},  // the right Alt of a US layout is Alt
  });
}

// The numeric keypad: cursor keys with NumLock off, digits with it on.
// The keys are named by their NumLock-off keysyms, so xdotool presses the
// same keycodes whatever the NumLock state.
TEST_F(WindowTest, KeypadFollowsNumLock) {
  expect_keys({
      {"KP_Home", "key 0 71 flags 0"},
      {"KP_Delete", "key 0 83 flags 0"},
      {"KP_Add", "key 43 flags 0"},
      {"KP_Enter", "key 13 flags 0"},
      {"Num_Lock KP_Home", "key 55 flags 0"},
      {"KP_Insert", "key 48 flags 0"},
      {"KP_Delete", "key 46 flags 0"},
      {"KP_Multiply", "key 42 flags 0"},
      {"Num_Lock KP_Up", "key 0 72 flags 0"},
  });
}

// Host keys choose a drive and eject its diskette; the program sees none
// of them.
TEST_F(WindowTest, HostKeysEjectTheChosenDrive) {
  xdo("key --delay 20 ctrl+alt+b ctrl+alt+2 x");
  EXPECT_TRUE(titled("PLV3 setup - drive B: (ejected)")) << window_name();
  xdo("key ctrl+alt+3");
  EXPECT_TRUE(titled("PLV3 setup - drive B: (protected)")) << window_name();
  xdo("key ctrl+q");
  EXPECT_EQ(exit_code(), 7);
  EXPECT_EQ(echoed(), (std::vector<std::string>{"key 120 flags 0", "key 17 flags 4"}));
}

// A resized window keeps an integer scale, the screen centred on black;
// the mouse still lands on the PC pixel under it.
TEST_F(WindowTest, ResizedWindowKeepsAnIntegerScaleCentredOnBlack) {
  // The pointer moves just before the resize, so both reach the program
  // in one batch; the move was made on the old placement: PC 10, 10.
  xdo("mousemove --window " + window_ + " 20 20 windowmove " + window_ + " 0 0 windowsize " + window_ + " 1500 1100");
  ASSERT_TRUE(sized(1500, 1100));
  // Scale 2 (1280 x 960) at 110, 70.
  struct Point {
    int x, y;
    const char* rgb;
  };
  const Point points[] = {
      {5, 5, "0 0 0"},
      {109, 500, "0 0 0"},
      {111, 71, "255 255 85"},
      {131, 91, "0 0 0"},        // pointer tip
      {133, 93, "255 255 255"},  // inside the arrow
      {110 + 638, 71, "255 255 85"},
      {110 + 642, 71, "0 0 170"},
      {110 + 1278, 1028, "0 0 170"},
      {110 + 1281, 500, "0 0 0"},
      {800, 1031, "0 0 0"},
      {800, 69, "0 0 0"},
  };
  for (const Point& p : points) {
    std::string seen;
    EXPECT_TRUE(wait_until([&] { return (seen = window_pixel(p.x, p.y)) == p.rgb; }))
        << "at " << p.x << "," << p.y << " the window shows " << seen << ", not " << p.rgb;
  }
  xdo("mousemove --window " + window_ + " 310 170 click 1 mousemove --window " + window_ +
      " 1495 5 click 1 key ctrl+q");
  EXPECT_EQ(exit_code(), 7);
  EXPECT_EQ(echoed(), (std::vector<std::string>{"mouse 100 50 1", "mouse 100 50 0", "mouse 639 0 1", "mouse 639 0 0",
                                                "key 17 flags 4"}));
}

// Fullscreen is a request to the window manager, so these tests run one
// (openbox) on the X server.
class Fullscreen : public WindowTest {
 protected:
  static bool tools() { return testsupport::on_path("openbox") && testsupport::on_path("xprop"); }

  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    if (!x_server_running() || !tools()) return;
    testsupport::Command openbox;
    openbox.argv = {"/usr/bin/env", "openbox", "--sm-disable"};
    openbox.stdout_path = openbox.stderr_path = "/dev/null";
    manager_ = testsupport::start(openbox);
    managing_ = wait_until(
        [] { return command_output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
  }

  static void TearDownTestSuite() {
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
    WindowTest::TearDownTestSuite();
  }

  void SetUp() override {
    if (!tools()) GTEST_SKIP() << "openbox and xprop are needed";
    // Without the X server the window fixture skips or fails on its own.
    if (x_server_running()) {
      ASSERT_TRUE(managing_) << "openbox did not start";
    }
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string extents;
    ASSERT_TRUE(wait_until([&] {
      return (extents = command_output("xprop -id " + window_ + " _NET_FRAME_EXTENTS")).find('=') != std::string::npos;
    })) << "the window manager does not manage the window: "
        << extents;
    xdo("windowfocus --sync " + window_);
  }

  // The echo program's picture at scale 2 on black in a window of the size,
  // the pointer's tip at the PC screen's bottom right corner.
  static testsupport::Image expected_picture(int w, int h) {
    testsupport::Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 0)};
    const int left = (w - 1280) / 2, top = (h - 960) / 2;
    for (int y = 0; y < 960; ++y)
      for (int x = 0; x < 1280; ++x) {
        bool tip = x / 2 == 639 && y / 2 == 479;
        bool yellow = x / 2 < 320 && y / 2 < 240;
        std::uint8_t rgb[3] = {0, 0, 170};
        if (yellow) rgb[0] = rgb[1] = 255, rgb[2] = 85;
        if (tip) rgb[0] = rgb[1] = rgb[2] = 0;
        std::copy(rgb, rgb + 3, &image.rgb[((static_cast<std::size_t>(top) + y) * w + left + x) * 3]);
      }
    return image;
  }

  static inline pid_t manager_ = -1;
  static inline bool managing_ = false;
};

// Alt+Enter fills the screen with the picture at an integer scale centred
// on black, and a second Alt+Enter gives the window back; the program never
// sees the key.
TEST_F(Fullscreen, AltEnterTogglesFullscreen) {
  xdo("key alt+Return");
  ASSERT_TRUE(sized(1600, 1200)) << geometry().w << "x" << geometry().h;
  EXPECT_EQ(geometry(), (testsupport::Geometry{0, 0, 1600, 1200}));
  xdo("mousemove 1599 1199");
  EXPECT_EQ(shows(expected_picture(1600, 1200), ::testing::TempDir() + "plv3_window_fullscreen"), "");
  xdo("key alt+Return");
  EXPECT_TRUE(sized(1280, 960)) << geometry().w << "x" << geometry().h;
  xdo("key ctrl+q");
  EXPECT_EQ(exit_code(), 7);
  EXPECT_EQ(echoed(), (std::vector<std::string>{"key 17 flags 4"}));
}

class LargeScale : public WindowTest {
 protected:
  void SetUp() override {
    scale_ = "8";
    WindowTest::SetUp();
  }
};

// --scale 8 would not fit the 1600 x 1200 screen: the largest scale that
// does (2) is taken.
TEST_F(LargeScale, ScaleNeverMakesTheWindowLargerThanTheScreen) {
  EXPECT_TRUE(sized(1280, 960)) << geometry().w << "x" << geometry().h;
}

class TextScreenAtTheEnd : public WindowTest {
 protected:
  void SetUp() override {
    exit_at_end_ = false;
    WindowTest::SetUp();
  }
};

// Without --exit-at-end the window shows the PC's text screen after the
// program, what it printed after leaving graphics and the DOS prompt of its
// current directory, until a key; the exit code is the program's.
TEST_F(TextScreenAtTheEnd, ShowsWhatTheProgramPrintedUntilAKey) {
  xdo("key ctrl+q");
  ASSERT_TRUE(titled("PLV3 setup - ended (press a key)")) << window_name();
  pc::TextScreen screen;
  pc::text_clear(screen);
  pc::text_write(screen, "Echo program ended.\r\n\r\nB:\\>");
  std::vector<std::uint8_t> text(pc::kTextWidth * pc::kTextHeight * 3);
  pc::text_render(screen, text.data());
  // Scale 2 in the 1280 x 960 window: 1280 x 800 at 0, 80, black around.
  testsupport::Image expected{1280, 960, std::vector<std::uint8_t>(1280 * 960 * 3, 0)};
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1280; ++x)
      for (int c = 0; c < 3; ++c)
        expected.rgb[((y + 80) * 1280 + x) * 3 + c] = text[((y / 2) * pc::kTextWidth + x / 2) * 3 + c];
  EXPECT_EQ(shows(expected, ::testing::TempDir() + "plv3_window_text_screen"), "");
  EXPECT_TRUE(running()) << "the window waits for a key";
  xdo("key x");
  EXPECT_EQ(exit_code(), 7);
  EXPECT_EQ(echoed(), (std::vector<std::string>{"key 17 flags 4"}));
}

TEST_F(WindowTest, MouseButtonsAndPositionScaleBack) {
  xdo("mousemove --window " + window_ + " 200 100 click 1 mousemove --window " + window_ +
      " 640 480 click 3 mousemove --window " + window_ + " 1279 959 click 2 key ctrl+q");
  EXPECT_EQ(exit_code(), 7);
  EXPECT_EQ(echoed(),
            (std::vector<std::string>{"mouse 100 50 1", "mouse 100 50 0", "mouse 320 240 2", "mouse 320 240 0",
                                      "mouse 639 479 4", "mouse 639 479 0", "key 17 flags 4"}));
}

// Palette colours through the DAC, scaled, and the driver's pointer drawn
// from its masks with its hot spot at the mouse position.
TEST_F(WindowTest, WindowShowsTheScreenAndThePointer) {
  xdo("mousemove --window " + window_ + " 800 600");
  struct Point {
    int x, y;
    const char* rgb;
  };
  const Point points[] = {
      {100, 100, "255 255 85"},   // colour 14
      {500, 100, "0 0 170"},      // colour 1
      {400, 300, "0 0 0"},        // pointer tip: screen mask 0
      {401, 301, "255 255 255"},  // inside the arrow: cursor mask 1 inverts colour 0
      {405, 300, "0 0 170"},      // beside the arrow: screen unchanged
  };
  for (const Point& p : points) {
    std::string seen;
    EXPECT_TRUE(wait_until([&] { return (seen = pc_pixel(p.x, p.y)) == p.rgb; }))
        << "at " << p.x << "," << p.y << " the window shows " << seen << ", not " << p.rgb;
  }
}

// Closing the window ends the run as a program ending with code 0.
TEST_F(WindowTest, ClosingTheWindowEndsTheRun) {
  ASSERT_TRUE(close_window());
  EXPECT_EQ(exit_code(), 0);
  const std::string state = testsupport::read_file(state_path_);
  EXPECT_NE(state.find("\"exit_code\": 0,"), std::string::npos) << state;
}

// Without a usable display the window is refused (SDL would fall back to a
// driver that shows nothing, and the program would wait unseen for ever),
// unless SDL_VIDEODRIVER asks for such a driver.
TEST(NoDisplay, WindowIsRefusedUnlessAnInvisibleDriverIsAsked) {
  struct Case {
    const char* display;  // nullptr: unset
    const char* driver;   // SDL_VIDEODRIVER, nullptr: unset
    bool runs;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},
      {":59999", nullptr, false},  // no server there
      {nullptr, "offscreen", true},
      {nullptr, "dummy", true},
  };
  for (const Case& c : cases) {
    std::string what = std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                       " SDL_VIDEODRIVER=" + (c.driver ? c.driver : "(unset)");
    testsupport::TempDir folder("plv3_nodisplay");
    ASSERT_NE(folder.path(), "");
    std::string echo = folder.path() + "/echo", err = folder.path() + "/err";
    testsupport::Command command;
    command.argv = {ECHO_EXE};
    command.stdin_path = "";
    command.stderr_path = err;
    auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    command.env = {{"WINDOW_ECHO_OUT", echo},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"DISPLAY", value(c.display)},
                   {"SDL_VIDEODRIVER", value(c.driver)}};
    testsupport::as_window_program(&command, folder.path());
    // A refused window opens no audio; without a session's XDG_RUNTIME_DIR
    // nothing else (the Wayland library's complaint) comes before the refusal.
    if (!c.runs) command.env.push_back({"XDG_RUNTIME_DIR", std::nullopt});
    pid_t pid = testsupport::start(command);
    ASSERT_GT(pid, 0) << "cannot start " << ECHO_EXE;
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid || !read_lines(echo).empty(); });
    bool started = !read_lines(echo).empty();
    if (started) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    const std::string message = testsupport::read_file(err);
    EXPECT_TRUE(ended) << what;
    EXPECT_EQ(started, c.runs) << what << ": " << message;
    if (!c.runs) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << what;
      EXPECT_EQ(message,
                "window_echo: cannot open a window (no display: DISPLAY is not set or its X server does not "
                "answer); use --headless\nTry 'window_echo --help'.\n")
          << what;
    }
  }
}

}  // namespace
