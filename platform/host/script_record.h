// What the user did in a window, written down as the headless front end's
// script lines, so that `--headless --script` replays it: keys by their
// names (`key Alt+s`), typed text (`type \DEMO`), pointer moves, left button
// presses and releases, drive events, and `wait` lines for the time between
// them, all as the machine took them in.
//
// Characters typed less than kTypingGapMs apart go into one `type` line at
// the time of its first character; the time they took is added to the wait
// after it, so that every line keeps its time from the start of the run.
#pragma once
#include <cstdint>
#include <string>

#include "pc/keys.h"

namespace pc {

constexpr std::uint64_t kTypingGapMs = 250;

struct ScriptRecord {
  std::string text;                           // the lines written so far
  std::uint64_t line_ms = 0;                  // the time of the last line
  std::string typing;                         // characters of a type line not yet written
  std::uint64_t typing_ms = 0, typed_ms = 0;  // its first and its last character
  int x = -1, y = -1;                         // the pointer as last moved
  bool down = false;                          // the left button
};

// A key word that went into the BIOS buffer at now_ms.
void script_record_key(ScriptRecord& r, const KeyStroke& key, std::uint64_t now_ms);
// The pointer at x, y (0..639, 0..479); the same place again writes nothing.
void script_record_move(ScriptRecord& r, int x, int y, std::uint64_t now_ms);
// The buttons now (bit 0 the left one, the only one a script has).
void script_record_buttons(ScriptRecord& r, int buttons, std::uint64_t now_ms);
// Any other line, written as it is ("drive A eject").
void script_record_line(ScriptRecord& r, const std::string& line, std::uint64_t now_ms);
// The script, with a first comment line; what is still being typed is
// written.
std::string script_record_text(ScriptRecord& r);

}  // namespace pc
