#include "host/gif_record.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dos/host_temp.h"
#include "host/replace_file.h"
#include "pc/vga.h"

namespace pc {

namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
constexpr int kTextTop = (kScreenHeight - kTextHeight) / 2;
constexpr std::size_t kMaxColours = 255;
constexpr long kMaxDelay = 65535;  // hundredths, the most a frame's delay holds

long hundredths(std::uint64_t ms) { return static_cast<long>((ms + 5) / 10); }

std::uint32_t packed(const std::uint8_t rgb[3]) {
  return std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
}

// The end of the run of equal bytes at p[i] (i below n): the first index
// after i whose byte differs, or n. Past the first byte eight are compared
// at a time.
std::size_t run_end(const std::uint8_t* p, std::size_t i, std::size_t n) {
  const std::uint8_t b = p[i];
  std::size_t j = i + 1;
  if (j == n || p[j] != b) return j;
  const std::uint64_t same = 0x0101010101010101u * b;
  for (; j + 8 <= n; j += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + j, 8);
    if (const std::uint64_t diff = word ^ same)
      return j + static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                                     : std::countl_zero(diff)) /
                     8;
  }
  while (j < n && p[j] == b) ++j;
  return j;
}

// GIF's LZW of the colour indices index[in[0]] to index[in[n - 1]] (each
// below 1 << min_bits, min_bits 2 to 8; index tells apart the values of in
// that occur) into out, as the data sub-blocks of an image: each at most 255 bytes
// behind its length byte, without the terminating empty block. Codes grow
// and the table clears exactly as giflib's own encoder does it, so the codes
// are the ones giflib would write. A run of one index goes in one step as
// far as the table holds codes for runs of it.
void compress(const std::uint8_t* in, std::size_t n, const std::uint8_t index[256], int min_bits,
              std::vector<std::uint8_t>& out, GifCodes& t) {
  const int clear = 1 << min_bits, eoi = clear + 1, width = 1 << min_bits;
  const std::size_t cells = static_cast<std::size_t>(kGifMaxCode + 1) * width;
  if (t.child.size() < cells) t.child.assign(cells, 0);  // all 0 between calls
  t.run_length.resize(kGifMaxCode + 1);
  t.run_symbol.resize(kGifMaxCode + 1);
  t.run_code.resize(static_cast<std::size_t>(clear));
  int next = eoi + 1, bits = 0, limit = 0;
  std::uint64_t pending = 0;
  int pending_bits = 0;
  std::size_t block = 0;
  out.clear();
  auto byte = [&](std::uint8_t b) {
    if (out.empty() || out[block] == 255) {
      block = out.size();
      out.push_back(0);
    }
    out.push_back(b);
    ++out[block];
  };
  auto put = [&](int code) {
    pending |= std::uint64_t(code) << pending_bits;
    for (pending_bits += bits; pending_bits >= 8; pending_bits -= 8, pending >>= 8)
      byte(static_cast<std::uint8_t>(pending));
    if (next >= limit && code <= kGifMaxCode) limit = 1 << ++bits;
  };
  auto start_table = [&] {
    std::fill(t.child.begin(), t.child.begin() + static_cast<std::ptrdiff_t>(next) * width, 0);
    next = eoi + 1;
    bits = min_bits + 1;
    limit = 1 << bits;
    for (int s = 0; s < clear; ++s) {
      t.run_length[s] = 1;
      t.run_symbol[s] = static_cast<std::uint8_t>(s);
      t.run_code[s].assign({0, static_cast<std::uint16_t>(s)});  // by run length
    }
  };
  start_table();
  put(clear);
  int prefix = index[in[0]];
  std::size_t same_to = 0;  // in[i] to in[same_to - 1] are equal, while i is below it
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t s = index[in[i]];
    if (t.run_length[prefix] && t.run_symbol[prefix] == s) {
      // prefix is a run of s: on to the longest run code the pixels reach.
      const std::vector<std::uint16_t>& runs = t.run_code[s];
      const std::size_t have = t.run_length[prefix], most = runs.size() - 1;
      if (i >= same_to) same_to = run_end(in, i, n);
      const std::size_t reach = std::min(most, have + (same_to - i));
      if (reach > have) {
        prefix = runs[reach];
        i += reach - have - 1;
        continue;
      }
    }
    std::uint16_t& c = t.child[static_cast<std::size_t>(prefix) * width + s];
    if (c) {
      prefix = c;
      continue;
    }
    put(prefix);
    if (next >= kGifMaxCode) {
      put(clear);
      start_table();
    } else {
      const bool run = t.run_length[prefix] && t.run_symbol[prefix] == s;
      t.run_length[next] = run ? static_cast<std::uint16_t>(t.run_length[prefix] + 1) : 0;
      t.run_symbol[next] = s;
      if (run) t.run_code[s].push_back(static_cast<std::uint16_t>(next));
      c = static_cast<std::uint16_t>(next++);
    }
    prefix = s;
  }
  put(prefix);
  put(eoi);
  if (pending_bits > 0) byte(static_cast<std::uint8_t>(pending));
  std::fill(t.child.begin(), t.child.begin() + static_cast<std::ptrdiff_t>(next) * width, 0);
}

bool put_gcb(GifWriter& r, int delay, int transparent) {
  GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delay, transparent};
  GifByteType bytes[4];
  EGifGCBToExtension(&gcb, bytes);
  return EGifPutExtension(r.gif, GRAPHICS_EXT_FUNC_CODE, 4, bytes) == GIF_OK;
}

// The rectangle of rows (rows first to last of the screen) that differs from
// canvas (all of the screen before the first frame); false when none does.
bool changed_rect(const GifWriter& r, int first, int last, const std::uint8_t* rows, int* left, int* top, int* right,
                  int* bottom) {
  if (!r.written) {
    *left = *top = 0;
    *right = kScreenWidth - 1;
    *bottom = kScreenHeight - 1;
    return true;
  }
  *left = kScreenWidth;
  *right = *bottom = -1;
  *top = kScreenHeight;
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* a = &r.canvas[static_cast<std::size_t>(y) * kScreenWidth];
    const std::uint8_t* b = rows + static_cast<std::size_t>(y - first) * kScreenWidth;
    if (std::memcmp(a, b, kScreenWidth) == 0) continue;
    int x0 = 0, x1 = kScreenWidth - 1;
    while (a[x0] == b[x0]) ++x0;
    while (a[x1] == b[x1]) --x1;
    *left = std::min(*left, x0);
    *right = std::max(*right, x1);
    *top = std::min(*top, y);
    *bottom = y;
  }
  return *right >= 0;
}

// Each index its own (for compress).
constexpr auto kSameIndex = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  return t;
}();

// Writes a frame shown for delay hundredths, in which rows first to last of
// the screen became rows (the others are as the canvas has them; a frame
// written whole, the first and the one after the ids started over, has all
// of them): the rectangle that changed, with its unchanged pixels
// transparent; a frame that changed nothing is one transparent pixel, which
// keeps the delay. A frame written whole becomes the canvas, and rows
// gets the canvas before it.
bool write_frame(GifWriter& r, int delay, int first, int last, std::vector<std::uint8_t>& rows) {
  int left = 0, top = 0, right = 0, bottom = 0;
  const bool changed = changed_rect(r, first, last, rows.data(), &left, &top, &right, &bottom);
  if (!changed) left = top = right = bottom = 0;
  const int w = right - left + 1, h = bottom - top + 1;
  // The colours of the pixels that changed (all of them in a frame written
  // whole), in the order of their ids, make the table; the index behind
  // them is the transparent one.
  auto row_of = [&](int y) { return rows.data() + static_cast<std::size_t>(y - first) * kScreenWidth + left; };
  auto canvas_of = [&](int y) { return &r.canvas[static_cast<std::size_t>(y) * kScreenWidth + left]; };
  std::uint8_t present[256] = {};
  if (!r.written)
    for (std::size_t i = 0; i < kPixels; i = run_end(rows.data(), i, kPixels)) present[rows[i]] = 1;
  for (int y = top; r.written && changed && y <= bottom; ++y) {
    const std::uint8_t *was = canvas_of(y), *now = row_of(y);
    for (int x = 0; x < w; ++x)
      if (was[x] != now[x]) present[now[x]] = 1;
  }
  std::uint8_t index_of[256] = {};
  std::vector<GifColorType> table;
  for (std::size_t id = 0; id < r.colours.size(); ++id) {
    if (!present[id]) continue;
    index_of[id] = static_cast<std::uint8_t>(table.size());
    const std::uint32_t c = r.colours[id];
    table.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
  }
  const int transparent = static_cast<int>(table.size());
  int bits = 1;
  while ((1 << bits) < transparent + 1) ++bits;
  table.resize(std::size_t{1} << bits, GifColorType{0, 0, 0});
  if (!r.written) {
    // All of the screen, its ids compressed as their indices.
    compress(rows.data(), kPixels, index_of, std::max(bits, 2), r.codes, r.table);
  } else {
    r.pixels.assign(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(transparent));
    std::uint8_t* out = r.pixels.data();
    for (int y = top; changed && y <= bottom; ++y, out += w) {
      const std::uint8_t *was = canvas_of(y), *now = row_of(y);
      for (int x = 0; x < w; ++x) out[x] = was[x] == now[x] ? static_cast<std::uint8_t>(transparent) : index_of[now[x]];
    }
    compress(r.pixels.data(), r.pixels.size(), kSameIndex.data(), std::max(bits, 2), r.codes, r.table);
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
  bool ok = map && put_gcb(r, delay, r.written ? transparent : NO_TRANSPARENT_COLOR) &&
            EGifPutImageDesc(r.gif, left, top, w, h, false, map) == GIF_OK;
  GifFreeMapObject(map);
  // The code size went out with the image's description; the codes follow.
  for (std::size_t at = 0; ok && at < r.codes.size(); at += r.codes[at] + 1u)
    ok = (at == 0 ? EGifPutCode(r.gif, std::max(bits, 2), &r.codes[at]) : EGifPutCodeNext(r.gif, &r.codes[at])) ==
         GIF_OK;
  ok = ok && EGifPutCodeNext(r.gif, nullptr) == GIF_OK;
  if (!r.written) std::swap(r.canvas, rows);
  for (int y = top; r.written && changed && y <= bottom; ++y)
    std::memcpy(canvas_of(y), row_of(y), static_cast<std::size_t>(w));
  r.written = true;
  return ok;
}

// The writer thread: each job's frame written over the canvas, the file
// closed after the last one.
void write_jobs(GifRecording* recording) {
  GifWriter& w = recording->writer;
  for (bool end = false; !end;) {
    GifJob job;
    {
      std::unique_lock<std::mutex> hold(recording->lock);
      recording->changed.wait(hold, [&] { return !recording->jobs.empty(); });
      job = std::move(recording->jobs.front());
      recording->jobs.pop_front();
    }
    recording->changed.notify_all();
    w.colours = std::move(job.colours);
    if (job.whole) w.written = false;
    if (!w.failed && !write_frame(w, job.delay, job.first, job.last, job.rows)) w.failed = true;
    end = job.end;
    std::lock_guard<std::mutex> hold(recording->lock);
    recording->spare.push_back(std::move(job.rows));
  }
  int code = 0;
  if (EGifCloseFile(w.gif, &code) != GIF_OK) w.failed = true;
  w.gif = nullptr;
}

void render_text(GifRecording& r);

// Hands the frame still to be written to the writer, shown for delay
// hundredths; waits while kGifJobs are waiting.
void hand_on(GifRecording& r, int delay, bool end) {
  if (r.text_unrendered) render_text(r);
  GifJob job;
  job.delay = delay;
  job.whole = r.whole;
  job.end = end;
  job.first = r.whole ? 0 : r.dirty_first;
  job.last = r.whole ? kScreenHeight - 1 : r.dirty_last;
  std::unique_lock<std::mutex> hold(r.lock);
  r.changed.wait(hold, [&] { return r.jobs.size() < kGifJobs; });
  if (!r.spare.empty() && !end) {
    job.rows = std::move(r.spare.back());
    r.spare.pop_back();
  }
  hold.unlock();
  if (end) {
    // The screen is not sampled again: the last frame takes it, all of it
    // (the rows that did not change are the canvas's).
    job.first = 0;
    job.last = kScreenHeight - 1;
    job.rows = std::move(r.screen);
  } else if (job.first <= job.last) {
    job.rows.assign(r.screen.begin() + static_cast<std::ptrdiff_t>(job.first) * kScreenWidth,
                    r.screen.begin() + static_cast<std::ptrdiff_t>(job.last + 1) * kScreenWidth);
  }
  job.colours = r.colours;
  // Small frames wait for company, so that the writer wakes once for a few.
  const bool big = end || job.last - job.first >= kGifWakeRows;
  hold.lock();
  r.jobs.push_back(std::move(job));
  const bool wake = big || r.jobs.size() >= kGifJobs / 2;
  hold.unlock();
  if (wake) r.changed.notify_all();
  r.whole = false;
  r.dirty_first = kScreenHeight;
  r.dirty_last = -1;
}

// The screen changes at cs: the frame still to be written is handed on
// once a later hundredth has come (or the one it is kept to has passed).
void begin(GifRecording& r, long cs) {
  if (r.pending) {
    cs = std::max(cs, r.start_cs);
    if (cs <= r.keep_cs) cs = r.keep_cs + 1;
    // A frame holds at most kMaxDelay; empty frames hold the rest.
    for (long delay = cs - r.start_cs; delay > 0; delay -= kMaxDelay)
      hand_on(r, static_cast<int>(std::min(delay, kMaxDelay)), false);
  }
  if (!r.pending || cs > r.start_cs) r.start_cs = cs;
  r.pending = true;
  r.keep_cs = -1;
}

// The ids of n colours. When the table has no room for them it starts
// over: the next frame is written whole, and the whole screen is to be
// drawn again (false).
bool colour_ids(GifRecording& r, const std::uint32_t* rgb, int n, std::uint8_t* ids) {
  std::size_t missing = 0;
  for (int i = 0; i < n; ++i) missing += std::find(r.colours.begin(), r.colours.end(), rgb[i]) == r.colours.end();
  const bool kept = r.colours.size() + missing <= kMaxColours;
  if (!kept) {
    r.colours.clear();
    r.whole = true;
  }
  for (int i = 0; i < n; ++i) {
    auto it = std::find(r.colours.begin(), r.colours.end(), rgb[i]);
    if (it == r.colours.end()) it = r.colours.insert(r.colours.end(), rgb[i]);
    ids[i] = static_cast<std::uint8_t>(it - r.colours.begin());
  }
  return kept;
}

void widen_dirty(GifRecording& r, int first, int last) {
  r.dirty_first = std::min(r.dirty_first, first);
  r.dirty_last = std::max(r.dirty_last, last);
}

// Rows first to last of the planes as the screen shows them.
void put_graphics(GifRecording& r, int first, int last) {
  r.text_unrendered = false;  // the text screen is drawn over whole (rendered is not valid)
  std::uint8_t rgb[16][3];
  screen_colours(rgb);
  std::uint32_t colours[16];
  for (int c = 0; c < 16; ++c) colours[c] = packed(rgb[c]);
  std::uint8_t ids[16];
  if (!colour_ids(r, colours, 16, ids)) {
    first = 0;
    last = kScreenHeight - 1;
  }
  render_colour_rows(r.screen.data(), first, last);
  bool same = true;  // colour number c has id c (as when the palette's colours came first)
  for (int c = 0; c < 16; ++c) same = same && ids[c] == c;
  const std::size_t end = static_cast<std::size_t>(last + 1) * kScreenWidth;
  for (std::size_t i = static_cast<std::size_t>(first) * kScreenWidth; !same && i < end; ++i)
    r.screen[i] = ids[r.screen[i]];
  widen_dirty(r, first, last);
}

// The text screen sampled last, centred on black, into the screen.
void render_text(GifRecording& r) {
  r.text_unrendered = false;
  const std::uint8_t grey[3] = {kTextGrey, kTextGrey, kTextGrey};
  const std::uint32_t colours[2] = {0, packed(grey)};
  std::uint8_t ids[2];
  colour_ids(r, colours, 2, ids);
  const auto top = r.screen.begin() + static_cast<std::ptrdiff_t>(kTextTop) * kScreenWidth;
  text_render_bytes(r.text, &*top, ids[0], ids[1]);
  std::fill(r.screen.begin(), top, ids[0]);
  std::fill(top + static_cast<std::ptrdiff_t>(kTextHeight) * kScreenWidth, r.screen.end(), ids[0]);
}

// A text screen; rendered when its frame is handed on, as one that a later
// one replaces in the same hundredth never is. After graphics every pixel
// changes, and the frame is written whole, with no time spent on finding
// the few that stayed.
void put_text(GifRecording& r, const TextScreen& text) {
  if (!r.sampled_text) r.whole = true;
  widen_dirty(r, 0, kScreenHeight - 1);
  r.text = text;
  r.text_unrendered = true;
  r.sampled_text = true;
  r.rendered.valid = false;  // graphics again: rendered whole
}

}  // namespace

GifRecording::~GifRecording() {
  if (thread.joinable()) {
    hand_on(*this, 0, true);
    thread.join();
  }
  if (!temp.empty()) temp_remove(temp);
}

bool gif_record_open(GifRecording& r, const std::string& path, std::string* error) {
  r.path = path;
  int fd = replace_begin(path, &r.temp);
  int code = 0;
  GifWriter& w = r.writer;
  if (fd >= 0) w.gif = EGifOpenFileHandle(fd, &code);
  if (!w.gif) {
    *error = "cannot write " + path + ": " + (fd < 0 ? std::strerror(errno) : GifErrorString(code));
    if (fd >= 0) {
      ::close(fd);
      temp_remove(r.temp);
    }
    r.temp.clear();
    return false;
  }
  EGifSetGifVersion(w.gif, true);
  if (EGifPutScreenDesc(w.gif, kScreenWidth, kScreenHeight, 8, 0, nullptr) != GIF_OK) w.failed = true;
  r.screen.resize(kPixels);
  r.thread = std::thread(write_jobs, &r);
  return true;
}

void gif_record_sample(GifRecording& r, std::uint64_t now_ms) {
  const VgaState& vga = vga_state();
  const long cs = hundredths(now_ms);
  if (!vga.graphics) {
    // Graphics ended since the last sample: the planes as last shown first.
    int first = 0, last = 0;
    if (r.sampled && !r.sampled_text) {
      if (screen_changes(r.rendered, &first, &last, true)) {
        begin(r, cs);
        put_graphics(r, first, last);
      }
      if (r.pending) r.keep_cs = std::max(r.start_cs, cs);
    }
    const TextScreen& text = console_screen();
    if (!r.sampled_text || std::memcmp(&text, &r.text, sizeof text) != 0) {
      begin(r, cs);
      put_text(r, text);
    }
    r.sampled = true;
    return;
  }
  if (r.sampled && !r.sampled_text && vga.generation == r.generation) return;
  r.generation = vga.generation;
  r.sampled = true;
  r.sampled_text = false;
  int first = 0, last = 0;
  if (!screen_changes(r.rendered, &first, &last)) return;
  begin(r, cs);
  put_graphics(r, first, last);
}

void gif_record_keep(GifRecording& r, std::uint64_t now_ms) {
  gif_record_sample(r, now_ms);
  if (r.pending) r.keep_cs = std::max(r.start_cs, hundredths(now_ms));
}

bool gif_record_close(GifRecording& r, std::uint64_t now_ms, const TextScreen& end) {
  if (vga_state().graphics)
    gif_record_keep(r, now_ms);  // the run ended in graphics
  else
    gif_record_sample(r, now_ms);
  begin(r, hundredths(now_ms));
  put_text(r, end);
  hand_on(r, kGifEndDelay, true);
  r.thread.join();
  const std::string temp = r.temp;
  r.temp.clear();
  if (r.writer.failed) {
    temp_remove(temp);
    return false;
  }
  return replace_commit(temp, r.path);
}

namespace {

GifRecording* active = nullptr;  // the recording of the run, if any

class Recording : public Frontend {
 public:
  Recording(std::unique_ptr<Frontend> inner, std::unique_ptr<GifRecording> r, bool real_time)
      : inner_(std::move(inner)), r_(std::move(r)), vga_(vga_state()), real_time_(real_time) {
    active = r_.get();
  }
  ~Recording() override { active = nullptr; }

  void poll() override {
    sample();
    inner_->poll();
  }
  void wait(unsigned ms) override {
    sample();
    inner_->wait(ms);
  }
  std::uint64_t now_ms() override { return inner_->now_ms(); }
  void speaker(unsigned hz) override { inner_->speaker(hz); }
  // Drawing without polling shows in a real-time run: sampled once the
  // clock has moved on since the last sample, and at a change of mode.
  void screen_changed() override {
    if (real_time_ && (inner_->now_ms() >= next_ms_ || vga_.graphics == r_->sampled_text)) sample();
    inner_->screen_changed();
  }
  bool script_done() override { return inner_->script_done(); }
  void run_ended() override {
    if (!gif_record_close(*r_, inner_->now_ms(), screen_after_run()))
      std::fprintf(stderr, "%s: cannot write %s\n", program_name().c_str(), r_->path.c_str());
    inner_->run_ended();
  }

 private:
  void sample() {
    const std::uint64_t now = inner_->now_ms();
    next_ms_ = static_cast<std::uint64_t>(hundredths(now)) * 10 + 5;  // where the next hundredth starts
    gif_record_sample(*r_, now);
  }

  std::unique_ptr<Frontend> inner_;
  std::unique_ptr<GifRecording> r_;
  const VgaState& vga_;
  const bool real_time_;
  std::uint64_t next_ms_ = 0;
};

}  // namespace

void gif_record_screenshot(std::uint64_t now_ms) {
  if (active) gif_record_keep(*active, now_ms);
}

std::unique_ptr<Frontend> recording_frontend(std::unique_ptr<Frontend> inner, std::unique_ptr<GifRecording> r,
                                             bool real_time) {
  return std::make_unique<Recording>(std::move(inner), std::move(r), real_time);
}

}  // namespace pc
