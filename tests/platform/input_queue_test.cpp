// A real-time front end's input on its way into the machine: changes wait
// until the program has seen the last one, and a key that finds the BIOS
// buffer full is dropped with one beep, never holding up what follows.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "host/input_queue.h"
#include "pc/keyboard.h"
#include "pc/keys.h"
#include "machine.h"
#include "pc/mouse.h"
#include "pc/timer.h"
#include "pc/timer_host.h"

namespace {

// Plays steps on a fresh machine and tells what the program saw: each
// change of the buttons as polls apply it ("b1", "b0"), then the keys in
// the BIOS buffer, the tones as "hz/ms", and where the pointer is.
//   k  key x (its make code and its word)   t  the word of key y alone
//   d  button down   u  button up   m  a move to (10, 20)
//   s  the program sounds 500 Hz    .  one poll, 1 ms after the last
//   *  polls until nothing is left queued, then 200 ms of polls
std::string play(const std::string& steps) {
  pc::machine_reset({});
  pc::tone_log_clear();
  pc::InputQueue q;
  std::string seen;
  int buttons = pc::mouse_state().buttons;
  auto poll = [&] {
    pc::delay(1);
    auto now = static_cast<std::int64_t>(pc::clock_ms()) * 1000;
    pc::input_polled(q);
    pc::input_drain(q, now);
    pc::input_keep_up(q, now);
    if (pc::mouse_state().buttons != buttons) seen += "b" + std::to_string(buttons = pc::mouse_state().buttons) + " ";
  };
  for (char c : steps) {
    pc::HostEvent e{pc::HostEvent::Scan};
    switch (c) {
      case 'k':
        e.code = 0x2D;
        e.push = pc::key_from_char('x', &e.key);
        break;
      case 't':
        e.kind = pc::HostEvent::Push;
        pc::key_from_char('y', &e.key);
        break;
      case 'd':
      case 'u':
        e.kind = pc::HostEvent::Buttons;
        e.buttons = c == 'd';
        break;
      case 'm':
        e.kind = pc::HostEvent::Move;
        e.x = 10;
        e.y = 20;
        break;
      case 's':
        pc::sound(500);
        continue;
      case '.':
        poll();
        continue;
      case '*':
        while (!q.events.empty()) poll();
        for (int i = 0; i < 200; ++i) poll();
        continue;
      default:
        ADD_FAILURE() << "no step " << c;
        continue;
    }
    pc::input_queue(q, e);
  }
  seen += "keys ";
  while (pc::kbhit()) seen += static_cast<char>(pc::getch());
  pc::tone_log_close();
  for (const pc::Tone& t : pc::tone_log()) seen += " " + std::to_string(t.hz) + "/" + std::to_string(t.duration_ms);
  seen += " at " + std::to_string(pc::mouse_state().x) + "," + std::to_string(pc::mouse_state().y);
  return seen;
}

TEST(InputQueue, ChangesWaitForThePollsAndAFullBufferBeeps) {
  const std::string flood(20, 'k'), fifteen(15, 'x');
  struct Case {
    const char* what;
    std::string steps, seen;
  };
  const Case cases[] = {
      {"a quick click is seen down and up", "du*", "b1 b0 keys  at 320,240"},
      {"a key flood while the button is held: the release still comes", "d." + flood + "u*",
       "b1 b0 keys " + fifteen + " 1000/100 at 320,240"},
      {"a character alone beeps as well", "d." + std::string(15, 'k') + "tu*",
       "b1 b0 keys " + fifteen + " 1000/100 at 320,240"},
      // The 16th key goes in at poll 1 + 16 * 16, the sound at poll 261, the
      // release at poll 273, and 200 polls follow.
      {"a beep the program sounds over is left alone", "d." + std::string(16, 'k') + "u" + std::string(260, '.') + "s*",
       "b1 b0 keys " + fifteen + " 1000/4 500/212 at 320,240"},
      {"moves go in at once, behind a change", "dm.", "b1 keys  at 10,20"},
      {"a key waits for the button change before it", "dk.", "b1 keys  at 320,240"},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c.steps), c.seen) << c.what;
}

}  // namespace
