#include "dos/host_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pc {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot is Free, Busy while one thread fills or empties it, or Live; the
// signal handler acts on Live slots only, whose fields are complete.
enum SlotState : int { Free, Busy, Live };

struct Slot {
  std::atomic<int> state;
  bool folder;
  int lock_fd;
  char path[PATH_MAX];
};

// Static, trivially destructible storage: a signal that comes during or after
// static destruction still finds it whole.
Slot slots[kMaxTemps];
std::mutex table_lock;  // between threads; never taken by the handler

// Blocks the end signals in this thread for the lifetime of the object, so
// that the handler never runs in the middle of a table change here.
struct EndSignalsBlocked {
  sigset_t before;
  EndSignalsBlocked() {
    sigset_t ends;
    sigemptyset(&ends);
    for (int sig : kEndSignals) sigaddset(&ends, sig);
    pthread_sigmask(SIG_BLOCK, &ends, &before);
  }
  ~EndSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

std::size_t length(const char* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A folder's records as getdents64 returns them (the browser's C library
// names its record dirent).
#ifdef __EMSCRIPTEN__
using Entry = dirent;
#else
using Entry = dirent64;
#endif

// Removes path, a folder with all it holds; never follows a symlink and
// uses only async-signal-safe calls. path has room for PATH_MAX bytes and
// len is its length. 0, or -1 with errno.
int remove_tree(char* path, std::size_t len) {
  if (::unlink(path) == 0) return 0;
  if (errno != EISDIR && errno != EPERM) return -1;
  // Passes until the folder is empty: removing entries while listing may make
  // the listing skip some.
  for (int pass = 0; pass < 64; ++pass) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    bool removed_any = false;
    alignas(Entry) char buf[4096];
    for (long n; (n = ::getdents64(fd, reinterpret_cast<Entry*>(buf), sizeof buf)) > 0;)
      for (long at = 0; at < n; at += reinterpret_cast<Entry*>(buf + at)->d_reclen) {
        const char* name = reinterpret_cast<Entry*>(buf + at)->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        std::size_t size = length(name);
        if (len + 1 + size >= PATH_MAX) continue;
        path[len] = '/';
        std::memcpy(path + len + 1, name, size + 1);
        if (remove_tree(path, len + 1 + size) == 0) removed_any = true;
        path[len] = 0;
      }
    ::close(fd);
    if (::rmdir(path) == 0) return 0;
    if ((errno != ENOTEMPTY && errno != EEXIST) || !removed_any) return -1;
  }
  return -1;
}

void remove_slot(Slot& s) {
  if (s.folder)
    remove_tree(s.path, length(s.path));
  else
    ::unlink(s.path);
}

void remove_all() {
  for (Slot& s : slots) {
    int live = Live;
    if (s.state.compare_exchange_strong(live, Busy)) {
      remove_slot(s);
      s.state.store(Free);
    }
  }
}

void on_signal(int sig) {
  remove_all();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_all);
  for (int sig : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    for (int other : kEndSignals) sigaddset(&act.sa_mask, other);
    ::sigaction(sig, &act, nullptr);
  }
}

Slot* find(const std::string& path) {
  for (Slot& s : slots)
    if (s.state.load() == Live && path == s.path) return &s;
  return nullptr;
}

// Whether name has the form PREFIX-PID-XXXXXX; *pid its pid.
bool temp_name(const std::string& name, const std::string& prefix, long* pid) {
  if (name.size() < prefix.size() + 9 || name.compare(0, prefix.size() + 1, prefix + "-") != 0) return false;
  std::size_t at = prefix.size() + 1, digits = 0;
  *pid = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 10) {
    *pid = *pid * 10 + (name[at++] - '0');
    ++digits;
  }
  if (digits == 0 || *pid <= 0 || at + 7 != name.size() || name[at] != '-') return false;
  for (std::size_t i = at + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Whether fd is the file or folder at path now.
bool is_at(int fd, const char* path) {
  struct stat by_fd, by_name;
  return ::fstat(fd, &by_fd) == 0 && ::lstat(path, &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
         by_fd.st_ino == by_name.st_ino;
}

// Makes the temporary of *pattern (its XXXXXX replaced) and takes its lock
// into *lock. A sweep elsewhere may remove the name between its creation
// and the lock (it finds it unlocked then); the name is made anew until the
// locked one is still in place. The file's descriptor, 0 for a folder; -1
// with errno.
int make_locked(std::string* pattern, bool folder, int* lock) {
  const std::string form = *pattern;
  for (int tries = 0; tries < 100; ++tries) {
    *pattern = form;
    int fd = folder ? (::mkdtemp(pattern->data()) ? 0 : -1) : ::mkostemp(pattern->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    *lock = ::open(pattern->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (*lock >= 0 && ::flock(*lock, LOCK_EX) == 0 && is_at(*lock, pattern->c_str())) return fd;
    int saved = errno;
    const bool taken = *lock < 0 ? errno == ENOENT : !is_at(*lock, pattern->c_str());
    if (fd > 0) ::close(fd);
    if (*lock >= 0) ::close(*lock);
    if (!taken) {
      if (folder)
        ::rmdir(pattern->c_str());
      else
        ::unlink(pattern->c_str());
      errno = saved;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// The lock of the temporary at path when its owner is gone: the process
// of pid is gone, or does not hold the lock (the pid was reused). The
// descriptor holding the lock, -1 when a living process holds it or it
// cannot be told. -2 when the pid is gone but the temporary cannot be
// opened (nothing to lock; it may still be removed).
int claim(const std::string& path, long pid, bool folder) {
  const bool gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return gone ? -2 : -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && is_at(fd, path.c_str())) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

int temp_make(const std::string& dir, const std::string& prefix, bool folder, std::string* path) {
  std::string pattern = dir;
  if (pattern.empty() || pattern[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return -1;
    pattern = std::string(cwd) + (pattern.empty() ? "" : "/" + pattern);
  }
  pattern += "/" + prefix + "-" + std::to_string(::getpid()) + "-XXXXXX";
  if (pattern.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::lock_guard<std::mutex> hold(table_lock);
  EndSignalsBlocked blocked;
  Slot* slot = nullptr;
  for (Slot& s : slots) {
    int free = Free;
    if (s.state.compare_exchange_strong(free, Busy)) {
      slot = &s;
      break;
    }
  }
  if (!slot) {
    errno = EMFILE;
    return -1;
  }
  int lock = -1;
  int fd = make_locked(&pattern, folder, &lock);
  if (fd < 0) {
    slot->state.store(Free);
    return -1;
  }
  slot->folder = folder;
  slot->lock_fd = lock;
  std::memcpy(slot->path, pattern.c_str(), pattern.size() + 1);
  install_handlers();
  slot->state.store(Live);
  *path = pattern;
  return fd;
}

void temp_forget(const std::string& path) {
  std::lock_guard<std::mutex> hold(table_lock);
  EndSignalsBlocked blocked;
  Slot* s = find(path);
  if (!s) return;
  s->state.store(Busy);
  ::close(s->lock_fd);
  s->state.store(Free);
}

int temp_remove(const std::string& path) {
  std::lock_guard<std::mutex> hold(table_lock);
  EndSignalsBlocked blocked;
  Slot* s = find(path);
  if (!s) {
    errno = ENOENT;
    return -1;
  }
  s->state.store(Busy);
  int r = s->folder ? remove_tree(s->path, length(s->path)) : ::unlink(s->path);
  int saved = errno;
  ::close(s->lock_fd);
  s->state.store(Free);
  errno = saved;
  return r;
}

bool temp_sweep_entry(const std::string& dir, const std::string& name, const std::string& prefix) {
  long pid;
  if (!temp_name(name, prefix, &pid)) return false;
  std::string path = dir + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) return false;
  {
    std::lock_guard<std::mutex> hold(table_lock);
    if (find(path)) return false;  // ours, alive
  }
  char buf[PATH_MAX];
  if (path.size() >= sizeof buf) return false;
  // The lock is held while the temporary goes, so that its maker, if it
  // is still making it, finds it gone once it has the lock.
  int lock = claim(path, pid, S_ISDIR(st.st_mode));
  if (lock == -1) return false;
  std::memcpy(buf, path.c_str(), path.size() + 1);
  bool removed = remove_tree(buf, path.size()) == 0;
  if (lock >= 0) ::close(lock);
  return removed;
}

int temp_sweep(const std::string& dir, const std::string& prefix) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  int removed = 0;
  for (dirent* e; (e = ::readdir(d));)
    if (temp_sweep_entry(dir, e->d_name, prefix)) ++removed;
  ::closedir(d);
  return removed;
}

}  // namespace pc
