/*
 * Turns a text script into a timed list of input events and feeds them to the emulated keyboard,
 * mouse and DOS, or saves a screenshot, while a program runs. parse_script stamps each event with
 * a machine time; Headless then walks the list in order, with next_ as the cursor and clock_ as
 * the time. Polls apply events, waits only advance the clock, and both can end the run through
 * ran_out once the list is used up.
 */
#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dos_host.h"
#include "keyboard.h"
#include "mouse.h"

namespace pc {

namespace {

std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Takes a whole decimal number from 0 to max. Trailing characters fail through *end, and a value
// too big for long comes back as LONG_MAX, above the limits passed here, so it fails too.
bool parse_number(const std::string& s, long max, long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end || v < 0 || v > max) return false;
  *value = v;
  return true;
}

}  // namespace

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
    // Pushes a copy of e, so a later change of e.due_ms touches only the events added after it.
    auto add = [&](ScriptEvent::Kind kind) {
      e.kind = kind;
      events->push_back(e);
    };
    const std::string& cmd = w[0];
    long a = 0, b = 0;
    if (cmd == "key" && w.size() == 2) {
      if (!key_from_name(w[1], &e.key)) return fail("unknown key '" + w[1] + "'");
      add(ScriptEvent::KeyPress);
      add(ScriptEvent::KeyRelease);
    } else if (cmd == "type" && line.find("type ") != std::string::npos) {
      // Taken from the raw line, not from the split words, so that runs of blanks are typed as
      // written.
      std::string rest = line.substr(line.find("type ") + 5);
      for (char c : rest) {
        if (!key_from_char(c, &e.key)) return fail(std::string("no key types '") + c + "'");
        add(ScriptEvent::KeyPress);
        add(ScriptEvent::KeyRelease);
      }
    } else if (cmd == "hold" && w.size() == 3) {
      if (!key_from_name(w[1], &e.key)) return fail("unknown key '" + w[1] + "'");
      if (!parse_number(w[2], 3600000, &a)) return fail("bad duration '" + w[2] + "'");
      add(ScriptEvent::KeyPress);
      // A hold of 500 at t = 100 presses at 100 and releases at 600, and the next line also starts
      // from 600.
      t += static_cast<std::uint64_t>(a);
      e.due_ms = t;
      add(ScriptEvent::KeyRelease);
    } else if ((cmd == "move" || cmd == "click") && w.size() == 3) {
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
    } else if (cmd == "down" && w.size() == 1) {
      add(ScriptEvent::Down);
    } else if (cmd == "up" && w.size() == 1) {
      add(ScriptEvent::Up);
    } else if (cmd == "wait" && w.size() == 2) {
      if (!parse_number(w[1], 3600000, &a)) return fail("bad duration '" + w[1] + "'");
      t += static_cast<std::uint64_t>(a);
    } else if (cmd == "screenshot" && w.size() == 2) {
      e.arg = w[1];
      add(ScriptEvent::Screenshot);
    } else if (cmd == "drive" || cmd == "fault") {
      e.words = w;
      add(ScriptEvent::Dos);
    } else {
      return fail("cannot read '" + line + "'");
    }
  }
  return true;
}

Headless::Headless(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

bool Headless::ready(const ScriptEvent& e) const {
  if (e.due_ms > clock_) return false;
  // Only a press can be held back beyond its due time. As events go in order, a blocked press also
  // holds up everything behind it.
  if (e.kind == ScriptEvent::KeyPress) return !kbd_full() && !kbd_modifier_pending();
  return true;
}

bool Headless::apply_next() {
  if (next_ >= events_.size() || !ready(events_[next_])) return false;
  const ScriptEvent& e = events_[next_++];
  last_event_ms_ = clock_;
  polled_ = false;
  switch (e.kind) {
    case ScriptEvent::KeyPress:
      kbd_scan(e.key.make);
      kbd_push(e.key.word, e.key.modifiers);
      break;
    case ScriptEvent::KeyRelease:
      // A release is the make code with bit 7 set: 1Eh becomes 9Eh.
      kbd_scan(static_cast<std::uint8_t>(e.key.make | 0x80));
      break;
    case ScriptEvent::Move: mouse_host_move(e.x, e.y); break;
    case ScriptEvent::Down: mouse_host_buttons(1); break;
    case ScriptEvent::Up: mouse_host_buttons(0); break;
    case ScriptEvent::Screenshot: {
      std::vector<std::uint8_t> rgb(640 * 480 * 3);
      render_frame(rgb.data());
      if (!write_png(e.arg, rgb.data(), 640, 480))
        std::fprintf(stderr, "%s: script line %d: cannot write %s\n", program_name().c_str(), e.line,
                     e.arg.c_str());
      break;
    }
    case ScriptEvent::Dos: {
      std::string error;
      if (dos_script_line(e.words, &error) != 1) {
        std::fprintf(stderr, "%s: script line %d: %s\n", program_name().c_str(), e.line,
                     error.empty() ? "unknown command" : error.c_str());
        std::fflush(stdout);
        std::exit(2);
      }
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
  polled_ = true;
  // The first 255 empty polls in a row return here; the 256th moves the clock, and the event
  // itself is left to a later poll.
  if (++idle_polls_ < kIdlePolls) return;
  idle_polls_ = 0;
  // ran_out does not return, which keeps events_[next_] below in range.
  if (next_ >= events_.size()) ran_out();
  // Idle: the clock jumps to the next event (a blocked key stays blocked).
  if (events_[next_].due_ms > clock_) clock_ = events_[next_].due_ms;
}

void Headless::wait(unsigned ms) {
  clock_ += ms;
  idle_polls_ = 0;
  // With the last event at 2000 and a poll since, the wait that brings the clock to 12000 ends the
  // run.
  if (next_ >= events_.size() && polled_ && clock_ - last_event_ms_ >= kIdleEndMs) ran_out();
}

// Every line was carried out once its first event was applied: a key's or
// a click's release still pending belongs to a line already done.
bool Headless::script_done() {
  // A click's Move, Down and Up share one line number, so after Move the other two no longer count
  // as open. next_ == 0 is tested first because next_ - 1 would then be out of range.
  for (std::size_t i = next_; i < events_.size(); ++i)
    if (next_ == 0 || events_[i].line != events_[next_ - 1].line) return false;
  return true;
}

void Headless::ran_out() { end_run({true, false, 0}); }

}  // namespace pc
