// strnistr, MkDir, CopyFile and the drive functions on the emulated PC.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>

#include "host_files.h"
#include "INSTALL.h"
#include "dos/dos.h"
#include "dos/dos_host.h"
#include "graphics/graphics.h"
#include "support.h"
#include "pc/vga.h"

namespace {

using it::PcTest;

// Pins down the contract of strnistr: case is ignored in both arguments, the earliest match
// counts, and a match must lie wholly inside the bound. In "SET Path=C:\DOS" the match starts at
// offset 4 and is four characters long, so a bound of 8 just reaches its end and 7 does not.
TEST(Strnistr, FindsWithinTheBoundOnly) {
  struct Case {
    const char* text;
    const char* pattern;
    unsigned bound;
    int at;  // -1: no match
  } cases[] = {
      {.text = "SET Path=C:\\DOS", .pattern = "PATH", .bound = 65535, .at = 4},
      {.text = "SET Path=C:\\DOS", .pattern = "PATH", .bound = 8, .at = 4},
      {.text = "SET Path=C:\\DOS", .pattern = "PATH", .bound = 7, .at = -1},  // would end at the eighth character
      {.text = "SET Path=C:\\DOS", .pattern = "PATH", .bound = 0, .at = -1},
      {.text = "SET Path=C:\\DOS", .pattern = "path", .bound = 2, .at = -1},  // bound below the pattern length
      {.text = "@echo off", .pattern = "ECHO OFF", .bound = 9, .at = 1},
      {.text = "ABC", .pattern = "", .bound = 3, .at = 0},
      {.text = "", .pattern = "", .bound = 3, .at = -1},
      {.text = "", .pattern = "A", .bound = 3, .at = -1},
      {.text = "ABPAT", .pattern = "PATH", .bound = 65535, .at = -1},      // the text's NUL ends the search
      {.text = "xPATHxPATH", .pattern = "path", .bound = 65535, .at = 1},  // the first match counts
  };
  for (const Case& c : cases) {
    // The bound goes in as a 16-bit value, so 65535 is the largest a row can use without being cut
    // down by the cast.
    const char* r = strnistr(c.text, c.pattern, static_cast<std::uint16_t>(c.bound));
    EXPECT_EQ(r ? r - c.text : -1, c.at) << c.text << " / " << c.pattern << " / " << c.bound;
  }
  // The bound of 7 takes in all of A, B, NUL and PATH, so only the embedded NUL can keep the
  // pattern from being found.
  const char with_nul[] = "AB\0PATH";
  EXPECT_EQ(strnistr(with_nul, "PATH", 7), nullptr);
}

// Gives each test a writable C: and a write-protected R:. MkDir is called with DOS paths, while c_
// and r_ name the host folders behind the drives, where the result is checked.
class DirTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    c_ = drive('C');
    r_ = drive('R', "ro");
    start();
  }
  std::string c_, r_;
};

// Covers two results of MkDir: 0 when it made something, 1 when the whole path was there already.
// Only A exists beforehand, so B has to be made on the way to C.
TEST_F(DirTest, MakesEveryMissingParentThenFindsItThere) {
  mkdir((c_ + "/A").c_str(), 0700);
  EXPECT_EQ(MkDir("C:\\A\\B\\C"), 0);
  struct stat st;
  EXPECT_EQ(stat((c_ + "/A/B/C").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(MkDir("C:\\A\\B\\C"), 1);
}

TEST_F(DirTest, TrailingAndDoubledBackslashesMakeTheSameDirectories) {
  EXPECT_EQ(MkDir("C:\\X\\\\Y\\"), 0);
  EXPECT_TRUE(it::exists(c_ + "/X/Y"));
  // A doubled or trailing backslash must not leave a stray entry, so the root may hold X and
  // nothing else.
  EXPECT_EQ(it::file_names(c_), std::vector<std::string>{"X"});
}

TEST_F(DirTest, FailsOnAFileInTheWayAWriteProtectedDriveAndAnOverlongPath) {
  EXPECT_TRUE(testsupport::write_file(c_ + "/F", "file"));
  // F is a plain file and so cannot serve as the parent of G.
  EXPECT_EQ(MkDir("C:\\F\\G"), -1);
  EXPECT_EQ(MkDir("R:\\NEW"), -1);  // no handler installed: the call just fails
  EXPECT_EQ(it::file_names(r_), std::vector<std::string>{});
  // Sixteen parts of nine characters bring the path to 2 + 16 * 9 = 146 characters. Each name has
  // a valid eight letters, so only the total length is at fault.
  std::string longpath = "C:";
  while (longpath.size() < 140) longpath += "\\ABCDEFGH";
  EXPECT_EQ(MkDir(longpath.c_str()), -1);
}

// ---- CopyFile ---------------------------------------------------------------

constexpr long kStamp = 1'000'000'000;  // an even second

// Leaves start() to the tests, so that they can still add source files or set the drives up anew
// before the PC runs.
class CopyTest : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    a_ = drive('A');
    c_ = drive('C', "free=3000000");
    std::string data;
    // 80000 bytes are more than one DOS read can deliver with its 16-bit count, so the copy has to
    // work in several blocks. The pattern repeats only every 251 bytes, which makes a lost or
    // swapped block of a power-of-two size show up.
    for (int i = 0; i < 80000; ++i) data += static_cast<char>(i * 31 % 251);
    put_source("SRC.ICO", data);
  }
  void put_source(const std::string& name, const std::string& bytes, bool read_only = false) {
    std::string path = a_ + "/" + name;
    EXPECT_TRUE(testsupport::write_file(path, bytes));
    // The stamp is set after the write, which would otherwise renew it. DOS keeps file times in
    // steps of two seconds, so an even second survives the copy unchanged.
    timeval times[2] = {{kStamp, 0}, {kStamp, 0}};
    utimes(path.c_str(), times);
    if (read_only) chmod(path.c_str(), 0444);
  }
  std::string a_, c_;
};

TEST_F(CopyTest, CopiesBytesStampAndNothingDrawnWithoutTheBar) {
  start();
  std::vector<int> before;
  // Row 100 is the top row of the area handed to CopyFile, so a bar drawn despite the flag of 0
  // would change it.
  for (int x = 0; x < 640; ++x) before.push_back(pc::vga_get_pixel(x, 100));
  EXPECT_EQ(CopyFile(0, 100, 640, 5, "A:\\SRC.ICO", "C:\\SRC.ICO", 0), 0);
  EXPECT_EQ(testsupport::read_file(c_ + "/SRC.ICO"), testsupport::read_file(a_ + "/SRC.ICO"));
  EXPECT_EQ(it::mtime(c_ + "/SRC.ICO"), kStamp);
  EXPECT_TRUE(it::writable(c_ + "/SRC.ICO"));
  std::vector<int> after;
  for (int x = 0; x < 640; ++x) after.push_back(pc::vga_get_pixel(x, 100));
  EXPECT_EQ(after, before);
}

TEST_F(CopyTest, DrawsItsBarWithTheFlag) {
  start();
  // The point lies inside the bar's area, which starts at 20, 100 and is 100 wide and 5 high.
  int before = pc::vga_get_pixel(60, 102);
  EXPECT_EQ(CopyFile(20, 100, 100, 5, "A:\\SRC.ICO", "C:\\SRC.ICO", 1), 0);
  EXPECT_NE(pc::vga_get_pixel(60, 102), before);
}

// With no bytes to copy, the target must still be created and stamped, and the empty read must not
// count as a failure.
TEST_F(CopyTest, EmptySourceGivesAnEmptyStampedTarget) {
  put_source("EMPTY.ICO", "");
  start();
  EXPECT_EQ(CopyFile(0, 0, 0, 0, "A:\\EMPTY.ICO", "C:\\EMPTY.ICO", 0), 0);
  EXPECT_TRUE(it::exists(c_ + "/EMPTY.ICO"));
  EXPECT_EQ(testsupport::read_file(c_ + "/EMPTY.ICO"), "");
  EXPECT_EQ(it::mtime(c_ + "/EMPTY.ICO"), kStamp);
}

// A repeated copy of a read-only source over its earlier read-only copy.
TEST_F(CopyTest, ReadOnlySourceGivesAReadOnlyTargetAlsoOverAnEarlierOne) {
  put_source("RO.ICO", "first", true);
  start();
  ASSERT_EQ(CopyFile(0, 0, 0, 0, "A:\\RO.ICO", "C:\\RO.ICO", 0), 0);
  EXPECT_FALSE(it::writable(c_ + "/RO.ICO"));
  // The source is read-only from the first round and must be made writable before put_source can
  // rewrite it. The target on C: stays read-only, so the second copy has to replace a protected
  // file.
  chmod((a_ + "/RO.ICO").c_str(), 0644);
  put_source("RO.ICO", "second copy", true);
  EXPECT_EQ(CopyFile(0, 0, 0, 0, "A:\\RO.ICO", "C:\\RO.ICO", 0), 0);
  EXPECT_EQ(testsupport::read_file(c_ + "/RO.ICO"), "second copy");
  EXPECT_FALSE(it::writable(c_ + "/RO.ICO"));
}

// Each stage of the copy has its own result: -1 for the source, -3 for creating the target, -4 for
// memory, -5 for reading, -6 for writing and -7 for closing. A full disk also gives -7: 40000 free
// bytes cannot hold the 80000 of SRC.ICO.
TEST_F(CopyTest, FailuresLeaveNoTargetBehind) {
  struct Case {
    const char* name;
    std::string c_options = "";
    std::vector<std::pair<std::string, std::string>> options = {};
    const char* source;
    const char* target;
    int result;
  } cases[] = {
      {.name = "missing source", .source = "A:\\NONE.ICO", .target = "C:\\NONE.ICO", .result = -1},
      {.name = "no target folder", .source = "A:\\SRC.ICO", .target = "C:\\NODIR\\SRC.ICO", .result = -3},
      {.name = "create fault",
       .options = {{"--fault", "C:\\SRC.ICO=create"}},
       .source = "A:\\SRC.ICO",
       .target = "C:\\SRC.ICO",
       .result = -3},
      {.name = "no memory",
       .options = {{"--heap", "20000"}},
       .source = "A:\\SRC.ICO",
       .target = "C:\\SRC.ICO",
       .result = -4},
      {.name = "read fault",
       .options = {{"--fault", "A:\\SRC.ICO=read"}},
       .source = "A:\\SRC.ICO",
       .target = "C:\\SRC.ICO",
       .result = -5},
      {.name = "write fault",
       .options = {{"--fault", "C:\\SRC.ICO=write"}},
       .source = "A:\\SRC.ICO",
       .target = "C:\\SRC.ICO",
       .result = -6},
      {.name = "close fault",
       .options = {{"--fault", "C:\\SRC.ICO=close"}},
       .source = "A:\\SRC.ICO",
       .target = "C:\\SRC.ICO",
       .result = -7},
      {.name = "full disk", .c_options = "free=40000", .source = "A:\\SRC.ICO", .target = "C:\\SRC.ICO", .result = -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from a reset PC, so no fault or heap limit carries over to the next. A: is
    // then mapped to the same host folder, which still holds SRC.ICO.
    pc::dos_reset();
    std::string a = a_;
    option("--drive", "A=" + a);
    c_ = drive('C', c.c_options);
    for (const auto& [name, value] : c.options) option(name, value);
    start();
    EXPECT_EQ(CopyFile(0, 0, 0, 0, c.source, c.target, 0), c.result);
    EXPECT_EQ(it::file_names(c_), std::vector<std::string>{});
    // The host folder was checked above; this asks the emulated DOS as well, where mode 0 tests
    // for mere existence.
    EXPECT_EQ(pc::access(c.target, 0), -1);
  }
}

// Kept outside the fixture because the handler is a plain function and has no object to count in.
int windows = 0;
int count_and_fail(int, int, int, int) {
  ++windows;
  // To DOS, 3 means that the failing call is to return an error, not to be retried.
  return 3;
}

// A target drive without its medium: one window, and its Cancel is the end.
TEST_F(CopyTest, ATargetDriveWithoutItsMediumAsksOnce) {
  pc::dos_reset();
  option("--drive", "A=" + a_);
  c_ = drive('C', "empty");
  start();
  pc::harderr(count_and_fail);
  windows = 0;
  EXPECT_EQ(CopyFile(0, 0, 0, 0, "A:\\SRC.ICO", "C:\\SRC.ICO", 0), -3);
  // Touching C: again after the failed create, for instance to remove a target, would bring up a
  // second window.
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(it::file_names(c_), std::vector<std::string>{});
}

// ---- Drive kinds ------------------------------------------------------------

class KindTest : public PcTest {};

// Drives get their letters by position, starting at D:. A kind of -1 means only that the kind is
// unknown: ExistLaufwerk must still find such a drive. A remote drive gives 6 beside a CD-ROM
// drive but 2 without one.
TEST_F(KindTest, EveryKindFromItsDriveSetting) {
  struct Setup {
    std::vector<std::pair<std::string, int>> drives;  // --drive options, kind; from D: on
  } setups[] = {
      {{{"floppy=1", 0},
        {"floppy=2", 0},
        {"floppy=3", 1},
        {"floppy=4", 1},
        {"", 3},
        {"spc=1", 5},
        {"remote", 6},
        {"cdrom", 2},
        {"ioctl=unsupported,oem=K_K_VOL", 4},
        {"ioctl=unsupported", -1},
        {"ioctl=unsupported,oem=K_K_VOX", -1},
        {"ioctl=failing", -1}}},
      {{{"remote", 2}, {"spc=4", 3}}},  // no CD-ROM drive: the extension is absent
  };
  for (const Setup& s : setups) {
    pc::dos_reset();
    char letter = 'D';
    for (const auto& [options, kind] : s.drives) drive(letter++, options);
    start();
    letter = 'D';
    for (const auto& [options, kind] : s.drives) {
      // Both functions take a number counted from A: as 0, so D: is 3.
      int drive = letter++ - 'A';
      EXPECT_EQ(Laufwerksart(drive), kind) << options;
      EXPECT_EQ(ExistLaufwerk(drive), 0) << options;
    }
    // After the loop, letter is one past the last drive: P (15) in the first setup, F (5) in the
    // second.
    EXPECT_EQ(ExistLaufwerk(letter - 'A'), -1) << "the first unmapped letter";
  }
}

// B: exists without A:, so the presence of one diskette drive must not be taken for that of the
// other.
TEST_F(KindTest, DiskettesByBiosTypeAndMissingDisketteDrives) {
  drive('B', "floppy=4");
  drive('C');
  start();
  EXPECT_EQ(DriveSize(1), 4);
  EXPECT_EQ(ExistLaufwerk(1), 0);
  EXPECT_EQ(ExistLaufwerk(0), -1);
  EXPECT_EQ(DriveSize(2), 1);  // no diskette drive: the failed query gives 1
}

}  // namespace
