// The headless front end: a virtual clock and a script of input events.
//
// Time moves only by delay, and by the idle rule: a program that keeps
// polling keyboard or mouse without delay and without anything new
// happening is idle, and after kIdlePolls such polls the clock jumps to the
// next scripted event. One event is applied per poll, so each is seen by a
// poll before the next; a click holds the button for kClickMs, as a hand
// does, so that code which polls the mouse and the keyboard in turn sees
// the press. Keys wait while the keyboard buffer is full or while an
// earlier key's modifier is still down. When the script has run out and
// the program is idle (or keeps waiting for kIdleEndMs of machine time),
// the run ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "keys.h"

namespace pc {

struct ScriptEvent {
  enum Kind { KeyPress, KeyRelease, Move, Down, Up, Screenshot, Dos } kind;
  std::uint64_t due_ms;  // machine time at which it may be applied
  int line;              // script line, for messages
  KeyStroke key;
  int x, y;
  std::string arg;                  // screenshot file
  std::vector<std::string> words;   // a DOS line (drive, fault)
};

// Parses a script; false with "line N: ..." in error on a bad line.
bool parse_script(const std::string& text, std::vector<ScriptEvent>* events, std::string* error);

class Headless : public Frontend {
 public:
  static constexpr int kIdlePolls = 256;
  static constexpr std::uint64_t kIdleEndMs = 10000;
  static constexpr std::uint64_t kClickMs = 50;

  explicit Headless(std::vector<ScriptEvent> events = {});
  void poll() override;
  void wait(unsigned ms) override;
  std::uint64_t now_ms() override { return clock_; }
  bool script_done() override;

 private:
  bool apply_next();
  bool ready(const ScriptEvent& e) const;
  [[noreturn]] void ran_out();

  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
  std::uint64_t clock_ = 0;
  std::uint64_t last_event_ms_ = 0;
  int idle_polls_ = 0;
  bool polled_ = false;  // the program polled since the last event
};

}  // namespace pc
