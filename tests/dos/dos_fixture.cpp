#include "dos_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dostest {

namespace fs = std::filesystem;

void DosTest::SetUp() { pc::dos_reset(); }

void DosTest::TearDown() {
  pc::dos_reset();
  for (const std::string& f : folders_) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(f, ec))
      if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(f, ec);
  }
}

std::string DosTest::folder() {
  std::string tmpl = testing::TempDir() + "dos_test_XXXXXX";
  const char* made = ::mkdtemp(tmpl.data());
  EXPECT_NE(made, nullptr);
  folders_.push_back(made ? made : "");
  return folders_.back();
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

void write_host(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool host_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string snapshot(const std::string& dir) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string line = e.path().string();
    if (e.is_symlink()) line += " -> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) line += "=" + read_host(e.path().string());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace dostest
