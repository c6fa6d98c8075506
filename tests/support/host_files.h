// Host files and folders for the tests: whole-file reads and writes, and
// fresh folders under $TMPDIR (default /tmp) that remove themselves.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

std::string read_file(const std::string& path);                      // "" when unreadable
bool read_file(const std::string& path, std::string* bytes);         // false when it cannot be opened
bool write_file(const std::string& path, const std::string& bytes);  // false when it cannot be written

// The part below dir of path, an entry that walk_tree or a directory
// iterator over dir gave (it starts with dir and a separator); no path
// objects are made.
std::string path_below(const std::string& dir, const std::string& path);

// What an entry of a folder is; a link is never taken for what it leads to.
enum class EntryKind { File, Folder, Link, Other };
// Calls visit(path, kind) for every entry below dir (not dir itself), a
// folder before what it holds; path is dir, a separator and the names from
// there. Links are not followed. False when a folder could not be listed
// (errno says why): the walk ends there.
bool walk_tree(const std::string& dir, const std::function<void(const std::string& path, EntryKind kind)>& visit);

// Removes dir with all it holds, folders without read, write or search
// rights and read-only files included (links are removed, not followed).
void remove_tree(const std::string& dir);

// A fresh folder PARENT/TAG_XXXXXX (PARENT $TMPDIR, default /tmp), removed
// with all it holds when the object goes. A forked child that ends leaves
// it to its parent.
class TempDir {
 public:
  explicit TempDir(const std::string& tag, const std::string& parent = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // "" when it could not be made

 private:
  std::string path_;
  pid_t owner_;
};

// A fresh folder like TempDir's that lives until the test program ends.
std::string fresh_dir(const std::string& tag, const std::string& parent = "");
// The same on a file system in memory, for a fuzz target that makes and
// removes folders on every run: under $TMPDIR when that is a tmpfs, else
// under /dev/shm when that is one and keeps user attributes (the DOS
// attributes of the files), else where fresh_dir makes it.
std::string fresh_memory_dir(const std::string& tag);

}  // namespace testsupport
