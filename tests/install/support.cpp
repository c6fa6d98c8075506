/*
 * Serves two kinds of installer test. PcTest runs the emulated PC inside the test process: SetUp
 * readies the screen, drive and option configure DOS, and start then boots it and attaches a
 * scripted frontend, which TearDown detaches. The whole-run helpers instead start the built
 * program as a child: make_medium turns demo_product into a folder to pass as a drive, and
 * run_program collects the files the child leaves. The in-process DOS is state shared by the whole
 * test process, so dos_order, which resets it before and after, would drop the drives of a PcTest
 * that calls it.
 */
#include "process.h"
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "COLOR.h"
#include "installer_screen.h"
#include "INSTALL.h"
#include "MAUS.h"
#include "dos/dos.h"
#include "dos/dos_host.h"
#include "graphics/graphics.h"
#include "host_files.h"
#include "host.h"
#include "machine.h"
#include "pc/vga.h"
#include "pc/vga_host.h"

namespace it {

namespace fs = std::filesystem;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whole seconds: a file rewritten within the same second shows no change.
long mtime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

// Reads the mode bit rather than asking access(), which would let root write even a read-only
// file.
bool writable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// A missing folder gives an empty list, just as an empty one does, because the error code is
// dropped.
std::vector<std::string> file_names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- In-process PC ----------------------------------------------------------

void PcTest::SetUp() {
  pc::MachineConfig config;
  config.mouse = mouse_;
  testsupport::start_installer_screen(config);
}

void PcTest::TearDown() {
  EXPECT_EQ(pc::pointer_check_state().violations, 0) << "drawn while the pointer was shown";
  // The frontend holds a plain pointer to fe, so it is detached before the fixture destroys the
  // object.
  pc::set_frontend(nullptr);
  pc::dos_reset();
}

std::string PcTest::drive(char letter, const std::string& options) {
  std::string dir = testsupport::fresh_dir("inst_" + std::string(1, letter));
  // drive('C', "ro") over folder F passes "C=F,ro"; without options the comma goes too.
  option("--drive", std::string(1, letter) + "=" + dir + (options.empty() ? "" : "," + options));
  return dir;
}

void PcTest::option(const std::string& name, const std::string& value) {
  std::string error;
  // A failed ASSERT leaves only this method; the calling test carries on unless it checks
  // HasFatalFailure.
  ASSERT_EQ(pc::dos_host_option(name, value, &error), 1) << name << " " << value << ": " << error;
}

void PcTest::start(const std::string& script) {
  std::string error;
  ASSERT_TRUE(pc::dos_start(&error)) << error;
  std::vector<pc::ScriptEvent> events;
  ASSERT_TRUE(pc::parse_script(script, &events, &error)) << error;
  fe = std::make_unique<pc::Headless>(std::move(events));
  pc::set_frontend(fe.get());
}

// ---- Whole runs -------------------------------------------------------------

std::map<std::string, Bytes> demo_product() {
  std::map<std::string, Bytes> p;
  p["KRM.BAT"] = "@ECHO OFF\r\nCD \\PLV3\r\nPLAVORK3 %1\r\n";
  Bytes exe = "MZ";
  // The i / 13 term shifts the pattern, so it does not simply repeat every 256 bytes. For i = 100:
  // 700 + 7 = 707, stored as 0xC3.
  for (int i = 0; i < 30000; ++i) exe += static_cast<char>((i * 7 + i / 13) & 0xFF);
  p["PLAVORK3.EXE"] = exe;
  Bytes res;
  for (int i = 0; i < 9000; ++i) res += "RESOURCE " + std::to_string(i % 97) + "\n";
  p["RESOURCE.KRX"] = res;
  p["WAIT.COM"] = Bytes("\xB4\x4C\xCD\x21", 4);
  Bytes doc;
  for (int i = 0; i < 200; ++i) doc += "The product's manual, line " + std::to_string(i) + ".\r\n";
  p["PLAVORK3.DOC"] = doc;
  Bytes settings(96, '\0');
  // Values run from 0x40 to 0x71 and are never zero, so a zero-terminated path written into the
  // file stands out from the bytes around it.
  for (int i = 0; i < 96; ++i) settings[static_cast<std::size_t>(i)] = static_cast<char>(0x40 + i % 50);
  p["EINSTELL.KRX"] = settings;
  return p;
}

std::string enter(char hotkey, const std::string& text) {
  return std::string("key ") + hotkey + "\ntype " + text + "\nkey Enter\n";
}

namespace {

// A final newline adds no empty last line, and empty text gives no lines.
std::vector<std::string> split_lines(const Bytes& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string make_medium(const std::string& mkmedium, const std::map<std::string, Bytes>& product) {
  // mkmedium makes the medium folder itself; its parent is open to everyone,
  // as a medium folder is, so that runs as another user can reach it.
  std::string src = testsupport::fresh_dir("inst_product"), parent = testsupport::fresh_dir("inst_medium"),
              medium = parent + "/M";
  chmod(parent.c_str(), 0755);
  for (const auto& [name, bytes] : product) EXPECT_TRUE(testsupport::write_file(src + "/" + name, bytes));
  int rc = testsupport::run_process({mkmedium, medium, "--product", src}, src + "/out", src + "/err", 600);
  EXPECT_EQ(rc, 0) << testsupport::read_file(src + "/err");
  return medium;
}

Run run_program(const std::string& exe, const std::vector<std::string>& options, const std::string& script, int uid) {
  std::string dir = testsupport::fresh_dir("inst_run");
  EXPECT_TRUE(testsupport::write_file(dir + "/script", script));
  std::vector<std::string> argv;
  if (uid >= 0) {
    // Done after the script is written, so that the other user owns it too and can create the
    // state and text files beside it.
    give_to(dir, uid);
    std::string id = std::to_string(uid);
    argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  for (const std::string& a : {exe, std::string("--headless"), std::string("--script"), dir + "/script",
                               std::string("--state"), dir + "/state", std::string("--text-log"), dir + "/texts"})
    argv.push_back(a);
  argv.insert(argv.end(), options.begin(), options.end());
  Run run;
  run.exit_code = testsupport::run_process(argv, dir + "/out", dir + "/err", 600);
  run.console = split_lines(testsupport::read_file(dir + "/out"));
  run.state = testsupport::read_file(dir + "/state");
  run.stderr_text = testsupport::read_file(dir + "/err");
  run.texts = split_lines(testsupport::read_file(dir + "/texts"));
  // Keeps texts drawn at x 15, y 463. The prefix is 7 characters long, so "15 463|Ready" yields
  // "Ready".
  for (const std::string& line : run.texts)
    if (line.rfind("15 463|", 0) == 0) run.status.push_back(line.substr(7));
  return run;
}

// Sets why only when it returns false. The cheap checks come first, then a real trial run.
bool can_run_as_nobody(std::string* why) {
  if (geteuid() != 0) {
    *why = "the permission cases need root to start a program as user " + std::to_string(kNobody);
    return false;
  }
  if (!exists("/usr/bin/setpriv")) {
    *why = "setpriv (util-linux) is not installed";
    return false;
  }
  std::string dir = testsupport::fresh_dir("inst_nobody");
  give_to(dir, kNobody);
  std::string id = std::to_string(kNobody);
  // Running test -w as that user proves both that setpriv can switch to it and that each parent of
  // the temporary folder lets it through.
  if (testsupport::run_process(
          {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", "/usr/bin/test", "-w", dir},
          dir + "/out", dir + "/err", 600) != 0) {
    *why = "user " + id + " cannot be started by setpriv or cannot reach the temporary folder " + dir;
    return false;
  }
  return true;
}

void give_to(const std::string& folder, int uid) {
  std::error_code ec;
  auto own = [uid](const fs::path& p) {
    // lchown changes a symbolic link itself, never the file it points to.
    if (lchown(p.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(uid)) != 0) ADD_FAILURE() << "chown " << p;
  };
  // The recursive walk below does not visit its own starting folder.
  own(folder);
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    own(it->path());
}

std::vector<std::string> dos_order(const std::string& folder, const std::string& pattern) {
  pc::dos_reset();
  std::string error;
  std::vector<std::string> names;
  if (pc::dos_host_option("--drive", "A=" + folder, &error) != 1 || !pc::dos_start(&error)) {
    ADD_FAILURE() << error;
    return names;
  }
  pc::ffblk blk;
  for (int r = pc::findfirst(("A:\\" + pattern).c_str(), &blk, 0); r == 0; r = pc::findnext(&blk))
    names.push_back(blk.ff_name);
  pc::dos_reset();
  return names;
}

// Takes the first match and cuts the value at the next comma, newline or closing brace, so a
// string holding one of these comes back short. Quotes and doubled backslashes stay, and an absent
// field gives an empty string.
std::string state_field(const std::string& state, const std::string& name) {
  std::string key = "\"" + name + "\": ";
  auto p = state.find(key);
  if (p == std::string::npos) return "";
  p += key.size();
  auto e = state.find_first_of(",\n}", p);
  return state.substr(p, e - p);
}

}  // namespace it
