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

[[noreturn]] void start_child(const Command& c, const std::string& out, const std::string& err) {
  if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(127);
  const int i = ::open(c.stdin_path.c_str(), O_RDONLY);
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (i < 0 || o < 0 || e < 0) _exit(127);
  dup2(i, 0);
  dup2(o, 1);
  dup2(e, 2);
  for (int fd : {i, o, e})
    if (fd > 2) close(fd);
  if (c.limit) {
    rlimit rl{c.limit->second, c.limit->second};
    if (setrlimit(c.limit->first, &rl) != 0) _exit(127);
  }
  std::vector<char*> args;
  for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

int wait_for(pid_t pid, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Ran run(const Command& command) {
  TempDir scratch("run");
  const std::string out = command.stdout_path.empty() ? scratch.path() + "/out" : command.stdout_path;
  const std::string err = command.stderr_path.empty() ? scratch.path() + "/err" : command.stderr_path;
  Ran r;
  const pid_t pid = fork();
  if (pid == 0) start_child(command, out, err);
  if (pid < 0) return r;
  r.exit_code = wait_for(pid, command.timeout_s);
  if (command.stdout_path.empty()) r.out = read_file(out);
  if (command.stderr_path.empty()) r.err = read_file(err);
  return r;
}

int run_process(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
                int timeout_s) {
  Command c;
  c.argv = argv;
  c.stdout_path = out;
  c.stderr_path = err;
  c.timeout_s = timeout_s;
  return run(c).exit_code;
}

}  // namespace testsupport
