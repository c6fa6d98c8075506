// Pacing of a real-time front end, free of any window library: when a new
// frame goes out, and when the program's busy polling may sleep.
//
// Frames: a frame goes out when the screen changed and a frame time has
// passed since the last one, while the mouse pointer is shown, or once it
// has stayed hidden for longer than a frame (a program hides the pointer
// around each drawing; a frame taken then would lack it).
//
// Idle polls: the program waits for input by polling in a loop, some loops
// with delay(1) between polls, some without. After a run of polls that
// found nothing new, a poll may sleep up to a frame (input ends the sleep
// at once). The time slept is credited to the delays that follow, so a
// loop of delay(1) keeps its pace; the credit never exceeds a frame and is
// dropped when something new comes.
#pragma once
#include <cstdint>

namespace pc {

constexpr std::int64_t kFrameUs = 16000;   // about 60 frames a second
constexpr int kQuietPolls = 8;             // polls with nothing new before sleeping
constexpr std::int64_t kBusyGapUs = 1000;  // polls closer than this are a busy loop

struct FramePacer {
  std::uint32_t shown_generation = 0;  // screen generation of the last frame
  bool any_shown = false;
  std::int64_t last_frame_us = 0;  // when the last frame went out
  bool pointer_hidden = false;
  std::int64_t hidden_since_us = 0;
};

// The pointer's state now (hidden: a driver is there and hides it).
void frame_note_pointer(FramePacer& p, bool pointer_hidden, std::int64_t now_us);
// Whether the screen shows something no frame has shown yet.
bool frame_pending(const FramePacer& p, std::uint32_t generation);
// Whether a frame may go out now (pending or not).
bool frame_allowed(const FramePacer& p, std::int64_t now_us);
// The earliest time a frame may go out.
std::int64_t frame_allowed_at(const FramePacer& p);
void frame_shown(FramePacer& p, std::uint32_t generation, std::int64_t now_us);

struct IdlePacer {
  int quiet_polls = 0;
  int polls_since_sleep = 0;
  std::int64_t last_poll_us = 0;
  std::int64_t credit_us = 0;  // slept by polls, not yet taken by delays
  bool waited = false;         // a delay came since the last sleep
};

// A poll of the program at now_us; input: input arrived since the previous
// poll; drawn: the screen changed (news only to a loop without delays).
// Returns how long the poll may sleep (0: not at all).
std::int64_t idle_poll(IdlePacer& p, bool input, bool drawn, std::int64_t now_us);
// The poll slept that long (input may have ended the sleep early).
void idle_slept(IdlePacer& p, std::int64_t slept_us);
// A delay of us: returns the time that still has to pass in real time.
std::int64_t idle_delay(IdlePacer& p, std::int64_t us);
// The program's poll or delay has ended at now_us.
void idle_done(IdlePacer& p, std::int64_t now_us);

}  // namespace pc
