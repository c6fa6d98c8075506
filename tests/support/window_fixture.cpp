/*
 * Drives a windowed program through external commands: one Xvfb process serves a whole suite, and
 * a test starts its program, finds the window id and then sends input or reads pixels by running
 * xdotool or the helper. The server comes up in SetUpTestSuite, which sets DISPLAY before a test
 * starts its program; start_window must run before the calls that use window_. The program draws
 * in its own time, so titled, sized and shows poll through wait_until instead of looking once.
 * ended_ records that the program has been reaped, so that it is not waited for again.
 */
#include "window_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

constexpr int kPatienceS = 60;

// A shell command line run to its end within the patience.
Ran shell(const std::string& line) {
  Command c;
  c.argv = {"/bin/sh", "-c", line};
  c.timeout_s = kPatienceS;
  return run(c);
}

// The X helper (what xdotool cannot do) with the arguments.
std::string helper(const std::string& args) { return std::string(XHELPER_EXE) + " " + args; }

class Xvfb {
 public:
  ~Xvfb() { stop(); }
  // Starts the server with the screen size ("1600x1200x24") and points
  // DISPLAY at it; false when it did not start.
  bool start(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-r",
             "-noreset", static_cast<char*>(nullptr));
      // _exit leaves out the exit handlers and buffered output copied from the parent. The dead
      // child's pipe end closes, so the parent reads no number and start returns false.
      _exit(127);
    }
    // The parent must drop its write end first, or the read loop below would never see the end of
    // the pipe when the server dies without writing.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid_ < 0 || number.empty()) {
      stop();
      return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }
  void stop() {
    // This test matters: kill with -1 would signal every process the user may signal. A second
    // call does nothing, so the destructor can follow TearDownTestSuite.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

Xvfb xvfb;

bool have_tools() { return on_path("Xvfb") && on_path("xdotool"); }

}  // namespace

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

std::string command_output(const std::string& line) {
  const Ran r = shell(line);
  std::string out = r.exit_code == 0 ? r.out : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool wait_until(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceS);
       std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, as done may have come true during the final sleep.
  return done();
}

void as_window_program(Command* command, const std::string& runtime_dir) {
  command->env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
  command->env.push_back({"XDG_RUNTIME_DIR", runtime_dir});
}

void WindowFixture::SetUpTestSuite() {
  if (have_tools()) xvfb.start("1600x1200x24");
}

void WindowFixture::TearDownTestSuite() { xvfb.stop(); }

bool WindowFixture::x_server_running() { return xvfb.running(); }

void WindowFixture::SetUp() {
  if (!have_tools()) GTEST_SKIP() << "Xvfb and xdotool are needed";
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  ASSERT_NE(scratch_.path(), "");
}

void WindowFixture::TearDown() {
  if (program_ > 0 && !ended_) {
    kill(program_, SIGKILL);
    waitpid(program_, nullptr, 0);
  }
}

void WindowFixture::start_window(Command command, const std::string& title) {
  command.stdin_path = "";
  as_window_program(&command, scratch_.path());
  program_ = start(command);
  ASSERT_GT(program_, 0) << "cannot start " << command.argv[0];
  // --sync makes xdotool wait for a match, bounded by the timeout in shell. The title sits in
  // single quotes, so it must contain none itself.
  window_ = command_output("xdotool search --sync --onlyvisible --name '" + title + "'");
  ASSERT_FALSE(window_.empty()) << "no window";
  xdo("windowfocus --sync " + window_);
}

void WindowFixture::xdo(const std::string& args) {
  const Ran r = shell("xdotool " + args);
  ASSERT_EQ(r.exit_code, 0) << "xdotool " << args << ": " << r.err;
}

void WindowFixture::click(int x, int y, int button) {
  xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " click " +
      std::to_string(button));
}

std::string WindowFixture::window_name() { return command_output("xdotool getwindowname " + window_); }

bool WindowFixture::titled(const std::string& name) {
  return wait_until([&] { return window_name() == name; });
}

Geometry WindowFixture::geometry() {
  Geometry g;
  std::istringstream in(command_output("xdotool getwindowgeometry --shell " + window_));
  for (std::string line; std::getline(in, line);) {
    // For "WIDTH=640" the '=' is at 5 and the number starts at 6. A line without '=' gives npos,
    // which wraps to 0 when one is added, so the index stays valid.
    int v = std::atoi(line.c_str() + line.find('=') + 1);
    if (line.rfind("X=", 0) == 0) g.x = v;
    if (line.rfind("Y=", 0) == 0) g.y = v;
    if (line.rfind("WIDTH=", 0) == 0) g.w = v;
    if (line.rfind("HEIGHT=", 0) == 0) g.h = v;
  }
  return g;
}

bool WindowFixture::sized(int w, int h) {
  return wait_until([&] {
    Geometry g = geometry();
    return g.w == w && g.h == h;
  });
}

std::string WindowFixture::window_pixel(int x, int y) {
  Geometry g = geometry();
  // The helper reads the root window, so the window's place is added: point 5, 7 of a window at
  // 100, 50 is 105, 57 on the screen.
  return command_output(helper("pixel " + std::to_string(g.x + x) + " " + std::to_string(g.y + y)));
}

Image WindowFixture::window_image() {
  Geometry g = geometry();
  const std::string file = scratch_.path() + "/grab.rgb";
  Image image;
  if (shell(helper("grab " + std::to_string(g.x) + " " + std::to_string(g.y) + " " + std::to_string(g.w) + " " +
                   std::to_string(g.h) + " " + file))
          .exit_code != 0)
    return image;
  const std::string bytes = read_file(file);
  image.rgb.assign(bytes.begin(), bytes.end());
  image.width = g.w;
  image.height = g.h;
  return image;
}

std::string WindowFixture::shows(const Image& expected, const std::string& expected_path) {
  if (wait_until([&] {
        const Image seen = window_image();
        return seen.width == expected.width && seen.height == expected.height && seen.rgb == expected.rgb;
      }))
    return "";
  return compare_images(window_image(), expected, expected_path);
}

bool WindowFixture::close_window() { return shell(helper("close " + window_)).exit_code == 0; }

bool WindowFixture::running() {
  if (ended_) return false;
  int status = 0;
  // waitpid gives 0 while the program runs and its id once it has ended. That call reaps it, so
  // the status has to be kept here: a later wait would not find the process.
  if (waitpid(program_, &status, WNOHANG) != program_) return true;
  ended_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

int WindowFixture::exit_code() {
  if (!ended_) {
    exit_code_ = wait_for(program_, kPatienceS);
    ended_ = true;
  }
  return exit_code_;
}

}  // namespace testsupport
