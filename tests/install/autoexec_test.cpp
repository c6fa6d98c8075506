// The AUTOEXEC.BAT update: the PATH rules on real-looking batch files, then
// the whole update on the emulated PC's drives with its messages.
#include <cstring>

#include "INSTALL.h"
#include "dos.h"
#include "dos_host.h"
#include "graphics.h"
#include "installer_screen.h"
#include "support.h"

namespace {

using it::PcTest;

std::string Changed(const std::string& text, const char* dir) {
  std::string buf =
      text + std::string(static_cast<std::size_t>(AutoexecRoom(static_cast<long>(std::strlen(dir)))), '#');
  long n = AutoexecText(buf.data(), static_cast<long>(text.size()), dir);
  return buf.substr(0, static_cast<std::size_t>(n));
}

TEST(AutoexecText, PathRules) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // "" : unchanged
    const char* dir = "C:\\PLV3";
  } cases[] = {
      {"PATH=", "@ECHO OFF\r\nPATH=C:\\DOS\r\nPROMPT $P$G\r\n",
       "@ECHO OFF\r\nPATH=C:\\PLV3;C:\\DOS\r\nPROMPT $P$G\r\n"},
      {"SET PATH=", "SET PATH=C:\\DOS;C:\\WINDOWS\r\n", "SET PATH=C:\\PLV3;C:\\DOS;C:\\WINDOWS\r\n"},
      {"PATH with a blank", "PATH C:\\DOS\r\n", "PATH C:\\PLV3;C:\\DOS\r\n"},
      {"SET PATH blank =", "SET PATH =C:\\DOS\r\n", "SET PATH =C:\\PLV3;C:\\DOS\r\n"},
      {"PATH = with blanks", "PATH = C:\\DOS\r\n", "PATH = C:\\PLV3;C:\\DOS\r\n"},
      {"indented, @, tabs", "\t@SET\tPATH=C:\\DOS\r\n", "\t@SET\tPATH=C:\\PLV3;C:\\DOS\r\n"},
      {"lower-case entry present", "path c:\\plv3;c:\\dos\r\n", ""},
      {"present with blanks", "PATH=C:\\DOS; c:\\Plv3 \r\n", ""},
      {"present with a backslash", "PATH=C:\\DOS;C:\\PLV3\\\r\n", ""},
      {"longer entry is not present", "PATH=C:\\PLV3\\BIN;C:\\DOS\r\n", "PATH=C:\\PLV3;C:\\PLV3\\BIN;C:\\DOS\r\n"},
      {"CLASSPATH before PATH", "SET CLASSPATH=X\r\nPATH=C:\\DOS\r\n", "SET CLASSPATH=X\r\nPATH=C:\\PLV3;C:\\DOS\r\n"},
      {"REM lines", "REM PATH=C:\\OLD\r\nrem set path=x\r\nPATH=C:\\DOS\r\n",
       "REM PATH=C:\\OLD\r\nrem set path=x\r\nPATH=C:\\PLV3;C:\\DOS\r\n"},
      {"PATH after ECHO OFF and PROMPT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL\r\n",
       "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PLV3;C:\\DOS;C:\\UTIL\r\n"},
      {"PATHS is no PATH", "SET PATHS=1\r\n", "PATH C:\\PLV3\r\nSET PATHS=1\r\n"},
      {"@ECHO OFF, no PATH", "@ECHO OFF\r\nPROMPT $P$G\r\n", "@ECHO OFF\r\nPATH C:\\PLV3\r\nPROMPT $P$G\r\n"},
      {"echo off, no PATH", "echo off\r\nPROMPT $P$G\r\n", "echo off\r\nPATH C:\\PLV3\r\nPROMPT $P$G\r\n"},
      {"neither", "PROMPT $P$G\r\nDOSKEY\r\n", "PATH C:\\PLV3\r\nPROMPT $P$G\r\nDOSKEY\r\n"},
      {"empty file", "", "PATH C:\\PLV3\r\n"},
      {"ECHO OFF last, no line end", "PROMPT $P$G\r\n@ECHO OFF", "PROMPT $P$G\r\n@ECHO OFF\r\nPATH C:\\PLV3\r\n"},
      {"PATH= and nothing", "PATH=\r\nREM\r\n", "PATH=C:\\PLV3;\r\nREM\r\n"},
      {"bare PATH", "PATH\r\n", "PATH=C:\\PLV3;\r\n"},
      {"bare PATH at the end", "ECHO OFF\r\nPATH", "ECHO OFF\r\nPATH=C:\\PLV3;"},
      {"LF line ends", "@echo off\nset path=c:\\dos\n", "@echo off\nset path=C:\\PLV3;c:\\dos\n"},
      {"LF line ends, no PATH", "@echo off\nprompt $p$g\n", "@echo off\nPATH C:\\PLV3\r\nprompt $p$g\n"},
      {"a root directory", "PATH=C:\\DOS\r\n", "PATH=D:\\;C:\\DOS\r\n", "D:\\"},
      {"a root directory present", "PATH=d:\\;C:\\DOS\r\n", "", "D:\\"},
      {"PATH; is a PATH statement", "PATH;\r\n", "PATH=C:\\PLV3;\r\n"},
      {"PATH; with entries", "PATH;C:\\DOS\r\n", "PATH=C:\\PLV3;C:\\DOS\r\n"},
      {"@, blanks, PATH", "@ PATH=C:\\DOS\r\n", "@ PATH=C:\\PLV3;C:\\DOS\r\n"},
      {"a bare drive is no root", "PATH=D:;C:\\DOS\r\n", "PATH=D:\\;D:;C:\\DOS\r\n", "D:\\"},
      {"a root is no bare drive", "PATH=D:\\;C:\\DOS\r\n", "PATH=D:;D:\\;C:\\DOS\r\n", "D:"},
      {"present before a Ctrl-Z", "PATH C:\\DOS;C:\\PLV3\x1a", ""},
      {"PATH behind a Ctrl-Z", "PROMPT $P$G\r\n\x1aPATH C:\\DOS\r\n",
       "PATH C:\\PLV3\r\nPROMPT $P$G\r\n\x1aPATH C:\\DOS\r\n"},
      {"entries end at the Ctrl-Z", "PATH C:\\DOS\x1a;C:\\PLV3\r\n", "PATH C:\\PLV3;C:\\DOS\x1a;C:\\PLV3\r\n"},
      {"ECHO OFF then Ctrl-Z", "@ECHO OFF\x1a", "@ECHO OFF\r\nPATH C:\\PLV3\r\n\x1a"},
      {"ECHO OFF behind a Ctrl-Z", "REM\r\n\x1a@ECHO OFF\r\n", "PATH C:\\PLV3\r\nREM\r\n\x1a@ECHO OFF\r\n"},
      {"bare PATH before a Ctrl-Z", "PATH\x1aX", "PATH=C:\\PLV3;\x1aX"},
      {"NUL before the PATH line", std::string("REM \0x\r\nPATH=C:\\DOS\r\n", 21),
       std::string("REM \0x\r\nPATH=C:\\PLV3;C:\\DOS\r\n", 29)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Changed(c.before, c.dir), c.after.empty() ? c.before : c.after) << c.what;
  }
}

// ---- The whole update -------------------------------------------------------

const char kOld[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\nSET TEMP=C:\\TEMP\r\n";
const char kNew[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PLV3;C:\\DOS;C:\\WINDOWS\r\nSET TEMP=C:\\TEMP\r\n";
const char kChanging[] = "   Changing file AUTOEXEC.BAT ...";

class UpdateTest : public PcTest {
 protected:
  // The messages shown after the progress text.
  std::vector<std::string> Messages() {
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
  std::string c = Drive('C');
  it::WriteFile(c + "/AUTOEXEC.BAT", kOld);
  Start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAK"), kOld);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(UpdateTest, AlreadyPresentIsWrittenBackUnchangedWithABackup) {
  std::string c = Drive('C');
  it::WriteFile(c + "/AUTOEXEC.BAT", kNew);
  Start();
  AutoexecUpdate("c:\\plv3");
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAK"), kNew);
}

TEST_F(UpdateTest, ComspecNamesTheDrive) {
  std::string c = Drive('C'), d = Drive('D');
  it::WriteFile(c + "/AUTOEXEC.BAT", kOld);
  it::WriteFile(d + "/AUTOEXEC.BAT", kOld);
  Option("--env", "COMSPEC=D:\\DOS\\COMMAND.COM");
  Start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(it::ReadFile(d + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAT"), kOld);
  EXPECT_FALSE(it::Exists(c + "/AUTOEXEC.BAK"));
}

// Without COMSPEC the first drive from C: that is no diskette drive and
// holds the file.
TEST_F(UpdateTest, WithoutComspecTheFirstNonDisketteDriveWithTheFile) {
  std::string c = Drive('C'), d = Drive('D', "floppy=4"), e = Drive('E'), f = Drive('F');
  it::WriteFile(d + "/AUTOEXEC.BAT", kOld);
  it::WriteFile(e + "/AUTOEXEC.BAT", kOld);
  it::WriteFile(f + "/AUTOEXEC.BAT", kOld);
  Option("--env", "COMSPEC=");
  Start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(it::ReadFile(e + "/AUTOEXEC.BAT"), kNew);
  EXPECT_EQ(it::ReadFile(d + "/AUTOEXEC.BAT"), kOld);
  EXPECT_EQ(it::ReadFile(f + "/AUTOEXEC.BAT"), kOld);
}

TEST_F(UpdateTest, NoFileAnywhere) {
  Drive('C');
  Drive('D');
  Option("--env", "COMSPEC=");
  Start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(Messages(), std::vector<std::string>{"ERROR: Could not find AUTOEXEC.BAT     "});
}

// Bytes behind a NUL stay: the whole text is written back.
TEST_F(UpdateTest, AFileWithANulIsWrittenWhole) {
  std::string c = Drive('C');
  std::string old("@ECHO OFF\r\nREM \0\0x\r\nPATH=C:\\DOS\r\nSET A=B\r\n", 40);
  it::WriteFile(c + "/AUTOEXEC.BAT", old);
  Start();
  AutoexecUpdate("C:\\PLV3");
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAT"),
            std::string("@ECHO OFF\r\nREM \0\0x\r\nPATH=C:\\PLV3;C:\\DOS\r\nSET A=B\r\n", 48));
  EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAK"), old);
}

TEST_F(UpdateTest, FailureRows) {
  std::string big(60000, 'x');
  std::string huge = "PATH=C:\\DOS\r\n" + std::string(65530, 'R');
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::pair<std::string, std::string>> options;
    const char* message;
    bool changed;               // AUTOEXEC.BAT has the new text
    bool backed_up;             // AUTOEXEC.BAK holds the old text
    bool empty_backup = false;  // AUTOEXEC.BAK was made but not written
  } cases[] = {
      {"open", kOld, {{"--fault", "C:\\AUTOEXEC.BAT=open"}}, "ERROR: Could not open AUTOEXEC.BAT     ", false, false},
      {"memory",
       "PATH=C:\\DOS\r\n" + big,
       {{"--heap", "40000"}},
       "ERROR: Not enough memory to change AUTOEXEC.BAT      ",
       false,
       false},
      {"read", kOld, {{"--fault", "C:\\AUTOEXEC.BAT=read"}}, "ERROR: Could not read AUTOEXEC.BAT    ", false, false},
      // Without a complete backup AUTOEXEC.BAT stays as it is.
      {"backup create",
       kOld,
       {{"--fault", "C:\\AUTOEXEC.BAK=create"}},
       "ERROR: Could not create AUTOEXEC.BAK     ",
       false,
       false},
      {"backup write",
       kOld,
       {{"--fault", "C:\\AUTOEXEC.BAK=write"}},
       "ERROR: Could not write AUTOEXEC.BAK       ",
       false,
       false,
       true},
      {"write back",
       kOld,
       {{"--fault", "C:\\AUTOEXEC.BAT=write"}},
       "ERROR: Could not write AUTOEXEC.BAT       ",
       false,
       true},
      {"too large", huge, {}, "ERROR: AUTOEXEC.BAT is too large to be changed", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pc::dos_reset();
    pc::text_log_clear();
    msg_to_Klick = 0;
    std::string c = Drive('C');
    it::WriteFile(c + "/AUTOEXEC.BAT", k.file);
    for (const auto& [name, value] : k.options) Option(name, value);
    Start();
    AutoexecUpdate("C:\\PLV3");
    EXPECT_EQ(Messages(), std::vector<std::string>{k.message});
    EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAT"), k.changed ? Changed(k.file, "C:\\PLV3") : k.file);
    if (k.backed_up) {
      EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAK"), k.file);
    } else if (k.empty_backup) {
      EXPECT_TRUE(it::Exists(c + "/AUTOEXEC.BAK"));
      EXPECT_EQ(it::ReadFile(c + "/AUTOEXEC.BAK"), "");
    } else if (!k.changed) {
      EXPECT_FALSE(it::Exists(c + "/AUTOEXEC.BAK"));
    }
  }
}

}  // namespace
