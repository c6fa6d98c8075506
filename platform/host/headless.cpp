#include "host/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pc/display.h"
#include "dos/dos_host.h"
#include "host/gif_record.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"

namespace pc {

namespace {

std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A script line's command: its first word, the words after it as the help
// shows them, and what it does in one line. exact_words: a line of the
// command has just these words; otherwise its reader checks them.
struct ScriptCommand {
  const char* name;
  const char* arguments;
  const char* description;
  bool exact_words;
};

const std::vector<ScriptCommand> commands = {
    {"key", "NAME", "presses and releases a key (names below)", true},
    {"type", "TEXT", "types the rest of the line literally", false},
    {"hold", "NAME MS", "a key held down for MS milliseconds", true},
    {"move", "X Y", "moves the mouse pointer", true},
    {"down", "", "presses the left mouse button", true},
    {"up", "", "releases the left mouse button", true},
    {"click", "X Y", "move, down, 50 ms, up", true},
    {"wait", "MS", "lets MS milliseconds pass before the next event", true},
    {"screenshot", "FILE", "a PNG of the screen now", true},
    {"drive", "L insert", "a medium goes in (ends 'empty' and read errors)", false},
    {"drive", "L eject", "the medium comes out: 'drive not ready'", false},
    {"drive", "L protect", "write-protects the medium", false},
    {"drive", "L unprotect", "removes the write protection", false},
    {"drive", "L readerror NAME", "every read of L:\\NAME raises a data error", false},
    {"fault", "L:\\PATH OP [critical=CODE]", "as --fault, from this line on", false},
};

// The row the line's words fit, nullptr when none does.
const ScriptCommand* command_for(const std::vector<std::string>& words) {
  for (const ScriptCommand& c : commands)
    if (words[0] == c.name && (!c.exact_words || words.size() == 1 + split_words(c.arguments).size())) return &c;
  return nullptr;
}

bool parse_number(const std::string& s, long max, long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end || v < 0 || v > max) return false;
  *value = v;
  return true;
}

}  // namespace

std::string script_help() {
  std::string text = "\nScript lines (# starts a comment):\n";
  for (const ScriptCommand& c : commands) {
    std::string usage = std::string("  ") + c.name + (*c.arguments ? " " : "") + c.arguments;
    usage.resize(std::max<std::size_t>(usage.size() + 2, 26), ' ');
    text += usage + c.description + "\n";
  }
  return text +
         "Key names: Tab, Shift+Tab, Enter, Ctrl+Enter, Esc, Backspace, Del, Ins, Home,\n"
         "End, PgUp, PgDn, Left, Right, Up, Down, Space, F1..F10, a printable character;\n"
         "any of Alt+, Ctrl+, Shift+ before any (the word the enhanced BIOS stores;\n"
         "where it stores nothing, only port 60h sees the key).\n";
}

bool parse_script(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
  std::istringstream in(text);
  std::string line;
  std::uint64_t t = 0;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "script line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w = split_words(line);
    if (w.empty() || w[0][0] == '#') continue;
    ScriptEvent e{};
    e.due_ms = t;
    e.line = number;
    auto add = [&](ScriptEvent::Kind kind) {
      e.kind = kind;
      events->push_back(e);
    };
    const std::string& cmd = w[0];
    const std::string unreadable = "cannot read '" + line + "'";
    if (!command_for(w)) return fail(unreadable);
    long a = 0, b = 0;
    if (cmd == "key") {
      if (!key_from_name(w[1], &e.key)) return fail("unknown key '" + w[1] + "'");
      add(ScriptEvent::KeyPress);
      add(ScriptEvent::KeyRelease);
    } else if (cmd == "type") {
      if (line.find("type ") == std::string::npos) return fail(unreadable);
      std::string rest = line.substr(line.find("type ") + 5);
      for (char c : rest) {
        if (!key_from_char(c, &e.key)) return fail(std::string("no key types '") + c + "'");
        add(ScriptEvent::KeyPress);
        add(ScriptEvent::KeyRelease);
      }
    } else if (cmd == "hold") {
      if (!key_from_name(w[1], &e.key)) return fail("unknown key '" + w[1] + "'");
      if (!parse_number(w[2], 3600000, &a)) return fail("bad duration '" + w[2] + "'");
      add(ScriptEvent::KeyPress);
      t += static_cast<std::uint64_t>(a);
      e.due_ms = t;
      add(ScriptEvent::KeyRelease);
    } else if (cmd == "move" || cmd == "click") {
      if (!parse_number(w[1], 639, &a) || !parse_number(w[2], 479, &b))
        return fail("coordinates must be 0..639 and 0..479");
      e.x = static_cast<int>(a);
      e.y = static_cast<int>(b);
      add(ScriptEvent::Move);
      if (cmd == "click") {
        add(ScriptEvent::Down);
        t += Headless::kClickMs;
        e.due_ms = t;
        add(ScriptEvent::Up);
      }
    } else if (cmd == "down") {
      add(ScriptEvent::Down);
    } else if (cmd == "up") {
      add(ScriptEvent::Up);
    } else if (cmd == "wait") {
      if (!parse_number(w[1], 3600000, &a)) return fail("bad duration '" + w[1] + "'");
      t += static_cast<std::uint64_t>(a);
    } else if (cmd == "screenshot") {
      e.arg = w[1];
      add(ScriptEvent::Screenshot);
    } else if (cmd == "drive" || cmd == "fault") {
      std::string why;
      if (dos_script_line(w, &why, false) != 1) return fail(why);
      e.words = w;
      add(ScriptEvent::Dos);
    }
  }
  return true;
}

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
    case ScriptEvent::Down:
    case ScriptEvent::Up:
      return true;
  }
  return false;
}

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
        out += (held ? "hold " : "key ") + key_name(e.key) + (held ? " " + std::to_string(held) : "") + "\n";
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
        for (const std::string& w : e.words) out += w + (&w == &e.words.back() ? "\n" : " ");
        break;
    }
  }
  return out;
}

Headless::Headless(std::vector<ScriptEvent> events) : events_(std::move(events)), applied_(events_.size(), false) {}

bool Headless::blocked(const ScriptEvent& e) const {
  return e.kind == ScriptEvent::KeyPress && e.key.stored && (kbd_full() || kbd_modifier_pending());
}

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
  applied_[i] = true;
  while (next_ < events_.size() && applied_[next_]) ++next_;
  const ScriptEvent& e = events_[i];
  switch (e.kind) {
    case ScriptEvent::KeyPress:
      kbd_scan(e.key.make);
      if (e.key.stored) kbd_push(e.key.word, e.key.modifiers);
      break;
    case ScriptEvent::KeyRelease:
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
      std::vector<std::uint8_t> rgb(640 * 480 * 3);
      render_frame(rgb.data());
      if (!write_png(e.arg, rgb.data(), 640, 480))
        std::fprintf(stderr, "%s: script line %d: cannot write %s\n", program_name().c_str(), e.line, e.arg.c_str());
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
  if (++idle_polls_ < kIdlePolls) return;
  idle_polls_ = 0;
  const std::size_t i = candidate();
  if (i >= events_.size()) stuck();
  // Idle: the clock jumps to the next event that can go.
  if (events_[i].due_ms > clock_) clock_ = events_[i].due_ms;
}

void Headless::wait(unsigned ms) {
  clock_ += ms;
  // Time counts only while it brings an event nearer.
  if (candidate() < events_.size()) idle_polls_ = 0;
}

// Every line was carried out once its first event was applied: a key's or
// a click's release still pending belongs to a line already done.
bool Headless::script_done() {
  for (std::size_t i = next_; i < events_.size(); ++i)
    if (!applied_[i] && (i == 0 || !applied_[i - 1] || events_[i - 1].line != events_[i].line)) return false;
  return true;
}

void Headless::stuck() {
  RunEnd end{script_done(), false, 0};
  if (next_ < events_.size())
    end.message = "script line " + std::to_string(events_[next_].line) +
                  ": the key could not be delivered (the keyboard buffer stayed full, or an earlier"
                  " key's Alt, Ctrl or Shift was still down) while the program waited without reading keys";
  else
    end.message = "the script ran out while the program waited for input";
  end_run(end);
}

}  // namespace pc
