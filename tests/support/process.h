// Programs run by the tests: a child process with its standard streams
// from and to files, run to its end (its output read back, killed when it
// outlasts its timeout) or started to run beside the test.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Command {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string cwd;                // "": the test's own
  std::string stdin_path = "/dev/null";
  std::string stdout_path;                      // "": read back into Ran::out
  std::string stderr_path;                      // "": read back into Ran::err
  std::optional<std::pair<int, rlim_t>> limit;  // a resource limit in the child (setrlimit)
  // Environment changes in the child: set to the value, or unset without one.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  int timeout_s = 60;
};

struct Ran {
  int exit_code = -1;  // -1 when it did not end normally, -2 when killed after the timeout
  std::string out, err;
};

Ran run(const Command& command);

// Starts the command and returns at once: its process id, -1 when there is
// no process. Output paths left empty go where the test's own go; the
// caller waits for the process (or kills it).
pid_t start(const Command& command);

// Waits for a process until timeout_s seconds have passed: its exit code,
// -1 when it did not end normally, -2 when it was killed after the timeout.
int wait_for(pid_t pid, int timeout_s);

// Runs argv with stdout and stderr into the files: its exit code, -1 when
// it did not end normally, -2 on timeout.
int run_process(const std::vector<std::string>& argv, const std::string& out, const std::string& err, int timeout_s);

}  // namespace testsupport
