// The browser's front end: the 640 x 480 screen drawn into the page's canvas,
// keyboard and mouse fed by the page, the speaker through Web Audio, and
// real time. The page (web/page.js) gives the drives as host options and
// takes the end of the run: the DOS text screen and the C: drive.
//
// The program's blocking loops run through asyncify: delay sleeps in the
// browser, and a poll hands control to the browser only when a frame is due
// or the program is idle, so a busy loop costs a yield per frame. Input comes
// from the page's event handlers, which run while the program sleeps; it is
// queued and applied as the window applies it: a key or button change only
// after the program has polled a few times since the previous one, a key
// only while the BIOS buffer has room.
#include <emscripten.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "display.h"
#include "dos_host.h"
#include "graphics.h"
#include "host.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "mouse.h"
#include "vga.h"

// The page's side (Module.* in web/page.js).
EM_JS(void, page_present, (const std::uint8_t* rgba), { Module.present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4)); });
EM_JS(void, page_speaker, (unsigned hz), { Module.speaker(hz); });
EM_JS(void, page_form_shown, (), { Module.formShown(); });
EM_JS(void, page_ended, (int code), { Module.ended(code); });
// Sleeps ms; an idle sleep ends early on input. A page that halted the run
// never wakes it.
EM_ASYNC_JS(void, page_pause, (int ms, int idle), { await Module.pause(ms, idle); });

namespace pc {

namespace {

constexpr double kFrameMs = 16;  // about 60 frames a second
constexpr int kIdlePolls = 200;  // polls without news before an idle sleep
constexpr int kIdleSleepMs = 25;
constexpr int kSeenPolls = 16;   // polls between two key or button changes
constexpr std::size_t kQueueMax = 512;

struct Input {
  enum Kind { Scan, Move, Buttons } kind;
  std::uint8_t code = 0;  // Scan: port 60h value
  bool push = false;      // Scan: a key word goes into the BIOS buffer
  KeyStroke key{};
  int shift_flags = -1;   // Scan: held modifiers after it, -1 unchanged
  int x = 0, y = 0, buttons = 0;
};

// The key word of a key going down: a typed character as it is, with Ctrl
// or Alt the key that character names, any other key by its make code.
bool stroke_of(int make, int ch, int flags, KeyStroke* key) {
  if (ch >= 32 && ch < 127) {
    if (!(flags & (kShiftCtrl | kShiftAlt))) return key_from_char(static_cast<char>(ch), key);
    std::string name = std::string(flags & kShiftCtrl ? "Ctrl+" : "") + (flags & kShiftAlt ? "Alt+" : "") +
                       (ch == ' ' ? std::string("Space") : std::string(1, static_cast<char>(ch)));
    if (key_from_name(name, key)) return key->stored;  // some combinations store nothing
  } else if (ch > 0) {
    return false;  // a character the PC keyboard has no key for
  }
  return make && key_from_make(static_cast<std::uint8_t>(make), flags, key);
}

// The DOS screen after the run: 80 x 30 cells of 8 x 16 pixels (the font's
// rows doubled), light grey on black, the program's console lines and then
// the prompt of the current directory with its cursor.
void render_text_screen(std::uint8_t* rgba) {
  std::vector<std::string> rows = console_lines();
  rows.emplace_back();
  rows.push_back(dos_cwd() + ">_");
  constexpr int kRows = kScreenHeight / 16, kCols = kScreenWidth / 8;
  if (rows.size() > kRows) rows.erase(rows.begin(), rows.end() - kRows);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
    rgba[i * 4 + 3] = 255;
  }
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size() && c < kCols; ++c) {
      const unsigned char* glyph = font8x8[static_cast<unsigned char>(rows[r][c])];
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
          if (!(glyph[y / 2] & (0x80 >> x))) continue;
          std::uint8_t* p = rgba + ((r * 16 + y) * kScreenWidth + c * 8 + x) * 4;
          p[0] = p[1] = p[2] = 0xAA;
        }
    }
}

class Canvas : public Frontend {
 public:
  Canvas() : start_(emscripten_get_now()) { present(); }

  void poll() override {
    if (polls_since_change_ < kSeenPolls) ++polls_since_change_;
    drain();
    bool drawn = vga.generation != polled_generation_;
    polled_generation_ = vga.generation;
    if (!form_shown_) {
      // The first poll waits for input: what the program drew is the form.
      form_shown_ = true;
      present();
      page_form_shown();
    }
    if (news_ || drawn) {
      news_ = false;
      quiet_polls_ = 0;
    } else if (++quiet_polls_ >= kIdlePolls) {
      quiet_polls_ = 0;
      yield(kIdleSleepMs, true);
      return;
    }
    if (emscripten_get_now() - last_yield_ >= kFrameMs) yield(0, false);
  }

  void wait(unsigned ms) override {
    double deadline = emscripten_get_now() + ms;
    for (;;) {
      drain();
      double left = deadline - emscripten_get_now();
      if (left <= 0) break;
      yield(static_cast<int>(left < kFrameMs ? left + 0.999 : kFrameMs), false);
    }
    quiet_polls_ = 0;
  }

  std::uint64_t now_ms() override { return static_cast<std::uint64_t>(emscripten_get_now() - start_); }

  void speaker(unsigned hz) override { page_speaker(hz); }

  // Drawing without polling (the unpacking with its progress bars) still
  // shows, and the page stays responsive meanwhile.
  void screen_changed() override {
    if (emscripten_get_now() - last_yield_ >= kFrameMs) yield(0, false);
  }

  void queue(const Input& e) {
    if (e.kind == Input::Move && !queue_.empty() && queue_.back().kind == Input::Move) {
      queue_.back() = e;
      return;
    }
    if (queue_.size() < kQueueMax) queue_.push_back(e);
  }

  bool queue_empty() const { return queue_.empty(); }

  void show_text_screen() {
    render_text_screen(rgba_.data());
    page_present(rgba_.data());
  }

 private:
  void present() {
    frame_.resize(kScreenWidth * kScreenHeight * 3);
    render_frame(frame_.data());
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
      rgba_[i * 4 + 0] = frame_[i * 3 + 0];
      rgba_[i * 4 + 1] = frame_[i * 3 + 1];
      rgba_[i * 4 + 2] = frame_[i * 3 + 2];
      rgba_[i * 4 + 3] = 255;
    }
    page_present(rgba_.data());
    presented_generation_ = vga.generation;
  }

  // Shows a changed frame, then lets the browser run for ms.
  void yield(int ms, bool idle) {
    if (vga.generation != presented_generation_) present();
    page_pause(ms, idle);
    last_yield_ = emscripten_get_now();
  }

  void drain() {
    while (!queue_.empty()) {
      const Input& e = queue_.front();
      if (e.kind != Input::Move && polls_since_change_ < kSeenPolls) return;
      if (e.push && kbd_full()) return;
      switch (e.kind) {
        case Input::Scan:
          if (e.shift_flags >= 0) kbd_set_shift(e.shift_flags);
          kbd_scan(e.code);
          if (e.push) kbd_push(e.key.word, e.key.modifiers);
          polls_since_change_ = 0;
          break;
        case Input::Move: mouse_host_move(e.x, e.y); break;
        case Input::Buttons:
          mouse_host_buttons(e.buttons);
          polls_since_change_ = 0;
          break;
      }
      queue_.pop_front();
      news_ = true;
    }
  }

  double start_, last_yield_ = 0;
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint8_t> rgba_ = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight * 4);
  std::uint32_t presented_generation_ = 0, polled_generation_ = 0;
  int quiet_polls_ = 0;
  int polls_since_change_ = kSeenPolls;
  bool news_ = false, form_shown_ = false;
  std::deque<Input> queue_;
};

Canvas* canvas;
int page_buttons = 0;  // the buttons as last queued

void ended(void* context, const RunEnd& end) {
  std::fflush(stdout);
  static_cast<Canvas*>(context)->show_text_screen();
  page_ended(end.has_exit_code ? end.exit_code : 3);
}

// A refused page option: what the page's console says, and exit code 2.
int refused(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_name().c_str(), why.c_str());
  return 2;
}

}  // namespace

// The page's arguments are DOS host options (--drive, --cd, --env, ...).
int host_main(int argc, char** argv) {
  set_identity(program_identity());
  machine_reset({});
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    auto eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    std::string error;
    int r = dos_host_option(arg, value, &error);
    if (r == 0) return refused("unknown option '" + arg + "'");
    if (r < 0) return refused(error);
  }
  std::string error;
  if (!dos_start(&error)) return refused(error);
  static Canvas fe;
  canvas = &fe;
  set_frontend(&fe);
  set_end_hook(ended, &fe);
  try {
    end_run({true, true, program_main()});
  } catch (const RunEnded& run) {
    return run.end.has_exit_code ? run.end.exit_code : 3;
  }
}

}  // namespace pc

// The page's input: a key by PC make code and the character it types (0 for
// none), with the shift flags held after it (modifier keys: -1 otherwise).
extern "C" EMSCRIPTEN_KEEPALIVE void web_key(int down, int make, int ch, int flags, int modifier, int repeat) {
  using namespace pc;
  if (!canvas || make <= 0 || make > 0x7F) return;
  Input e{Input::Scan};
  e.code = static_cast<std::uint8_t>(down ? make : make | 0x80);
  if (modifier) {
    e.shift_flags = flags;
  } else if (down) {
    if (repeat && !canvas->queue_empty()) return;  // typematic repeat never piles up
    e.push = stroke_of(make, ch, flags, &e.key);
  }
  canvas->queue(e);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_mouse(int x, int y, int buttons) {
  using namespace pc;
  if (!canvas) return;
  Input move{Input::Move};
  move.x = x < 0 ? 0 : x >= kScreenWidth ? kScreenWidth - 1 : x;
  move.y = y < 0 ? 0 : y >= kScreenHeight ? kScreenHeight - 1 : y;
  canvas->queue(move);
  if (buttons != page_buttons) {
    Input b{Input::Buttons};
    b.buttons = buttons;
    canvas->queue(b);
    page_buttons = buttons;
  }
}

// The page's in-memory file system keeps no extended attributes; the C
// library has no calls for them. DOS attributes then follow the host modes.
extern "C" ssize_t lgetxattr(const char*, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int lsetxattr(const char*, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int fsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}
