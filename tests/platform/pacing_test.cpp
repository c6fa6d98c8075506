// The pacing of the window: frames never taken while the pointer is hidden
// for a drawing, and idle polling loops that sleep while their delays keep
// their time. Both run here on a simulated clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/pacing.h"

namespace {

// What happens at a point of time, in microseconds: the program hides or
// shows the pointer, draws, or only polls.
enum class Act { Hide, Show, Draw, Poll };
struct Step {
  std::int64_t at_us;
  Act act;
};

// A frame as the front end takes it: when, and whether it shows the pointer.
struct Frame {
  std::int64_t at_us;
  bool pointer;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << "{" << f.at_us << (f.pointer ? ", pointer}" : ", no pointer}");
}

// Runs the steps as the window does: after each one the pointer state is
// noted, and a frame goes out when one is pending and allowed.
std::vector<Frame> frames_of(bool pointer_hidden, const std::vector<Step>& steps) {
  pc::FramePacer pacer;
  std::uint32_t generation = 1;
  pc::frame_note_pointer(pacer, pointer_hidden, 0);
  pc::frame_shown(pacer, generation, 0);  // the window's first, empty frame
  std::vector<Frame> frames;
  for (const Step& s : steps) {
    if (s.act == Act::Hide) pointer_hidden = true;
    if (s.act == Act::Show) pointer_hidden = false;
    if (s.act != Act::Poll) ++generation;
    pc::frame_note_pointer(pacer, pointer_hidden, s.at_us);
    if (pc::frame_pending(pacer, generation) && pc::frame_allowed(pacer, s.at_us)) {
      pc::frame_shown(pacer, generation, s.at_us);
      frames.push_back({s.at_us, !pointer_hidden});
    }
  }
  return frames;
}

TEST(FramePacing, NoFrameWhileThePointerIsHiddenForADrawing) {
  struct Case {
    const char* what;
    bool hidden_at_start = false;
    std::vector<Step> steps;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {.what = "a hide after a frame time presents nothing; the show does",
       .steps = {{20000, Act::Hide}, {20100, Act::Draw}, {20200, Act::Show}, {20300, Act::Poll}},
       .frames = {{20200, true}}},
      {.what = "drawings in a row come out at frame times",
       .steps = {{5000, Act::Draw},
                 {10000, Act::Draw},
                 {16000, Act::Poll},
                 {17000, Act::Draw},
                 {31000, Act::Poll},
                 {32000, Act::Poll}},
       .frames = {{16000, true}, {32000, true}}},
      {.what = "a cursor blink: every frame has the pointer",
       .steps = {{151000, Act::Hide},
                 {151010, Act::Draw},
                 {151020, Act::Show},
                 {302000, Act::Hide},
                 {302010, Act::Draw},
                 {302020, Act::Show},
                 {453000, Act::Hide},
                 {453010, Act::Draw},
                 {470000, Act::Draw},
                 {470010, Act::Show}},
       .frames = {{151020, true}, {302020, true}, {470000, false}}},
      {.what = "a form drawn before the pointer is first shown still appears",
       .hidden_at_start = true,
       .steps = {{1000, Act::Draw},
                 {9000, Act::Draw},
                 {15999, Act::Poll},
                 {16000, Act::Poll},
                 {20000, Act::Draw},
                 {40000, Act::Poll}},
       .frames = {{16000, false}, {40000, false}}},
      {.what = "a pointer hidden for longer than a frame lets frames out",
       .steps = {{100000, Act::Hide},
                 {100001, Act::Draw},
                 {116000, Act::Draw},
                 {116001, Act::Poll},
                 {130000, Act::Draw},
                 {132001, Act::Draw}},
       .frames = {{116000, false}, {132001, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(frames_of(c.hidden_at_start, c.steps), c.frames) << c.what;
}

// A polling loop run on a simulated clock: each pass polls `polls` times
// (2 us each) and then, when delay_ms is not 0, calls delay(delay_ms);
// every `draw_every` passes (0: never) the loop draws. Sleeps last their
// whole length (no input comes).
struct LoopResult {
  std::int64_t elapsed_us = 0;
  std::int64_t busy_us = 0;  // neither sleeping in a poll nor waiting in a delay
  int wakeups = 0;           // sleeps and real waits
};

LoopResult run_loop(int passes, int polls, int delay_ms, int draw_every) {
  pc::IdlePacer pacer;
  LoopResult r;
  std::int64_t now = 1000000;
  pc::idle_done(pacer, now);
  for (int pass = 1; pass <= passes; ++pass) {
    bool drawn = draw_every && pass % draw_every == 0;
    for (int i = 0; i < polls; ++i) {
      now += 2;
      r.busy_us += 2;
      std::int64_t sleep = pc::idle_poll(pacer, false, drawn && i == 0, now);
      if (sleep > 0) {
        now += sleep;
        ++r.wakeups;
        pc::idle_slept(pacer, sleep);
      }
      pc::idle_done(pacer, now);
    }
    if (delay_ms) {
      std::int64_t left = pc::idle_delay(pacer, delay_ms * 1000);
      if (left > 0) ++r.wakeups;
      now += left;
      pc::idle_done(pacer, now);
    }
  }
  r.elapsed_us = now - 1000000;
  return r;
}

TEST(IdlePacing, LoopsSleepAndDelaysKeepTheirTime) {
  struct Case {
    const char* what;
    int passes, polls, delay_ms, draw_every;
    std::int64_t min_us, max_us;  // the loop's elapsed time, its polls apart
    int max_wakeups;
  };
  const Case cases[] = {
      // The input line's blink: 151 passes of two polls and delay(1), a
      // redraw at the end of each.
      // After the first run of polls only a sleep a frame wakes it: the
      // redraw is no news to a loop with delays.
      {.what = "a blink period",
       .passes = 151,
       .polls = 2,
       .delay_ms = 1,
       .draw_every = 151,
       .min_us = 151000,
       .max_us = 151000 + pc::kFrameUs,
       .max_wakeups = 151000 / pc::kFrameUs + pc::kQuietPolls},
      {.what = "ten blink periods",
       .passes = 1510,
       .polls = 2,
       .delay_ms = 1,
       .draw_every = 151,
       .min_us = 1510000,
       .max_us = 1510000 + pc::kFrameUs,
       .max_wakeups = 1510000 / pc::kFrameUs + pc::kQuietPolls},
      // A wait of 600 ms in steps of 1 ms (the button's repeat wait).
      {.what = "delay(1) loop",
       .passes = 600,
       .polls = 1,
       .delay_ms = 1,
       .draw_every = 0,
       .min_us = 600000,
       .max_us = 600000 + pc::kFrameUs,
       .max_wakeups = pc::kQuietPolls + 600000 / pc::kFrameUs + 1},
      // Waiting for a button's release: polls only, no delay.
      {.what = "polls without delay",
       .passes = 100000,
       .polls = 1,
       .delay_ms = 0,
       .draw_every = 0,
       .min_us = 0,
       .max_us = 1 << 30,
       .max_wakeups = 100000 / pc::kQuietPolls + 1},
  };
  for (const Case& c : cases) {
    LoopResult r = run_loop(c.passes, c.polls, c.delay_ms, c.draw_every);
    EXPECT_GE(r.elapsed_us - r.busy_us, c.min_us) << c.what;
    EXPECT_LE(r.elapsed_us - r.busy_us, c.max_us) << c.what;
    EXPECT_LE(r.wakeups, c.max_wakeups) << c.what;
  }
}

// A loop without delay spends almost all of its time asleep: a second of
// it costs the polls of one run per frame.
TEST(IdlePacing, ALoopWithoutDelaySleepsAFramePerRunOfPolls) {
  LoopResult r = run_loop(3000, 1, 0, 0);
  EXPECT_GE(r.elapsed_us, (3000 / pc::kQuietPolls - 1) * pc::kFrameUs);
  EXPECT_LE(r.busy_us * 100, r.elapsed_us) << "busy more than 1 %";
}

// Input drops the credit: a delay after a key waits its whole time.
TEST(IdlePacing, InputDropsTheCredit) {
  pc::IdlePacer pacer;
  std::int64_t now = 1000000;
  pc::idle_done(pacer, now);
  std::int64_t sleep = 0;
  for (int i = 0; i < pc::kQuietPolls && !sleep; ++i) {
    now += 10;
    sleep = pc::idle_poll(pacer, false, false, now);
    pc::idle_done(pacer, now);
  }
  ASSERT_EQ(sleep, pc::kFrameUs);
  pc::idle_slept(pacer, sleep);
  pc::idle_done(pacer, now += sleep);
  EXPECT_EQ(pc::idle_delay(pacer, 5000), 0) << "the sleep covers the delay";
  EXPECT_EQ(pc::idle_poll(pacer, true, false, now + 10), 0);
  EXPECT_EQ(pc::idle_delay(pacer, 5000), 5000) << "after input the delay waits in full";
}

}  // namespace
