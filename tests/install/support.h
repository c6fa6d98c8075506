// Helpers of the installer tests: fresh host folders, files, an emulated PC
// with DOS drives for in-process tests, and whole runs of the program.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "run_end.h"

namespace it {

using Bytes = std::string;

// A fresh folder under $TMPDIR (testsupport::fresh_dir), removed
// with all it holds when the test program ends.
std::string FreshDir(const std::string& tag);
Bytes ReadFile(const std::string& path);  // empty when unreadable
void WriteFile(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);
long MTime(const std::string& path);                         // host modification time, seconds; -1 when absent
bool Writable(const std::string& path);                      // the owner may write it
std::vector<std::string> FileNames(const std::string& dir);  // sorted

// An emulated PC in graphics mode with the program's palette and no mouse
// driver, no DOS drives until the test adds them.
class PcTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Maps drive L to a fresh folder (returned), with --drive options.
  std::string Drive(char letter, const std::string& options = "");
  // Any other DOS host option, such as --env or --heap.
  void Option(const std::string& name, const std::string& value);
  // DOS started; scripted input from now on.
  void Start(const std::string& script = "");

  testsupport::ThrowOnEnd on_end_;
  std::unique_ptr<pc::Headless> fe;
  bool mouse_ = false;  // a mouse driver with the program's arrow, set before SetUp
};

// ---- Whole runs -------------------------------------------------------------

// The product's six files by their installed names.
std::map<std::string, Bytes> DemoProduct();

// A fresh medium of the product (mkmedium --product); returns its folder.
std::string MakeMedium(const std::string& mkmedium, const std::map<std::string, Bytes>& product);

struct Run {
  int exit_code = -1;
  std::vector<std::string> console;  // lines on stdout
  std::string state;                 // the --state JSON
  std::vector<std::string> status;   // status-line texts (from --text-log)
  std::vector<std::string> texts;    // every text drawn, "X Y|TEXT" (--text-log)
  std::string stderr_text;
};

// Runs argv with stdout and stderr to files; the exit code, or -1.
int Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err);

// Runs exe --headless with the options and the script; the texts it drew
// are read back through --text-log. With uid 0 or more the program runs
// as that host user and group, without supplementary groups (setpriv).
Run RunProgram(const std::string& exe, const std::vector<std::string>& options, const std::string& script,
               int uid = -1);

// The unprivileged host user of the permission tests.
constexpr int kNobody = 65534;
// Whether a program can be run as kNobody; else why not.
bool CanRunAsNobody(std::string* why);
// Makes the folder and all it holds the user's.
void GiveTo(const std::string& folder, int uid);

// The names findfirst gives for A:\PATTERN with A: over the folder, in
// the order the program meets them.
std::vector<std::string> DosOrder(const std::string& folder, const std::string& pattern);

// A field of the state JSON as written ("1", "\"C:\\\\PLV3\"", ...).
std::string StateField(const std::string& state, const std::string& name);

}  // namespace it
