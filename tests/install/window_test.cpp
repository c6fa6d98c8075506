// One installation in the real SDL window under Xvfb, driven by real X
// input events (xdotool): click into the program directory line and type,
// click the check box off and on again, press the install button.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "support.h"
#include "xserver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

class WindowRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::on_path("Xvfb") || !testsupport::on_path("xdotool"))
      GTEST_SKIP() << "Xvfb and xdotool are needed";
    ASSERT_TRUE(xvfb_.start("1024x768x24")) << "Xvfb did not start";
  }

  void TearDown() override {
    if (program_ > 0 && !ended_) {
      kill(program_, SIGKILL);
      waitpid(program_, nullptr, 0);
    }
  }

  void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << "xdotool " << args; }

  // A click at a point of the PC screen (scale 1: window pixels).
  void Click(int x, int y) {
    Xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
        " sleep 0.2 click 1 sleep 0.3");
  }

  // Starts the installer in its window with the options and waits for it.
  void Start(const std::vector<std::string>& options) {
    err_ = it::FreshDir("err") + "/stderr";
    testsupport::Command install;
    install.argv = {INSTALL_EXE, "--scale", "1", "--exit-at-end"};
    install.argv.insert(install.argv.end(), options.begin(), options.end());
    install.stdin_path = "";
    install.stderr_path = err_;
    testsupport::as_window_program(&install);
    program_ = testsupport::start(install);
    ASSERT_GT(program_, 0) << "cannot start " << INSTALL_EXE;
    window_ =
        testsupport::command_output("timeout 30 xdotool search --sync --onlyvisible --name '^PLV3 setup - drive A:$'");
    ASSERT_FALSE(window_.empty()) << "no window";
    Xdo("windowfocus --sync " + window_);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  int ExitCode() {
    int status = 0;
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      if (waitpid(program_, &status, WNOHANG) == program_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  testsupport::Xvfb xvfb_;
  pid_t program_ = -1;
  bool ended_ = false;
  std::string window_, err_;
};

TEST_F(WindowRun, InstallsWithMouseAndKeyboard) {
  std::string medium = it::MakeMedium(MKMEDIUM_EXE, it::DemoProduct());
  std::string c = it::FreshDir("wc"), d = it::FreshDir("wd"), state = it::FreshDir("ws") + "/state";
  it::WriteFile(c + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  Start({"--state=" + state, "--drive=A=" + medium, "--drive=C=" + c, "--drive=D=" + d, "--cd=A:\\"});
  Click(100, 131);    // into the program directory line: the cursor goes there
  Xdo("key Escape");  // the old text selected again, so typing replaces it
  Xdo("type --delay 60 'd:\\plv3'");
  Xdo("key --delay 60 Return");
  Click(42, 193);  // check box off
  Click(42, 193);  // and on again
  Click(485, 54);  // the install button
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_NE(it::ReadFile(state).find("\"cwd\": \"D:\\\\PLV3\""), std::string::npos) << it::ReadFile(state);
  EXPECT_EQ(it::ReadFile(d + "/PLV3/KRM.BAT"), it::DemoProduct().at("KRM.BAT"));
  EXPECT_EQ(it::FileNames(d + "/PLV3/KRM_AICO"), std::vector<std::string>{}) << "icons go to C:\\PLV3\\KRM_AICO";
  EXPECT_EQ(it::FileNames(c + "/PLV3/KRM_AICO"), it::FileNames(medium + "/KRM_AICO"));
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAT"), "PATH D:\\PLV3;C:\\DOS\r\n");
}

// Keys typed while the error window waits for its button's release fill
// the PC's 15-key buffer; the keys beyond it are dropped with the BIOS's
// beep and never hold up the release, which closes the window (Retry).
TEST_F(WindowRun, AKeyFloodNeverHoldsUpTheButtonRelease) {
  std::string medium = it::MakeMedium(MKMEDIUM_EXE, it::DemoProduct());
  std::string c = it::FreshDir("fc"), out = it::FreshDir("fs");
  Start({"--tones=" + out + "/tones", "--drive=A=" + medium, "--drive=C=" + c, "--cd=A:\\",
         "--fault=C:\\PLV3=mkdir,critical=2"});
  Click(485, 54);  // install: creating C:\PLV3 fails, the error window opens
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Xdo("mousemove --window " + window_ + " 300 275 sleep 0.2 mousedown 1 sleep 0.3");  // on Retry
  std::string flood = "key --delay 15";
  for (int i = 0; i < 30; ++i) flood += " x";
  Xdo(flood);
  Xdo("sleep 0.3 mouseup 1");
  EXPECT_EQ(ExitCode(), 1) << "the retry creates C:\\PLV3 and the installation completes";
  EXPECT_EQ(it::ReadFile(c + "/PLV3/KRM.BAT"), it::DemoProduct().at("KRM.BAT"));
  // The beep: 1000 Hz for 100 ms, once for the keys dropped while it sounds.
  std::string log = it::ReadFile(out + "/tones");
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
  std::string err = it::ReadFile(err_);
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
