// An installation of the demo medium killed at every write-like system call
// in turn (strace's fault injection with SIGKILL): afterwards every file on
// every drive, and beside them, holds its old contents or those of a
// complete run, and the next start leaves no temporary behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dos/host_process.h"
#include "host_files.h"
#include "process.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// count_calls passes this list to strace's trace filter, and the names that come back in the log
// become the injection points. A call not named here gets no kill.
constexpr char kCalls[] =
    "write,pwrite64,openat,ftruncate,rename,renameat2,unlink,unlinkat,mkdir,rmdir,fchmod,fchmodat,fsetxattr,"
    "setxattr,lsetxattr,utimensat,fsync";
constexpr char kAutoexec[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n";
// Differs from kAutoexec, so the snapshots can tell the backup from before the run from the one a
// complete run makes.
constexpr char kOldBackup[] = "an older backup\r\n";
constexpr char kStagedPrefix[] = ".plv3-new-";
// Kill point p belongs to shard p % 8, so shard 3 takes points 3, 11, 19 and so on.
constexpr int kShards = 8;

// Every entry below root by its path from root: "dir", a link's target or
// a file's contents.
using Snapshot = std::map<std::string, std::string>;

// Relative paths let snapshots of different work folders be compared. The leading word makes a
// change of kind count as a difference too.
Snapshot snapshot(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    // Asked first because is_directory follows links and would report a link to a folder as a
    // folder.
    if (e.is_symlink())
      s[rel] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      s[rel] = "dir";
    else
      s[rel] = "file " + testsupport::read_file(e.path().string());
  }
  return s;
}

// A command whose output goes nowhere.
testsupport::Command quiet(std::vector<std::string> argv) {
  testsupport::Command c;
  c.argv = std::move(argv);
  c.stdout_path = c.stderr_path = "/dev/null";
  return c;
}

// Looks at the last path component only, so "C/.plv3-new-1" counts and "C/PLV3" does not.
bool staged(const std::string& rel) { return fs::path(rel).filename().string().rfind(kStagedPrefix, 0) == 0; }

// Drives A: (the demo medium), C: (with AUTOEXEC.BAT and an older
// AUTOEXEC.BAK) and D:, a folder outside them, and the script.
struct Fixture {
  std::string work;

  explicit Fixture(const std::string& medium) : work(testsupport::fresh_dir("kill")) {
    fs::copy(medium, work + "/A", fs::copy_options::recursive);
    fs::create_directories(work + "/C");
    fs::create_directories(work + "/D");
    fs::create_directories(work + "/outside");
    fs::create_directories(work + "/tmp");
    testsupport::write_file(work + "/C/AUTOEXEC.BAT", kAutoexec);
    testsupport::write_file(work + "/C/AUTOEXEC.BAK", kOldBackup);
    testsupport::write_file(work + "/outside/KEEP.TXT", "keep");
    testsupport::write_file(work + "/script", "key Alt+S\n");
    testsupport::write_file(work + "/abort", "key Esc\n");
  }
  ~Fixture() { testsupport::remove_tree(work); }

  // The words in before go in front of the program's own command line: strace with its options, or
  // nothing for a direct run. TMPDIR lies inside work, so temporaries left there can be found.
  testsupport::Command install(const std::vector<std::string>& before, const std::string& script) const {
    testsupport::Command c = quiet(before);
    for (const std::string& a :
         {std::string(INSTALL_EXE), std::string("--headless"), "--script=" + work + "/" + script,
          "--drive=A=" + work + "/A", "--drive=C=" + work + "/C", "--drive=D=" + work + "/D", std::string("--cd=A:\\")})
      c.argv.push_back(a);
    c.env = {{"TMPDIR", work + "/tmp"}};
    return c;
  }
};

// How many times a complete run makes each of the calls.
std::vector<std::pair<std::string, int>> count_calls(const Fixture& f, const std::string& strace) {
  std::string log = f.work + "/strace.log";
  testsupport::Ran ran =
      testsupport::run(f.install({strace, "-f", "-qq", "-o", log, "-e", std::string("trace=") + kCalls}, "script"));
  EXPECT_EQ(ran.exit_code, 1);
  std::map<std::string, int> counts;
  std::ifstream in(log);
  // From "123 openat(AT_FDCWD, ..." the pid is skipped and "openat" is counted. A line whose word
  // has no "(", such as "<... openat resumed>" or "+++ exited", adds nothing, so a call split over
  // two lines counts once.
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0]))) words >> first;  // -f's pid
    std::string name = first.substr(0, first.find('('));
    if (!name.empty() && name.size() < first.size()) ++counts[name];
  }
  // Gone before the caller takes its snapshot of the complete run.
  fs::remove(log);
  return {counts.begin(), counts.end()};
}

class KillAtEveryWrite : public testing::TestWithParam<int> {};

// The counting run also supplies the complete state. Each kill point then gets a fresh fixture, a
// killed run, a comparison and a plain start that must clean up.
TEST_P(KillAtEveryWrite, LeavesEveryFileOldOrComplete) {
  const std::string strace = pc::find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  std::string medium = testsupport::fresh_dir("kill_medium") + "/M";
  ASSERT_EQ(testsupport::run(quiet({MKMEDIUM_EXE, medium})).exit_code, 0);

  Fixture clean(medium);
  const Snapshot before = snapshot(clean.work);
  const auto calls = count_calls(clean, strace);
  const Snapshot complete = snapshot(clean.work);
  // If the run changed nothing, old and complete would be the same and the comparisons below would
  // prove little.
  ASSERT_NE(complete.at("C/AUTOEXEC.BAT"), before.at("C/AUTOEXEC.BAT"));
  ASSERT_EQ(complete.at("C/AUTOEXEC.BAK"), "file " + std::string(kAutoexec));

  // point runs on across all calls and also advances past skipped ones. With 5 calls of the first
  // name, the second name starts at point 5.
  int point = 0, killed = 0;
  for (const auto& [call, count] : calls)
    for (int n = 1; n <= count; ++n, ++point) {
      if (point % kShards != GetParam()) continue;
      SCOPED_TRACE(call + " number " + std::to_string(n));
      Fixture f(medium);
      std::string inject = "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n);
      testsupport::Ran ran =
          testsupport::run(f.install({strace, "-f", "-qq", "-o", "/dev/null", "-e", inject}, "script"));
      // A complete run exits with 1, so another code means the run was cut short.
      if (ran.exit_code != 1) ++killed;
      Snapshot after = snapshot(f.work);
      std::set<std::string> paths;
      // The union of all three also catches files that vanished and files that neither state has.
      // The cast gives the list a single pointer type.
      for (const Snapshot* s : {&before, &complete, static_cast<const Snapshot*>(&after)})
        for (const auto& [path, what] : *s) paths.insert(path);
      for (const std::string& path : paths) {
        // A temporary may remain right after the kill; it is checked after the next start.
        if (staged(path)) continue;
        auto get = [&](const Snapshot& s) { return s.count(path) ? s.at(path) : std::string("absent"); };
        std::string now = get(after);
        // Each path is judged alone, so some files may be old while others are already complete.
        EXPECT_TRUE(now == get(before) || now == get(complete)) << path << " is " << now.substr(0, 60);
      }
      // The next start removes what the kill left.
      testsupport::run(f.install({}, "abort"));
      // The abort script only presses Esc, so this start installs nothing.
      for (const auto& [path, what] : snapshot(f.work)) EXPECT_FALSE(staged(path)) << path << " is left";
      EXPECT_TRUE(fs::is_empty(f.work + "/tmp"));
    }
  // Fails the shard if no injection ever took effect.
  EXPECT_GT(killed, 0);
  testsupport::remove_tree(fs::path(medium).parent_path().string());
}

INSTANTIATE_TEST_SUITE_P(, KillAtEveryWrite, testing::Range(0, kShards),
                         [](const testing::TestParamInfo<int>& info) { return "shard" + std::to_string(info.param); });

}  // namespace
