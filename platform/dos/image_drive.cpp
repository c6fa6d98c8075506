#include "dos/internal/image_drive.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host.h"
#include "dos/host_process.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Every file and folder made, deepest first, as plain strings that a signal
// handler can hand to unlink and rmdir.
std::vector<std::string> made;

void remove_made() {
  for (const std::string& p : made)
    if (unlink(p.c_str()) != 0) rmdir(p.c_str());
}

void on_signal(int sig) {
  remove_made();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void remove_at_end() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(remove_made);
  for (int sig : kEndSignals)
    if (std::signal(sig, on_signal) == SIG_IGN) std::signal(sig, SIG_IGN);
}

int fail(std::string* error, const std::string& why) {
  *error = why;
  return -1;
}

// The image's files into a new folder under TMPDIR, which is listed for
// removal whether the copy succeeds or not.
int copy_out(const std::string& path, std::string* folder, std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + identity().data_folder + "-image-XXXXXX";
  if (!mkdtemp(pattern.data()))
    return fail(error, "cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
  std::string why;
  bool ok = run_program({"mcopy", "-s", "-m", "-n", "-i", path, "::/", pattern + "/"}, &why);
  made.push_back(pattern);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(pattern, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    made.push_back(it->path().string());
  // Deepest first: a folder's entries have longer paths than the folder.
  std::stable_sort(made.begin(), made.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  remove_at_end();
  if (!ok) return fail(error, "cannot read the floppy image (" + why + ")");
  *folder = pattern;
  return 1;
}

}  // namespace

int image_drive_folder(const std::string& path, std::string* folder, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  if (find_program("mcopy").empty())
    return fail(error, "a floppy image needs mcopy from mtools, which is not in PATH (Debian package mtools)");
  // The end signals wait until the copy is complete and listed, so that
  // their handler finds everything it has to remove.
  sigset_t ends, before;
  sigemptyset(&ends);
  for (int sig : kEndSignals) sigaddset(&ends, sig);
  sigprocmask(SIG_BLOCK, &ends, &before);
  int r = copy_out(path, folder, error);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return r;
}

}  // namespace pc
