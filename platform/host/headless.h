// The headless front end: a virtual clock and a script of input events.
//
// Time moves only by delay, and by the idle rule: a program that keeps
// polling keyboard or mouse without anything new happening is idle, and
// after kIdlePolls such polls the clock jumps to the next scripted event.
// A poll itself takes no time. Events are applied in script order, one per
// poll, so each is seen by a poll before the next; a click holds the button
// for kClickMs, as a hand does, so that code which polls the mouse and the
// keyboard in turn sees the press. A key waits while the keyboard buffer is
// full or while an earlier key's modifier is still down; meanwhile the
// mouse, drive, fault and screenshot lines behind it go first, and the key
// goes in as soon as there is room, before any later key. When nothing is
// left that can ever be applied (the script ran out, or a key can never be
// delivered) the run ends after kIdlePolls empty polls, whether or not the
// program calls delay between them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "pc/keys.h"

namespace pc {

struct ScriptEvent {
  enum Kind { KeyPress, KeyRelease, Move, Down, Up, Screenshot, Dos } kind;
  std::uint64_t due_ms;  // machine time at which it may be applied
  int line;              // script line, for messages
  KeyStroke key;
  int x, y;
  std::string arg;                 // screenshot file
  std::vector<std::string> words;  // a DOS line (drive, fault)
};

// The script lines for --help: one "  NAME ARGUMENTS  DESCRIPTION" line per
// command (the table the parser reads), then the key names.
std::string script_help();

// Parses a script; false with "script line N: ..." in error on a bad line.
// Drive and fault lines are checked against the drive map.
bool parse_script(const std::string& text, std::vector<ScriptEvent>* events, std::string* error);

// The same input at the same time (the line it came from apart).
bool same_input(const ScriptEvent& a, const ScriptEvent& b);

// A script in canonical form (key, hold, move, down, up, wait, screenshot,
// drive and fault lines) that parses to the same events, line numbers apart.
std::string canonical_script(const std::vector<ScriptEvent>& events);

class Headless : public Frontend {
 public:
  static constexpr int kIdlePolls = 256;
  static constexpr std::uint64_t kClickMs = 50;

  explicit Headless(std::vector<ScriptEvent> events = {});
  void poll() override;
  void wait(unsigned ms) override;
  std::uint64_t now_ms() override { return clock_; }  // the virtual clock
  bool script_done() override;                        // every script line carried out

 private:
  // True for a key that cannot go in now (buffer full, a modifier pending).
  bool blocked(const ScriptEvent& e) const;
  // The event that may go next (due or not): the first one not applied, or
  // while that is a key that cannot be delivered, the first non-key event
  // behind it; events_.size() when there is none.
  std::size_t candidate() const;
  bool apply_next();  // applies the candidate when it is due; false when none is
  [[noreturn]] void stuck();

  std::vector<ScriptEvent> events_;
  std::vector<bool> applied_;
  std::size_t next_ = 0;  // first event not applied
  std::uint64_t clock_ = 0;
  int idle_polls_ = 0;
};

}  // namespace pc
