// Whole runs of the install program on real host folders where an
// installation could destroy data: icons copied onto themselves, a boot
// file rewritten without a backup, a full disk, files linked from outside
// the drives, folders the host user may not read. After every run nothing
// outside the drives and nothing on the medium has changed, and
// AUTOEXEC.BAT is unchanged or changed by one insertion over its backup.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host_files.h"
#include "process.h"
#include "session_guard.h"
#include "rows.h"
#include "support.h"
#include "images.h"

namespace {

namespace fs = std::filesystem;

const char kAutoexec[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kWindow = "Error on drive      ";
const std::string kDataError = "'Data error  (CRC)' !";

using it::enter;

// The program and icon directories typed into the form.
std::string dirs(const std::string& prog, const std::string& icon) { return enter('i', prog) + enter('c', icon); }

// The messages of the critical-error windows a run showed, in order.
std::vector<std::string> error_windows(const it::Run& run) {
  std::vector<std::string> shown;
  for (const std::string& t : run.texts)
    if (auto p = t.find(kWindow); p != std::string::npos) shown.push_back(t.substr(p + kWindow.size()));
  return shown;
}

std::string last_status(const it::Run& run) { return run.status.empty() ? "" : run.status.back(); }

// The error and hint messages of a run.
std::vector<std::string> messages(const it::Run& run) {
  std::vector<std::string> messages;
  for (const std::string& s : run.status)
    if (s.rfind("ERROR: ", 0) == 0 || s.rfind("HINT: ", 0) == 0) messages.push_back(s);
  return messages;
}

// A tmpfs of the given size on a fresh folder, unmounted at the end of
// the scope; empty() when it cannot be mounted (not root, no permission).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    std::string dir = testsupport::fresh_dir("inst_tmpfs");
    if (geteuid() == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) dir_ = dir;
  }
  ~SmallDisk() {
    if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool empty() const { return dir_.empty(); }
  const std::string& dir() const { return dir_; }
  // Takes all free room but keep bytes with a file outside the drives.
  void fill(long keep) const {
    int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
    if (::ftruncate(fd, size - keep) != 0) ADD_FAILURE() << "cannot free " << keep << " bytes";
    ::close(fd);
  }

 private:
  std::string dir_;
};

class Safety : public testing::Test {
 protected:
  void SetUp() override {
    product_ = it::demo_product();
    medium_ = a_ = it::make_medium(MKMEDIUM_EXE, product_);
    icons_ = it::dos_order(medium_, "KRM_AICO\\*.ICO");
    ASSERT_GE(icons_.size(), 2u);
    chmod((medium_ + "/KRM_AICO/" + icons_[0]).c_str(), 0444);
    // The folder outside the drives stands beside C:'s, its name starting
    // with that folder's name.
    std::string base = testsupport::fresh_dir("inst");
    c_ = base + "/C";
    outside_ = base + "/C2";
    fs::create_directory(c_);
    fs::create_directory(outside_);
    fs::permissions(base, fs::perms(0755));
    d_ = testsupport::fresh_dir("inst_D");
    EXPECT_TRUE(testsupport::write_file(outside_ + "/NOTES.TXT", "a file outside every drive\r\n"));
    EXPECT_TRUE(testsupport::write_file(c_ + "/AUTOEXEC.BAT", kAutoexec));
  }

  // Runs the program on A: (the medium, also the current directory), C:
  // and D: and checks what no run may do.
  it::Run run_session(const std::string& script, std::vector<std::string> options = {},
                      const std::string& dir = "C:\\PLV3", int uid = -1) {
    for (const std::string& o :
         {"--drive=A=" + a_, "--drive=C=" + c_ + c_options_, "--drive=D=" + d_, std::string("--no-mouse")})
      options.insert(options.begin(), o);
    if (!cd_set_) options.push_back("--cd=A:\\");
    std::vector<std::string> fixed = fixed_;
    fixed.push_back(outside_);
    fixed.push_back(medium_);
    if (uid >= 0)
      for (const std::string& f : {a_, c_, d_, outside_}) it::give_to(f, uid);
    testsupport::SessionGuard guard(fixed, c_);
    it::Run run = it::run_program(INSTALL_EXE, options, script, uid);
    EXPECT_EQ(guard.check(dir), "");
    return run;
  }

  void expect_product(const std::string& dir) {
    for (const auto& [name, bytes] : product_) {
      if (name == "EINSTELL.KRX") continue;
      EXPECT_EQ(testsupport::read_file(dir + "/" + name), bytes) << name;
    }
  }

  std::map<std::string, it::Bytes> product_;
  std::vector<std::string> icons_;  // in the order the program copies them
  std::string medium_, c_, d_, outside_;
  std::string a_;  // the folder of drive A:, which holds the medium
  std::string c_options_;
  std::vector<std::string> fixed_;  // more folders no run may change
  bool cd_set_ = false;
};

// ---- The icons are never copied onto themselves ------------------------------

struct OwnIconFolderRow {
  const char* name;
  const char* icon_dir;
};

const OwnIconFolderRow kOwnIconFolderRows[] = {
    {.name = "as_named", .icon_dir = "A:\\KRM_AICO"},
    {.name = "lower_case", .icon_dir = "a:\\krm_aico"},
    {.name = "through_dot_with_trailing_backslash", .icon_dir = "A:\\.\\KRM_AICO\\"},
};

class IconDirectory : public Safety, public testing::WithParamInterface<OwnIconFolderRow> {};

TEST_P(IconDirectory, ThatIsTheMediumsOwnIconFolder) {
  it::Run run = run_session(enter('c', GetParam().icon_dir) + "key Alt+S\n");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(messages(run), std::vector<std::string>{});
  expect_product(c_ + "/PLV3");
}

INSTANTIATE_TEST_SUITE_P(, IconDirectory, testing::ValuesIn(kOwnIconFolderRows), testsupport::RowName());

// A target that is a hard link to the source counts as the same file.
TEST_F(Safety, IconTargetThatIsAHardLinkToTheSource) {
  fs::create_directories(c_ + "/ICONS");
  for (const std::string& icon : icons_) fs::create_hard_link(medium_ + "/KRM_AICO/" + icon, c_ + "/ICONS/" + icon);
  it::Run run = run_session(enter('c', "C:\\ICONS") + "key Alt+S\n");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  for (const std::string& icon : icons_)
    EXPECT_EQ(testsupport::read_file(c_ + "/ICONS/" + icon), testsupport::read_file(medium_ + "/KRM_AICO/" + icon));
}

// The medium copied to C:\PLV3 and installed from there with the defaults.
TEST_F(Safety, InstallFromACopyOfTheMediumInTheProgramDirectory) {
  fs::copy(medium_, c_ + "/PLV3", fs::copy_options::recursive);
  fixed_.push_back(c_ + "/PLV3/KRM_AICO");
  cd_set_ = true;
  it::Run run = run_session("key Alt+S\n", {"--cd=C:\\PLV3"});
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  expect_product(c_ + "/PLV3");
}

// An old read-only copy of an icon: its read-only bit goes only when it is
// to be created anew, and comes back when that fails.
struct OldIconRow {
  const char* name;
  std::string drive_options = "";
  const char* fault = "";  // the operation on B:\ICONS\ and the first icon that fails ("": none)
  std::string answers = "";
  std::vector<std::string> windows = {};
};

const OldIconRow kOldIconRows[] = {
    {.name = "clearing_the_bit_cancelled",
     .drive_options = ",ro",
     .answers = "key a\n",
     .windows = {"B: 'Disk is write protected      ' !"}},
    {.name = "creating_the_target_fails", .fault = "create"},
};

class ReadOnlyOldIcon : public Safety, public testing::WithParamInterface<OldIconRow> {};

TEST_P(ReadOnlyOldIcon, StaysAsItWasWhenItCannotBeReplaced) {
  const OldIconRow& k = GetParam();
  std::string b = testsupport::fresh_dir("inst_B");
  fs::create_directories(b + "/ICONS");
  for (const std::string& icon : icons_) {
    EXPECT_TRUE(testsupport::write_file(b + "/ICONS/" + icon, "an older icon"));
    chmod((b + "/ICONS/" + icon).c_str(), 0444);
  }
  fixed_ = {b};
  std::vector<std::string> options = {"--drive=B=" + b + k.drive_options};
  if (*k.fault) options.push_back("--fault=B:\\ICONS\\" + icons_[0] + "=" + k.fault);
  it::Run run = run_session(enter('c', "B:\\ICONS") + "key d\nkey Alt+S\n" + k.answers + "key Esc\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(error_windows(run), k.windows);
  EXPECT_EQ(last_status(run), "ERROR: Could not copy icon " + icons_[0]);
}

INSTANTIATE_TEST_SUITE_P(, ReadOnlyOldIcon, testing::ValuesIn(kOldIconRows), testsupport::RowName());

// ---- AUTOEXEC.BAT only over a complete backup --------------------------------

struct BackupRow {
  const char* name;
  std::string c_options = "";
  std::string backup = "";  // what AUTOEXEC.BAK is: "folder", "read-only", "old" (an older backup), "link out"
  std::string message;
  std::string script = "key Alt+S\n";
};

const BackupRow kBackupRows[] = {
    {.name = "full_boot_drive", .c_options = ",free=0", .message = "ERROR: Could not write AUTOEXEC.BAK       "},
    {.name = "an_older_backup_room_for_less_than_the_new_one",
     .c_options = ",free=13",
     .backup = "old",
     .message = "ERROR: Could not write AUTOEXEC.BAK       "},
    {.name = "backup_is_a_folder", .backup = "folder", .message = "ERROR: Could not create AUTOEXEC.BAK     "},
    {.name = "backup_is_read_only", .backup = "read-only", .message = "ERROR: Could not create AUTOEXEC.BAK     "},
    {.name = "backup_links_out_of_the_drive",
     .backup = "link out",
     .message = "ERROR: Could not create AUTOEXEC.BAK     "},
    {.name = "backup_not_read_back",
     .message = "ERROR: Could not write AUTOEXEC.BAK       ",
     .script = "drive C readerror AUTOEXEC.BAK\nkey Alt+S\nkey a\n"},
};

class NoCompleteBackup : public Safety, public testing::WithParamInterface<BackupRow> {};

TEST_P(NoCompleteBackup, LeavesAutoexecAsItWas) {
  const BackupRow& k = GetParam();
  c_options_ = k.c_options;
  std::string bak = c_ + "/AUTOEXEC.BAK";
  if (k.backup == "folder") fs::create_directory(bak);
  if (k.backup == "read-only" || k.backup == "old") {
    EXPECT_TRUE(testsupport::write_file(bak, "an old backup"));
  }
  if (k.backup == "read-only") chmod(bak.c_str(), 0444);
  if (k.backup == "link out") fs::create_symlink(outside_ + "/NOTES.TXT", bak);
  it::Run run = run_session(dirs("D:\\PLV3", "D:\\PLV3\\KRM_AICO") + k.script, {}, "D:\\PLV3");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(last_status(run), k.message);
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), kAutoexec);
  // An older backup keeps its text.
  if (k.backup == "read-only" || k.backup == "old") {
    EXPECT_EQ(testsupport::read_file(bak), "an old backup");
  }
}

INSTANTIATE_TEST_SUITE_P(, NoCompleteBackup, testing::ValuesIn(kBackupRows), testsupport::RowName());

// Room for the backup but not for the longer text: the old text comes back.
TEST_F(Safety, AFailedWriteOfTheNewTextPutsTheOldOneBack) {
  c_options_ = ",free=" + std::to_string(sizeof kAutoexec - 1);
  it::Run run = run_session(dirs("D:\\PLV3", "D:\\PLV3\\KRM_AICO") + "key Alt+S\n", {}, "D:\\PLV3");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(last_status(run), "ERROR: Could not write AUTOEXEC.BAT       ");
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), kAutoexec);
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAK"), kAutoexec);
}

// The write and then the restore fail with their windows cancelled, the
// second one for a fault or for the drive ejected meanwhile (which the
// change to the program directory at the end meets too): the backup still
// holds the old text.
struct RestoreRow {
  const char* name;
  const char* meanwhile;
  std::size_t windows;
};

const RestoreRow kRestoreRows[] = {
    {.name = "fault", .meanwhile = "fault C:\\AUTOEXEC.BAT write critical=2", .windows = 2},
    {.name = "drive_ejected", .meanwhile = "drive C eject", .windows = 3},
};

class EvenAFailedRestore : public Safety, public testing::WithParamInterface<RestoreRow> {};

TEST_P(EvenAFailedRestore, LeavesTheBackup) {
  const RestoreRow& k = GetParam();
  std::string cancels;
  for (std::size_t i = 0; i < k.windows; ++i) cancels += "key a\n";
  it::Run run = run_session(std::string("key Alt+S\n") + k.meanwhile + "\n" + cancels,
                            {"--fault=C:\\AUTOEXEC.BAT=write,critical=2"});
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(error_windows(run), std::vector<std::string>(k.windows, "C: 'Drive not ready      ' !"));
  EXPECT_EQ(last_status(run), "ERROR: Could not write AUTOEXEC.BAT       ");
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAK"), kAutoexec);
}

INSTANTIATE_TEST_SUITE_P(, EvenAFailedRestore, testing::ValuesIn(kRestoreRows), testsupport::RowName());

// The same on a real file system that is full.
struct FullRow {
  const char* name;
  std::string old;
  long keep;  // bytes left free
  std::string message;
};

const FullRow kFullRows[] = {
    {.name = "no_room_at_all", .old = kAutoexec, .keep = 0, .message = "ERROR: Could not write AUTOEXEC.BAK       "},
    {.name = "room_for_the_backup_only",
     .old = "PATH C:\\DOS\r\n" + std::string(4096 - 13, 'R'),
     .keep = 4096,
     .message = "ERROR: Could not write AUTOEXEC.BAT       "},
};

class FullFileSystem : public Safety, public testing::WithParamInterface<FullRow> {};

TEST_P(FullFileSystem, LeavesAutoexecAsItWas) {
  const FullRow& k = GetParam();
  SmallDisk disk("256k");
  if (disk.empty()) GTEST_SKIP() << "a tmpfs can be mounted only by root with the right to mount";
  c_ = disk.dir() + "/C";
  fs::create_directory(c_);
  EXPECT_TRUE(testsupport::write_file(c_ + "/AUTOEXEC.BAT", k.old));
  disk.fill(k.keep);
  it::Run run = run_session(dirs("D:\\PLV3", "D:\\PLV3\\KRM_AICO") + "key Alt+S\n", {}, "D:\\PLV3");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(last_status(run), k.message);
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), k.old);
}

INSTANTIATE_TEST_SUITE_P(, FullFileSystem, testing::ValuesIn(kFullRows), testsupport::RowName());

// ---- The PATH rules at their edges -------------------------------------------

struct PathRow {
  const char* name;
  std::string old, now;
  std::string prog = "C:\\PLV3";
};

const PathRow kPathRows[] = {
    {.name = "present_before_a_Ctrl_Z", .old = "PATH C:\\DOS;C:\\PLV3\x1a", .now = "PATH C:\\DOS;C:\\PLV3\x1a"},
    {.name = "PATH_behind_a_Ctrl_Z",
     .old = "REM\r\n\x1aPATH C:\\DOS\r\n",
     .now = "PATH C:\\PLV3\r\nREM\r\n\x1aPATH C:\\DOS\r\n"},
    {.name = "ECHO_OFF_then_Ctrl_Z", .old = "@ECHO OFF\x1a", .now = "@ECHO OFF\r\nPATH C:\\PLV3\r\n\x1a"},
    {.name = "PATH_semicolon", .old = "PATH;\r\n", .now = "PATH=C:\\PLV3;\r\n"},
    {.name = "at_sign_and_blanks", .old = "@ PATH=C:\\DOS\r\n", .now = "@ PATH=C:\\PLV3;C:\\DOS\r\n"},
    {.name = "a_bare_drive_is_no_root",
     .old = "PATH=D:;C:\\DOS\r\n",
     .now = "PATH=D:\\;D:;C:\\DOS\r\n",
     .prog = "D:\\"},
};

class PathRules : public Safety, public testing::WithParamInterface<PathRow> {};

TEST_P(PathRules, AtTheirEdges) {
  const PathRow& k = GetParam();
  EXPECT_TRUE(testsupport::write_file(c_ + "/AUTOEXEC.BAT", k.old));
  std::string icons = k.prog == "D:\\" ? "D:\\ICONS" : k.prog + "\\KRM_AICO";
  it::Run run = run_session(dirs(k.prog, icons) + "key Alt+S\n", {}, k.prog);
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), k.now);
}

INSTANTIATE_TEST_SUITE_P(, PathRules, testing::ValuesIn(kPathRows), testsupport::RowName());

// A drive without AUTOEXEC.BAT is no host error: the search goes on to
// the next drive without a window.
TEST_F(Safety, SearchForAutoexecOverTheDrivesRaisesNoWindow) {
  fs::remove(c_ + "/AUTOEXEC.BAT");
  EXPECT_TRUE(testsupport::write_file(d_ + "/AUTOEXEC.BAT", kAutoexec));
  it::Run run = run_session("key Alt+S\n", {"--env=COMSPEC="});
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(error_windows(run), std::vector<std::string>{});
  EXPECT_EQ(testsupport::read_file(d_ + "/AUTOEXEC.BAT"), "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PLV3;C:\\DOS\r\n");
  EXPECT_EQ(testsupport::read_file(d_ + "/AUTOEXEC.BAK"), kAutoexec);
}

// ---- Packed files and pictures -------------------------------------------------

struct LengthRow {
  const char* name;
  std::string fault = "";
  std::string answers = "";
  std::vector<std::string> windows = {};
  bool target = false;  // an empty target stays
};

const LengthRow kLengthRows[] = {
    {.name = "read_fault", .fault = "--fault=A:\\KRM.BA~=read"},
    {.name = "read_error_cancelled",
     .fault = "--fault=A:\\KRM.BA~=read,critical=4",
     .answers = "key a\n",
     .windows = {"A: " + kDataError}},
    {.name = "three_bytes", .target = true},
};

class PackedFile : public Safety, public testing::WithParamInterface<LengthRow> {};

TEST_P(PackedFile, WhoseLengthCannotBeRead) {
  const LengthRow& k = GetParam();
  if (k.target) {
    EXPECT_TRUE(testsupport::write_file(medium_ + "/KRM.BA~", std::string("\3\0\0", 3)));
  }
  std::vector<std::string> options;
  if (!k.fault.empty()) options.push_back(k.fault);
  it::Run run = run_session("key Alt+S\n" + k.answers + "key Esc\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(error_windows(run), k.windows);
  EXPECT_EQ(last_status(run), "ERROR: Could not unpack file KRM.BA~");
  EXPECT_EQ(it::exists(c_ + "/PLV3/KRM.BAT"), k.target);
  EXPECT_EQ(testsupport::read_file(c_ + "/PLV3/KRM.BAT"), "");
}

INSTANTIATE_TEST_SUITE_P(, PackedFile, testing::ValuesIn(kLengthRows), testsupport::RowName());

// A picture whose Xmin is below 0 <= Xmax is drawn as the same picture
// with Xmin 0.
TEST_F(Safety, PictureStartingLeftOfColumnZero) {
  std::string work = testsupport::fresh_dir("inst_picture");
  std::string ppm = "P3\n40 24\n3\n";
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) ppm += std::to_string(x / 5 % 4) + " " + std::to_string((x + y) % 2 * 3) + " 0\n";
  EXPECT_TRUE(testsupport::write_file(work + "/in.ppm", ppm));
  ASSERT_EQ(testsupport::run_process({"/bin/sh", "-c", "ppmtopcx -planes=4 -xpos=-1 " + work + "/in.ppm"},
                                     work + "/left.pcx", work + "/err", 600),
            0)
      << testsupport::read_file(work + "/err");
  std::string left = testsupport::read_file(work + "/left.pcx");
  ASSERT_GT(left.size(), 128u);
  ASSERT_EQ(left.substr(4, 2), "\xff\xff");
  std::string at_zero = left;
  at_zero.replace(4, 2, std::string("\0\0", 2));
  at_zero.replace(8, 2, std::string("\x27\0", 2));
  struct Shot {
    std::string picture;  // "" : none
    testsupport::Image image;
  } shots[3] = {{left, {}}, {at_zero, {}}, {"", {}}};
  for (Shot& s : shots) {
    SetUp();
    std::remove((medium_ + "/IOVL.RES").c_str());
    if (!s.picture.empty()) {
      EXPECT_TRUE(testsupport::write_file(medium_ + "/IOVL.RES", s.picture));
    }
    std::string png = work + "/shot.png";
    it::Run run = run_session("key Esc\n", {"--screenshot=" + png});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    ASSERT_TRUE(testsupport::read_png(png, &s.image));
  }
  EXPECT_EQ(testsupport::compare_images(shots[0].image, shots[1].image, work + "/at_zero.png"), "");
  EXPECT_NE(shots[1].image.rgb, shots[2].image.rgb) << "the picture was drawn";
}

// ---- Host errors are DOS errors --------------------------------------------------

class AsNobody : public Safety {
 protected:
  void SetUp() override {
    std::string why;
    if (!it::can_run_as_nobody(&why)) GTEST_SKIP() << why;
    Safety::SetUp();
  }
};

// An icon folder the host user can neither list (300) nor search (600).
struct UnreadableRow {
  const char* name;
  fs::perms mode;
  std::string answers;  // one per window
  int exit_code;
  std::vector<std::string> messages = {};
};

const UnreadableRow kUnreadableRows[] = {
    {.name = "not_listed_cancelled",
     .mode = fs::perms(0300),
     .answers = "key a\nkey Esc\n",
     .exit_code = 0,
     .messages = {"ERROR: Could not copy icon *.ICO"}},
    {.name = "not_searched_cancelled",
     .mode = fs::perms(0600),
     .answers = "key a\nkey Esc\n",
     .exit_code = 0,
     .messages = {"ERROR: Could not copy icon *.ICO"}},
    {.name = "not_searched_ignored_twice", .mode = fs::perms(0600), .answers = "key i\nkey i\n", .exit_code = 1},
};

class UnreadableIconFolder : public AsNobody, public testing::WithParamInterface<UnreadableRow> {};

TEST_P(UnreadableIconFolder, RaisesTheDataError) {
  const UnreadableRow& k = GetParam();
  // Given to the user first, so that the folder's mode holds for it.
  it::give_to(medium_, it::kNobody);
  fs::permissions(medium_ + "/KRM_AICO", k.mode);
  it::Run run = run_session("key Alt+S\n" + k.answers, {}, "C:\\PLV3", it::kNobody);
  fs::permissions(medium_ + "/KRM_AICO", fs::perms(0755));
  EXPECT_EQ(run.exit_code, k.exit_code) << run.stderr_text;
  std::size_t windows = k.exit_code == 1 ? 2 : 1;
  EXPECT_EQ(error_windows(run), std::vector<std::string>(windows, "A: " + kDataError));
  EXPECT_EQ(messages(run), k.messages);
  EXPECT_EQ(it::file_names(c_ + "/PLV3/KRM_AICO"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, UnreadableIconFolder, testing::ValuesIn(kUnreadableRows), testsupport::RowName());

// The installation directory cannot be searched: the picture and the
// first packed file raise the data error instead of being "not there".
TEST_F(AsNobody, InstallationDirectoryThatCannotBeSearched) {
  fs::create_directory(medium_ + "/SUB");
  for (const auto& e : fs::directory_iterator(medium_))
    if (e.path().filename() != "SUB") fs::rename(e.path(), medium_ + "/SUB/" + e.path().filename().string());
  medium_ += "/SUB";
  it::give_to(a_, it::kNobody);
  fs::permissions(medium_, fs::perms(0600));
  cd_set_ = true;
  it::Run run = run_session("key a\nkey Alt+S\nkey a\nkey Esc\n", {"--cd=A:\\SUB"}, "C:\\PLV3", it::kNobody);
  fs::permissions(medium_, fs::perms(0755));
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(error_windows(run), std::vector<std::string>(2, "A: " + kDataError));
  EXPECT_EQ(last_status(run), "ERROR: Could not unpack file KRM.BA~");
}

// ---- Files linked from outside the drives -------------------------------------

// Every file the installation changes is a hard link to a file outside
// the drives: each gets a private copy first.
TEST_F(Safety, FilesLinkedFromOutsideGetPrivateCopies) {
  fs::create_directories(c_ + "/PLV3/KRM_AICO");
  std::vector<std::string> linked = {"AUTOEXEC.BAT", "AUTOEXEC.BAK", "PLV3/KRM.BAT", "PLV3/EINSTELL.KRX",
                                     "PLV3/KRM_AICO/" + icons_[1]};
  fs::remove(c_ + "/AUTOEXEC.BAT");
  for (const std::string& name : linked) {
    std::string out = outside_ + "/" + fs::path(name).filename().string();
    EXPECT_TRUE(testsupport::write_file(out, name == "AUTOEXEC.BAT" ? kAutoexec : "outside: " + name));
    fs::create_hard_link(out, c_ + "/" + name);
  }
  it::Run run = run_session("key Alt+S\n");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  expect_product(c_ + "/PLV3");
  EXPECT_EQ(testsupport::read_file(c_ + "/PLV3/KRM_AICO/" + icons_[1]),
            testsupport::read_file(medium_ + "/KRM_AICO/" + icons_[1]));
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAK"), kAutoexec);
}

// C:\AUTOEXEC.BAT is a link to the file of the same name beside the drive:
// the drive holds no AUTOEXEC.BAT, and the file outside stays.
TEST_F(Safety, AutoexecLinkedOutOfTheDriveIsNotThere) {
  fs::remove(c_ + "/AUTOEXEC.BAT");
  EXPECT_TRUE(testsupport::write_file(outside_ + "/AUTOEXEC.BAT", kAutoexec));
  fs::create_symlink("../C2/AUTOEXEC.BAT", c_ + "/AUTOEXEC.BAT");
  it::Run run = run_session("key Alt+S\n");
  EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
  EXPECT_EQ(last_status(run), "ERROR: Could not find AUTOEXEC.BAT     ");
  EXPECT_FALSE(it::exists(c_ + "/AUTOEXEC.BAK"));
}

// No private copy can be made (the folder is not the user's to write):
// the change fails and the outside file stays.
TEST_F(AsNobody, NoPrivateCopyNoChange) {
  fs::create_directories(c_ + "/PLV3");
  EXPECT_TRUE(testsupport::write_file(outside_ + "/KRM.BAT", "the outside file\r\n"));
  fs::create_hard_link(outside_ + "/KRM.BAT", c_ + "/PLV3/KRM.BAT");
  chmod((outside_ + "/KRM.BAT").c_str(), 0666);
  it::give_to(c_, it::kNobody);
  fs::permissions(c_ + "/PLV3", fs::perms(0555));
  it::Run run = run_session("key Alt+S\nkey Esc\n", {}, "C:\\PLV3", it::kNobody);
  fs::permissions(c_ + "/PLV3", fs::perms(0755));
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(last_status(run), "ERROR: Could not unpack file KRM.BA~");
}

}  // namespace
