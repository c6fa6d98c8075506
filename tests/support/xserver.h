// A real X server for the window tests: Xvfb on a display number it picks
// itself, with key auto-repeat off so that a slow machine cannot turn one
// key press into several, and no reset when its last client leaves (a
// keyboard layout set by setxkbmap stays).
#pragma once
#include <sys/types.h>

#include <string>

#include "process.h"

namespace testsupport {

bool on_path(const std::string& tool);

// Runs a shell command; its standard output without trailing blanks and
// line ends, empty when the command failed.
std::string command_output(const std::string& command);

// A windowed program the tests start: leak checking off in sanitizer
// builds. LeakSanitizer's tracer crashes among the X11 and D-Bus threads
// SDL runs at exit, and those libraries keep caches to the end anyway; the
// headless tests check the program's own memory.
void as_window_program(Command* command);

class Xvfb {
 public:
  ~Xvfb() { stop(); }
  // Starts the server with the screen size ("1024x768x24") and points
  // DISPLAY at it; false when it did not start.
  bool start(const std::string& screen);
  void stop();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
