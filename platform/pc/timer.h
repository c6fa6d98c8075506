// Time and the speaker. Time is the machine clock in milliseconds: real
// time in the window, a virtual clock in the headless mode, where only
// delay (and the idle rule of the front end) moves it.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

void delay(unsigned ms);
void sound(unsigned hz);
void nosound();

std::uint64_t clock_ms();

// Tones as they were played: start (ms of the machine clock), frequency,
// duration. A tone ends at nosound, at the next sound, or at the end.
struct Tone {
  std::uint64_t start_ms;
  unsigned hz;
  std::uint64_t duration_ms;
};
const std::vector<Tone>& tone_log();
void tone_log_close();  // ends a tone still sounding
void tone_log_clear();

}  // namespace pc
