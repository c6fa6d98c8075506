// One installation in the real SDL window under Xvfb, driven by real X
// input events (xdotool): click into the program directory line and type,
// click the check box off and on again, press the install button. After
// each step the window comes to show what a headless run shows after the
// same input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "support.h"
#include "images.h"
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

}  // namespace
