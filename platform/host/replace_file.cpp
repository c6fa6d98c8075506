/*
 * Replaces a file by renaming a finished temporary over it. The temporary is made in the target's
 * own folder, because rename does not work across file systems. After replace_begin the caller
 * either writes, closes and calls replace_commit, or hands the descriptor to replace_write, which
 * does all three.
 */
#include "host/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos/host_temp.h"

namespace pc {

namespace {

constexpr char kPrefix[] = ".plv3-out";

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "name" gives ".", "/name" gives "/" and "a/name" gives "a".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int replace_begin(const std::string& path, std::string* temp) {
  const std::string dir = folder_of(path);
  temp_sweep(dir, kPrefix);
  const int fd = temp_make(dir, kPrefix, false, temp);
  if (fd < 0) return -1;
  // The mode a file the user makes gets, not the temporary's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    // The cleanup calls may change errno, so the cause is kept for the caller.
    const int error = errno;
    ::close(fd);
    temp_remove(*temp);
    errno = error;
    return -1;
  }
  return fd;
}

bool replace_commit(const std::string& temp, const std::string& path) {
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    temp_remove(temp);
    errno = error;
    return false;
  }
  temp_forget(temp);
  return true;
}

bool replace_write(int fd, const std::string& temp, const std::string& path, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // close stands first so the descriptor is released after a short write too.
  if (::close(fd) != 0 || done < bytes.size()) {
    temp_remove(temp);
    return false;
  }
  return replace_commit(temp, path);
}

}  // namespace pc
