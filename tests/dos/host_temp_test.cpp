// Temporaries of the process: made locked under a name that proves whose
// they are, removed on the end signals, and swept at a later start only when
// their owner is gone.
#include "dos/host_temp.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "host_files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A pid that no process has: a child that has ended and been reaped.
pid_t gone_pid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(HostTemp, MakesLockedFilesAndFoldersUnderTheirOwnName) {
  TempDir dir("host_temp");
  std::string file, folder;
  int fd = pc::temp_make(dir.path(), ".tool", false, &file);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pc::temp_make(dir.path(), ".tool", true, &folder), 0);
  const std::string stem = dir.path() + "/.tool-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(file.substr(0, stem.size()), stem);
  EXPECT_EQ(folder.substr(0, stem.size()), stem);
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(fs::is_directory(folder));
  // Held: another open file description cannot take the lock.
  for (const std::string& p : {file, folder}) {
    int probe = open(p.c_str(), O_RDONLY);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << p;
    close(probe);
  }
  // Nothing of ours is swept while we hold it.
  EXPECT_EQ(pc::temp_sweep(dir.path(), ".tool"), 0);
  close(fd);
  testsupport::write_file(folder + "/inner", "x");
  ASSERT_EQ(pc::temp_remove(folder), 0);
  EXPECT_FALSE(fs::exists(folder));
  // A file renamed into place is forgotten, not removed at the end.
  const std::string kept = dir.path() + "/kept";
  ASSERT_EQ(rename(file.c_str(), kept.c_str()), 0);
  pc::temp_forget(file);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kept"});
}

TEST(HostTemp, SweepRemovesOnlyWhatADeadOwnerLeft) {
  TempDir dir("host_temp");
  const std::string d = dir.path();
  const std::string dead = std::to_string(gone_pid());
  const std::string mine = std::to_string(getpid());
  // Left by a kill: the owner is gone (a folder with contents, a file), or
  // the pid is ours now but nothing holds the lock (the pid was reused).
  fs::create_directories(d + "/.tool-" + dead + "-aB3xYz/sub");
  testsupport::write_file(d + "/.tool-" + dead + "-aB3xYz/sub/f", "data");
  testsupport::write_file(d + "/.tool-" + dead + "-Qw12er", "data");
  testsupport::write_file(d + "/.tool-" + mine + "-Zx98cv", "data");
  // Not provably ours: other prefixes, other forms, a link (never followed).
  testsupport::write_file(d + "/user-file", "mine");
  testsupport::write_file(d + "/.tool-" + dead, "x");
  testsupport::write_file(d + "/.tool-" + dead + "-abc", "x");
  testsupport::write_file(d + "/.tool-x" + dead + "-aB3xYz", "x");
  testsupport::write_file(d + "/.other-1-ab", "x");
  fs::create_directory(d + "/.tool-" + dead + "-a");
  testsupport::write_file(d + "/.tool-" + dead + "-a/b", "x");
  fs::create_symlink(d + "/user-file", d + "/.tool-" + dead + "-LinkTo");
  // A living owner's temporary stays.
  std::string live;
  ASSERT_EQ(pc::temp_make(d, ".tool", true, &live), 0);

  EXPECT_EQ(pc::temp_sweep(d, ".tool"), 3);
  std::set<std::string> expected = {
      "user-file",   ".tool-" + dead,        ".tool-" + dead + "-abc",    ".tool-x" + dead + "-aB3xYz",
      ".other-1-ab", ".tool-" + dead + "-a", ".tool-" + dead + "-LinkTo", fs::path(live).filename().string()};
  EXPECT_EQ(names_in(d), expected);
  EXPECT_EQ(testsupport::read_file(d + "/user-file"), "mine");
  pc::temp_remove(live);
}

// A sweep that runs while another process makes its temporaries never
// takes one from under it: a temporary is locked before its maker uses it,
// and the sweep removes only what it holds the lock of.
TEST(HostTemp, SweepNeverTakesATemporaryBeingMade) {
  TempDir dir("host_temp");
  const std::string d = dir.path();
  pid_t maker = fork();
  if (maker == 0) {
    for (int i = 0; i < 3000; ++i) {
      std::string path;
      const bool folder = i % 2 == 0;
      int fd = pc::temp_make(d, "race", folder, &path);
      if (fd < 0) _exit(1);
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) _exit(2);
      if (fd > 0) ::close(fd);
      if (pc::temp_remove(path) != 0) _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(maker, &status, WNOHANG) == 0) pc::temp_sweep(d, "race");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not made, 2: gone once made, 3: gone before its removal";
  EXPECT_TRUE(names_in(d).empty());
}

TEST(HostTemp, EndSignalsRemoveEveryTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir("host_temp");
    pid_t child = fork();
    if (child == 0) {
      std::string folder, file;
      if (pc::temp_make(dir.path(), "t", true, &folder) != 0) _exit(1);
      fs::create_directories(folder + "/a/b");
      testsupport::write_file(folder + "/a/b/c", "x");
      if (pc::temp_make(dir.path(), "t", false, &file) < 0) _exit(1);
      raise(sig);
      _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(names_in(dir.path()).empty()) << sig;
  }
}

}  // namespace
