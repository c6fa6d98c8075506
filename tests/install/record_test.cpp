// Headless runs recorded as animated GIFs (--record), decoded with giflib:
// the frame shown at each screenshot line's time is that screenshot, pixel
// for pixel; the last graphics screen and then the text screen end it.
#include <sys/stat.h>

#include <sstream>

#include "host_files.h"
#include "images.h"
#include "pc/text_screen.h"
#include "rows.h"
#include "support.h"

namespace {

struct RecordRow {
  const char* name;
  // Script lines; each bare "screenshot" line gets a file of the test's.
  std::string script;
  std::vector<std::string> options = {};
  int exit_code;
};

// The demo session of tools/demo.sh, pointer movements and a click, the
// blinking cursor of an input line, and the error window.
const RecordRow kRecordRows[] = {
    {.name = "demo_session",
     .script = "wait 500\nscreenshot\nkey i\nkey End\ntype \\DEMO\nkey Enter\nwait 300\nscreenshot\nkey Alt+S\n"
               "wait 2000\n",
     .exit_code = 1},
    {.name = "pointer_and_check_box",
     .script = "move 320 240\nwait 200\nscreenshot\nmove 42 193\nwait 300\nscreenshot\nclick 42 193\nwait 500\n"
               "screenshot\nmove 600 20\nwait 120\nscreenshot\nkey Esc\n",
     .exit_code = 0},
    {.name = "blinking_cursor",
     .script = "key i\nwait 1000\nscreenshot\nwait 300\nscreenshot\nkey Enter\nwait 200\nscreenshot\nkey Esc\n",
     .exit_code = 0},
    {.name = "error_window",
     .script = "key Alt+S\nwait 500\nscreenshot\nkey w\nwait 1000\n",
     .options = {"--fault=C:\\PLV3=mkdir,critical=2"},
     .exit_code = 1},
};

// The script with numbered screenshot files in dir, and each one's time.
std::string with_screenshots(const std::string& script, const std::string& dir, std::vector<long>* times) {
  std::istringstream in(script);
  std::string out;
  long t = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string command;
    long ms = 0;
    words >> command >> ms;
    if (command == "wait") t += ms;
    if (command == "click") t += 50;
    if (command == "screenshot") {
      line += " " + dir + "/" + std::to_string(times->size()) + ".png";
      times->push_back(t);
    }
    out += line + "\n";
  }
  return out;
}

class Record : public testing::TestWithParam<RecordRow> {};

TEST_P(Record, FramesAreTheScreenshots) {
  const RecordRow& row = GetParam();
  const std::string medium = it::make_medium(MKMEDIUM_EXE, it::demo_product()), c = testsupport::fresh_dir("rec_C"),
                    out = testsupport::fresh_dir("rec_out");
  ASSERT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n"));
  std::vector<long> times;
  const std::string script = with_screenshots(row.script, out, &times);
  std::vector<std::string> options = {"--drive=A=" + medium,
                                      "--drive=C=" + c,
                                      "--cd=A:\\",
                                      "--record=" + out + "/run.gif",
                                      "--screenshot=" + out + "/last.png",
                                      "--text-screen=" + out + "/text.png"};
  options.insert(options.end(), row.options.begin(), row.options.end());
  it::Run run = it::run_program(INSTALL_EXE, options, script);
  ASSERT_EQ(run.exit_code, row.exit_code) << run.stderr_text;
  struct stat st;
  ASSERT_EQ(stat((out + "/run.gif").c_str(), &st), 0);
  EXPECT_LE(st.st_size, 1'000'000);
  std::vector<testsupport::GifFrame> frames;
  std::string why;
  ASSERT_TRUE(testsupport::read_gif(out + "/run.gif", &frames, &why)) << why;
  ASSERT_GE(frames.size(), 2u);
  std::string timeline = "frames (start+delay):";
  for (const testsupport::GifFrame& f : frames)
    timeline += " " + std::to_string(f.start) + "+" + std::to_string(f.delay);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::string shot = out + "/" + std::to_string(i) + ".png";
    testsupport::Image expected;
    ASSERT_TRUE(testsupport::read_png(shot, &expected)) << shot;
    const testsupport::GifFrame* frame = testsupport::gif_frame_at(frames, (times[i] + 5) / 10);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(testsupport::compare_images(frame->image, expected, shot), "")
        << "at " << times[i] << " ms; " << timeline;
  }
  // The end: the screen as last seen in graphics, then the text screen,
  // centred on black.
  testsupport::Image last, text;
  ASSERT_TRUE(testsupport::read_png(out + "/last.png", &last));
  EXPECT_EQ(testsupport::compare_images(frames[frames.size() - 2].image, last, out + "/last.png"), "");
  ASSERT_TRUE(testsupport::read_png(out + "/text.png", &text));
  testsupport::Image centred{640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 0)};
  std::copy(text.rgb.begin(), text.rgb.end(), centred.rgb.begin() + 40 * 640 * 3);
  EXPECT_EQ(testsupport::compare_images(frames.back().image, centred, out + "/text.png"), "");
}

INSTANTIATE_TEST_SUITE_P(, Record, testing::ValuesIn(kRecordRows), testsupport::RowName());

}  // namespace
