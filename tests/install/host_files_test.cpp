// The tests' walks over host folders: every entry once, a folder before
// what it holds, links never followed; a tree removed whole, with folders
// that gave away their rights and read-only files, and nothing outside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host_files.h"
#include "session.h"

namespace {

using testsupport::EntryKind;
using Entries = std::vector<std::pair<std::string, EntryKind>>;

// dir/C: two files, a folder with a file and an empty folder, links to a
// file and to a folder beside C (which holds a file of its own).
std::string make_tree(const std::string& dir) {
  const std::string c = dir + "/C", outside = dir + "/OUTSIDE";
  for (const std::string& d : {c, c + "/SUB", c + "/SUB/EMPTY", outside}) EXPECT_EQ(::mkdir(d.c_str(), 0755), 0) << d;
  for (const auto& [path, bytes] : {std::pair<std::string, std::string>{c + "/A.TXT", "a"},
                                    {c + "/SUB/B.TXT", "bb"},
                                    {c + "/RO.TXT", "read-only"},
                                    {outside + "/X.TXT", "outside"}})
    EXPECT_TRUE(testsupport::write_file(path, bytes)) << path;
  EXPECT_EQ(::chmod((c + "/RO.TXT").c_str(), 0444), 0);
  EXPECT_EQ(::symlink("A.TXT", (c + "/FILE.LNK").c_str()), 0);
  EXPECT_EQ(::symlink(outside.c_str(), (c + "/OUT").c_str()), 0);
  return c;
}

const Entries kTree = {{"A.TXT", EntryKind::File},      {"FILE.LNK", EntryKind::Link}, {"OUT", EntryKind::Link},
                       {"RO.TXT", EntryKind::File},     {"SUB", EntryKind::Folder},    {"SUB/B.TXT", EntryKind::File},
                       {"SUB/EMPTY", EntryKind::Folder}};

TEST(HostFiles, WalkTreeVisitsEveryEntryOnceAFolderBeforeWhatItHolds) {
  const testsupport::TempDir dir("walk_tree");
  ASSERT_FALSE(dir.path().empty());
  const std::string c = make_tree(dir.path());
  for (const std::string& from : {c, c + "/"}) {
    SCOPED_TRACE(from);
    Entries seen;
    EXPECT_TRUE(testsupport::walk_tree(from, [&](const std::string& path, EntryKind kind) {
      const std::string below = testsupport::path_below(from, path);
      const std::size_t slash = below.rfind('/');
      if (slash != std::string::npos) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair(below.substr(0, slash), EntryKind::Folder)), seen.end())
            << below << " before its folder";
      }
      seen.emplace_back(below, kind);
    }));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, kTree);
  }
}

TEST(HostFiles, WalkTreeOfNoFolderVisitsNothing) {
  const testsupport::TempDir dir("walk_none");
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(testsupport::write_file(dir.path() + "/FILE", "x"));
  for (const auto& [path, error] :
       {std::pair<std::string, int>{dir.path() + "/MISSING", ENOENT}, {dir.path() + "/FILE", ENOTDIR}}) {
    int visits = 0;
    errno = 0;
    EXPECT_FALSE(testsupport::walk_tree(path, [&](const std::string&, EntryKind) { ++visits; })) << path;
    EXPECT_EQ(errno, error) << path;
    EXPECT_EQ(visits, 0) << path;
  }
}

TEST(HostFiles, ReadTreeTakesTheRegularFilesOnly) {
  const testsupport::TempDir dir("read_tree");
  ASSERT_FALSE(dir.path().empty());
  const std::string c = make_tree(dir.path());
  EXPECT_EQ(session::read_tree(c), (session::Files{{"A.TXT", "a"}, {"RO.TXT", "read-only"}, {"SUB/B.TXT", "bb"}}));
}

// In a child that runs as user nobody when started as root (whom no rights
// stop): 0 when the walk failed where it should and the tree went whole and
// the folder beside it stayed, 77
// when the user could not be changed, else the number of the failed check.
int remove_without_rights() {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 77;
  char pattern[] = "/tmp/remove_tree_XXXXXX";
  if (!::mkdtemp(pattern)) return 77;
  const std::string dir = pattern, c = make_tree(dir);
  // A folder that may not be listed, one that may not be searched, and one
  // that may not be changed.
  const std::string locked[] = {c + "/SUB", c + "/SUB/EMPTY", c + "/NOWRITE"};
  int failed = ::mkdir(locked[2].c_str(), 0755) != 0 || !testsupport::write_file(locked[2] + "/F", "f") ? 1 : 0;
  if (::chmod(locked[1].c_str(), 0) != 0 || ::chmod(locked[0].c_str(), 0300) != 0 ||
      ::chmod(locked[2].c_str(), 0500) != 0)
    failed = failed ? failed : 2;
  // The walk goes on past the folder it may not list, and says why it
  // failed, whatever the visits did to errno.
  int visits = 0;
  errno = 0;
  const bool listed = testsupport::walk_tree(c, [&](const std::string&, EntryKind) {
    ++visits;
    errno = ENODATA;
  });
  if (!failed && (listed || errno != EACCES || visits != 7)) failed = 6;
  testsupport::remove_tree(c);
  struct stat st;
  if (!failed && ::lstat(c.c_str(), &st) == 0) failed = 3;
  if (!failed && testsupport::read_file(dir + "/OUTSIDE/X.TXT") != "outside") failed = 4;
  testsupport::remove_tree(dir);
  if (!failed && ::lstat(dir.c_str(), &st) == 0) failed = 5;
  return failed;
}

TEST(HostFiles, FoldersWithoutRightsFailTheWalkAndGoWithTheTreeButNotWhatLinksPointTo) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(remove_without_rights());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HostFiles, RemoveTreeTakesAFileOrNothing) {
  const testsupport::TempDir dir("remove_file");
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.path() + "/FILE";
  ASSERT_TRUE(testsupport::write_file(file, "x"));
  testsupport::remove_tree(file);
  testsupport::remove_tree(dir.path() + "/MISSING");
  int visits = 0;
  EXPECT_TRUE(testsupport::walk_tree(dir.path(), [&](const std::string&, EntryKind) { ++visits; }));
  EXPECT_EQ(visits, 0);
}

}  // namespace
