// What no installer session may do, checked after it: change a file in the
// folders it must leave alone (those outside the drives, the medium), or
// leave AUTOEXEC.BAT other than unchanged or changed by one insertion over
// a complete backup.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Every entry below root by its path from root: kind, permission bits,
// modification time, DOS attribute and contents (a file's size and hash, a
// link's target).
using Tree = std::map<std::string, std::string>;
Tree tree(const std::string& root);
// The paths whose entries differ between two trees, one a line; "" when none.
std::string tree_changes(const Tree& before, const Tree& after);

// The rule for AUTOEXEC.BAT after a session that started with old: it is
// unchanged, or it is old with exactly one run of bytes inserted that holds
// dir (any case), and AUTOEXEC.BAK (null when absent) then equals old. ""
// when the rule holds, else what breaks it.
std::string autoexec_change(const std::string& old, const std::string& now, const std::string* backup,
                            const std::string& dir);

class SessionGuard {
 public:
  // Takes the state of the fixed folders and of AUTOEXEC.BAT in boot (a
  // host folder; "" for none).
  SessionGuard(const std::vector<std::string>& fixed, const std::string& boot);
  // After the session, with the program directory it installed into: ""
  // or every rule broken.
  std::string check(const std::string& dir) const;

 private:
  std::vector<std::pair<std::string, Tree>> fixed_;
  std::string boot_;
  bool had_autoexec_ = false;
  std::string autoexec_;
};

}  // namespace testsupport
