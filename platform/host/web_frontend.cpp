// The browser's front end: the 640 x 480 screen drawn into the page's canvas,
// keyboard and mouse fed by the page, the speaker through Web Audio, and
// real time. The page (web/page.js) gives the drives as host options and
// takes the end of the run: the DOS text screen and the C: drive.
//
// The program's blocking loops run through asyncify: delay sleeps in the
// browser, and a poll hands control to the browser only when a frame is due
// or the program is idle, so a busy loop costs a yield per frame. Input comes
// from the page's event handlers, which run while the program sleeps, and
// goes through the window's queue (input_queue.h) and key rules (keymap.h).
//
// A waiting program costs little: a delay only moves the program's clock on,
// and the page sleeps once until that clock when the program next shows or
// sounds something (or runs too far ahead), so a blinking cursor wakes the
// page once per blink; a program that only polls sleeps until input.
#include <dirent.h>
#include <emscripten.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "pc/display.h"
#include "dos/dos_host.h"
#include "host.h"
#include "host/host_main.h"
#include "host/input_queue.h"
#include "host/keymap.h"
#include "machine.h"
#include "host/internal/placement.h"
#include "pc/text_screen.h"
#include "pc/vga.h"

// The page's side (Module.* in web/page.js).
// Rows first to last of the screen, as RGBA, of which columns left to right
// changed; kept: a screen the recording keeps (the last graphics screen).
EM_JS(void, page_present, (const std::uint8_t* rgba, int first, int last, int left, int right, int kept), {
  Module.present(new Uint8ClampedArray(HEAPU8.buffer, rgba + first * 640 * 4, (last - first + 1) * 640 * 4), first,
                 left, right, kept != 0);
});
EM_JS(void, page_speaker, (unsigned hz), { Module.speaker(hz); });
EM_JS(void, page_form_shown, (), { Module.formShown(); });
// The run's exit code and the DOS current directory at its end.
EM_JS(void, page_ended, (int code, const char* cwd), { Module.ended(code, UTF8ToString(cwd)); });
// Why the run does not start (a bad drive, a medium without its picture).
EM_JS(void, page_refused, (const char* why), { Module.refused(UTF8ToString(why)); });
// The medium files that a medium lacks, between blanks.
EM_JS(void, page_lacks, (const char* names), { Module.lacks(UTF8ToString(names)); });
// Sleeps ms; an idle sleep ends early on input. A page that halted the run
// never wakes it.
EM_ASYNC_JS(void, page_pause, (int ms, int idle), { await Module.pause(ms, idle); });
// Whether the page has yet to read the bytes of that file of a picked
// medium; it reads them then: 0, or 1 when the file changed or vanished
// since the pick (the page says so).
EM_JS(int, page_pending, (const char* path), { return Module.pending(UTF8ToString(path)) ? 1 : 0; });
EM_ASYNC_JS(int, page_bring_in, (const char* path), { return await Module.bringIn(UTF8ToString(path)); });

namespace pc {

namespace {

constexpr double kFrameMs = 16;    // about 60 frames a second
constexpr int kIdlePolls = 200;    // polls without news before an idle sleep
constexpr int kIdleSleepMs = 500;  // the longest sleep of a program that only polls
constexpr double kAheadMs = 250;   // how far the program's clock may run ahead of real time

std::vector<std::uint8_t> opaque_black() {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4, 0);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

class Canvas : public Frontend {
 public:
  Canvas() : start_(emscripten_get_now()), due_(start_) { present(); }

  // Each call reads the real time once: the program polls thousands of
  // times a second.
  void poll() override {
    double now = emscripten_get_now();
    input_polled(input_);
    drain(now);
    bool drawn = vga_state().generation != polled_generation_;
    polled_generation_ = vga_state().generation;
    if (!form_shown_) {
      // The first poll waits for input: what the program drew is the form.
      form_shown_ = true;
      present();
      page_form_shown();
    }
    if (input_.news || drawn) {
      input_.news = false;
      quiet_polls_ = 0;
    } else if (++quiet_polls_ >= kIdlePolls) {
      quiet_polls_ = 0;
      show();
      sleep(idle_sleep_ms(), true);
      return;
    }
    // A change drawn while the clock runs ahead shows at its time.
    if (drawn && due_ > now) show();
    if (now - last_yield_ >= kFrameMs) yield();
  }

  // The program's clock moves on at once; the page sleeps only when the
  // clock is far ahead, or when something is to be shown or sounded.
  void wait(unsigned ms) override {
    show();
    double now = emscripten_get_now();
    due_ = std::max(due_, now) + ms;
    drain(now);
    if (due_ - now > kAheadMs) catch_up();
    quiet_polls_ = 0;
  }

  std::uint64_t now_ms() override { return static_cast<std::uint64_t>(clock(emscripten_get_now()) - start_); }

  // A tone lasts its whole time, also when input comes meanwhile.
  void speaker(unsigned hz) override {
    catch_up(false);
    page_speaker(hz);
  }

  // Drawing without polling (the unpacking with its progress bars) still
  // shows, and the page stays responsive meanwhile. Drawing while the clock
  // runs ahead (a blink) shows at the next poll or delay, at its time.
  void screen_changed() override {
    double now = emscripten_get_now();
    if (due_ <= now && now - last_yield_ >= kFrameMs) yield();
  }

  void working() override {
    if (emscripten_get_now() - last_yield_ >= kFrameMs) sleep(0, false);
  }

  int bring_in(const std::string& host_path) override {
    return page_pending(host_path.c_str()) && page_bring_in(host_path.c_str()) != 0 ? -EIO : 0;
  }

  void queue(const HostEvent& e) { input_queue(input_, e); }

  bool queue_empty() const { return input_.events.empty(); }

  // The DOS screen after the run, placed on the canvas as the window places
  // it: 640 x 400 centred on black; before it the last graphics screen, as
  // the program left it (the recording keeps it).
  void show_text_screen() {
    catch_up();
    frame_ = seen_frame();
    send_rows(0, kScreenHeight - 1, true);
    std::vector<std::uint8_t> text(static_cast<std::size_t>(kTextWidth) * kTextHeight * 3);
    text_render(screen_after_run(), text.data());
    Placement p = place_frame(kScreenWidth, kScreenHeight, kTextWidth, kTextHeight);
    frame_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3, 0);
    for (int y = 0; y < kTextHeight; ++y)
      std::copy_n(text.data() + y * kTextWidth * 3, kTextWidth * 3,
                  frame_.data() + ((p.y + y) * kScreenWidth + p.x) * 3);
    send_rows(0, kScreenHeight - 1);
  }

 private:
  // The program's clock at real time now: now, or ahead of it after delays.
  double clock(double now) const { return std::max(due_, now); }

  // Sends the rows that changed since the last frame.
  void present() {
    presented_generation_ = vga_state().generation;
    frame_.resize(kScreenWidth * kScreenHeight * 3);
    int first = 0, last = 0;
    if (render_changes(frame_.data(), rendered_, &first, &last)) send_rows(first, last);
  }

  // A changed frame goes out once real time has reached the program's clock.
  void show() {
    if (vga_state().generation == presented_generation_) return;
    catch_up();
    present();
  }

  // Sends rows first to last of the frame, narrowed to the columns that
  // differ from what was sent before (a blinking cursor is a few pixels).
  void send_rows(int first, int last, bool kept = false) {
    int left = kScreenWidth, right = -1;
    for (int y = first; y <= last; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        int i = y * kScreenWidth + x;
        std::uint8_t* to = &rgba_[i * 4];
        const std::uint8_t* from = &frame_[i * 3];
        if (to[0] == from[0] && to[1] == from[1] && to[2] == from[2]) continue;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (left <= right)
      page_present(rgba_.data(), first, last, left, right, kept);
    else if (kept)
      page_present(rgba_.data(), 0, 0, 0, 0, true);  // unchanged, and kept as it is
  }

  // Sleeps until real time reaches the program's clock; input ends an idle
  // sleep early.
  void catch_up(bool idle = true) {
    double left = due_ - emscripten_get_now();
    if (left >= 1) sleep(static_cast<int>(left), idle);
  }

  // A polling program sleeps until input, or until the full-buffer beep ends.
  int idle_sleep_ms() const {
    if (!input_.beep_tone) return kIdleSleepMs;
    double left = static_cast<double>(input_.beep_end_us) / 1000 - (clock(emscripten_get_now()) - start_);
    return static_cast<int>(std::clamp(left + 1, 0.0, static_cast<double>(kIdleSleepMs)));
  }

  // Shows a changed frame, then lets the browser run.
  void yield() {
    show();
    sleep(0, false);
  }

  void sleep(int ms, bool idle) {
    page_pause(ms, idle);
    last_yield_ = emscripten_get_now();
  }

  void drain(double now) {
    std::int64_t now_us = static_cast<std::int64_t>((clock(now) - start_) * 1000);
    input_drain(input_, now_us);
    input_keep_up(input_, now_us);
  }

  double start_, due_, last_yield_ = 0;
  std::vector<std::uint8_t> frame_;
  // What the canvas shows: black at first.
  std::vector<std::uint8_t> rgba_ = opaque_black();
  RenderedScreen rendered_;
  std::uint32_t presented_generation_ = 0, polled_generation_ = 0;
  int quiet_polls_ = 0;
  bool form_shown_ = false;
  InputQueue input_;
};

Canvas* canvas;
int page_buttons = 0;  // the buttons as last queued

void ended(void* context, const RunEnd& end) {
  std::fflush(stdout);
  static_cast<Canvas*>(context)->show_text_screen();
  page_ended(end.has_exit_code ? end.exit_code : 3, dos_cwd().c_str());
}

// A refused page option or medium: what the page shows, and exit code 2.
int refused(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_name().c_str(), why.c_str());
  page_refused(why.c_str());
  return 2;
}

// The medium files that the folder lacks, each after a blank (DOS names
// ignore case); empty when it has them all.
std::string missing_medium_files(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.insert(name);
      if (names.size() % 1024 == 1023) frontend().working();
    }
    closedir(dir);
  }
  std::string missing;
  for (const std::string& name : medium_files())
    if (!names.count(name)) missing += " " + name;
  return missing;
}

}  // namespace

// The page's arguments are DOS host options (--drive, --cd, --env, ...) and
// --medium=FOLDER, the host folder that holds the installation medium: one
// without its picture is refused, the page told of other files it lacks.
int host_main(int argc, char** argv) {
  set_identity(program_identity());
  machine_reset({});
  std::string medium;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    auto eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    if (arg == "--medium") {
      medium = value;
      continue;
    }
    std::string error;
    int r = dos_host_option(arg, value, &error);
    if (r == 0) return refused("unknown option '" + arg + "'");
    if (r < 0) return refused(error);
  }
  // The front end from here on: the drives' first listings let the page run.
  static Canvas fe;
  canvas = &fe;
  set_frontend(&fe);
  // Without its picture the form cannot show: such a medium is refused. One
  // that lacks other files runs, and fails at the start of the installation.
  std::string missing = medium.empty() ? "" : missing_medium_files(medium);
  if ((missing + " ").find(" IOVL.RES ") != std::string::npos)
    return refused("it is no installation medium; it lacks" + missing);
  if (!missing.empty()) page_lacks(missing.c_str() + 1);
  std::string error;
  if (!dos_start(&error)) return refused(error);
  set_end_hook(ended, &fe);
  try {
    pc::exit(program_main());
  } catch (const RunEnded& run) {
    return run.end.has_exit_code ? run.end.exit_code : 3;
  }
}

}  // namespace pc

// The page's input: a key by PC make code, whether it is on the keypad, the
// shift flags held (after it, for a modifier key), NumLock, the character
// the layout shows on it and the character it typed (0 for none).
extern "C" EMSCRIPTEN_KEEPALIVE void web_key(int down, int make, int keypad, int flags, int numlock, int label,
                                             int text, int modifier, int repeat) {
  using namespace pc;
  if (!canvas || make <= 0 || make > 0x7F) return;
  HostEvent e{HostEvent::Scan};
  e.code = static_cast<std::uint8_t>(down ? make : make | 0x80);
  if (modifier) {
    e.shift = true;
    e.shift_flags = flags;
  } else if (down) {
    if (repeat && !canvas->queue_empty()) return;  // typematic repeat never piles up
    HostKey key{static_cast<std::uint8_t>(make), keypad != 0, flags, numlock != 0, static_cast<char32_t>(label)};
    e.push = key_stroke(key, static_cast<char32_t>(text), &e.key);
  }
  canvas->queue(e);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_mouse(int x, int y, int buttons) {
  using namespace pc;
  if (!canvas) return;
  HostEvent move{HostEvent::Move};
  move.x = x < 0 ? 0 : x >= kScreenWidth ? kScreenWidth - 1 : x;
  move.y = y < 0 ? 0 : y >= kScreenHeight ? kScreenHeight - 1 : y;
  canvas->queue(move);
  if (buttons != page_buttons) {
    HostEvent b{HostEvent::Buttons};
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
