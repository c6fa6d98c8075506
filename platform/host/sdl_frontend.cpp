// The window front end: the 640 x 480 screen in an SDL2 window, the PC
// keyboard and mouse fed from SDL events, the speaker as a square wave, and
// real time.
//
// The program busy-polls (kbhit, mouse function 3, port 60h). A poll only
// looks at the clock; SDL events are pumped at most once a millisecond.
// Frames and idle sleeps follow the rules of pacing.h: after a run of polls
// that found nothing new, a poll sleeps until an event arrives (at most a
// frame), and the delays that follow take that time back, so a waiting
// program costs next to nothing and keeps its pace. Input goes through the
// queue of input_queue.h.
#include "host/internal/sdl_frontend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/display.h"
#include "dos/dos_host.h"
#include "host/input_queue.h"
#include "pc/keyboard.h"
#include "host/keymap.h"
#include "pc/keys.h"
#include "pc/mouse.h"
#include "host/pacing.h"
#include "host/internal/placement.h"
#include "pc/text_screen.h"
#include "pc/vga.h"

namespace pc {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Runs start (an SDL subsystem's start) with standard error sent to
// /dev/null and returns its result: the libraries under SDL's drivers
// (ALSA, PulseAudio, Wayland) explain at length there what one line of the
// program's, from SDL_GetError, says instead.
template <typename Start>
auto without_stderr(Start start) {
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO), null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDERR_FILENO);
  auto result = start();
  std::fflush(stderr);
  if (saved >= 0) dup2(saved, STDERR_FILENO);
  for (int fd : {saved, null})
    if (fd >= 0) close(fd);
  return result;
}
using std::chrono::milliseconds;

constexpr auto kPumpInterval = milliseconds(1);
constexpr auto kSafetyPump = milliseconds(100);

// PC make codes of the physical keys the window passes on, by SDL scancode.
struct MakeCode {
  SDL_Scancode scancode;
  std::uint8_t make;
  bool keypad = false;
};

constexpr MakeCode kMakeCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_RCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_RALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_KP_7, 0x47, true},
    {SDL_SCANCODE_KP_8, 0x48, true},
    {SDL_SCANCODE_KP_9, 0x49, true},
    {SDL_SCANCODE_KP_MINUS, 0x4A, true},
    {SDL_SCANCODE_KP_4, 0x4B, true},
    {SDL_SCANCODE_KP_5, 0x4C, true},
    {SDL_SCANCODE_KP_6, 0x4D, true},
    {SDL_SCANCODE_KP_PLUS, 0x4E, true},
    {SDL_SCANCODE_KP_1, 0x4F, true},
    {SDL_SCANCODE_KP_2, 0x50, true},
    {SDL_SCANCODE_KP_3, 0x51, true},
    {SDL_SCANCODE_KP_0, 0x52, true},
    {SDL_SCANCODE_KP_PERIOD, 0x53, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_MODE, 0x38},
};

const MakeCode* key_of(SDL_Scancode sc) {
  for (const auto& m : kMakeCodes)
    if (m.scancode == sc) return &m;
  return nullptr;
}

std::uint8_t make_of(SDL_Scancode sc) {
  const MakeCode* m = key_of(sc);
  return m ? m->make : 0;
}

// Shift flag bit of a modifier key, 0 for any other key. The right Alt
// key (AltGr in many layouts) sets the Alt flag, as on a PC.
int modifier_of(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT:
      return kShiftLeft;
    case SDL_SCANCODE_RSHIFT:
      return kShiftRight;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return kShiftCtrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_MODE:
      return kShiftAlt;
    default:
      return 0;
  }
}

// The character the layout shows on a key, 0 when it shows none.
char32_t label_of(SDL_Scancode sc) {
  SDL_Keycode k = SDL_GetKeyFromScancode(sc);
  return (k & SDLK_SCANCODE_MASK) || k < 0x20 || k == 0x7F ? 0 : static_cast<char32_t>(k);
}

// The first character of a UTF-8 text, 0 when there is none.
char32_t first_char(const char* text) {
  auto b = static_cast<unsigned char>(text[0]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t ch = more ? b & (0x3F >> more) : b;
  for (int i = 1; i <= more; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    ch = ch << 6 | (c & 0x3F);
  }
  return ch;
}

// Host keys, taken while Ctrl and Alt are held: a letter chooses the drive,
// 1 to 4 change its medium.
struct DriveAction {
  const char* command;  // as the script line "drive L COMMAND" has it
  const char* shown;    // in the window title afterwards
};
constexpr DriveAction kDriveActions[] = {
    {"insert", "inserted"}, {"eject", "ejected"}, {"protect", "protected"}, {"unprotect", "unprotected"}};

int mouse_button_bit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

// The speaker: tones as segments of samples, played in order by the audio
// thread, so that a tone of a few milliseconds keeps its length although
// the device takes samples in blocks.
class Speaker {
 public:
  ~Speaker() {
    if (device_) SDL_CloseAudioDevice(device_);
  }

  void set(unsigned hz, Clock::time_point now) {
    if (!open()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!segments_.empty() && segments_.back().samples < 0) {
      auto ms = std::chrono::duration_cast<std::chrono::microseconds>(now - started_).count();
      segments_.back().samples = static_cast<long>(ms * rate_ / 1000000);
    }
    segments_.push_back({hz, -1});
    started_ = now;
  }

 private:
  struct Segment {
    unsigned hz;
    long samples;  // -1: still sounding
  };

  // Opened at the first tone; without an audio device the run stays silent.
  bool open() {
    if (device_ || failed_) return device_ != 0;
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = &Speaker::fill;
    want.userdata = this;
    device_ = without_stderr([&] {
      return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0)
                                                    : SDL_AudioDeviceID{0};
    });
    failed_ = device_ == 0;
    if (failed_) {
      std::fprintf(stderr, "%s: no audio device (%s); the run is silent\n", program_name().c_str(), SDL_GetError());
      return false;
    }
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  static void fill(void* self, Uint8* stream, int len) {
    static_cast<Speaker*>(self)->fill(reinterpret_cast<Sint16*>(stream), len / 2);
  }

  void fill(Sint16* out, int count) {
    constexpr Sint16 kLevel = 4000;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count; ++i) {
      while (segments_.size() > 1 && segments_.front().samples == 0) segments_.pop_front();
      unsigned hz = 0;
      if (!segments_.empty()) {
        Segment& s = segments_.front();
        hz = s.hz;
        if (s.samples > 0) --s.samples;
      }
      if (hz == 0) {
        out[i] = 0;
        continue;
      }
      // Square wave: the phase runs over one period of rate_ * 2 steps.
      phase_ = (phase_ + 2 * hz) % (2 * static_cast<unsigned>(rate_));
      out[i] = phase_ < static_cast<unsigned>(rate_) ? kLevel : -kLevel;
    }
  }

  SDL_AudioDeviceID device_ = 0;
  bool failed_ = false;
  int rate_ = 22050;
  unsigned phase_ = 0;
  std::mutex mutex_;
  std::deque<Segment> segments_;
  Clock::time_point started_;
};

class Window : public Frontend {
 public:
  ~Window() override {
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(const WindowOptions& options, std::string* error) {
    exit_at_end_ = options.exit_at_end;
    input_.record = record_ = options.record;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's own pixel buffer (shared memory on X11), updated a few
    // rows at a time, costs less than any renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display the Wayland library's complaint about XDG_RUNTIME_DIR
    // would come before the refusal below.
    if (without_stderr([] { return SDL_Init(SDL_INIT_VIDEO); }) != 0) return fail(error);
    // A run ends through exit: the window, the audio device and SDL's
    // connections are closed there.
    std::atexit(SDL_Quit);
    if (!shows_something(error)) return false;
    int scale = options.scale > 0 ? std::min(options.scale, fitting_scale()) : fitting_scale();
    window_ = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                               kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) return fail(error);
    SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
    SDL_GetWindowSize(window_, &events_w_, &events_h_);
    if (!SDL_GetWindowSurface(window_)) return fail(error);
    SDL_StartTextInput();         // the layout's characters for the character keys
    SDL_ShowCursor(SDL_DISABLE);  // the mouse driver draws the PC's own pointer
    numlock_ = SDL_GetModState() & KMOD_NUM;
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11)
      x11_fd_ = ConnectionNumber(wm.info.x11.display);
#endif
    start_ = last_pump_ = Clock::now();
    present(start_);
    return true;
  }

  void poll() override {
    Clock::time_point now = Clock::now();
    input_polled(input_);
    if (now - last_pump_ >= kPumpInterval) pump(now);
    drain();
    keep_up(now);
    bool drawn = vga_state().generation != polled_generation_;
    polled_generation_ = vga_state().generation;
    std::int64_t sleep = idle_poll(idle_, input_.news, drawn, us(now));
    input_.news = false;
    if (sleep > 0) {
      Clock::time_point before = Clock::now();
      sleep_for_input(before + microseconds(sleep));
      idle_slept(idle_, us(Clock::now()) - us(before));
    }
    idle_done(idle_, us(Clock::now()));
  }

  void wait(unsigned ms) override {
    Clock::time_point deadline = Clock::now() + microseconds(idle_delay(idle_, ms * std::int64_t{1000}));
    for (;;) {
      Clock::time_point now = Clock::now();
      if (now - last_pump_ >= kPumpInterval) pump(now);
      drain();
      keep_up(now);
      if (now >= deadline) break;
      if (deadline - now >= milliseconds(2))
        sleep_for_input(deadline - milliseconds(1));
      else
        std::this_thread::sleep_until(deadline);
    }
    idle_done(idle_, us(Clock::now()));
  }

  std::uint64_t now_ms() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(Clock::now() - start_).count());
  }

  void speaker(unsigned hz) override { speaker_.set(hz, Clock::now()); }

  // The PC's text screen, as the DOS prompt shows it after the program,
  // until a key is pressed or the window is closed.
  void run_ended() override {
    if (exit_at_end_ || closing_) return;
    speaker_.set(0, Clock::now());
    TextScreen screen = screen_after_run();
    frame_w_ = kTextWidth;
    frame_h_ = kTextHeight;
    pixels_.assign(static_cast<std::size_t>(kTextWidth) * kTextHeight * 3, 0);
    text_render(screen, pixels_.data());
    send_frame();
    SDL_SetWindowTitle(window_, (identity().title + " - ended (press a key)").c_str());
    for (SDL_Event e; SDL_WaitEvent(&e);) {
      if (e.type == SDL_QUIT) return;
      if (e.type == SDL_KEYDOWN && !e.key.repeat && !modifier_of(e.key.keysym.scancode)) return;
      if (e.type == SDL_WINDOWEVENT &&
          (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        send_frame();
    }
  }

  // Drawing without polling (a long unpack with its progress bars) still
  // shows on the screen, and the window stays responsive meanwhile.
  void screen_changed() override {
    Clock::time_point now = Clock::now();
    frame_note_pointer(frame_, pointer_hidden(), us(now));
    if (!frame_pending(frame_, vga_state().generation) || !frame_allowed(frame_, us(now))) return;
    pump(now);
    present(now);
  }

 private:
  static bool fail(std::string* error) {
    *error = SDL_GetError();
    return false;
  }

  // Without a display SDL falls back to drivers that show nothing; the
  // user sees no window and the program would wait for ever. Such a driver
  // is taken only when SDL_VIDEODRIVER asks for it.
  static bool shows_something(std::string* error) {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    if (name != "offscreen" && name != "dummy") return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && name == asked) return true;
    *error = "no display: DISPLAY is not set or its X server does not answer";
    return false;
  }

  static bool pointer_hidden() { return mouse_state().installed && mouse_state().hide_counter < 0; }

  std::int64_t us(Clock::time_point t) const { return std::chrono::duration_cast<microseconds>(t - start_).count(); }

  // The largest integer scale at which the window fits the usable display.
  static int fitting_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int scale = std::min((usable.w - 32) / kScreenWidth, (usable.h - 64) / kScreenHeight);
    return std::max(scale, 1);
  }

  std::string title() const {
    std::string t = identity().title + " - drive " + std::string(1, drive_) + ":";
    if (!drive_note_.empty()) t += " (" + drive_note_ + ")";
    return t;
  }

  void present(Clock::time_point now) {
    pixels_.resize(kScreenWidth * kScreenHeight * 3);
    int first = 0, last = 0;
    if (render_changes(pixels_.data(), rendered_, &first, &last)) send_rows(first, last);
    // Counted from the end of the frame, so that a slow frame (a sanitizer
    // build) still leaves the program its time between two frames.
    frame_shown(frame_, vga_state().generation, us(std::max(now, Clock::now())));
  }

  // Where the frame was when the event in hand was made. SDL takes in all
  // waiting X events at once and takes a new size at once, but a pointer
  // event queued before the size change is in the old window's terms.
  Placement event_placement() const { return place_frame(events_w_, events_h_, frame_w_, frame_h_); }

  // All of the frame on black: the window was resized or uncovered.
  void send_frame() {
    if (!pixels_.empty()) send_rows(0, frame_h_ - 1, true);
  }

  // Sends rows of the frame to the window (a blinking cursor is a few rows).
  void send_rows(int first, int last, bool whole = false) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const int row = frame_w_ * 3;
    Placement p = place_frame(surface->w, surface->h, frame_w_, frame_h_);
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), frame_w_, frame_h_, 24, row, SDL_PIXELFORMAT_RGB24);
    if (!source) return;
    SDL_Rect from{0, first, frame_w_, last - first + 1};
    SDL_Rect to{p.x, p.y + first * p.scale, frame_w_ * p.scale, (last - first + 1) * p.scale};
    SDL_BlitScaled(source, &from, surface, &to);
    SDL_FreeSurface(source);
    if (whole)
      SDL_UpdateWindowSurface(window_);
    else
      SDL_UpdateWindowSurfaceRects(window_, &to, 1);
    x_requests_ = true;
  }

  // What every poll and delay does besides input: the beep ends on time,
  // and a frame goes out when one is due.
  void keep_up(Clock::time_point now) {
    input_keep_up(input_, us(now));
    frame_note_pointer(frame_, pointer_hidden(), us(now));
    if (frame_pending(frame_, vga_state().generation) && frame_allowed(frame_, us(now))) present(now);
  }

  // Waits until the deadline or an SDL event; a frame still to be shown
  // goes out first, or ends the sleep when it may go out.
  void sleep_for_input(Clock::time_point deadline) {
    Clock::time_point now = Clock::now();
    if (frame_pending(frame_, vga_state().generation)) {
      if (frame_allowed(frame_, us(now)))
        present(now);
      else
        deadline = std::min(deadline, start_ + microseconds(frame_allowed_at(frame_)));
    }
    if (input_.beep_tone) deadline = std::min(deadline, start_ + microseconds(input_.beep_end_us));
    int ms = static_cast<int>(std::max<long>(std::chrono::duration_cast<milliseconds>(deadline - now).count(), 1));
    if (x11_fd_ >= 0) return sleep_on_x11(now, ms);
    SDL_Event e;
    bool woken = SDL_WaitEventTimeout(&e, ms);
    last_pump_ = Clock::now();
    if (!woken) return;  // the wait has pumped: nothing came
    handle(e);
    pump(last_pump_);
    drain();
  }

  // Sleeps on the X connection itself, which costs a fraction of SDL's own
  // wait. Events that Xlib has read already (with the reply to a request of
  // ours) are no longer on the socket: a pump takes them after any X
  // request, and in any case every kSafetyPump.
  void sleep_on_x11(Clock::time_point now, int ms) {
    if (x_requests_ || now - last_real_pump_ >= kSafetyPump) {
      pump(now);
      drain();
      if (!input_.events.empty() || input_.news) return;
    }
    pollfd socket{x11_fd_, POLLIN, 0};
    int ready = ::poll(&socket, 1, ms);
    Clock::time_point woke = Clock::now();
    if (ready > 0) {
      pump(woke);
      drain();
    } else {
      last_pump_ = woke;  // nothing came on the socket
    }
  }

  void pump(Clock::time_point now) {
    last_pump_ = last_real_pump_ = now;
    x_requests_ = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    resolve_untyped();
  }

  void queue(const HostEvent& e) { input_queue(input_, e); }

  void drain() { input_drain(input_, us(Clock::now())); }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        closed();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          events_w_ = e.window.data1;
          events_h_ = e.window.data2;
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) send_frame();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_modifiers();
        break;
      case SDL_KEYDOWN:
        key_down(e.key);
        break;
      case SDL_KEYUP:
        key_up(e.key);
        break;
      case SDL_TEXTINPUT:
        text_typed(first_char(e.text.text));
        break;
      case SDL_MOUSEMOTION:
        move_to(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int bit = mouse_button_bit(e.button.button);
        if (!bit) break;
        move_to(e.button.x, e.button.y);
        buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
        HostEvent h{HostEvent::Buttons};
        h.buttons = buttons_;
        queue(h);
        break;
      }
      default:
        break;
    }
  }

  // Closing the window is the user switching the machine off: the run ends
  // as a program ending with code 0 would (results written).
  [[noreturn]] void closed() {
    closing_ = true;
    std::fprintf(stderr, "%s: the window was closed\n", program_name().c_str());
    end_run({script_done(), true, 0});
  }

  void move_to(int wx, int wy) {
    Placement p = event_placement();
    HostEvent e{HostEvent::Move};
    e.x = frame_coordinate(wx, p.x, p.scale, kScreenWidth);
    e.y = frame_coordinate(wy, p.y, p.scale, kScreenHeight);
    queue(e);
  }

  // Left and right Ctrl (or Alt) share a bit: it stays while either is down.
  int shift_flags() const {
    int flags = 0;
    for (SDL_Scancode sc : held_) flags |= modifier_of(sc);
    return flags;
  }

  // A modifier key goes down or up: port 60h and the held shift flags.
  void modifier_change(SDL_Scancode sc, bool down) {
    auto it = std::find(held_.begin(), held_.end(), sc);
    if (down == (it != held_.end())) return;  // typematic repeat, or not held
    if (down)
      held_.push_back(sc);
    else
      held_.erase(it);
    HostEvent h{HostEvent::Scan};
    h.code = static_cast<std::uint8_t>(down ? make_of(sc) : make_of(sc) | 0x80);
    h.shift = true;
    h.shift_flags = shift_flags();
    queue(h);
  }

  // The window lost the keyboard: modifiers held now will not be seen let go.
  void release_modifiers() {
    while (!held_.empty()) modifier_change(held_.back(), false);
  }

  void key_down(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    const MakeCode* m = key_of(sc);
    if (!m && !modifier_of(sc)) return;
    if (modifier_of(sc)) return modifier_change(sc, true);
    int flags = shift_flags();
    if ((flags & kShiftCtrl) && (flags & kShiftAlt) && host_key(label_of(sc))) return;
    if (flags == kShiftAlt && sc == SDL_SCANCODE_RETURN) {
      if (!k.repeat) toggle_fullscreen();
      return;
    }
    waiting_for_text_ = false;
    if (k.repeat && !input_.events.empty()) return;  // typematic repeat never piles up
    if (sc == SDL_SCANCODE_NUMLOCKCLEAR && !k.repeat) numlock_ = !numlock_;
    HostKey key{m->make, m->keypad, flags, numlock_, label_of(sc)};
    HostEvent h{HostEvent::Scan};
    h.code = m->make;
    // With the right Alt key alone the layout decides: AltGr types a
    // character, any other right Alt makes an Alt combination.
    bool altgr = (flags & kShiftAlt) && !(flags & kShiftCtrl) && !held(SDL_SCANCODE_LALT);
    HostKey text_key = key;
    if (altgr) text_key.modifiers &= ~kShiftAlt;
    if (key_types_text(text_key)) {  // the character follows as text input
      text_key_ = text_key;
      combo_key_ = key;
      waiting_for_text_ = true;
      combo_unless_text_ = altgr;
    } else {
      h.push = key_stroke(key, 0, &h.key);
    }
    queue(h);
  }

  bool held(SDL_Scancode sc) const { return std::find(held_.begin(), held_.end(), sc) != held_.end(); }

  // The layout's character for the key last pressed. Under the right Alt
  // key, the key's own character means that Alt was no AltGr.
  void text_typed(char32_t ch) {
    if (!waiting_for_text_) return;  // text of no key of ours (an input method's)
    bool own = ch == text_key_.label ||
               (ch < 0x80 && ch == static_cast<char32_t>(std::toupper(static_cast<int>(text_key_.label))));
    typed(combo_unless_text_ && own ? combo_key_ : text_key_, ch);
  }

  // A right Alt combination that typed no character is an Alt combination.
  void resolve_untyped() {
    if (waiting_for_text_ && combo_unless_text_) typed(combo_key_, 0);
  }

  void typed(const HostKey& key, char32_t ch) {
    waiting_for_text_ = false;
    HostEvent h{HostEvent::Push};
    if (key_stroke(key, ch, &h.key)) queue(h);
  }

  void key_up(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    std::uint8_t make = make_of(sc);
    if (!make) return;
    if (modifier_of(sc)) return modifier_change(sc, false);
    HostEvent h{HostEvent::Scan};
    h.code = static_cast<std::uint8_t>(make | 0x80);
    queue(h);
  }

  // Alt+Enter: fullscreen on the desktop's resolution, or back.
  void toggle_fullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    x_requests_ = true;
    send_frame();
  }

  // Ctrl+Alt+letter chooses the drive; Ctrl+Alt+1..4 insert, eject,
  // protect or unprotect its medium (keys by their labels). True when the
  // key was a host key.
  bool host_key(char32_t label) {
    if (label >= U'a' && label <= U'z') {
      drive_ = static_cast<char>('A' + (label - U'a'));
      drive_note_.clear();
    } else if (label >= U'1' && label <= U'4') {
      const DriveAction& action = kDriveActions[label - U'1'];
      std::string error;
      int r = dos_script_line({"drive", std::string(1, drive_), action.command}, &error);
      drive_note_ = r == 1 ? action.shown : error.empty() ? "no such command" : error;
      if (r == 1 && record_)
        script_record_line(*record_, std::string("drive ") + drive_ + " " + action.command, now_ms());
    } else {
      return false;
    }
    SDL_SetWindowTitle(window_, title().c_str());
    x_requests_ = true;
    return true;
  }

  SDL_Window* window_ = nullptr;
  bool exit_at_end_ = false, closing_ = false;
  int frame_w_ = kScreenWidth, frame_h_ = kScreenHeight;
  int events_w_ = 0, events_h_ = 0;   // the window's size as the events so far have it
  std::vector<std::uint8_t> pixels_;  // the frame last rendered
  RenderedScreen rendered_;
  Speaker speaker_;

  Clock::time_point start_, last_pump_, last_real_pump_;
  int x11_fd_ = -1;          // the X connection to sleep on; -1: SDL's own wait
  bool x_requests_ = false;  // X requests made since the last pump
  FramePacer frame_;
  IdlePacer idle_;
  std::uint32_t polled_generation_ = 0;
  InputQueue input_;
  std::vector<SDL_Scancode> held_;  // modifier keys down
  HostKey text_key_{};              // a character key waiting for its text
  HostKey combo_key_{};             // the same with the right Alt key as Alt
  bool waiting_for_text_ = false, combo_unless_text_ = false;
  bool numlock_ = false;  // toggled by the NumLock key in the order of the keys
  int buttons_ = 0;

  char drive_ = 'A';
  std::string drive_note_;
  ScriptRecord* record_ = nullptr;
};

}  // namespace

std::unique_ptr<Frontend> make_window_frontend(const WindowOptions& options, std::string* error) {
  auto window = std::make_unique<Window>();
  if (!window->open(options, error)) return nullptr;
  return window;
}

std::string window_keys_help() {
  return "\n"
         "Host keys in the window (not passed to the program):\n"
         "  Ctrl+Alt+A..Z   chooses the drive the next keys act on (shown in the title)\n"
         "  Ctrl+Alt+1      inserts a medium into that drive\n"
         "  Ctrl+Alt+2      ejects it (the drive is not ready)\n"
         "  Ctrl+Alt+3      write-protects it\n"
         "  Ctrl+Alt+4      removes the write protection\n"
         "  Alt+Enter       fullscreen on and off\n"
         "Closing the window ends the run with exit code 0. When the program ends,\n"
         "the window shows the PC's text screen until a key (not with --exit-at-end).\n";
}

}  // namespace pc
