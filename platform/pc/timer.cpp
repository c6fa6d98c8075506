/*
 * Passes delays and speaker changes to the front end and logs each tone. While sounding is set,
 * the last log entry is the open tone, its duration 0 until end_tone fills it in.
 */
#include "pc/timer.h"
#include "pc/timer_host.h"

#include "host.h"

namespace pc {

namespace {

std::vector<Tone> tones;
bool sounding;

void end_tone() {
  if (!sounding) return;
  Tone& t = tones.back();
  t.duration_ms = clock_ms() - t.start_ms;
  sounding = false;
}

}  // namespace

std::uint64_t clock_ms() { return frontend().now_ms(); }

void delay(unsigned ms) { frontend().wait(ms); }

void sound(unsigned hz) {
  end_tone();
  tones.push_back({clock_ms(), hz, 0});
  sounding = true;
  frontend().speaker(hz);
}

void nosound() {
  end_tone();
  frontend().speaker(0);
}

const std::vector<Tone>& tone_log() { return tones; }

void tone_log_close() { end_tone(); }

void tone_log_clear() {
  tones.clear();
  sounding = false;
}

}  // namespace pc
