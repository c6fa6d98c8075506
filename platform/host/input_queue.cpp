/*
 * Hands the window's input to the emulated keyboard and mouse in the order it came. input_queue
 * collects events, input_polled counts the program's polls, and input_drain applies what may go,
 * holding a scan or button change back until enough polls have followed the last one. A key that
 * finds the buffer full starts a beep, which input_keep_up ends.
 */
#include "host/input_queue.h"

#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/timer.h"
#include "pc/timer_host.h"
#include "pc/mouse_host.h"
#include "pc/keyboard_host.h"

namespace pc {

namespace {

// Rounds down, so 1999 us is 1 ms; negative times become 0.
std::uint64_t ms(std::int64_t us) { return static_cast<std::uint64_t>(us < 0 ? 0 : us / 1000); }

// A key that finds the buffer full is lost; the beep sounds once however
// many keys follow it.
void push_or_beep(InputQueue& q, const KeyStroke& key, std::int64_t now_us) {
  if (kbd_push(key.word, key.modifiers)) {
    if (q.record) script_record_key(*q.record, key, ms(now_us));
    return;
  }
  if (q.beep_tone) return;
  sound(kFullBufferBeepHz);
  // The log's length identifies the beep, and a value other than 0 means one is pending.
  q.beep_tone = tone_log().size();
  q.beep_end_us = now_us + kFullBufferBeepUs;
}

}  // namespace

void input_queue(InputQueue& q, const HostEvent& e) {
  // Only neighbouring moves merge, so a click between two moves keeps its position.
  if (e.kind == HostEvent::Move && !q.events.empty() && q.events.back().kind == HostEvent::Move) {
    q.events.back() = e;
    return;
  }
  if (q.events.size() < kQueueMax) q.events.push_back(e);
}

void input_polled(InputQueue& q) {
  // Stops at kSeenPolls, so the count cannot overflow.
  if (q.polls_since_change < kSeenPolls) ++q.polls_since_change;
}

void input_drain(InputQueue& q, std::int64_t now_us) {
  while (!q.events.empty()) {
    const HostEvent& e = q.events.front();
    // Returning at the front event keeps the order: moves queued behind it wait too.
    if (e.kind != HostEvent::Move && e.kind != HostEvent::Push && q.polls_since_change < kSeenPolls) return;
    switch (e.kind) {
      case HostEvent::Scan:
        if (e.shift) kbd_set_shift(e.shift_flags);
        kbd_scan(e.code);
        if (e.push) push_or_beep(q, e.key, now_us);
        q.polls_since_change = 0;
        break;
      case HostEvent::Push:
        push_or_beep(q, e.key, now_us);
        break;
      case HostEvent::Move:
        mouse_host_move(e.x, e.y);
        if (q.record) script_record_move(*q.record, e.x, e.y, ms(now_us));
        break;
      case HostEvent::Buttons:
        mouse_host_buttons(e.buttons);
        if (q.record) script_record_buttons(*q.record, e.buttons, ms(now_us));
        q.polls_since_change = 0;
        break;
    }
    q.events.pop_front();
    q.news = true;
  }
}

void input_keep_up(InputQueue& q, std::int64_t now_us) {
  if (!q.beep_tone || now_us < q.beep_end_us) return;
  // A longer log means a newer tone has started, which must not be cut off.
  if (tone_log().size() == q.beep_tone) nosound();
  q.beep_tone = 0;
}

}  // namespace pc
