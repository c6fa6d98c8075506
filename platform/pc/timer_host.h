// The timer's host side: the machine clock and the tones the speaker
// played, for the front ends' reports and the tests. The program's side
// (delay, sound, nosound) is timer.h.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

std::uint64_t clock_ms();  // the machine clock, in ms since the front end started it

// Tones as they were played: start (ms of the machine clock), frequency,
// duration. A tone ends at nosound, at the next sound, or at the end.
struct Tone {
  std::uint64_t start_ms;
  unsigned hz;
  std::uint64_t duration_ms;
};
const std::vector<Tone>& tone_log();  // every tone since the last clear, in order
void tone_log_close();                // ends a tone still sounding
void tone_log_clear();

}  // namespace pc
