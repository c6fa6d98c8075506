#include "host/pacing.h"

#include <algorithm>

namespace pc {

void frame_note_pointer(FramePacer& p, bool pointer_hidden, std::int64_t now_us) {
  if (pointer_hidden && !p.pointer_hidden) p.hidden_since_us = now_us;
  p.pointer_hidden = pointer_hidden;
}

bool frame_pending(const FramePacer& p, std::uint32_t generation) {
  return !p.any_shown || generation != p.shown_generation;
}

std::int64_t frame_allowed_at(const FramePacer& p) {
  std::int64_t at = p.any_shown ? p.last_frame_us + kFrameUs : 0;
  if (p.pointer_hidden) at = std::max(at, p.hidden_since_us + kFrameUs);
  return at;
}

bool frame_allowed(const FramePacer& p, std::int64_t now_us) { return now_us >= frame_allowed_at(p); }

void frame_shown(FramePacer& p, std::uint32_t generation, std::int64_t now_us) {
  p.shown_generation = generation;
  p.any_shown = true;
  p.last_frame_us = now_us;
}

std::int64_t idle_poll(IdlePacer& p, bool input, bool drawn, std::int64_t now_us) {
  bool busy = now_us - p.last_poll_us < kBusyGapUs;
  ++p.polls_since_sleep;
  if (input) p.credit_us = 0;
  // Drawing is news to a loop without delays (it may be animating); a loop
  // with delays keeps its pace through them anyway.
  if (input || (drawn && !p.waited) || !busy) {
    p.quiet_polls = 0;
    return 0;
  }
  if (++p.quiet_polls < kQuietPolls) return 0;
  // Delays are still taking the time slept; a loop without delays has
  // polled a whole run since.
  if (p.credit_us > 0 && (p.waited || p.polls_since_sleep < kQuietPolls)) return 0;
  return kFrameUs;
}

void idle_slept(IdlePacer& p, std::int64_t slept_us) {
  p.credit_us = std::min(p.credit_us + std::max<std::int64_t>(slept_us, 0), kFrameUs);
  p.waited = false;
  p.polls_since_sleep = 0;
}

std::int64_t idle_delay(IdlePacer& p, std::int64_t us) {
  p.waited = true;
  std::int64_t taken = std::min(p.credit_us, us);
  p.credit_us -= taken;
  return us - taken;
}

void idle_done(IdlePacer& p, std::int64_t now_us) { p.last_poll_us = now_us; }

}  // namespace pc
