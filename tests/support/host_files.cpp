#include "host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace testsupport {

bool read_file(const std::string& path, std::string* bytes) {
  // Sized from the file and read in large pieces: fuzz targets read whole
  // trees on every run.
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char piece[1 << 16];
  for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes->append(piece, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string read_file(const std::string& path) {
  std::string bytes;
  read_file(path, &bytes);
  return bytes;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

std::string path_below(const std::string& dir, const std::string& path) {
  return path.substr(dir.size() + (!dir.empty() && dir.back() == '/' ? 0 : 1));
}

namespace {

EntryKind kind_of(unsigned char type, const std::string& path) {
  struct stat st;
  if (type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0)
    type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
  switch (type) {
    case DT_REG:
      return EntryKind::File;
    case DT_DIR:
      return EntryKind::Folder;
    case DT_LNK:
      return EntryKind::Link;
    default:
      return EntryKind::Other;
  }
}

// Calls visit(path, kind) for each entry of dir itself, once dir is listed
// and closed (a deep tree holds one folder open at a time); false when dir
// cannot be listed (errno says why). The paths are made in one buffer.
bool each_entry(const std::string& dir, const std::function<void(const std::string&, EntryKind)>& visit) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::pair<std::string, unsigned char>> entries;  // name and type
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      entries.emplace_back(e->d_name, e->d_type);
  ::closedir(d);
  std::string path = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
  const std::size_t head = path.size();
  for (const auto& [name, type] : entries) {
    path.replace(head, std::string::npos, name);
    visit(path, kind_of(type, path));
  }
  return true;
}

// Removes path, a folder with all it holds; false when anything stayed.
bool remove_entry(const std::string& path, EntryKind kind) {
  if (kind != EntryKind::Folder) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  bool emptied = true;
  if (!each_entry(path, [&](const std::string& entry, EntryKind k) { emptied = remove_entry(entry, k) && emptied; }))
    emptied = false;
  return ::rmdir(path.c_str()) == 0 && emptied;
}

void add_owner_rights(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
}

}  // namespace

bool walk_tree(const std::string& dir, const std::function<void(const std::string&, EntryKind)>& visit) {
  int error = 0;  // why the first folder below that could not be listed failed
  const bool listed = each_entry(dir, [&](const std::string& path, EntryKind kind) {
    visit(path, kind);
    if (kind == EntryKind::Folder && !walk_tree(path, visit) && error == 0) error = errno;
  });
  if (!listed) return false;
  if (error == 0) return true;
  errno = error;  // the visits since may have changed it
  return false;
}

void remove_tree(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return;
  const EntryKind kind = S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
  if (remove_entry(dir, kind)) return;
  // A folder without rights held on to what it holds: the rights back,
  // folder by folder from the top, and once more.
  add_owner_rights(dir);
  walk_tree(dir, [](const std::string& path, EntryKind k) {
    if (k == EntryKind::Folder) add_owner_rights(path);
  });
  remove_entry(dir, kind);
}

namespace {

std::string temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

bool in_memory(const std::string& dir) {
  struct statfs st;
  return ::statfs(dir.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

bool keeps_user_attributes(const std::string& dir) {
  const char* const name = "user.plv3_probe";
  if (::lsetxattr(dir.c_str(), name, "1", 1, 0) != 0) return false;
  ::lremovexattr(dir.c_str(), name);
  return true;
}

}  // namespace

TempDir::TempDir(const std::string& tag, const std::string& parent) : owner_(getpid()) {
  std::string pattern = (parent.empty() ? temp_root() : parent) + "/" + tag + "_XXXXXX";
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (!path_.empty() && getpid() == owner_) remove_tree(path_);
}

std::string fresh_dir(const std::string& tag, const std::string& parent) {
  static std::vector<std::unique_ptr<TempDir>> dirs;  // removed at exit
  dirs.push_back(std::make_unique<TempDir>(tag, parent));
  return dirs.back()->path();
}

std::string fresh_memory_dir(const std::string& tag) {
  if (!in_memory(temp_root()) && in_memory("/dev/shm")) {
    TempDir probe(tag + "_probe", "/dev/shm");
    if (!probe.path().empty() && keeps_user_attributes(probe.path())) return fresh_dir(tag, "/dev/shm");
  }
  return fresh_dir(tag);
}

}  // namespace testsupport
