// The session guard's view of a folder: a change to a file's bytes shows
// even when its size and modification time stay as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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

}  // namespace
