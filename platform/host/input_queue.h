// Input of a real-time front end on its way into the machine, free of any
// window library. A key or button change is applied only after the program
// has polled a few times since the previous one, so a quick click or tap is
// never lost behind its release; pointer moves go in at once. A key that
// finds the BIOS buffer full is dropped with the BIOS's beep, as on a PC,
// and never holds up the input behind it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "host/script_record.h"
#include "pc/keys.h"

namespace pc {

constexpr int kSeenPolls = 16;  // polls between two key or button changes
constexpr std::size_t kQueueMax = 512;
// The BIOS's beep for a key that does not fit into the full buffer.
constexpr unsigned kFullBufferBeepHz = 1000;
constexpr std::int64_t kFullBufferBeepUs = 100000;

// One input change as the machine takes it.
struct HostEvent {
  enum Kind { Scan, Push, Move, Buttons } kind;
  std::uint8_t code = 0;  // Scan: port 60h value
  bool push = false;      // Scan: a key word goes into the BIOS buffer
  KeyStroke key{};        // Scan with push, Push (the character of the key whose make code went before)
  bool shift = false;     // Scan: the held modifiers change
  int shift_flags = 0;
  int x = 0, y = 0;  // Move
  int buttons = 0;   // Buttons
};

struct InputQueue {
  std::deque<HostEvent> events;
  int polls_since_change = kSeenPolls;
  bool news = false;          // something was applied (the front end clears it)
  std::size_t beep_tone = 0;  // tone log entries up to the beep's, 0: no beep
  std::int64_t beep_end_us = 0;
  ScriptRecord* record = nullptr;  // when set, what is applied is written down there
};

// Queues an event; a move replaces a move queued last, and a full queue
// drops what comes.
void input_queue(InputQueue& q, const HostEvent& e);
// The program has polled.
void input_polled(InputQueue& q);
// Applies queued input as far as the program has seen the last change.
void input_drain(InputQueue& q, std::int64_t now_us);
// Ends the full-buffer beep at its time, unless the program has sounded since.
void input_keep_up(InputQueue& q, std::int64_t now_us);

}  // namespace pc
