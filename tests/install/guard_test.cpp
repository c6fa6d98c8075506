// The session guard's view of a folder: a change to a file's bytes shows
// even when its size and modification time stay as they were, and a link
// is an entry of its own under its own name, wherever it points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_files.h"
#include "session_guard.h"

namespace {

TEST(SessionGuardTree, SeesOneChangedByteOfALargeFile) {
  const testsupport::TempDir dir("guard_tree");
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.path() + "/LARGE.ICO";
  std::string bytes(300000, 'Z');  // more than one piece of the reader
  ASSERT_TRUE(testsupport::write_file(file, bytes));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const testsupport::Tree before = testsupport::tree(dir.path());
  EXPECT_EQ(testsupport::tree_changes(before, testsupport::tree(dir.path())), "");
  bytes[200000] = 'Y';  // in the fourth piece
  ASSERT_TRUE(testsupport::write_file(file, bytes));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(testsupport::tree_changes(before, testsupport::tree(dir.path())), "LARGE.ICO: changed\n");
}

TEST(SessionGuardTree, NamesLinksByTheirOwnPaths) {
  const testsupport::TempDir dir("guard_links");
  ASSERT_FALSE(dir.path().empty());
  const std::string root = dir.path() + "/C", outside = dir.path() + "/C2";
  std::filesystem::create_directories(root + "/SUB");
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(testsupport::write_file(outside + "/SECRET.ICO", "outside"));
  std::filesystem::create_symlink(outside + "/SECRET.ICO", root + "/ONE.ICO");
  std::filesystem::create_symlink(outside + "/SECRET.ICO", root + "/SUB/TWO.ICO");
  std::filesystem::create_directory_symlink(outside, root + "/OUT");
  const testsupport::Tree before = testsupport::tree(root);
  std::vector<std::string> paths;
  for (const auto& [path, entry] : before) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{".", "ONE.ICO", "OUT", "SUB", "SUB/TWO.ICO"}));
}

}  // namespace
