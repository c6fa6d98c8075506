// The host file system as the DOS services use it: plain POSIX calls kept
// apart from dos.h, whose DOS names (O_RDONLY, open, read ...) would clash
// with the host's own.
//
// Errors come back as negative errno values; dos_error turns them into DOS
// error numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::hostfs {

// A name inside a drive folder, with symlinks resolved.
struct Node {
  enum Kind { Absent, File, Dir } kind = Absent;
  std::string path;  // host path, symlinks resolved, inside the root
  std::int64_t size = 0;
  std::int64_t mtime = 0;          // seconds since the epoch
  bool writable = false;           // owner write permission
  std::uint64_t dev = 0, ino = 0;  // the host file's identity
  std::uint64_t links = 0;         // its host link count
  int error = 0;                   // -errno when the host refused to tell (Absent then)
};

// What tells a host folder's entries changed: its identity, size, mode, and
// modification and change times to the nanosecond. (A kernel with
// fine-grained timestamps gives every change after a look at the folder a
// time of its own; a coarse clock may give two changes within one tick the
// same time.)
struct Stamp {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
  unsigned mode = 0;
  bool operator==(const Stamp&) const = default;
};
// The stamp of the folder dir: 0, or -errno when the host cannot tell.
int folder_stamp(const std::string& dir, Stamp* out);

// The folder's canonical host path, "" when path names no folder.
std::string real_dir(const std::string& path);
// A host error that says more than "not there" (ENOENT, ENOTDIR).
bool refused(int negative_errno);
// The entries of a folder (no "." or ".."), sorted; 0 or -errno.
int list(const std::string& dir, std::vector<std::string>* names);
// What dir/name is. A symlink counts only when its target lies inside root;
// otherwise (and for anything but files and folders) the name is absent.
// A name the host refuses to look at is absent with the error in the node.
Node look(const std::string& root, const std::string& dir, const std::string& name);

int open_file(const std::string& path, bool write);  // fd or -errno; never follows a symlink
int create_file(const std::string& path);            // a new file: fd or -errno
// A host file for host-side tools, opened as the host path says: mode is
// 'r', 'w' (create or empty) or 'a' (create, keep).
// fd or -errno.
int open_tool_file(const std::string& path, char mode, bool plus);
int truncate_file(int fd);                  // 0, or -errno
int truncate_at(int fd, long long length);  // 0, or -errno
// How a change through fd relates to the drive's entry at path: Own when
// the entry is the file's only link (or the file has none left), Shared
// when the entry has links elsewhere too, Elsewhere when fd's file is no
// longer the entry.
enum class Link { Own, Shared, Elsewhere };
Link link_state(int fd, const std::string& path);
// Replaces the entry at path by a copy of its own, with the same bytes,
// mode, DOS attributes and time; 0, or -errno with nothing changed. The
// copy is made as a temporary kCopyPrefix-PID-XXXXXX beside it
// (dos/host_temp.h), and those that earlier runs' kills left in that folder
// are removed first.
constexpr char kCopyPrefix[] = ".plv3-copy";
int make_private(const std::string& path);
// A file that DOS creates or truncates is written to a private temporary
// beside it (dos/host_temp.h, named kStagedPrefix-PID-XXXXXX, which no DOS
// name matches) and put in its place when DOS closes it, so that a kill
// leaves the old file whole. The temporary for path, with the mode and DOS
// attribute bits of the file there (mode 0644 when there is none): its
// read-write fd, or -errno; *temp is its path.
constexpr char kStagedPrefix[] = ".plv3-new";
int stage_file(const std::string& path, std::string* temp);
// Whether the host has any entry (a dangling link too) at path.
bool entry_exists(const std::string& path);
// Renames temp over path (only when nothing is there, if fresh): 0, or
// -errno with temp removed.
int commit_staged(const std::string& temp, const std::string& path, bool fresh);
// Removes temp: what was written to it is dropped.
void drop_staged(const std::string& temp);
// Removes the private files (staged files and copies) that killed runs
// left in root and the folders below it (links are not followed).
void sweep_private(const std::string& root);
// Puts the file fresh_fd onto the descriptor fd (fresh_fd is closed); 0, or
// -errno with fd unchanged.
int replace_fd(int fd, int fresh_fd);
void close_file(int fd);
// The bytes moved, the new position or the size; -errno on failure.
long long read_fd(int fd, void* buf, std::size_t len);
long long write_fd(int fd, const void* buf, std::size_t len);
long long seek_fd(int fd, long long offset, int whence);  // whence 0, 1, 2
long long size_fd(int fd);
std::int64_t mtime_fd(int fd);                   // seconds since the epoch, 0 when unknown
int set_mtime_fd(int fd, std::int64_t seconds);  // 0, or -errno

// 0, or -errno.
int remove_file(const std::string& path);
int make_dir(const std::string& path);
int make_dirs(const std::string& path);  // with missing parents; -ENOTDIR when path ends as no folder
int set_writable(const std::string& path, bool writable);
// The DOS hidden, system and archive bits kept in user.DOSATTRIB; -1 when
// the file has none (or the file system keeps no extended attributes).
int dos_attr_bits(const std::string& path);
void set_dos_attr_bits(const std::string& path, int bits);

// DOS packed stamps in local time: date in the high word, time in the low.
std::uint32_t dos_stamp(std::int64_t seconds);
std::int64_t from_dos_stamp(std::uint32_t stamp);  // seconds since the epoch

// The bytes of the file system holding path, and those free to this user;
// false when the host cannot tell.
bool space(const std::string& path, std::uint64_t* total, std::uint64_t* avail);
std::string current_dir();  // the host's working folder, "" when it cannot be read

int dos_error(int negative_errno);  // DOS error number for a failed call

}  // namespace pc::hostfs
