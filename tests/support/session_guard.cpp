/*
 * Takes text snapshots of folder trees and compares them path by path, so that what happened
 * between two moments comes out as lines of text. The guard's constructor stores a tree of each
 * fixed folder and the bytes of AUTOEXEC.BAT; check reads both again and joins the differences
 * into one report. The guard must therefore be built before the session and asked after it.
 * describe folds an entry into one string, so comparing entries is plain string comparison.
 */
#include "session_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "host_files.h"

namespace testsupport {

namespace {

// A file's size and a hash of its bytes, read in pieces (no copy of a large
// file is made), after text; "(unreadable)" when it cannot be opened.
void fingerprint(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *text += "(unreadable)";
    return;
  }
  std::size_t hash = 0, size = 0;
  char piece[1 << 16];
  for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) != 0;) {
    // An interrupted read has taken no bytes, so the loop reads again from the same place.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    // The multiplication binds before the xor, so the order of the pieces counts. std::hash
    // promises equal results only within one run of a program, so the text is for comparing trees
    // taken by the same process, not for storing.
    hash = hash * 0x100000001b3u ^ std::hash<std::string_view>()(std::string_view(piece, static_cast<std::size_t>(n)));
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  char line[64];
  std::snprintf(line, sizeof line, "%zu bytes, hash %zu", size, hash);
  *text += line;
}

std::string describe(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "gone";
  char attr[64] = {};
  // A missing attribute, or one over 63 bytes, makes the call return -1 and shows as '-' below.
  ssize_t n = ::lgetxattr(path.c_str(), "user.DOSATTRIB", attr, sizeof attr - 1);
  char head[64];
  std::snprintf(head, sizeof head, "%o time %lld attr ", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<long long>(st.st_mtime));
  std::string d = head;
  if (n > 0)
    d.append(attr, static_cast<std::size_t>(n));
  else
    d += '-';
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the length it returns bounds the append.
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return d.append(" link ").append(target, length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  if (S_ISDIR(st.st_mode)) return d + " folder";
  d += " file ";
  fingerprint(path, &d);
  return d;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Tree tree(const std::string& root) {
  Tree t;
  t["."] = describe(root);
  if (!walk_tree(root, [&](const std::string& path, EntryKind) { t[path_below(root, path)] = describe(path); }))
    t["(error)"] = std::strerror(errno);
  return t;
}

std::string tree_changes(const Tree& before, const Tree& after) {
  std::string changes;
  for (const auto& [path, entry] : before) {
    auto now = after.find(path);
    if (now == after.end())
      changes += path + ": removed\n";
    else if (now->second != entry)
      changes += path + ": changed\n";
  }
  for (const auto& [path, entry] : after)
    if (!before.count(path)) changes += path + ": added\n";
  return changes;
}

std::string autoexec_change(const std::string& old, const std::string& now, const std::string* backup,
                            const std::string& dir) {
  if (now == old) return "";
  if (now.size() <= old.size()) return "AUTOEXEC.BAT lost bytes";
  // From here now is longer than old, so head stays inside both and the unsigned subtraction
  // cannot wrap. With old "A\nB" and now "A\nC\nB", head is 2 and added is 2, and the rest, "B",
  // matches.
  std::size_t head = 0;
  while (head < old.size() && old[head] == now[head]) ++head;
  std::size_t added = now.size() - old.size();
  if (now.compare(head + added, std::string::npos, old, head, std::string::npos) != 0)
    return "AUTOEXEC.BAT is not the old text with one insertion";
  // The insertion may start a little earlier where its first bytes equal
  // the old ones in front of it; any of those placements may hold dir.
  std::size_t first = head;
  while (first > 0 && now[first - 1] == now[first - 1 + added]) --first;
  std::string around = upper(now.substr(first, head - first + added));
  bool holds = false;
  // In that example now[1] equals now[3], so first is 1 and both "\nC" and "C\n" are tried. Each
  // slice is exactly added bytes long, so a dir made up partly of old text does not count.
  for (std::size_t s = first; s <= head && !holds; ++s)
    holds = upper(now.substr(s, added)).find(upper(dir)) != std::string::npos;
  if (!holds) return "the insertion does not hold " + dir + ": " + around;
  if (!backup) return "AUTOEXEC.BAT changed without AUTOEXEC.BAK";
  if (*backup != old) return "AUTOEXEC.BAK is not the old text";
  return "";
}

SessionGuard::SessionGuard(const std::vector<std::string>& fixed, const std::string& boot) : boot_(boot) {
  for (const std::string& f : fixed) fixed_.emplace_back(f, tree(f));
  had_autoexec_ = !boot.empty() && read_file(boot + "/AUTOEXEC.BAT", &autoexec_);
}

std::string SessionGuard::check(const std::string& dir) const {
  std::string broken;
  for (const auto& [folder, before] : fixed_) {
    std::string changes = tree_changes(before, tree(folder));
    if (!changes.empty()) broken += "in " + folder + ":\n" + changes;
  }
  if (boot_.empty()) return broken;
  std::string now, bak;
  bool has_now = read_file(boot_ + "/AUTOEXEC.BAT", &now);
  bool has_bak = read_file(boot_ + "/AUTOEXEC.BAK", &bak);
  if (!had_autoexec_) {
    if (has_now) broken += "AUTOEXEC.BAT appeared\n";
  } else if (!has_now) {
    broken += "AUTOEXEC.BAT is gone\n";
  } else if (std::string why = autoexec_change(autoexec_, now, has_bak ? &bak : nullptr, dir); !why.empty()) {
    broken += why + "\n";
  }
  return broken;
}

}  // namespace testsupport
