/*
 * Surrounds each test with a reset DOS and temporary host folders. A test maps its drives, which
 * passes them on as host options, then calls start, and may change drives afterwards with script
 * lines. A refused option or line fails the test, but the fatal check leaves only the helper, so
 * the test body runs on.
 */
#include "dos_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace dostest {

namespace fs = std::filesystem;

void DosTest::SetUp() { pc::dos_reset(); }

void DosTest::TearDown() {
  // Reset first, so that the DOS lets go of its drives before their folders are removed.
  pc::dos_reset();
  folders_.clear();
}

std::string DosTest::folder() {
  folders_.push_back(std::make_unique<testsupport::TempDir>("dos_test"));
  EXPECT_NE(folders_.back()->path(), "");
  return folders_.back()->path();
}

std::string DosTest::map(char letter, const std::string& options, std::string dir) {
  if (dir.empty()) dir = folder();
  option("--drive", std::string(1, letter) + "=" + dir + options);
  return dir;
}

void DosTest::start() {
  std::string error;
  ASSERT_TRUE(pc::dos_start(&error)) << error;
}

void DosTest::option(const std::string& name, const std::string& value) {
  std::string error;
  ASSERT_EQ(pc::dos_host_option(name, value, &error), 1) << name << " " << value << ": " << error;
}

void DosTest::script(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::string error;
  ASSERT_EQ(pc::dos_script_line(words, &error), 1) << line << ": " << error;
}

bool host_exists(const std::string& path) {
  std::error_code ec;
  // Looks at the link itself, so a dangling link counts as existing; a failed lookup gives false.
  return fs::exists(fs::symlink_status(path, ec));
}

std::string snapshot(const std::string& dir) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string line = e.path().string();
    // Asked before is_regular_file, which follows links and would record the target's content
    // instead.
    if (e.is_symlink())
      line += " -> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      line += "=" + testsupport::read_file(e.path().string());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace dostest
