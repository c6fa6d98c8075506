// Seeded random headless sessions of the install program, each on fresh
// folders: every run ends, with one of the program's exit codes, and
// leaves the medium, the outside folder, AUTOEXEC.BAT and every installed
// file as the data-safety rules want them. SESSION_SEED=N runs one seed.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_files.h"
#include "process.h"
#include "session.h"
#include "support.h"

namespace {

constexpr int kSeedsPerTest = 40;
constexpr int kTimeoutS = 60;

// The state file's program directory ("C:\\PLV3" as JSON has it).
std::string program_dir(const std::string& state) {
  std::string field = it::state_field(state, "cwd"), dir;
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    if (field[i] == '\\') ++i;
    dir += field[i];
  }
  return dir;
}

const std::string& medium() {
  static const std::string medium = [] {
    std::string folder = testsupport::fresh_dir("inst_session_medium") + "/M", error;
    EXPECT_TRUE(session::make_medium(MKMEDIUM_EXE, folder, &error)) << error;
    return folder;
  }();
  return medium;
}

class RandomSessions : public testing::TestWithParam<int> {};

TEST_P(RandomSessions, EndAndKeepTheData) {
  const char* one = std::getenv("SESSION_SEED");
  if (one && GetParam() != 0) GTEST_SKIP() << "SESSION_SEED runs one seed";
  const int first = one ? std::atoi(one) : GetParam() * kSeedsPerTest, last = one ? first + 1 : first + kSeedsPerTest;
  for (int seed = first; seed < last; ++seed) {
    const std::string root = testsupport::fresh_dir("inst_session");
    session::Choices choices(nullptr, 0, static_cast<std::uint32_t>(seed));
    session::Session s;
    std::string error;
    ASSERT_TRUE(session::make_session(root + "/run", medium(), &choices, &s, &error)) << error;
    EXPECT_TRUE(testsupport::write_file(root + "/script", s.script));
    const char* keep = std::getenv("SESSION_KEEP");  // a folder for the session's folders as they were
    if (keep)
      std::filesystem::copy(root + "/run", keep,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    std::vector<std::string> argv = {INSTALL_EXE, "--headless",    "--script",   root + "/script",
                                     "--state",   root + "/state", "--text-log", root + "/texts"};
    argv.insert(argv.end(), s.options.begin(), s.options.end());
    const int code = testsupport::run_process(argv, root + "/out", root + "/err", kTimeoutS);
    const std::string state = testsupport::read_file(root + "/state");
    std::string problem =
        code == -2 ? "no end within " + std::to_string(kTimeoutS) + " s"
                   : session::check_run(s, code, code == 1 ? program_dir(state) : "",
                                        testsupport::read_file(root + "/texts"), testsupport::tree(s.folders.a));
    if (problem.empty() && it::state_field(state, "pointer_violations") != "0" && code != 2)
      problem = "drawn while the pointer was shown";
    EXPECT_EQ(problem, "") << "seed " << seed << " (rerun: SESSION_SEED=" << seed << "), exit code " << code << "\n"
                           << testsupport::read_file(root + "/err") << "options:";
    if (!problem.empty())
      for (const std::string& o : s.options) std::cerr << " " << o;
    if (!problem.empty())
      std::cerr << "\nscript:\n" << s.script << "texts drawn:\n" << testsupport::read_file(root + "/texts");
    testsupport::remove_tree(root);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSessions, testing::Range(0, 8));

}  // namespace
