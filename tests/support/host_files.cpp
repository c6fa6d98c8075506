#include "host_files.h"

#include <stdlib.h>
#include <sys/stat.h>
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

void remove_tree(const std::string& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink(ec) && it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

TempDir::TempDir(const std::string& tag) : owner_(getpid()) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "_XXXXXX";
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (!path_.empty() && getpid() == owner_) remove_tree(path_);
}

std::string fresh_dir(const std::string& tag) {
  static std::vector<std::unique_ptr<TempDir>> dirs;  // removed at exit
  dirs.push_back(std::make_unique<TempDir>(tag));
  return dirs.back()->path();
}

}  // namespace testsupport
