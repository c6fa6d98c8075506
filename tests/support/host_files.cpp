#include "host_files.h"

#include <stdlib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace testsupport {

namespace fs = std::filesystem;

bool read_file(const std::string& path, std::string* bytes) {
  // Sized from the file and read in large pieces: fuzz targets read whole
  // trees on every run.
  bytes->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char piece[1 << 16];
  for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;) bytes->append(piece, n);
  std::fclose(f);
  return true;
}

std::string read_file(const std::string& path) {
  std::string bytes;
  read_file(path, &bytes);
  return bytes;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string path_below(const std::string& dir, const std::string& path) {
  return path.substr(dir.size() + (!dir.empty() && dir.back() == '/' ? 0 : 1));
}

void remove_tree(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!ec) return;  // else a folder without rights held on to what it holds
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink(ec) && it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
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
