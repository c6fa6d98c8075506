/*
 * Finds a host program along PATH, runs it as a child process and waits for its end. Whatever goes
 * wrong, from the search to the exit code, comes back as false with a sentence in *error.
 */
#include "dos/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pc {

std::string find_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound is inclusive so that an empty last piece counts too: "/bin:" tries /bin, then the
  // current folder.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool run_program(const std::vector<std::string>& argv, std::string* error, bool quiet) {
  // An empty argv makes at() throw std::out_of_range.
  std::string exe = find_program(argv.at(0));
  if (exe.empty()) {
    *error = argv[0] + " was not found in PATH";
    return false;
  }
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn; the list must end with a null
  // pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  }
  // The child starts with no signal blocked, whatever the caller blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  // posix_spawn returns the error number itself, so r and not errno goes to strerror.
  int r = posix_spawn(&pid, exe.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    *error = "cannot start " + exe + ": " + std::strerror(r);
    return false;
  }
  int status;
  // A signal handled here may interrupt the wait; without another try the child's status would
  // stay uncollected.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      *error = "cannot wait for " + argv[0] + ": " + std::strerror(errno);
      return false;
    }
  // Without WUNTRACED waitpid reports only children that ended, so one that did not exit was ended
  // by a signal.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = argv[0] + (WIFEXITED(status) ? " failed with exit code " + std::to_string(WEXITSTATUS(status))
                                        : " was ended by signal " + std::to_string(WTERMSIG(status)));
  return false;
}

}  // namespace pc
