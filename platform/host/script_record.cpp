/*
 * Turns input events into script text. Plain characters gather in r.typing until another kind of
 * line, a pause or the request for the script flushes them, which keeps the lines in order. Text
 * is appended to r.text only in put, which turns time differences into wait lines.
 */
#include "host/script_record.h"

#include <algorithm>

namespace pc {

namespace {

void put(ScriptRecord& r, const std::string& line, std::uint64_t ms) {
  // With line_ms 1000, ms 1300 writes "wait 300"; an equal or earlier time writes no wait and
  // leaves line_ms alone.
  if (ms > r.line_ms) r.text += "wait " + std::to_string(ms - r.line_ms) + "\n";
  r.line_ms = std::max(ms, r.line_ms);
  r.text += line + "\n";
}

void flush_typing(ScriptRecord& r) {
  if (r.typing.empty()) return;
  put(r, "type " + r.typing, r.typing_ms);
  r.typing.clear();
}

// Any line but typed text: the text typed before it goes first.
void line(ScriptRecord& r, const std::string& text, std::uint64_t ms) {
  flush_typing(r);
  put(r, text, ms);
}

// The character a type line gives for the key, 0 when it gives none.
char typed_char(const KeyStroke& key) {
  // The character must lead back to the same key word, or a replay would enter another key.
  const char c = static_cast<char>(key.word & 0xFF);
  KeyStroke typed;
  return c >= 0x20 && c < 0x7F && key_from_char(c, &typed) && typed.word == key.word ? c : 0;
}

}  // namespace

void script_record_key(ScriptRecord& r, const KeyStroke& key, std::uint64_t now_ms) {
  if (const char c = typed_char(key)) {
    // The gap counts from the last character: keys at 0, 200 and 400 share a line, one at 650
    // starts the next.
    if (!r.typing.empty() && now_ms - r.typed_ms >= kTypingGapMs) flush_typing(r);
    if (r.typing.empty()) r.typing_ms = now_ms;
    r.typing += c;
    r.typed_ms = now_ms;
    return;
  }
  const std::string name = key_name(key);
  KeyStroke named;
  if (!name.empty() && key_from_name(name, &named) && named.word == key.word)
    line(r, "key " + name, now_ms);
  else
    line(r, "# a key no script line names (BIOS word " + std::to_string(key.word) + ")", now_ms);
}

void script_record_move(ScriptRecord& r, int x, int y, std::uint64_t now_ms) {
  if (x == r.x && y == r.y) return;
  r.x = x;
  r.y = y;
  line(r, "move " + std::to_string(x) + " " + std::to_string(y), now_ms);
}

void script_record_buttons(ScriptRecord& r, int buttons, std::uint64_t now_ms) {
  // Other buttons are masked off, so their changes write nothing.
  const bool down = buttons & 1;
  if (down == r.down) return;
  r.down = down;
  line(r, down ? "down" : "up", now_ms);
}

void script_record_line(ScriptRecord& r, const std::string& text, std::uint64_t now_ms) { line(r, text, now_ms); }

std::string script_record_text(ScriptRecord& r) {
  flush_typing(r);
  return "# recorded in the window; replay with --headless --script\n" + r.text;
}

}  // namespace pc
