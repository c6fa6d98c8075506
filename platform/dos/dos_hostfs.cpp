/*
 * Carries out the file work of the DOS drives on the host's file system. look turns a name in a
 * folder into a resolved path that stays within the drive's root, and the open, attribute and time
 * functions work on such paths or on descriptors. Failures mostly come back as -errno, which
 * dos_error maps to a DOS error code. New contents can be written to a temporary beside the
 * target: stage_file makes it, and commit_staged or drop_staged must end it. sweep_private clears
 * temporaries that an earlier run left behind.
 */
#include "dos/internal/dos_hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "dos/host_temp.h"
#include "host.h"

namespace pc::hostfs {

namespace {

// Holds the DOS attributes as text. copy_file and stage_file carry it over, as a file replaced by
// rename would otherwise lose its attributes.
constexpr char kAttrName[] = "user.DOSATTRIB";

// Must be called straight after the failing call, before a close or cleanup can overwrite errno.
int fail() { return -errno; }

// The '/' after the root is required so that "/data/CD" does not count as inside "/data/C". Both
// paths must already be free of links and "..".
bool inside(const std::string& root, const std::string& path) {
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Gives an empty string when some part of the path does not exist, with errno still set by
// realpath; look depends on that.
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

std::string real_dir(const std::string& path) {
  std::string real = canonical(path);
  struct stat st;
  if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return real;
}

int folder_stamp(const std::string& dir, Stamp* out) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return fail();
  // Seconds and nanoseconds in one number: 2 s and 5 ns become 2000000005.
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  *out = {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim), static_cast<unsigned>(st.st_mode)};
  return 0;
}

// Tells "not there" from "there, but the host would not say": -ENOENT and -ENOTDIR give false,
// -EACCES gives true. Zero is no refusal.
bool refused(int negative_errno) {
  return negative_errno < 0 && negative_errno != -ENOENT && negative_errno != -ENOTDIR;
}

int list(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail();
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // has to be zero beforehand.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names->push_back(n);
    if (names->size() % 1024 == 1023) frontend().working();
  }
  // Saved before closedir can change errno; zero after a normal end.
  int error = -errno;
  ::closedir(d);
  // The host returns entries in no fixed order; sorting by bytes makes the result repeatable.
  // After an error the names read so far are still handed over.
  std::sort(names->begin(), names->end());
  return error;
}

// Finds out what a name in dir stands for. A missing name, a link leading out of root and
// something that is neither file nor folder come back without a path and without an error; only a
// real refusal by the host sets error.
Node look(const std::string& root, const std::string& dir, const std::string& name) {
  Node node;
  std::string path = dir + "/" + name;
  struct stat st;
  // Reads errno, so it may only be called directly after the call that failed.
  const auto absent = [&node] {
    if (refused(-errno)) node.error = -errno;
    return node;
  };
  if (::lstat(path.c_str(), &st) != 0) return absent();
  if (S_ISLNK(st.st_mode)) {
    // From here on path is the link's target, so node.path can be opened by open_file, which does
    // not follow links.
    path = canonical(path);
    if (path.empty()) return absent();
    // A link that leaves the drive's folder is treated as if nothing were there, which keeps DOS
    // paths within the root.
    if (!inside(root, path)) return node;
    // st still describes the link itself and has to be read again for the target.
    if (::lstat(path.c_str(), &st) != 0) return absent();
  }
  if (S_ISREG(st.st_mode))
    node.kind = Node::File;
  else if (S_ISDIR(st.st_mode))
    node.kind = Node::Dir;
  else
    return node;
  node.path = std::move(path);
  node.size = st.st_size;
  node.mtime = st.st_mtime;
  // Only the owner's write bit counts, the one set_writable switches on.
  node.writable = (st.st_mode & S_IWUSR) != 0;
  node.dev = st.st_dev;
  node.ino = st.st_ino;
  node.links = st.st_nlink;
  return node;
}

// The front end's bring_in runs first and its negative result is passed on. O_NOFOLLOW makes the
// open fail if the last part of the path is a link.
int open_file(const std::string& path, bool write) {
  if (int r = frontend().bring_in(path); r < 0) return r;
  int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 ? fd : fail();
}

// O_EXCL makes an existing name fail with -EEXIST, so this cannot empty or reuse a file by
// accident.
int create_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd >= 0 ? fd : fail();
}

// Mode 'r' needs an existing file; any other mode creates one, and only 'w' empties it. "w+"
// becomes O_RDWR, O_CREAT and O_TRUNC. O_APPEND is not set, so the position starts at 0 for 'a' as
// well.
int open_tool_file(const std::string& path, char mode, bool plus) {
  int flags = mode == 'r' ? (plus ? O_RDWR : O_RDONLY) : (plus ? O_RDWR : O_WRONLY) | O_CREAT;
  if (mode == 'w') flags |= O_TRUNC;
  // With 'w' the old contents are dropped anyway, so there is no need to bring them in.
  if (int r = mode == 'w' ? 0 : frontend().bring_in(path); r < 0) return r;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  return fd >= 0 ? fd : fail();
}

int truncate_file(int fd) { return truncate_at(fd, 0); }
// The file position does not move, and a length beyond the end fills the gap with zeros.
int truncate_at(int fd, long long length) { return ::ftruncate(fd, length) == 0 ? 0 : fail(); }

// Tells whether writing to fd changes only the file that path names. With no links left, the open
// file has no name and is nobody else's. A different device or inode means the name now leads to
// another file. More than one link means the contents also show under other names.
Link link_state(int fd, const std::string& path) {
  struct stat open_st, entry_st;
  if (::fstat(fd, &open_st) != 0) return Link::Elsewhere;
  if (open_st.st_nlink == 0) return Link::Own;
  if (::lstat(path.c_str(), &entry_st) != 0 || entry_st.st_dev != open_st.st_dev || entry_st.st_ino != open_st.st_ino)
    return Link::Elsewhere;
  return open_st.st_nlink == 1 ? Link::Own : Link::Shared;
}

namespace {

// Copies the open file in to the open file out, with its mode, DOS
// attributes and times; 0 or -errno.
int copy_file(int in, int out, const std::string& from) {
  char buf[65536];
  for (;;) {
    long long n = read_fd(in, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0) return static_cast<int>(n);
      break;
    }
    long long put = write_fd(out, buf, static_cast<std::size_t>(n));
    // write_fd reports a full disk as a short count, which is turned back into an error here,
    // since half a copy is of no use.
    if (put != n) return put < 0 ? static_cast<int>(put) : -ENOSPC;
  }
  struct stat st;
  if (::fstat(in, &st) != 0 || ::fchmod(out, st.st_mode & 07777) != 0) return fail();
  char value[64];
  ssize_t n = ::lgetxattr(from.c_str(), kAttrName, value, sizeof value);
  if (n >= 0 && ::fsetxattr(out, kAttrName, value, static_cast<std::size_t>(n), 0) != 0) return fail();
  // The times go on after the data, as each write would set the modification time anew. The fsync
  // gets the copy onto the disk before make_private renames it over the original.
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out, times) != 0 || ::fsync(out) != 0) return fail();
  return 0;
}

}  // namespace

// Gives path a file of its own when it shares one through hard links: the contents are copied and
// the copy renamed over the name, while the other names keep the old file. path must contain a
// '/', as the folder is cut from it.
int make_private(const std::string& path) {
  // The copy is a temporary beside the file (never a DOS name); one that a
  // kill of an earlier run left there goes first.
  const std::string dir = path.substr(0, path.rfind('/'));
  temp_sweep(dir, kCopyPrefix);
  std::string copy;
  // The same folder means the same file system, which rename needs.
  int out = temp_make(dir, kCopyPrefix, false, &copy);
  if (out < 0) return fail();
  int r = frontend().bring_in(path);
  int in = r < 0 ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (r == 0) r = in < 0 ? fail() : copy_file(in, out, path);
  if (in >= 0) ::close(in);
  // A failed close can mean lost data, so it stops the rename; an earlier error is kept.
  if (::close(out) != 0 && r == 0) r = fail();
  if (r == 0 && ::rename(copy.c_str(), path.c_str()) != 0) r = fail();
  // After the rename the temporary name is gone and only has to be forgotten; on failure the copy
  // itself is removed.
  if (r == 0)
    temp_forget(copy);
  else
    temp_remove(copy);
  return r;
}

// Returns a descriptor for an empty temporary beside path, with the mode and DOS attributes of the
// file it is to replace, or 0644 when there is none. The file under path stays untouched until
// commit_staged.
int stage_file(const std::string& path, std::string* temp) {
  std::string dir = path.substr(0, path.rfind('/'));
  int fd = temp_make(dir, kStagedPrefix, false, temp);
  if (fd < 0) return fail();
  struct stat st;
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
  char value[64];
  ssize_t n = ::lgetxattr(path.c_str(), kAttrName, value, sizeof value);
  if (::fchmod(fd, mode) != 0 || (n >= 0 && ::fsetxattr(fd, kAttrName, value, static_cast<std::size_t>(n), 0) != 0)) {
    // The error is saved first because close and temp_remove may change errno.
    int r = fail();
    ::close(fd);
    temp_remove(*temp);
    return r;
  }
  return fd;
}

// lstat looks at the entry itself, so a link whose target is missing exists too.
bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Puts a finished temporary under its final name. With fresh an existing entry is an error,
// otherwise it is replaced. On failure the temporary is removed here, so the caller has nothing
// left to drop.
int commit_staged(const std::string& temp, const std::string& path, bool fresh) {
#ifdef __EMSCRIPTEN__
  bool taken = fresh && entry_exists(path);
  // Makes fail() below give -EEXIST, as renameat2 does in the other branch.
  if (taken) errno = EEXIST;
  bool put = !taken && ::rename(temp.c_str(), path.c_str()) == 0;
#else
  // RENAME_NOREPLACE checks and renames in one step, so a file that appears in between is not
  // overwritten.
  bool put = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), fresh ? RENAME_NOREPLACE : 0) == 0;
#endif
  if (!put) {
    int r = fail();
    temp_remove(temp);
    return r;
  }
  temp_forget(temp);
  return 0;
}

void drop_staged(const std::string& temp) { temp_remove(temp); }

namespace {

// The private files in dir and the folders below it; seen counts the
// entries, for the front end to run now and then. Links are not followed,
// a folder that cannot be listed is passed over, and the folders below are
// walked once dir is closed (one folder open at a time).
void sweep_below(const std::string& dir, long long* seen) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> folders;
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (++*seen % 1024 == 0) frontend().working();
    // The name looked at before any copy of it is made.
    if (std::strncmp(name, ".plv3-", 6) == 0 &&
        (temp_sweep_entry(dir, name, kStagedPrefix) || temp_sweep_entry(dir, name, kCopyPrefix)))
      continue;
    std::string path = dir + "/" + name;
    struct stat st;
    // d_type saves an lstat per entry, but some file systems report DT_UNKNOWN, and only then is
    // the host asked.
    if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      folders.push_back(std::move(path));
  }
  ::closedir(d);
  for (const std::string& folder : folders) sweep_below(folder, seen);
}

}  // namespace

void sweep_private(const std::string& root) {
  // One count for the whole tree, so that many small folders also let the front end run.
  long long seen = 0;
  sweep_below(root, &seen);
}

// Makes the number fd stand for the fresh file, so whoever holds that number need not know of the
// change. dup3 closes the old file, and fresh_fd is closed whether it worked or not.
int replace_fd(int fd, int fresh_fd) {
  int r = ::dup3(fresh_fd, fd, O_CLOEXEC) < 0 ? fail() : 0;
  ::close(fresh_fd);
  return r;
}
void close_file(int fd) { ::close(fd); }

// May return fewer bytes than asked for; 0 is the end of the file. A read broken off by a signal
// is started again.
long long read_fd(int fd, void* buf, std::size_t len) {
  ssize_t n;
  do n = ::read(fd, buf, len);
  while (n < 0 && errno == EINTR);
  return n >= 0 ? n : fail();
}

long long write_fd(int fd, const void* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd, static_cast<const char*>(buf) + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes already written are reported in place of the error, and a full disk counts as a short
    // write: if 600 of 1000 bytes fit the result is 600, if none fit it is 0.
    if (n < 0) return done > 0 || errno == ENOSPC ? static_cast<long long>(done) : fail();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

long long seek_fd(int fd, long long offset, int whence) {
  // Indexed by whence, which must be 0, 1 or 2 for start, current position and end.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t r = ::lseek(fd, offset, kWhence[whence]);
  return r >= 0 ? r : fail();
}

long long size_fd(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : fail();
}

// Zero stands for a failure here, not a negative error.
std::int64_t mtime_fd(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_mtime : 0;
}

int set_mtime_fd(int fd, std::int64_t seconds) {
  // The first entry is the access time, which UTIME_OMIT leaves alone.
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return ::futimens(fd, times) == 0 ? 0 : fail();
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : fail(); }
int make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 ? 0 : fail(); }

// Makes each folder on the way: for "/a/b" first "/a", then "/a/b". The count starts at 1 so that
// the leading '/' does not yield an empty name. EEXIST is accepted even where a file is in the
// way, which the real_dir test at the end catches.
int make_dirs(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return fail();
  }
  return real_dir(path).empty() ? -ENOTDIR : 0;
}

// Taking the right away clears all three write bits, giving it back sets the owner's only: 0664
// becomes 0444 and then 0644.
int set_writable(const std::string& path, bool writable) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail();
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
  return ::chmod(path.c_str(), mode) == 0 ? 0 : fail();
}

// The attribute as WINE and Samba write it in text form: "0x20".
int dos_attr_bits(const std::string& path) {
  // lgetxattr adds no terminator; the zeroed buffer and the byte held back provide one for strtol.
  char value[64] = {};
  ssize_t n = ::lgetxattr(path.c_str(), kAttrName, value, sizeof value - 1);
  if (n < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return -1;
  char* end = nullptr;
  long bits = std::strtol(value + 2, &end, 16);
  // -1 means no usable attribute. Only the low byte is kept, so "0x120" gives 20h.
  return end == value + 2 || bits < 0 ? -1 : static_cast<int>(bits & 0xFF);
}

void set_dos_attr_bits(const std::string& path, int bits) {
  char value[16];
  int n = std::snprintf(value, sizeof value, "0x%x", bits);
  ::lsetxattr(path.c_str(), kAttrName, value, static_cast<std::size_t>(n), 0);  // best effort
}

// Packs local time as DOS does, date in the high word. 1995-06-15 12:30:10 gives 15<<9 | 6<<5 | 15
// = 1ECFh and 12<<11 | 30<<5 | 5 = 63C5h. Seconds are halved, so odd ones are rounded down.
std::uint32_t dos_stamp(std::int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  tm local{};
  if (!::localtime_r(&t, &local) || local.tm_year < 80) return (1u << 5 | 1u) << 16;  // 1980-01-01
  // The year has seven bits: 207 - 80 = 127 is the last that fits, the year 2107.
  if (local.tm_year > 207) local.tm_year = 207;
  std::uint32_t date = static_cast<std::uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  std::uint32_t time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

std::int64_t from_dos_stamp(std::uint32_t stamp) {
  tm local{};
  local.tm_year = static_cast<int>((stamp >> 25) & 0x7F) + 80;
  local.tm_mon = static_cast<int>((stamp >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((stamp >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((stamp >> 11) & 0x1F);
  local.tm_min = static_cast<int>((stamp >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(stamp & 0x1F) * 2;
  // Lets mktime work out whether summer time applied on that date.
  local.tm_isdst = -1;
  return ::mktime(&local);
}

// The block counts are in units of f_frsize. avail is what an ordinary user may still fill.
// Neither output is written on failure.
bool space(const std::string& path, std::uint64_t* total, std::uint64_t* avail) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) return false;
  *total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  *avail = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

std::string current_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Takes the negative value the functions above return. Whatever has no case of its own, such as
// -EEXIST, becomes access denied.
int dos_error(int negative_errno) {
  switch (-negative_errno) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    default:
      return 5;  // access denied
  }
}

}  // namespace pc::hostfs
