// Helpers of the installer tests: fresh host folders, files, an emulated PC
// with DOS drives for in-process tests, and whole runs of the program.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "run_end.h"

namespace it {

using Bytes = std::string;

bool exists(const std::string& path);
long mtime(const std::string& path);                          // host modification time, seconds; -1 when absent
bool writable(const std::string& path);                       // the owner may write it
std::vector<std::string> file_names(const std::string& dir);  // sorted

// An emulated PC in graphics mode with the program's palette and no mouse
// driver, no DOS drives until the test adds them.
class PcTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Maps drive L to a fresh folder (returned), with --drive options.
  std::string drive(char letter, const std::string& options = "");
  // Any other DOS host option, such as --env or --heap.
  void option(const std::string& name, const std::string& value);
  // DOS started; scripted input from now on.
  void start(const std::string& script = "");

  testsupport::ThrowOnEnd on_end_;
  std::unique_ptr<pc::Headless> fe;
  bool mouse_ = false;  // a mouse driver with the program's arrow, set before SetUp
};

// ---- Whole runs -------------------------------------------------------------

// The product's six files by their installed names.
std::map<std::string, Bytes> demo_product();

// Script lines that put a text into a directory line: its hot key opens
// the line with the old text selected, typing replaces it, Enter leaves.
std::string enter(char hotkey, const std::string& text);

// A fresh medium of the product (mkmedium --product); returns its folder.
std::string make_medium(const std::string& mkmedium, const std::map<std::string, Bytes>& product);

struct Run {
  int exit_code = -1;                // -1 when it did not end normally, -2 when killed after the timeout
  std::vector<std::string> console;  // lines on stdout
  std::string state;                 // the --state JSON
  std::vector<std::string> status;   // status-line texts (from --text-log)
  std::vector<std::string> texts;    // every text drawn, "X Y|TEXT" (--text-log)
  std::string stderr_text;
};

// Runs exe --headless with the options and the script; the texts it drew
// are read back through --text-log. With uid 0 or more the program runs
// as that host user and group, without supplementary groups (setpriv).
Run run_program(const std::string& exe, const std::vector<std::string>& options, const std::string& script,
                int uid = -1);

// The unprivileged host user of the permission tests.
constexpr int kNobody = 65534;
// Whether a program can be run as kNobody; else why not.
bool can_run_as_nobody(std::string* why);
// Makes the folder and all it holds the user's.
void give_to(const std::string& folder, int uid);

// The names findfirst gives for A:\PATTERN with A: over the folder, in
// the order the program meets them.
std::vector<std::string> dos_order(const std::string& folder, const std::string& pattern);

// A field of the state JSON as written ("1", "\"C:\\\\PLV3\"", ...).
std::string state_field(const std::string& state, const std::string& name);

}  // namespace it
