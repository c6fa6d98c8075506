// Random headless sessions of the installer: fresh folders for a run (a
// copy of a medium with extra icons, a C: drive with AUTOEXEC.BAT, a D:
// drive, a folder outside the drives that links in them point to), host
// options and a script drawn from a source of choices, and the checks a
// run must pass whatever happened in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "session_guard.h"

namespace session {

using Files = std::map<std::string, std::string>;  // relative path -> bytes

// Where choices come from: the bytes of a fuzz input, then a seeded
// generator once they are used up.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size, std::uint32_t seed) : data_(data), size_(size), rng_(seed) {}
  int pick(int n);  // 0 .. n - 1
  bool chance(int percent) { return pick(100) < percent; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
  std::mt19937 rng_;
};

// The product's six files by their installed names, and a medium of them
// written once into folder by mkmedium; false when that failed.
Files product();
bool make_medium(const std::string& mkmedium, const std::string& folder, std::string* error);

// One session's folders under root.
struct Folders {
  std::string root, a, c, d, outside;
};

// The run's folders from the medium, and the host options and script of
// one session. The files each folder held before the run are kept for the
// checks. Drive A:'s folder is made only when root lacks it: one left by an
// earlier session under the same root is kept as it is, since every run's
// checks find it unchanged (a fuzz target keeps it from run to run). A
// Session made again under the same root keeps what it took of that folder
// before (medium, icons): remove_run leaves the folder only as it was. The
// other folders must not exist yet (remove_run takes them away).
struct Session {
  Folders folders;
  std::vector<std::string> options;
  std::string script;
  Files icons;                                     // the medium's icons by name
  Files earlier;                                   // what C: and D: held before the run, by "C/PATH"
  std::optional<testsupport::SessionGuard> guard;  // the outside folder, AUTOEXEC.BAT
  testsupport::Tree medium;                        // drive A: before the run
};
bool make_session(const std::string& root, const std::string& medium, Choices* choices, Session* s, std::string* error);
// Removes a session's folders; drive A:'s only when the run changed it
// (medium: the folder as the run left it, testsupport::tree of it; the
// next session then makes it anew).
void remove_run(const Session& s, const testsupport::Tree& medium);

// What a run left: "" when every rule holds, else the first that does not.
// The medium on A: keeps every entry as it was; it may gain folders and
// whole product files and icons, where the user typed a directory on A:.
// program_dir is the program directory when the run installed (exit 1);
// texts is what the run drew (its text log); medium is drive A:'s folder as
// the run left it (testsupport::tree of it). After a critical-error window
// a partial file may stay: the user may have answered Cancel when the
// program tried to remove it, or Ignore when it read its source.
std::string check_run(const Session& s, int exit_code, const std::string& program_dir, const std::string& texts,
                      const testsupport::Tree& medium);

// Every regular file below dir by relative path (links are not followed).
Files read_tree(const std::string& dir);

}  // namespace session
