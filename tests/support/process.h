// Programs run by the tests: a child process with its standard streams
// from and to files, its output read back, killed when it outlasts its
// timeout.
#pragma once
#include <sys/resource.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Command {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string cwd;                // "": the test's own
  std::string stdin_path = "/dev/null";
  std::string stdout_path;        // "": read back into Ran::out
  std::string stderr_path;        // "": read back into Ran::err
  std::optional<std::pair<int, rlim_t>> limit;  // a resource limit in the child (setrlimit)
  int timeout_s = 60;
};

struct Ran {
  int exit_code = -1;  // -1 when it did not end normally, -2 when killed after the timeout
  std::string out, err;
};

Ran run(const Command& command);

// Runs argv with stdout and stderr into the files: its exit code, -1 when
// it did not end normally, -2 on timeout.
int run_process(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
                int timeout_s);

}  // namespace testsupport
