// The AUTOEXEC.BAT update: the PATH rules on real-looking batch files, then
// the whole update on the emulated PC's drives with its messages.
#include <cstring>
#include <map>

#include "host_files.h"
#include "INSTALL.h"
#include "MAUS.h"
#include "dos/dos.h"
#include "dos/dos_host.h"
#include "graphics/graphics.h"
#include "installer_screen.h"
#include "support.h"
#include "graphics/graphics_host.h"

namespace {

using it::PcTest;

// Runs AutoexecText the way it expects its buffer: the old text, then AutoexecRoom bytes for it to
// grow into, since the edit happens in place. The returned length cuts the result off. The filler
// is '#' and not NUL, so a length that comes back too long shows up as stray '#' in the
// comparison.
std::string updated(const std::string& text, const char* dir) {
  std::string buf =
      text + std::string(static_cast<std::size_t>(AutoexecRoom(static_cast<long>(std::strlen(dir)))), '#');
  // The length goes in separately because the text may hold NUL bytes; text.size() counts them,
  // where strlen would stop at the first.
  long n = AutoexecText(buf.data(), static_cast<long>(text.size()), dir);
  return buf.substr(0, static_cast<std::size_t>(n));
}

// The longest insertion in the table is the one after an ECHO OFF without a line end: CR LF, "PATH
// ", C:\PLV3 and CR LF, 2 + 5 + 7 + 2 = 16 bytes. An entry put into an existing list takes only 8,
// "C:\PLV3;".
TEST(AutoexecText, PathRules) {
  // Designated initializers must follow the order of the members, so dir stays last and rows that
  // need another directory append it. When a row puts text behind \x1a, its next character must
  // not be a hex digit: "\x1aC" would be read as one longer escape, not as Ctrl-Z and a C.
  struct Case {
    const char* what;
    // A std::string and not a const char*, because one row has a NUL inside and gives its length
    // by hand: 8 bytes of REM line and 13 of PATH line make 21, and 8 more for "C:\PLV3;" make the
    // 29 expected.
    std::string before;
    std::string after;  // "" : unchanged
    const char* dir = "C:\\PLV3";
  } cases[] = {
      {.what = "PATH=",
       .before = "@ECHO OFF\r\nPATH=C:\\DOS\r\nPROMPT $P$G\r\n",
       .after = "@ECHO OFF\r\nPATH=C:\\PLV3;C:\\DOS\r\nPROMPT $P$G\r\n"},
      {.what = "SET PATH=",
       .before = "SET PATH=C:\\DOS;C:\\WINDOWS\r\n",
       .after = "SET PATH=C:\\PLV3;C:\\DOS;C:\\WINDOWS\r\n"},
      {.what = "PATH with a blank", .before = "PATH C:\\DOS\r\n", .after = "PATH C:\\PLV3;C:\\DOS\r\n"},
      {.what = "SET PATH blank =", .before = "SET PATH =C:\\DOS\r\n", .after = "SET PATH =C:\\PLV3;C:\\DOS\r\n"},
      {.what = "PATH = with blanks", .before = "PATH = C:\\DOS\r\n", .after = "PATH = C:\\PLV3;C:\\DOS\r\n"},
      {.what = "indented, @, tabs", .before = "\t@SET\tPATH=C:\\DOS\r\n", .after = "\t@SET\tPATH=C:\\PLV3;C:\\DOS\r\n"},
      {.what = "lower-case entry present", .before = "path c:\\plv3;c:\\dos\r\n", .after = ""},
      {.what = "present with blanks", .before = "PATH=C:\\DOS; c:\\Plv3 \r\n", .after = ""},
      {.what = "present with a backslash", .before = "PATH=C:\\DOS;C:\\PLV3\\\r\n", .after = ""},
      {.what = "longer entry is not present",
       .before = "PATH=C:\\PLV3\\BIN;C:\\DOS\r\n",
       .after = "PATH=C:\\PLV3;C:\\PLV3\\BIN;C:\\DOS\r\n"},
      {.what = "CLASSPATH before PATH",
       .before = "SET CLASSPATH=X\r\nPATH=C:\\DOS\r\n",
       .after = "SET CLASSPATH=X\r\nPATH=C:\\PLV3;C:\\DOS\r\n"},
      {.what = "REM lines",
       .before = "REM PATH=C:\\OLD\r\nrem set path=x\r\nPATH=C:\\DOS\r\n",
       .after = "REM PATH=C:\\OLD\r\nrem set path=x\r\nPATH=C:\\PLV3;C:\\DOS\r\n"},
      {.what = "PATH after ECHO OFF and PROMPT",
       .before = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL\r\n",
       .after = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PLV3;C:\\DOS;C:\\UTIL\r\n"},
      {.what = "PATHS is no PATH", .before = "SET PATHS=1\r\n", .after = "PATH C:\\PLV3\r\nSET PATHS=1\r\n"},
      {.what = "@ECHO OFF, no PATH",
       .before = "@ECHO OFF\r\nPROMPT $P$G\r\n",
       .after = "@ECHO OFF\r\nPATH C:\\PLV3\r\nPROMPT $P$G\r\n"},
      {.what = "echo off, no PATH",
       .before = "echo off\r\nPROMPT $P$G\r\n",
       .after = "echo off\r\nPATH C:\\PLV3\r\nPROMPT $P$G\r\n"},
      {.what = "neither", .before = "PROMPT $P$G\r\nDOSKEY\r\n", .after = "PATH C:\\PLV3\r\nPROMPT $P$G\r\nDOSKEY\r\n"},
      {.what = "empty file", .before = "", .after = "PATH C:\\PLV3\r\n"},
      {.what = "ECHO OFF last, no line end",
       .before = "PROMPT $P$G\r\n@ECHO OFF",
       .after = "PROMPT $P$G\r\n@ECHO OFF\r\nPATH C:\\PLV3\r\n"},
      {.what = "PATH= and nothing", .before = "PATH=\r\nREM\r\n", .after = "PATH=C:\\PLV3;\r\nREM\r\n"},
      {.what = "bare PATH", .before = "PATH\r\n", .after = "PATH=C:\\PLV3;\r\n"},
      {.what = "bare PATH at the end", .before = "ECHO OFF\r\nPATH", .after = "ECHO OFF\r\nPATH=C:\\PLV3;"},
      {.what = "LF line ends",
       .before = "@echo off\nset path=c:\\dos\n",
       .after = "@echo off\nset path=C:\\PLV3;c:\\dos\n"},
      {.what = "LF line ends, no PATH",
       .before = "@echo off\nprompt $p$g\n",
       .after = "@echo off\nPATH C:\\PLV3\r\nprompt $p$g\n"},
      {.what = "a root directory", .before = "PATH=C:\\DOS\r\n", .after = "PATH=D:\\;C:\\DOS\r\n", .dir = "D:\\"},
      {.what = "a root directory present", .before = "PATH=d:\\;C:\\DOS\r\n", .after = "", .dir = "D:\\"},
      {.what = "PATH; is a PATH statement", .before = "PATH;\r\n", .after = "PATH=C:\\PLV3;\r\n"},
      {.what = "PATH; with entries", .before = "PATH;C:\\DOS\r\n", .after = "PATH=C:\\PLV3;C:\\DOS\r\n"},
      {.what = "@, blanks, PATH", .before = "@ PATH=C:\\DOS\r\n", .after = "@ PATH=C:\\PLV3;C:\\DOS\r\n"},
      {.what = "a bare drive is no root",
       .before = "PATH=D:;C:\\DOS\r\n",
       .after = "PATH=D:\\;D:;C:\\DOS\r\n",
       .dir = "D:\\"},
      {.what = "a root is no bare drive",
       .before = "PATH=D:\\;C:\\DOS\r\n",
       .after = "PATH=D:;D:\\;C:\\DOS\r\n",
       .dir = "D:"},
      {.what = "present before a Ctrl-Z", .before = "PATH C:\\DOS;C:\\PLV3\x1a", .after = ""},
      {.what = "PATH behind a Ctrl-Z",
       .before = "PROMPT $P$G\r\n\x1aPATH C:\\DOS\r\n",
       .after = "PATH C:\\PLV3\r\nPROMPT $P$G\r\n\x1aPATH C:\\DOS\r\n"},
      {.what = "entries end at the Ctrl-Z",
       .before = "PATH C:\\DOS\x1a;C:\\PLV3\r\n",
       .after = "PATH C:\\PLV3;C:\\DOS\x1a;C:\\PLV3\r\n"},
      {.what = "ECHO OFF then Ctrl-Z", .before = "@ECHO OFF\x1a", .after = "@ECHO OFF\r\nPATH C:\\PLV3\r\n\x1a"},
      {.what = "ECHO OFF behind a Ctrl-Z",
       .before = "REM\r\n\x1a@ECHO OFF\r\n",
       .after = "PATH C:\\PLV3\r\nREM\r\n\x1a@ECHO OFF\r\n"},
      {.what = "bare PATH before a Ctrl-Z", .before = "PATH\x1aX", .after = "PATH=C:\\PLV3;\x1aX"},
      {.what = "NUL before the PATH line",
       .before = std::string("REM \0x\r\nPATH=C:\\DOS\r\n", 21),
       .after = std::string("REM \0x\r\nPATH=C:\\PLV3;C:\\DOS\r\n", 29)},
  };
  for (const Case& c : cases) {
    // An empty after falls back to before, so the row demands identical bytes. EXPECT and not
    // ASSERT lets the remaining rows run after a failure, and what names the row.
    EXPECT_EQ(updated(c.before, c.dir), c.after.empty() ? c.before : c.after) << c.what;
  }
}

// ---- The whole update -------------------------------------------------------

const char kOld[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\nSET TEMP=C:\\TEMP\r\n";
// kOld with "C:\PLV3;" put before the first entry and nothing else changed. The two constants must
// be edited together, as the tests below compare whole files with them.
const char kNew[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PLV3;C:\\DOS;C:\\WINDOWS\r\nSET TEMP=C:\\TEMP\r\n";
const char kChanging[] = "   Changing file AUTOEXEC.BAT ...";

// The tests share one order: drive() gives the host folder behind a drive letter, the files are
// written there, options are set, start() follows, and only then does AutoexecUpdate run. The
// results are read back from the host folders.
class UpdateTest : public PcTest {
 protected:
  // The messages shown after the progress text.
  std::vector<std::string> messages() {
    // The progress text has to come first, and is checked and taken off so that callers compare
    // only what followed; an empty result thus means that no error was shown. With no texts at all
    // the check fails, and the guard below keeps front() and erase() off an empty vector.
    std::vector<std::string> texts = testsupport::status_texts();
    EXPECT_FALSE(texts.empty());
    if (!texts.empty()) {
      EXPECT_EQ(texts.front(), kChanging);
      texts.erase(texts.begin());
    }
    return texts;
  }
};

TEST_F(UpdateTest, ChangesTheBootDrivesFileAfterABackup) {
  std::string c = drive('C');
  EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", kOld));
  start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAK"), kOld);
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(UpdateTest, AlreadyPresentIsWrittenBackUnchangedWithABackup) {
  std::string c = drive('C');
  EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", kNew));
  start();
  // The directory is in lower case while the file has C:\PLV3, so this also shows that the match
  // ignores case through the whole update.
  AutoexecUpdate("c:\\plv3");
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAK"), kNew);
}

// Both drives hold the same old file, so nothing but COMSPEC can make D: the one that changes. The
// missing AUTOEXEC.BAK on C: shows that the update did not work on that drive as well.
TEST_F(UpdateTest, ComspecNamesTheDrive) {
  std::string c = drive('C'), d = drive('D');
  EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", kOld));
  EXPECT_TRUE(testsupport::write_file(d + "/AUTOEXEC.BAT", kOld));
  option("--env", "COMSPEC=D:\\DOS\\COMMAND.COM");
  start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(testsupport::read_file(d + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), kOld);
  EXPECT_FALSE(it::exists(c + "/AUTOEXEC.BAK"));
}

// Without COMSPEC the first drive from C: that is no diskette drive and
// holds the file.
TEST_F(UpdateTest, WithoutComspecTheFirstNonDisketteDriveWithTheFile) {
  // In the first row C: has no file, D: has one but is a diskette drive, and E: comes before F:,
  // so E: alone changes. In the last row holding is empty, so the loop over the files has nothing
  // to compare and the message is the whole check.
  struct Case {
    const char* what;
    std::vector<std::pair<char, std::string>> drives;  // letter and --drive options
    std::string holding;                               // the drives with an AUTOEXEC.BAT
    char changed;                                      // 0: none
    std::vector<std::string> messages = {};
  } cases[] = {
      {.what = "diskette skipped",
       .drives = {{'C', ""}, {'D', "floppy=4"}, {'E', ""}, {'F', ""}},
       .holding = "DEF",
       .changed = 'E'},
      {.what = "on C: before an empty fixed D:", .drives = {{'C', ""}, {'D', ""}}, .holding = "C", .changed = 'C'},
      {.what = "nowhere",
       .drives = {{'C', ""}, {'D', ""}},
       .holding = "",
       .changed = 0,
       .messages = {"ERROR: Could not find AUTOEXEC.BAT     "}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // All cases run inside one test, so what an earlier one left must be cleared by hand. Without
    // emptying the text log, messages() would also see the texts of the case before.
    pc::dos_reset();
    pc::text_log_clear();
    msg_to_Klick = 0;
    std::map<char, std::string> folders;
    for (const auto& [letter, options] : k.drives) folders[letter] = drive(letter, options);
    for (char letter : k.holding) EXPECT_TRUE(testsupport::write_file(folders[letter] + "/AUTOEXEC.BAT", kOld));
    option("--env", "COMSPEC=");
    start();
    AutoexecUpdate("C:\\PLV3");
    EXPECT_EQ(messages(), k.messages);
    for (char letter : k.holding) {
      SCOPED_TRACE(letter);
      // Every drive that holds the file is compared, not just the chosen one, so an update that
      // touched a second drive would fail too.
      EXPECT_EQ(testsupport::read_file(folders[letter] + "/AUTOEXEC.BAT"), letter == k.changed ? kNew : kOld);
    }
  }
}

// Bytes behind a NUL stay: the whole text is written back.
TEST_F(UpdateTest, AFileWithANulIsWrittenWhole) {
  std::string c = drive('C');
  // The explicit length keeps the NULs; built from the literal alone, the string would end after
  // "REM ". The expected text is given 48 bytes against 40 here, the difference being the 8 bytes
  // of "C:\PLV3;".
  std::string old("@ECHO OFF\r\nREM \0\0x\r\nPATH=C:\\DOS\r\nSET A=B\r\n", 40);
  EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", old));
  start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"),
            std::string("@ECHO OFF\r\nREM \0\0x\r\nPATH=C:\\PLV3;C:\\DOS\r\nSET A=B\r\n", 48));
  EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAK"), old);
}

// Each failure with its message, and the size bound: the text and its
// room (the directory's length and 10 bytes) fill one block of at most
// 65,535 bytes.
TEST_F(UpdateTest, FailuresAndTheSizeBound) {
  // With its PATH line this makes 60,013 bytes, below the size bound but above the 40,000 given as
  // heap, so the row gets the memory message and not the one about size.
  std::string big(60000, 'x');
  // 13 + 65,530 = 65,543 bytes, over the bound even before any room is added.
  std::string huge = "PATH=C:\\DOS\r\n" + std::string(65530, 'R');
  std::string largest = "PATH=C:\\DOS\r\n" + std::string(65505, 'R');  // with C:\PLV3 and 10 bytes: 65,535
  // Guards the sum the two boundary rows rest on: 65,518 + 7 + 10 = 65,535 just fits, and one more
  // 'R' gives 65,536, which is refused.
  ASSERT_EQ(largest.size(), 65518u);
  // The flags default to false, so a row that sets none demands that AUTOEXEC.BAT is untouched and
  // that no AUTOEXEC.BAK exists. The message must not be a null pointer, as the loop reads its
  // first character to tell whether one is expected.
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::pair<std::string, std::string>> options;
    const char* message;        // "": none
    bool changed = false;       // AUTOEXEC.BAT has the new text
    bool backed_up = false;     // AUTOEXEC.BAK holds the old text
    bool empty_backup = false;  // AUTOEXEC.BAK was made but not written
  } cases[] = {
      {.what = "open",
       .file = kOld,
       .options = {{"--fault", "C:\\AUTOEXEC.BAT=open"}},
       .message = "ERROR: Could not open AUTOEXEC.BAT     "},
      {.what = "memory",
       .file = "PATH=C:\\DOS\r\n" + big,
       .options = {{"--heap", "40000"}},
       .message = "ERROR: Not enough memory to change AUTOEXEC.BAT      "},
      {.what = "read",
       .file = kOld,
       .options = {{"--fault", "C:\\AUTOEXEC.BAT=read"}},
       .message = "ERROR: Could not read AUTOEXEC.BAT    "},
      // Without a complete backup AUTOEXEC.BAT stays as it is.
      {.what = "backup create",
       .file = kOld,
       .options = {{"--fault", "C:\\AUTOEXEC.BAK=create"}},
       .message = "ERROR: Could not create AUTOEXEC.BAK     "},
      {.what = "backup write",
       .file = kOld,
       .options = {{"--fault", "C:\\AUTOEXEC.BAK=write"}},
       .message = "ERROR: Could not write AUTOEXEC.BAK       ",
       .empty_backup = true},
      {.what = "write back",
       .file = kOld,
       .options = {{"--fault", "C:\\AUTOEXEC.BAT=write"}},
       .message = "ERROR: Could not write AUTOEXEC.BAT       ",
       .backed_up = true},
      {.what = "over 64 KB", .file = huge, .options = {}, .message = "ERROR: AUTOEXEC.BAT is too large to be changed"},
      {.what = "the largest that fits",
       .file = largest,
       .options = {},
       .message = "",
       .changed = true,
       .backed_up = true},
      {.what = "a byte larger",
       .file = largest + "R",
       .options = {},
       .message = "ERROR: AUTOEXEC.BAT is too large to be changed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pc::dos_reset();
    pc::text_log_clear();
    ResetStatusLatch();
    std::string c = drive('C');
    EXPECT_TRUE(testsupport::write_file(c + "/AUTOEXEC.BAT", k.file));
    // Faults and the heap size are set before start(), like the options in the other tests.
    for (const auto& [name, value] : k.options) option(name, value);
    start();
    AutoexecUpdate("C:\\PLV3");
    EXPECT_EQ(messages(), *k.message ? std::vector<std::string>{k.message} : std::vector<std::string>{});
    // The expected text comes from updated(), whose rules the table test covers, so this checks
    // the file handling around them. For the row where writing back fails, the file must still
    // have its old bytes.
    EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAT"), k.changed ? updated(k.file, "C:\\PLV3") : k.file);
    // The write-back row sets backed_up without changed, since the backup is complete before
    // AUTOEXEC.BAT is written. A row with changed should set backed_up too, because otherwise no
    // branch here looks at its backup.
    if (k.backed_up) {
      EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAK"), k.file);
    } else if (k.empty_backup) {
      EXPECT_TRUE(it::exists(c + "/AUTOEXEC.BAK"));
      EXPECT_EQ(testsupport::read_file(c + "/AUTOEXEC.BAK"), "");
    } else if (!k.changed) {
      EXPECT_FALSE(it::exists(c + "/AUTOEXEC.BAK"));
    }
  }
}

}  // namespace
