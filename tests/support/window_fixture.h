// Window tests: a real X server (Xvfb on a display number it picks itself,
// one per test suite), a program started in its window, real X input
// through xdotool, and what the X server shows of the window. The server
// runs with key auto-repeat off, so that a slow machine cannot turn one key
// press into several, and without a reset when its last client leaves (a
// keyboard layout set by setxkbmap stays).
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "host_files.h"
#include "process.h"
#include "images.h"

namespace testsupport {

bool on_path(const std::string& tool);

// Runs a shell command line; its standard output without trailing blanks
// and line ends, empty when the command failed or outlasted the patience.
std::string command_output(const std::string& line);

// Polls done until it holds or the patience (generous, as a loaded CI
// machine may be slow) runs out; whether it held.
bool wait_until(const std::function<bool()>& done);

// Where a window is on the X screen, and its size.
struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Geometry&) const = default;
};

class WindowFixture : public ::testing::Test {
 protected:
  // The X server of the suite, on a 1600 x 1200 screen with DISPLAY
  // pointing at it; not started without Xvfb and xdotool.
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static bool x_server_running();  // whether the suite's server started
  // Skips the test without Xvfb and xdotool; fails when the server did
  // not start.
  void SetUp() override;
  // Kills the program when it still runs.
  void TearDown() override;

  // Starts the command as a window program with the test's standard input
  // and waits for its window: shown, its name matching title (a regular
  // expression), with the keyboard focus.
  void start_window(Command command, const std::string& title);
  // Runs xdotool with the arguments (shell words); fails the test when it
  // fails.
  void xdo(const std::string& args);
  // Moves the pointer to a point of the window and clicks the button.
  void click(int x, int y, int button = 1);
  // The window's name, "" when it cannot be read.
  std::string window_name();
  // Waits until the window has the name.
  bool titled(const std::string& name);
  Geometry geometry();
  // Waits until the window has the size.
  bool sized(int w, int h);
  // The colour the X server shows at a point of the window, "R G B".
  std::string window_pixel(int x, int y);
  // What the whole window shows; empty when it cannot be read.
  Image window_image();
  // Waits until the window shows the image: "" then, else what differs
  // (compare_images, the actual image written beside expected_path).
  std::string shows(const Image& expected, const std::string& expected_path);
  // Asks the window to close, as a window manager's close button does.
  bool close_window();
  // Whether the program still runs.
  bool running();
  // The program's exit code once it has ended: -1 when it did not end
  // normally, -2 when it was killed after the patience ran out.
  int exit_code();

  std::string window_;  // the X window id

 private:
  pid_t program_ = -1;
  bool ended_ = false;
  int exit_code_ = -1;
  TempDir scratch_{"plv3_window"};  // the window's pictures as read
};

// A windowed program the tests start: leak checking off in sanitizer
// builds. LeakSanitizer's tracer crashes among the X11 and D-Bus threads
// SDL runs at exit, and those libraries keep caches to the end anyway; the
// headless tests check the program's own memory. XDG_RUNTIME_DIR is the
// test's folder runtime_dir: without it the audio library makes a pulse-*
// folder in the temp folder and a link to it in the home folder.
void as_window_program(Command* command, const std::string& runtime_dir);

}  // namespace testsupport
