// One installation in the real SDL window under Xvfb, driven by real X
// input events (xdotool): click into the program directory line and type,
// click the check box off and on again, press the install button. After
// each step the window comes to show what a headless run shows after the
// same input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "images.h"
#include "session.h"
#include "support.h"
#include "window_fixture.h"

namespace {

// One step of input: xdotool's input (after a move to x, y of the window
// when x is not negative), and the same as script lines.
struct Step {
  int x, y;
  std::string input, script;
};

class WindowRun : public testsupport::WindowFixture {
 protected:
  // Starts the installer in its window with the options and waits until it
  // shows the start screen, the pointer where the mouse driver puts it.
  void start_installer(const std::vector<std::string>& options, const testsupport::Image& start_screen) {
    err_ = testsupport::fresh_dir("inst_err") + "/stderr";
    testsupport::Command install;
    install.argv = {INSTALL_EXE, "--scale", "1", "--exit-at-end"};
    install.argv.insert(install.argv.end(), options.begin(), options.end());
    install.stderr_path = err_;
    start_window(install, "^PLV3 setup - drive A:$");
    if (HasFatalFailure()) return;
    xdo("mousemove --window " + window_ + " 320 240");
    ASSERT_EQ(shows(start_screen, ::testing::TempDir() + "plv3_install_window_start"), "");
  }

  // Gives each step's input in turn, and after each waits until the window
  // shows the screen of a headless run after the same input; stops at the
  // first step after which it does not.
  void play(const std::vector<Step>& steps, const std::vector<testsupport::Image>& screens) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      xdo(s.x < 0 ? s.input
                  : "mousemove --window " + window_ + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                        s.input);
      ASSERT_EQ(shows(screens[i + 1], ::testing::TempDir() + "plv3_install_window_step" + std::to_string(i + 1)), "")
          << "after " << s.script;
    }
  }

  std::string err_;
};

// The screens the installer shows headless with the options: at its start
// (the pointer at 320, 240), then settled after each step's script lines.
std::vector<testsupport::Image> headless_screens(const std::vector<std::string>& options,
                                                 const std::vector<Step>& steps) {
  const std::string shots = testsupport::fresh_dir("inst_screens");
  std::string script = "move 320 240\n";
  for (std::size_t i = 0; i <= steps.size(); ++i)
    script +=
        (i > 0 ? steps[i - 1].script : "") + "wait 1000\nscreenshot " + shots + "/" + std::to_string(i) + ".png\n";
  it::run_program(INSTALL_EXE, options, script);
  std::vector<testsupport::Image> screens(steps.size() + 1);
  for (std::size_t i = 0; i < screens.size(); ++i)
    EXPECT_TRUE(testsupport::read_png(shots + "/" + std::to_string(i) + ".png", &screens[i])) << "screen " << i;
  return screens;
}

TEST_F(WindowRun, InstallsWithMouseAndKeyboard) {
  std::string medium = it::make_medium(MKMEDIUM_EXE, it::demo_product());
  // C: and D: for the run, and others for the headless run that shows how
  // the screen goes.
  std::string c = testsupport::fresh_dir("inst_wc"), d = testsupport::fresh_dir("inst_wd"),
              state = testsupport::fresh_dir("inst_ws") + "/state";
  std::string headless_c = testsupport::fresh_dir("inst_hc"), headless_d = testsupport::fresh_dir("inst_hd");
  EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n"));
  EXPECT_TRUE(testsupport::write_file(headless_c + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n"));
  const std::vector<Step> steps = {
      {100, 131, "click 1", "click 100 131\n"},  // into the program directory line: the cursor goes there
      {-1, -1, "key Escape", "key Esc\n"},       // the old text selected again, so typing replaces it
      {-1, -1, "type --delay 60 'd:\\plv3'", "type d:\\plv3\n"},
      {-1, -1, "key Return", "key Enter\n"},
      {42, 193, "click 1", "click 42 193\n"},  // check box off
      {42, 193, "click 1", "click 42 193\n"},  // and on again
  };
  const auto screens = headless_screens(
      {"--drive=A=" + medium, "--drive=C=" + headless_c, "--drive=D=" + headless_d, "--cd=A:\\"}, steps);
  ASSERT_NO_FATAL_FAILURE(start_installer(
      {"--state=" + state, "--drive=A=" + medium, "--drive=C=" + c, "--drive=D=" + d, "--cd=A:\\"}, screens[0]));
  ASSERT_NO_FATAL_FAILURE(play(steps, screens));
  click(485, 54);  // the install button
  EXPECT_EQ(exit_code(), 1);
  EXPECT_NE(testsupport::read_file(state).find("\"cwd\": \"D:\\\\PLV3\""), std::string::npos)
      << testsupport::read_file(state);
  EXPECT_EQ(testsupport::read_file(d + "/PLV3/KRM.BAT"), it::demo_product().at("KRM.BAT"));
  EXPECT_EQ(it::file_names(d + "/PLV3/KRM_AICO"), std::vector<std::string>{}) << "icons go to C:\\PLV3\\KRM_AICO";
  EXPECT_EQ(it::file_names(c + "/PLV3/KRM_AICO"), it::file_names(medium + "/KRM_AICO"));
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), "PATH D:\\PLV3;C:\\DOS\r\n");
}

// With a German layout the window types the directories' umlauts as the
// layout gives them (code page 437 with the physical keys' scan codes):
// the program directory's folders carry the UTF-8 of the DOS names on the
// host, AUTOEXEC.BAT and EINSTELL.KRX their code page 437 bytes. A headless
// installation over it afterwards finds the same folders.
class GermanWindowRun : public WindowRun {
 protected:
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testsupport::on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is needed";
    ASSERT_EQ(std::system("setxkbmap de"), 0) << "setxkbmap de";
  }
  void TearDown() override {
    WindowRun::TearDown();
    if (!IsSkipped()) {
      EXPECT_EQ(std::system("setxkbmap us"), 0);
    }
  }
};

TEST_F(GermanWindowRun, InstallsIntoANameWithUmlauts) {
  std::string medium = it::make_medium(MKMEDIUM_EXE, it::demo_product());
  std::string c = testsupport::fresh_dir("inst_gc"), headless_c = testsupport::fresh_dir("inst_hc");
  const std::string autoexec = "PATH C:\\DOS\r\n";
  EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", autoexec));
  EXPECT_TRUE(testsupport::write_file(headless_c + "/AUTOEXEC.BAT", autoexec));
  // The German keys: the backslash is AltGr+sharp s, the colon Shift+period.
  const std::string backslash = " keydown ISO_Level3_Shift key ssharp keyup ISO_Level3_Shift key --delay 60";
  const std::string produkte = "key --delay 60 shift+c shift+period" + backslash +
                               " shift+p shift+r shift+o shift+d shift+u shift+k shift+t shift+e" + backslash;
  const std::vector<Step> steps = {
      {100, 131, "click 1", "click 100 131\n"},
      {-1, -1, "key Escape", "key Esc\n"},
      {-1, -1, produkte + " shift+g shift+r shift+udiaeresis shift+n", "type C:\\PRODUKTE\\GR\xC3\x9CN\n"},
      {-1, -1, "key Return", "key Enter\n"},
      {100, 167, "click 1", "click 100 167\n"},
      {-1, -1, "key Escape", "key Esc\n"},
      {-1, -1, produkte + " shift+g shift+r shift+udiaeresis shift+n" + backslash + " s y m b odiaeresis l e",
       "type C:\\PRODUKTE\\GR\xC3\x9CN\\symb\xC3\xB6le\n"},
      {-1, -1, "key Return", "key Enter\n"},
  };
  const auto screens = headless_screens({"--drive=A=" + medium, "--drive=C=" + headless_c, "--cd=A:\\"}, steps);
  ASSERT_NO_FATAL_FAILURE(start_installer({"--drive=A=" + medium, "--drive=C=" + c, "--cd=A:\\"}, screens[0]));
  ASSERT_NO_FATAL_FAILURE(play(steps, screens));
  click(485, 54);  // the install button
  EXPECT_EQ(exit_code(), 1);
  const std::string dir = c + "/PRODUKTE/GR\xC3\x9CN";
  const std::map<std::string, it::Bytes> product = it::demo_product();
  EXPECT_EQ(testsupport::read_file(dir + "/KRM.BAT"), product.at("KRM.BAT"));
  std::string settings = product.at("EINSTELL.KRX");
  const std::string icons = "C:\\PRODUKTE\\GR\x9AN\\SYMB\x94LE";  // the installer upper-cases A to Z only
  settings.replace(21, icons.size() + 1, icons + '\0');
  EXPECT_EQ(testsupport::read_file(dir + "/EINSTELL.KRX"), settings);
  EXPECT_EQ(it::file_names(dir + "/SYMB\xC3\x96LE"), it::file_names(medium + "/KRM_AICO"));
  const std::string changed = "PATH C:\\PRODUKTE\\GR\x9AN;C:\\DOS\r\n";
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), changed);

  it::Run again = it::run_program(INSTALL_EXE, {"--drive=A=" + medium, "--drive=C=" + c, "--cd=A:\\"},
                                  it::enter('i', "C:\\PRODUKTE\\GR\xC3\x9CN") +
                                      it::enter('c', "C:\\PRODUKTE\\GR\xC3\x9CN\\symb\xC3\xB6le") + "key Alt+S\n");
  EXPECT_EQ(again.exit_code, 1) << again.stderr_text;
  EXPECT_EQ(it::file_names(c), (std::vector<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT", "PRODUKTE"}));
  EXPECT_EQ(it::file_names(c + "/PRODUKTE"), std::vector<std::string>{"GR\xC3\x9CN"});
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), changed) << "the directory is on the PATH already";
  EXPECT_EQ(testsupport::read_file(dir + "/KRM.BAT"), product.at("KRM.BAT"));
}

// Keys typed while the error window waits for its button's release fill
// the PC's 15-key buffer; the keys beyond it are dropped with the BIOS's
// beep and never hold up the release, which closes the window (Retry).
TEST_F(WindowRun, AKeyFloodNeverHoldsUpTheButtonRelease) {
  std::string medium = it::make_medium(MKMEDIUM_EXE, it::demo_product());
  std::string c = testsupport::fresh_dir("inst_fc"), out = testsupport::fresh_dir("inst_fs"),
              headless_c = testsupport::fresh_dir("inst_hc");
  const std::string fault = "--fault=C:\\PLV3=mkdir,critical=2";
  const std::vector<Step> steps = {
      {485, 54, "click 1", "click 485 54\n"},             // install: creating C:\PLV3 fails, the error window opens
      {300, 275, "mousedown 1", "move 300 275\ndown\n"},  // pressed on Retry
  };
  const auto screens = headless_screens({"--drive=A=" + medium, "--drive=C=" + headless_c, "--cd=A:\\", fault}, steps);
  ASSERT_NO_FATAL_FAILURE(start_installer(
      {"--tones=" + out + "/tones", "--drive=A=" + medium, "--drive=C=" + c, "--cd=A:\\", fault}, screens[0]));
  ASSERT_NO_FATAL_FAILURE(play(steps, screens));
  std::string flood = "key --delay 15";
  for (int i = 0; i < 30; ++i) flood += " x";
  xdo(flood);
  // The last beep sounds its 100 ms before the release lets the program
  // sound again; nothing outside the program shows when it is over.
  xdo("sleep 0.3 mouseup 1");
  EXPECT_EQ(exit_code(), 1) << "the retry creates C:\\PLV3 and the installation completes";
  EXPECT_EQ(testsupport::read_file(c + "/PLV3/KRM.BAT"), it::demo_product().at("KRM.BAT"));
  // The beep: 1000 Hz for 100 ms, once for the keys dropped while it sounds.
  std::string log = testsupport::read_file(out + "/tones");
  std::istringstream tones(log);
  int beeps = 0;
  for (long start, hz, ms; tones >> start >> hz >> ms;) {
    if (hz != 1000) continue;
    ++beeps;
    EXPECT_GE(ms, 100) << log;
  }
  EXPECT_GE(beeps, 1) << log;
  // Sound was played: without an audio device one line says so, and the
  // audio libraries' own messages stay out.
  std::string err = testsupport::read_file(err_);
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.find("audio") != std::string::npos)
      lines.push_back(line.substr(0, 26) + "..." + line.substr(line.size() - 20));
  EXPECT_LE(lines.size(), 1u) << err;
  for (const std::string& line : lines) EXPECT_EQ(line, "install: no audio device (...); the run is silent") << err;
}

// What the user does in the window, recorded as a script (--record-script)
// and as an animation (--record): the program directory typed, the
// installation started onto a write-protected diskette, the protection
// taken off with the host keys, Retry. Replayed headless from fresh drives,
// the script reaches the same end: the exit code, every drive's files, the
// last graphics screen and the text screen. The animation shows the start
// screen and the last graphics screen, and ends with the text screen.
TEST_F(WindowRun, ARecordedScriptReplaysHeadlessToTheSameEnd) {
  const std::string medium = it::make_medium(MKMEDIUM_EXE, it::demo_product());
  const std::string out = testsupport::fresh_dir("inst_rec");
  // The drives as they are before each run: B: a write-protected diskette.
  auto drives = [&](const std::string& run) {
    const std::string b = out + "/" + run + "_B", c = out + "/" + run + "_C";
    EXPECT_EQ(mkdir(b.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(c.c_str(), 0755), 0);
    EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n"));
    return std::vector<std::string>{"--drive=A=" + medium,
                                    "--drive=B=" + b + ",floppy=4,ro,free=3000000",
                                    "--drive=C=" + c,
                                    "--cd=A:\\",
                                    "--screenshot=" + out + "/" + run + "_last.png",
                                    "--text-screen=" + out + "/" + run + "_text.png"};
  };
  std::vector<std::string> window = drives("window");
  window.push_back("--record-script=" + out + "/script");
  window.push_back("--record=" + out + "/run.gif");
  testsupport::Image start;
  {
    const std::string shots = testsupport::fresh_dir("inst_rec_start");
    it::run_program(INSTALL_EXE, drives("start"), "move 320 240\nwait 500\nscreenshot " + shots + "/start.png\n");
    ASSERT_TRUE(testsupport::read_png(shots + "/start.png", &start));
  }
  ASSERT_NO_FATAL_FAILURE(start_installer(window, start));
  click(100, 131);  // into the program directory line
  xdo("key Escape");
  xdo("type --delay 60 'B:\\PLV3'");  // type takes every word after it
  xdo("key Return");
  xdo("key alt+s sleep 1");  // creating B:\PLV3 fails: the error window
  xdo("key ctrl+alt+b key ctrl+alt+4");
  ASSERT_TRUE(titled("PLV3 setup - drive B: (unprotected)")) << window_name();
  xdo("key w");  // Retry
  ASSERT_EQ(exit_code(), 1) << testsupport::read_file(err_);

  const std::string script = testsupport::read_file(out + "/script");
  for (const char* line : {"\ntype B:\\PLV3\n", "\nkey Esc\n", "\nkey Enter\n", "\ndrive B unprotect\n", "\ndown\n",
                           "\nup\n", "\nmove 100 131\n", "\nwait "})
    EXPECT_NE(script.find(line), std::string::npos) << line << " not in\n" << script;
  std::vector<std::string> replay = drives("replay");
  it::Run run = it::run_program(INSTALL_EXE, replay, script);
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text << script;
  for (const char* drive : {"B", "C"})
    EXPECT_EQ(session::read_tree(out + "/replay_" + drive), session::read_tree(out + "/window_" + drive)) << drive;
  EXPECT_FALSE(session::read_tree(out + "/window_B").empty());
  testsupport::Image last, replay_last, text, replay_text;
  ASSERT_TRUE(testsupport::read_png(out + "/window_last.png", &last));
  ASSERT_TRUE(testsupport::read_png(out + "/replay_last.png", &replay_last));
  EXPECT_EQ(testsupport::compare_images(replay_last, last, out + "/window_last.png"), "") << script;
  ASSERT_TRUE(testsupport::read_png(out + "/window_text.png", &text));
  ASSERT_TRUE(testsupport::read_png(out + "/replay_text.png", &replay_text));
  EXPECT_EQ(testsupport::compare_images(replay_text, text, out + "/window_text.png"), "");

  std::vector<testsupport::GifFrame> frames;
  std::string why;
  ASSERT_TRUE(testsupport::read_gif(out + "/run.gif", &frames, &why)) << why;
  ASSERT_GE(frames.size(), 3u);
  testsupport::Image centred{640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 0)};
  std::copy(text.rgb.begin(), text.rgb.end(), centred.rgb.begin() + 40 * 640 * 3);
  EXPECT_EQ(testsupport::compare_images(frames.back().image, centred, out + "/window_text.png"), "");
  auto shown = [&](const testsupport::Image& screen) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const testsupport::GifFrame& f) { return f.image.rgb == screen.rgb; });
  };
  EXPECT_TRUE(shown(start)) << "the start screen";
  EXPECT_TRUE(shown(last)) << "the last graphics screen";
}

// A recording run that is killed leaves no part of a file: SIGTERM removes
// the temporaries the recordings are written to, and those a SIGKILL left
// are swept by the next recording into the same folder. (The window on
// SDL's invisible driver waits for ever, as no input comes.)
TEST(Recording, AKilledRunLeavesNoPartOfAFile) {
  const std::string medium = it::make_medium(MKMEDIUM_EXE, it::demo_product());
  const std::string c = testsupport::fresh_dir("inst_kc"), out = testsupport::fresh_dir("inst_kout");
  const std::vector<std::string> drives = {"--drive=A=" + medium, "--drive=C=" + c, "--cd=A:\\"};
  auto temporaries = [&] {
    int n = 0;
    for (const std::string& name : it::file_names(out)) n += name.rfind(".plv3-out-", 0) == 0;
    return n;
  };
  for (int sig : {SIGTERM, SIGKILL}) {
    testsupport::Command window;
    window.argv = {INSTALL_EXE, "--record=" + out + "/run.gif", "--record-script=" + out + "/script"};
    window.argv.insert(window.argv.end(), drives.begin(), drives.end());
    window.env = {{"SDL_VIDEODRIVER", "dummy"}};
    window.stderr_path = testsupport::fresh_dir("inst_kerr") + "/stderr";
    testsupport::as_window_program(&window, testsupport::fresh_dir("inst_krun"));
    const pid_t pid = testsupport::start(window);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return temporaries() == 2; })) << it::file_names(out).size();
    kill(pid, sig);
    EXPECT_EQ(testsupport::wait_for(pid, 60), -1);
    EXPECT_EQ(temporaries(), sig == SIGTERM ? 0 : 2) << "signal " << sig;
    EXPECT_FALSE(it::exists(out + "/run.gif"));
    EXPECT_FALSE(it::exists(out + "/script"));
  }
  it::Run run =
      it::run_program(INSTALL_EXE, {drives[0], drives[1], drives[2], "--record=" + out + "/run.gif"}, "key Esc\n");
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(it::file_names(out), std::vector<std::string>{"run.gif"});
}

}  // namespace
