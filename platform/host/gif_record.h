// A run recorded as an animated GIF (giflib): the screen as it changed,
// graphics and text alike, pointer included, each frame with its delay.
//
// The file's screen is 640 x 480; a text screen (640 x 400) shows centred
// on black, as the window shows it. The front end samples the screen
// whenever its clock may move on. A screen sampled at T ms of the run
// starts at (T + 5) / 10 hundredths of a second in the file (GIF delays are
// hundredths); of several screens in one hundredth the last is kept, except
// a screen kept on purpose: a screenshot line's, and the last graphics
// screen (at the change to text mode, and at the end). That one shows in
// the hundredth it was kept in, and what follows it there starts a
// hundredth later. A frame stores only the rectangle that changed, its
// unchanged pixels transparent, in a colour table of the colours it uses:
// the picture is lossless. The file plays once and holds the last frame.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "pc/display.h"
#include "pc/text_screen.h"

struct GifFileType;

namespace pc {

constexpr int kGifEndDelay = 500;  // hundredths the last frame is held

// A frame on its way to the file: its delay, the rows of the screen (colour
// ids) that changed since the frame before it, and the colours of the ids.
struct GifJob {
  int delay = 0;
  int first = 0, last = -1;
  std::vector<std::uint8_t> rows;
  std::vector<std::uint32_t> colours;
  bool whole = false;  // every pixel is written (the ids started over)
  bool end = false;    // the last frame: the file is closed after it
};

// The compressor's code table, kept between frames: each code's code when
// followed by an index, and the codes that stand for runs of one index.
constexpr int kGifMaxCode = 4095;
struct GifCodes {
  std::vector<std::uint16_t> child;                  // 0: none (no code below the end code is a child)
  std::vector<std::uint16_t> run_length;             // of a code that is a run of one index, else 0
  std::vector<std::uint8_t> run_symbol;              // the index of that run
  std::vector<std::vector<std::uint16_t>> run_code;  // of each index, its run codes by length
};

// What the writer thread owns: the file, and what it shows after the
// frames written (canvas: colour ids, one byte a pixel, 640 x 480; empty
// before the first frame).
struct GifWriter {
  GifFileType* gif = nullptr;
  bool failed = false;  // a write failed: nothing is renamed into place
  std::vector<std::uint8_t> canvas;
  std::vector<std::uint32_t> colours;       // 0xRRGGBB of each colour id
  bool written = false;                     // a frame was written (before it, every pixel is new)
  std::vector<std::uint8_t> pixels, codes;  // a rectangle's colour indices, a frame's compressed codes
  GifCodes table;
};

// A recording: the screen sampled on the run's thread, frames compressed
// and written by a thread of their own, so that the run goes on meanwhile.
struct GifRecording {
  std::string path, temp;              // the file, and the temporary written until the end
  std::vector<std::uint8_t> screen;    // the screen as last sampled, as colour ids
  std::vector<std::uint32_t> colours;  // 0xRRGGBB of each colour id (at most 255)
  bool whole = true;                   // the next frame is written whole
  RenderedScreen rendered;             // the graphics screen as last sampled
  std::uint32_t generation = 0;
  TextScreen text{};             // the text screen last sampled
  bool text_unrendered = false;  // it is not in screen yet
  bool sampled = false, sampled_text = false;
  bool pending = false;                  // a frame is still to be handed on (its delay not yet known)
  long start_cs = 0;                     // when that frame starts
  long keep_cs = -1;                     // it shows at least to this hundredth
  int dirty_first = 0, dirty_last = -1;  // rows changed since the last frame handed on

  GifWriter writer;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<GifJob> jobs;                       // at most kGifJobs waiting
  std::vector<std::vector<std::uint8_t>> spare;  // rows of jobs done, for jobs to come

  GifRecording() = default;
  GifRecording(const GifRecording&) = delete;
  GifRecording& operator=(const GifRecording&) = delete;
  ~GifRecording();  // a recording not closed is dropped: its temporary removed
};

constexpr std::size_t kGifJobs = 16;
constexpr int kGifWakeRows = 64;  // a frame of this many rows wakes the writer at once

// Opens path for the recording (a temporary beside it until
// gif_record_close) and starts its writer; false with error set when it
// cannot be made. r is fresh.
bool gif_record_open(GifRecording& r, const std::string& path, std::string* error);
// The screen as it is at now_ms (graphics, or the text screen in text mode).
void gif_record_sample(GifRecording& r, std::uint64_t now_ms);
// The screen at now_ms is kept (as a screenshot line's).
void gif_record_keep(GifRecording& r, std::uint64_t now_ms);
// Ends the recording with the screen at now_ms (kept when it is graphics)
// and then the text screen end, held kGifEndDelay, and renames the file into place. False
// (nothing renamed into place, the temporary removed) when it could not be
// written.
bool gif_record_close(GifRecording& r, std::uint64_t now_ms, const TextScreen& end);

// A front end that records inner's run into the recording: it samples the
// screen before every poll and delay, and in a real-time run also on
// drawing once the clock has moved on or the mode changed (a virtual clock
// stands still while the program draws); the run's end closes the
// recording (a message on standard error when it cannot be written) before
// inner's run_ended.
std::unique_ptr<Frontend> recording_frontend(std::unique_ptr<Frontend> inner, std::unique_ptr<GifRecording> r,
                                             bool real_time);
// A screenshot line was applied at now_ms: the run's recording, if one is
// made, keeps the screen now.
void gif_record_screenshot(std::uint64_t now_ms);

}  // namespace pc
