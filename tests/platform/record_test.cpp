// The recordings in process: the GIF of screens drawn and sampled at known
// times, decoded with giflib; the script lines of window input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bios_calls.h"
#include "dos/dos_host.h"
#include "graphics/graphics.h"
#include "host/gif_record.h"
#include "host/headless.h"
#include "host/script_record.h"
#include "host_files.h"
#include "images.h"
#include "machine.h"
#include "pc/display.h"
#include "pc/text_screen.h"
#include "pc/vga.h"
#include "rows.h"

namespace {

testsupport::Image frame_now() {
  testsupport::Image shown{640, 480, std::vector<std::uint8_t>(640 * 480 * 3)};
  pc::render_frame(shown.rgb.data());
  return shown;
}

// Screens of random pixels (every frame the whole screen, its codes table
// cleared many times over), each with sixteen new DAC colours (more than a
// file's 255 colour ids before the end), and a few pixels changed at a
// time; each sampled at its own time, once more than ten minutes after the
// one before (longer than a frame's delay holds). The frame shown at that
// time is the screen, and the text screen ends the file.
TEST(GifRecord, FramesAreTheScreensAtTheirTimes) {
  pc::machine_reset({});
  ASSERT_GE(pc::registerbgidriver(pc::EGAVGA_driver), 0);
  int driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  ASSERT_EQ(pc::graphresult(), pc::grOk);
  testsupport::TempDir dir("gif_record");
  const std::string path = dir.path() + "/run.gif";
  pc::GifRecording r;
  std::string error;
  ASSERT_TRUE(pc::gif_record_open(r, path, &error)) << error;
  std::mt19937 random(23);
  std::vector<std::pair<std::uint64_t, testsupport::Image>> shown;
  std::uint64_t t = 0;
  for (int step = 0; step < 24; ++step) {
    if (step % 3 == 0) {
      for (int reg = 0; reg < 64; ++reg)
        platformtest::set_dac(reg, static_cast<int>(random() % 64), static_cast<int>(random() % 64),
                              static_cast<int>(random() % 64));
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pc::vga_put_pixel(x, y, static_cast<int>(random() % 16));
    } else {
      for (int i = 0; i < 40; ++i)
        pc::vga_put_pixel(static_cast<int>(random() % 640), static_cast<int>(random() % 480),
                          static_cast<int>(random() % 16));
    }
    pc::gif_record_sample(r, t);
    shown.emplace_back(t, frame_now());
    t += step == 10 ? 700'000 : 30 + random() % 200;  // once longer than a frame's delay can hold
  }
  pc::closegraph();
  pc::TextScreen end;
  pc::text_clear(end);
  pc::text_write(end, "The end.\r\n\r\nC:\\>");
  ASSERT_TRUE(pc::gif_record_close(r, t, end));

  std::vector<testsupport::GifFrame> frames;
  std::string why;
  ASSERT_TRUE(testsupport::read_gif(path, &frames, &why)) << why;
  for (const auto& [ms, screen] : shown) {
    const testsupport::GifFrame* f = testsupport::gif_frame_at(frames, static_cast<long>((ms + 5) / 10));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(testsupport::compare_images(f->image, screen, path + ".at" + std::to_string(ms)), "") << ms << " ms";
  }
  testsupport::Image text{640, 480, std::vector<std::uint8_t>(640 * 480 * 3)};
  pc::text_render(end, text.rgb.data() + 40 * 640 * 3);
  EXPECT_EQ(testsupport::compare_images(frames.back().image, text, path + ".end"), "");
  EXPECT_EQ(frames.back().delay, pc::kGifEndDelay);
  EXPECT_EQ(testsupport::compare_images(frames[frames.size() - 2].image, shown.back().second, path + ".last"), "")
      << "the last graphics screen before the text screen";
}

// A file that cannot be made is refused before the run, leaving nothing.
TEST(GifRecord, AFileThatCannotBeMadeIsRefused) {
  testsupport::TempDir dir("gif_record");
  pc::GifRecording r;
  std::string error;
  EXPECT_FALSE(pc::gif_record_open(r, dir.path() + "/missing/run.gif", &error));
  EXPECT_NE(error.find("cannot write " + dir.path() + "/missing/run.gif"), std::string::npos) << error;
}

// Window input as the machine took it, and the script lines written.
struct ScriptRow {
  const char* name;
  void (*input)(pc::ScriptRecord&);
  std::string script;
};

pc::KeyStroke key(const std::string& name) {
  pc::KeyStroke k{};
  EXPECT_TRUE(pc::key_from_name(name, &k)) << name;
  return k;
}

const ScriptRow kScriptRows[] = {
    {"keys_by_name",
     [](pc::ScriptRecord& r) {
       pc::script_record_key(r, key("Alt+S"), 100);
       pc::script_record_key(r, key("Enter"), 100);
       pc::script_record_key(r, key("Shift+Tab"), 350);
     },
     "wait 100\nkey Alt+s\nkey Enter\nwait 250\nkey Shift+Tab\n"},
    {"typing_close_together_is_one_line",
     [](pc::ScriptRecord& r) {
       std::uint64_t t = 1000;
       for (char c : std::string("B:\\P")) {
         pc::KeyStroke k{};
         ASSERT_TRUE(pc::key_from_char(c, &k));
         pc::script_record_key(r, k, t);
         t += 100;
       }
       pc::script_record_key(r, key("Enter"), 1600);
     },
     "wait 1000\ntype B:\\P\nwait 600\nkey Enter\n"},
    {"a_pause_in_typing_starts_a_line",
     [](pc::ScriptRecord& r) {
       pc::script_record_key(r, key("a"), 10);
       pc::script_record_key(r, key("b"), 200);
       pc::script_record_key(r, key("c"), 450);
     },
     "wait 10\ntype ab\nwait 440\ntype c\n"},
    {"pointer_buttons_and_drives",
     [](pc::ScriptRecord& r) {
       pc::script_record_move(r, 10, 20, 5);
       pc::script_record_move(r, 10, 20, 7);  // the same place
       pc::script_record_buttons(r, 1, 9);
       pc::script_record_buttons(r, 3, 12);  // the right button too: the left one is still down
       pc::script_record_buttons(r, 0, 60);
       pc::script_record_line(r, "drive B unprotect", 60);
     },
     "wait 5\nmove 10 20\nwait 4\ndown\nwait 51\nup\ndrive B unprotect\n"},
    {"a_key_no_line_names",
     [](pc::ScriptRecord& r) {
       pc::script_record_key(r, pc::KeyStroke{0x0084, 0x28, 0}, 0);
     },
     "# a key no script line names (BIOS word 132)\n"},
};

class ScriptRecord : public testing::TestWithParam<ScriptRow> {};

TEST_P(ScriptRecord, WritesTheLinesThatReplayIt) {
  pc::ScriptRecord r;
  GetParam().input(r);
  const std::string text = pc::script_record_text(r);
  const std::string first = "# recorded in the window; replay with --headless --script\n";
  ASSERT_EQ(text.substr(0, first.size()), first);
  EXPECT_EQ(text.substr(first.size()), GetParam().script);
  // The script reads back on a machine with drive B:.
  pc::machine_reset({});
  testsupport::TempDir b("script_record");
  std::string error;
  ASSERT_EQ(pc::dos_host_option("--drive", "B=" + b.path() + ",floppy=4", &error), 1) << error;
  ASSERT_TRUE(pc::dos_start(&error)) << error;
  std::vector<pc::ScriptEvent> events;
  EXPECT_TRUE(pc::parse_script(text, &events, &error)) << error;
  pc::dos_reset();
}

INSTANTIATE_TEST_SUITE_P(, ScriptRecord, testing::ValuesIn(kScriptRows), testsupport::RowName());

}  // namespace
