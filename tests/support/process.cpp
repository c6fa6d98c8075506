/*
 * Runs programs as child processes through fork and exec. The child sets up its folder, streams,
 * environment and limit before the program replaces it, while the parent polls for its end against
 * a deadline. Starting alone leaves that wait to the caller; running does both and reads back the
 * output that was given no file.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host_files.h"

namespace testsupport {

namespace {

// The file on the stream fd, or the stream left as it is for an empty path.
void redirect(int fd, const std::string& path, int flags) {
  if (path.empty()) return;
  const int opened = ::open(path.c_str(), flags, 0600);
  // _exit ends the child at once, without the exit handlers and stream buffers it copied from the
  // test program.
  if (opened < 0 || dup2(opened, fd) < 0) _exit(127);
  if (opened != fd) close(opened);
}

[[noreturn]] void start_child(const Command& c, const std::string& out, const std::string& err) {
  // Comes before the redirections, so relative stream paths are resolved in the new folder.
  if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(127);
  redirect(0, c.stdin_path, O_RDONLY);
  redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC);
  redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC);
  for (const auto& [name, value] : c.env) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  if (c.limit) {
    rlimit rl{c.limit->second, c.limit->second};
    if (setrlimit(c.limit->first, &rl) != 0) _exit(127);
  }
  std::vector<char*> args;
  for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace

int wait_for(pid_t pid, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  // With WNOHANG, 0 means the child is still running.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay as a zombie.
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t start(const Command& command) {
  const pid_t pid = fork();
  if (pid == 0) start_child(command, command.stdout_path, command.stderr_path);
  return pid;
}

Ran run(const Command& command) {
  TempDir scratch("run");
  const std::string out = command.stdout_path.empty() ? scratch.path() + "/out" : command.stdout_path;
  const std::string err = command.stderr_path.empty() ? scratch.path() + "/err" : command.stderr_path;
  Ran r;
  const pid_t pid = fork();
  if (pid == 0) start_child(command, out, err);
  // Without a child the result keeps its default exit code, -1.
  if (pid < 0) return r;
  r.exit_code = wait_for(pid, command.timeout_s);
  if (command.stdout_path.empty()) r.out = read_file(out);
  if (command.stderr_path.empty()) r.err = read_file(err);
  return r;
}

int run_process(const std::vector<std::string>& argv, const std::string& out, const std::string& err, int timeout_s) {
  Command c;
  c.argv = argv;
  c.stdout_path = out;
  c.stderr_path = err;
  c.timeout_s = timeout_s;
  return run(c).exit_code;
}

}  // namespace testsupport
