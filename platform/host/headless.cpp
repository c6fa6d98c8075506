/*
 * Plays a script in place of a user: parse_script turns its text into a list of events with due
 * times, and Headless feeds them to the keyboard, the mouse, the PNG writer and the DOS host. One
 * table of commands serves both the reading of lines and the help text. Time is a virtual clock,
 * moved on by wait() and, after enough polls in which nothing happened, by a jump to the next
 * event. A poll applies at most one event; when none can go any more, stuck() ends the run.
 * canonical_script goes the other way, from events back to script lines.
 */
#include "host/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pc/cp437.h"
#include "pc/display.h"
#include "dos/dos_host.h"
#include "host/gif_record.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/vga.h"
#include "host/png.h"
#include "pc/mouse_host.h"
#include "pc/keyboard_host.h"

namespace pc {

namespace {

std::vector<std::string> split_words(const std::string& line) {
  // The cast matters for UTF-8 text: isspace is undefined for the negative values that bytes from
  // 0x80 have where char is signed.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::string> words;
  for (auto at = line.begin(); (at = std::find_if_not(at, line.end(), space)) != line.end();) {
    const auto end = std::find_if(at, line.end(), space);
    words.emplace_back(at, end);
    at = end;
  }
  return words;
}

// A decimal 0..max into *value; false when s is none.
bool parse_number(const std::string& s, long max, long* value) {
  // strtol reads an empty string as 0 with *end at the terminator, so it would pass the test
  // below.
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // *end catches a tail as in "12x". A number too large for long comes back as LONG_MAX, which is
  // above the limits the readers here pass.
  if (*end || v < 0 || v > max) return false;
  *value = v;
  return true;
}

// One script line as its command's reader sees it: the line, its words,
// the event it fills in (due time and line number set), and the script's
// time, which the line may move on.
struct ScriptLine {
  // text, words and t refer to parse_script's variables, so a ScriptLine must not outlive the pass
  // of the loop that made it.
  const std::string& text;
  const std::vector<std::string>& words;
  ScriptEvent e;
  std::uint64_t& t;
  std::vector<ScriptEvent>* events;
  // Stores a copy of e, so a reader can change the due time and add the same event again under
  // another kind, key and line number kept.
  void add(ScriptEvent::Kind kind) {
    e.kind = kind;
    events->push_back(e);
  }
  std::string unreadable() const { return "cannot read '" + text + "'"; }
};

// A command's reader: "" when the line was read (its events added), else
// why it cannot be.
using ReadLine = std::string (*)(ScriptLine& l);

// w[1] is there because command_for has checked the word count of an exact_words row. Press and
// release fall due together, and separate polls deliver them.
std::string read_key(ScriptLine& l) {
  const std::vector<std::string>& w = l.words;
  if (!key_from_name(w[1], &l.e.key)) return "unknown key '" + w[1] + "'";
  l.add(ScriptEvent::KeyPress);
  l.add(ScriptEvent::KeyRelease);
  return "";
}

// A character as a message names it: 'ü' (U+00FC), or U+0001 for a control.
std::string character_name(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? std::string(code) : "'" + utf8_of(ch) + "' (" + code + ")";
}

// The rest of the line in UTF-8, typed in code page 437.
std::string read_type(ScriptLine& l) {
  const std::string& line = l.text;
  // Only a space after the command counts: a bare "type", or one followed by a tab, is refused
  // here.
  if (line.find("type ") == std::string::npos) return l.unreadable();
  // Cut from the raw line, not from the words, so spaces inside and at the end are typed as well;
  // "type  a" types a space and then a.
  const std::string rest = line.substr(line.find("type ") + 5);
  for (std::size_t at = 0; at < rest.size();) {
    char32_t ch;
    if (!utf8_next(rest, &at, &ch)) return "the text is no UTF-8 (at byte " + std::to_string(at + 1) + ")";
    int code = cp437_code(ch);
    if (code < 0) return "code page 437 has no " + character_name(ch);
    if (!key_from_char(static_cast<char>(code), &l.e.key)) return "no key types " + character_name(ch);
    // All characters share one due time; their order in the list and the one event a poll applies
    // keep them apart.
    l.add(ScriptEvent::KeyPress);
    l.add(ScriptEvent::KeyRelease);
  }
  return "";
}

std::string read_hold(ScriptLine& l) {
  const std::vector<std::string>& w = l.words;
  long a = 0;
  if (!key_from_name(w[1], &l.e.key)) return "unknown key '" + w[1] + "'";
  if (!parse_number(w[2], 3600000, &a)) return "bad duration '" + w[2] + "'";
  l.add(ScriptEvent::KeyPress);
  l.t += static_cast<std::uint64_t>(a);
  // The release ends the line's time: "hold F1 200" read at 100 ms presses at 100, releases at
  // 300, and the next line starts at 300.
  l.e.due_ms = l.t;
  l.add(ScriptEvent::KeyRelease);
  return "";
}

std::string read_move(ScriptLine& l) {
  const std::vector<std::string>& w = l.words;
  long a = 0, b = 0;
  if (!parse_number(w[1], kScreenWidth - 1, &a) || !parse_number(w[2], kScreenHeight - 1, &b))
    return "coordinates must be 0.." + std::to_string(kScreenWidth - 1) + " and 0.." +
           std::to_string(kScreenHeight - 1);
  l.e.x = static_cast<int>(a);
  l.e.y = static_cast<int>(b);
  l.add(ScriptEvent::Move);
  return "";
}

// Reading the move first checks the coordinates, so a bad click adds no events. The script's time
// moves on to the release, and the next line cannot fall between down and up.
std::string read_click(ScriptLine& l) {
  std::string why = read_move(l);
  if (!why.empty()) return why;
  l.add(ScriptEvent::Down);
  l.t += Headless::kClickMs;
  l.e.due_ms = l.t;
  l.add(ScriptEvent::Up);
  return "";
}

std::string read_down(ScriptLine& l) {
  l.add(ScriptEvent::Down);
  return "";
}

std::string read_up(ScriptLine& l) {
  l.add(ScriptEvent::Up);
  return "";
}

// Adds no event, only later due times; a wait behind the last event therefore leaves nothing in
// the list.
std::string read_wait(ScriptLine& l) {
  const std::vector<std::string>& w = l.words;
  long a = 0;
  if (!parse_number(w[1], 3600000, &a)) return "bad duration '" + w[1] + "'";
  l.t += static_cast<std::uint64_t>(a);
  return "";
}

std::string read_screenshot(ScriptLine& l) {
  l.e.arg = l.words[1];
  l.add(ScriptEvent::Screenshot);
  return "";
}

// drive and fault lines: checked against the drive map, carried out when due.
std::string read_dos(ScriptLine& l) {
  std::string why;
  if (dos_script_line(l.words, &why, false) != 1) return why;
  // Copied, as the event outlives the line's own word list.
  l.e.words = l.words;
  l.add(ScriptEvent::Dos);
  return "";
}

// A script line's command: its first word, the words after it as the help
// shows them, what it does in one line, and its reader. exact_words: a line
// of the command has just these words; otherwise its reader checks them.
struct ScriptCommand {
  const char* name;
  const char* arguments;
  const char* description;
  bool exact_words;
  ReadLine read;
};

// The first row that fits wins. The drive rows share a name and a reader and leave the word count
// open, so the first of them takes every drive line; the others are there for the help.
const std::vector<ScriptCommand> commands = {
    {"key", "NAME", "presses and releases a key (names below)", true, read_key},
    {"type", "TEXT", "types the rest of the line literally (UTF-8, in code page 437)", false, read_type},
    {"hold", "NAME MS", "a key held down for MS milliseconds", true, read_hold},
    {"move", "X Y", "moves the mouse pointer", true, read_move},
    {"down", "", "presses the left mouse button", true, read_down},
    {"up", "", "releases the left mouse button", true, read_up},
    {"click", "X Y", "move, down, 50 ms, up", true, read_click},
    {"wait", "MS", "lets MS milliseconds pass before the next event", true, read_wait},
    {"screenshot", "FILE", "a PNG of the screen now", true, read_screenshot},
    {"drive", "L insert", "a medium goes in (ends 'empty' and read errors)", false, read_dos},
    {"drive", "L eject", "the medium comes out: 'drive not ready'", false, read_dos},
    {"drive", "L protect", "write-protects the medium", false, read_dos},
    {"drive", "L unprotect", "removes the write protection", false, read_dos},
    {"drive", "L readerror NAME", "every read of L:\\NAME raises a data error", false, read_dos},
    {"fault", "L:\\PATH OP [critical=CODE]", "as --fault, from this line on", false, read_dos},
};

// The row the line's words fit, nullptr when none does. Each row's count of
// argument words is split once, not for every line it is matched against.
const ScriptCommand* command_for(const std::vector<std::string>& words) {
  // Counted on the first call: "X Y" gives 2, so a move line needs three words, and "" gives 0, so
  // down must stand alone. words must not be empty.
  static const std::vector<std::size_t> argument_words = [] {
    std::vector<std::size_t> counts;
    for (const ScriptCommand& c : commands) counts.push_back(split_words(c.arguments).size());
    return counts;
  }();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const ScriptCommand& c = commands[i];
    if (words[0] == c.name && (!c.exact_words || words.size() == 1 + argument_words[i])) return &c;
  }
  return nullptr;
}

}  // namespace

std::string script_help() {
  std::string text = "\nScript lines (# starts a comment):\n";
  for (const ScriptCommand& c : commands) {
    std::string usage = std::string("  ") + c.name + (*c.arguments ? " " : "") + c.arguments;
    // Descriptions start at column 26, or two spaces behind a longer usage: "  key NAME" is padded
    // from 10 to 26, the fault row grows from 34 to 36.
    usage.resize(std::max<std::size_t>(usage.size() + 2, 26), ' ');
    text += usage + c.description + "\n";
  }
  return text +
         "Key names: Tab, Shift+Tab, Enter, Ctrl+Enter, Esc, Backspace, Del, Ins, Home,\n"
         "End, PgUp, PgDn, Left, Right, Up, Down, Space, F1..F10, a printable character;\n"
         "any of Alt+, Ctrl+, Shift+ before any (the word the enhanced BIOS stores;\n"
         "where it stores nothing, only port 60h sees the key). Scripts are UTF-8: a\n"
         "character of code page 437 that no US key types (\xC3\xBC) goes in as typed\n"
         "with Alt and the keypad digits.\n";
}

// Due times add up over the lines through t. When a line fails, events keeps what was added before
// the failure.
bool parse_script(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
  std::istringstream in(text);
  std::string line;
  std::uint64_t t = 0;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "script line " + std::to_string(number) + ": " + utf8_valid(why);
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Splitting drops a carriage return anyway, but type takes the raw line and would try to type
    // it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w = split_words(line);
    if (w.empty() || w[0][0] == '#') continue;
    ScriptLine l{line, w, ScriptEvent{}, t, events};
    l.e.due_ms = t;
    l.e.line = number;
    const ScriptCommand* command = command_for(w);
    if (!command) return fail(l.unreadable());
    std::string why = command->read(l);
    if (!why.empty()) return fail(why);
  }
  return true;
}

// Line numbers are left out, so scripts that differ only in comments, blank lines or spelling (a
// click, or its move, down, wait and up) compare equal event by event.
bool same_input(const ScriptEvent& a, const ScriptEvent& b) {
  if (a.kind != b.kind || a.due_ms != b.due_ms) return false;
  switch (a.kind) {
    case ScriptEvent::KeyPress:
    case ScriptEvent::KeyRelease:
      return a.key.word == b.key.word && a.key.make == b.key.make && a.key.modifiers == b.key.modifiers &&
             a.key.stored == b.key.stored;
    case ScriptEvent::Move:
      return a.x == b.x && a.y == b.y;
    case ScriptEvent::Screenshot:
      return a.arg == b.arg;
    case ScriptEvent::Dos:
      return a.words == b.words;
    // Coordinates are not compared: a click's down carries those of its move, a down line sets
    // none.
    case ScriptEvent::Down:
    case ScriptEvent::Up:
      return true;
  }
  return false;
}

// t is the time a reader of the text written so far would have reached. A hold of 200 ms at 100
// and a key at 350 give "wait 100", the hold (t is now 300), "wait 50" and the key.
std::string canonical_script(const std::vector<ScriptEvent>& events) {
  std::string out;
  std::uint64_t t = 0;
  auto at = [&](std::uint64_t due) {
    if (due > t) out += "wait " + std::to_string(due - t) + "\n";
    t = due;
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ScriptEvent& e = events[i];
    at(e.due_ms);
    switch (e.kind) {
      case ScriptEvent::KeyPress: {
        // The parser puts each press right before its release.
        const std::uint64_t held = i + 1 < events.size() ? events[i + 1].due_ms - e.due_ms : 0;
        // A press and release due together become "key", even if the script said "hold" with 0.
        // Typed characters come out as key lines too.
        out += (held ? "hold " : "key ") + key_name(e.key) + (held ? " " + std::to_string(held) : "") + "\n";
        // The hold line itself moves the reader's time on, so the release that follows must not
        // produce a wait.
        t += held;
        break;
      }
      case ScriptEvent::KeyRelease:
        break;  // written with its press
      case ScriptEvent::Move:
        out += "move " + std::to_string(e.x) + " " + std::to_string(e.y) + "\n";
        break;
      case ScriptEvent::Down:
        out += "down\n";
        break;
      case ScriptEvent::Up:
        out += "up\n";
        break;
      case ScriptEvent::Screenshot:
        out += "screenshot " + e.arg + "\n";
        break;
      case ScriptEvent::Dos:
        // Compares addresses, not text, so an earlier word equal to the last one does not end the
        // line.
        for (const std::string& w : e.words) out += w + (&w == &e.words.back() ? "\n" : " ");
        break;
    }
  }
  return out;
}

// applied_ takes its length from events_, not from the emptied parameter, so events_ has to be
// declared first in the class.
Headless::Headless(std::vector<ScriptEvent> events) : events_(std::move(events)), applied_(events_.size(), false) {}

// A key that is not stored needs no room in the buffer and is never held back; neither are
// releases.
bool Headless::blocked(const ScriptEvent& e) const {
  return e.kind == ScriptEvent::KeyPress && e.key.stored && (kbd_full() || kbd_modifier_pending());
}

// The event to apply next. Behind a blocked key press, mouse, screenshot and DOS events may
// overtake, but no key event does, so keys keep their order and a release never precedes its
// press. The result is events_.size() when nothing can go.
std::size_t Headless::candidate() const {
  if (next_ >= events_.size() || !blocked(events_[next_])) return next_;
  std::size_t i = next_ + 1;
  while (i < events_.size() &&
         (applied_[i] || events_[i].kind == ScriptEvent::KeyPress || events_[i].kind == ScriptEvent::KeyRelease))
    ++i;
  return i;
}

bool Headless::apply_next() {
  const std::size_t i = candidate();
  if (i >= events_.size() || events_[i].due_ms > clock_) return false;
  // An event that overtook is only marked; next_ stays on the blocked key. With events 0 and 1
  // blocked and 2 done, next_ moves to 1 and then straight to 3.
  applied_[i] = true;
  while (next_ < events_.size() && applied_[next_]) ++next_;
  const ScriptEvent& e = events_[i];
  switch (e.kind) {
    case ScriptEvent::KeyPress:
      kbd_scan(e.key.make);
      if (e.key.stored) kbd_push(e.key.word, e.key.modifiers);
      break;
    case ScriptEvent::KeyRelease:
      // The break code is the make code with bit 7 set: 0x1E becomes 0x9E.
      kbd_scan(static_cast<std::uint8_t>(e.key.make | 0x80));
      break;
    case ScriptEvent::Move:
      mouse_host_move(e.x, e.y);
      break;
    case ScriptEvent::Down:
      mouse_host_buttons(1);
      break;
    case ScriptEvent::Up:
      mouse_host_buttons(0);
      break;
    case ScriptEvent::Screenshot: {
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
      render_frame(rgb.data());
      if (!write_png(e.arg, rgb.data(), kScreenWidth, kScreenHeight))
        std::fprintf(stderr, "%s: script line %d: cannot write %s\n", program_name().c_str(), e.line, e.arg.c_str());
      // The recording keeps this screen whether or not the PNG could be written.
      gif_record_screenshot(clock_);
      break;
    }
    case ScriptEvent::Dos: {
      std::string error;
      dos_script_line(e.words, &error);  // checked when the script was read
      break;
    }
  }
  return true;
}

void Headless::poll() {
  if (apply_next()) {
    idle_polls_ = 0;
    return;
  }
  // A few empty polls do not move time; only kIdlePolls of them with no event applied between
  // count as waiting for input.
  if (++idle_polls_ < kIdlePolls) return;
  idle_polls_ = 0;
  const std::size_t i = candidate();
  // stuck() must not return, since i is past the end of events_ here.
  if (i >= events_.size()) stuck();
  // Idle: the clock jumps to the next event that can go.
  if (events_[i].due_ms > clock_) clock_ = events_[i].due_ms;
}

// Applies nothing itself; events now due go at the next polls. With no candidate left the idle
// count stands, so a program that loops over wait and poll still reaches stuck().
void Headless::wait(unsigned ms) {
  clock_ += ms;
  // Time counts only while it brings an event nearer.
  if (candidate() < events_.size()) idle_polls_ = 0;
}

// Every line was carried out once its first event was applied: a key's or
// a click's release still pending belongs to a line already done.
bool Headless::script_done() {
  // A pending event is excused only right behind an applied one of its own line: a held key's
  // release is, but after the first press of "type ab" the second press is not.
  for (std::size_t i = next_; i < events_.size(); ++i)
    if (!applied_[i] && (i == 0 || !applied_[i - 1] || events_[i - 1].line != events_[i].line)) return false;
  return true;
}

void Headless::stuck() {
  RunEnd end{script_done(), false, 0};
  // An event left over means that next_ is a blocked key press with nothing behind it that may
  // overtake, hence the message about the key.
  if (next_ < events_.size())
    end.message = "script line " + std::to_string(events_[next_].line) +
                  ": the key could not be delivered (the keyboard buffer stayed full, or an earlier"
                  " key's Alt, Ctrl or Shift was still down) while the program waited without reading keys";
  else
    end.message = "the script ran out while the program waited for input";
  end_run(end);
}

}  // namespace pc
