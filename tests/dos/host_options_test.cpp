// The host options and script lines of the DOS, the default drives and
// the state a run leaves.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "dos_fixture.h"
#include "host.h"

namespace dostest {
namespace {

using HostOptionTest = DosTest;

TEST_F(HostOptionTest, BadOptionsAndScriptLinesAreRefusedWithAReason) {
  std::string dir = folder();
  struct Case {
    // Each row must be refused when the option is given, before any start.
    const char* name;
    std::string value;
  } options[] = {
      {"--drive", "Q"},
      {"--drive", "1=" + dir},
      {"--drive", "C=" + dir + "/none"},
      {"--drive", "C=" + dir + ",floppy=7"},
      {"--drive", "C=" + dir + ",spc=3"},
      {"--drive", "C=" + dir + ",ioctl=sometimes"},
      {"--drive", "C=" + dir + ",oem=TOOLONGNAME"},
      {"--drive", "C=" + dir + ",free=lots"},
      {"--drive", "C=" + dir + ",fast"},
      {"--heap", "much"},
      {"--env", "=X"},
      {"--cd", "PLV3"},
      {"--fault", "C:\\X.TXT"},
      {"--fault", "C:\\X.TXT=erase"},
      {"--fault", "C:\\X.TXT=open,critical=99"},
      {"--fault", "C:\\X.TXT=open,critical=2,ro"},
  };
  for (const Case& k : options) {
    SCOPED_TRACE(std::string(k.name) + " " + k.value);
    std::string error;
    EXPECT_EQ(pc::dos_host_option(k.name, k.value, &error), -1);
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  // 0 sets these apart from a refusal, which is -1 with a reason; the script line "key" further
  // down gets the same.
  EXPECT_EQ(pc::dos_host_option("--headless", "", &error), 0);
  EXPECT_TRUE(pc::dos_option_takes_value("--drive"));
  EXPECT_FALSE(pc::dos_option_takes_value("--headless"));

  map('C');
  option("--drive", "D=" + dir);
  // Drive letters ignore case, so d is the D just mapped.
  EXPECT_EQ(pc::dos_host_option("--drive", "d=" + dir, &error), -1);  // given twice
  // Script lines act on a running DOS: the rows below name C:, which is mapped, and E:, which is
  // not.
  start();
  const std::vector<std::string> lines[] = {
      {"drive", "E", "insert"},
      {"drive", "C", "shake"},
      {"drive", "C"},
      {"drive", "C", "readerror"},
      {"fault", "C:\\X.TXT"},
      {"fault", "X.TXT", "open"},
      {"fault", "E:\\X.TXT", "open"},
      {"fault", "C:\\X.TXT", "open", "critical=x"},
  };
  for (const auto& words : lines) {
    SCOPED_TRACE(words.size() > 1 ? words[1] : words[0]);
    // The string is shared by all rows, so without this an old message would hide a refusal that
    // gives no reason.
    error.clear();
    EXPECT_EQ(pc::dos_script_line(words, &error), -1);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(pc::dos_script_line({"key", "Tab"}, &error), 0);
  EXPECT_NE(pc::dos_host_help().find("--drive L=DIR"), std::string::npos);
}

TEST_F(HostOptionTest, CdEnvironmentAndCwdState) {
  std::string c = map('C');
  std::filesystem::create_directories(c + "/INSTALL/DISK1");
  // The path is given in lower case, but the current directory must come back in capitals.
  option("--cd", "C:\\install\\disk1");
  option("--env", "COMSPEC=D:\\DOS\\COMMAND.COM");
  option("--env", "path=C:\\DOS");
  // An empty value removes the variable. It was set as "path" and is removed as "PATH", so names
  // ignore case too.
  option("--env", "PATH=");
  start();
  EXPECT_EQ(pc::dos_cwd(), "C:\\INSTALL\\DISK1");
  EXPECT_STREQ(pc::getenv("COMSPEC"), "D:\\DOS\\COMMAND.COM");
  EXPECT_EQ(pc::getenv("PATH"), nullptr);
  ASSERT_EQ(pc::chdir("\\"), 0);
  EXPECT_EQ(pc::dos_cwd(), "C:\\");

  // The reset also drops the options, so COMSPEC falls back to its default and C: has to be mapped
  // again.
  pc::dos_reset();
  EXPECT_STREQ(pc::getenv("COMSPEC"), "C:\\COMMAND.COM");
  map('C');
  option("--cd", "C:\\NOWHERE");
  std::string error;
  // The missing folder shows only at the start, so dos_start is called directly to get at its
  // failure; the message must name the folder.
  EXPECT_FALSE(pc::dos_start(&error));
  EXPECT_NE(error.find("NOWHERE"), std::string::npos);
}

// Paths in options and script lines are UTF-8: the DOS gets their code
// page 437 bytes; one the code page cannot spell is refused.
TEST_F(HostOptionTest, PathsInOptionsAreUtf8) {
  std::string c = map('C');
  std::filesystem::create_directories(c + "/PRODUKTE/GR\xC3\x9CN");
  testsupport::write_file(c + "/PRODUKTE/GR\xC3\x9CN/A.TXT", "a");
  // The option spells the folder with a small umlaut (C3 BC) while the host has the capital (C3
  // 9C), so matching must fold case beyond ASCII.
  option("--cd", "C:\\produkte\\gr\xC3\xBCn");
  option("--fault", "C:\\PRODUKTE\\GR\xC3\x9CN\\A.TXT=open");
  start();
  // In code page 437 the capital umlaut is the single byte 9A.
  EXPECT_EQ(pc::dos_cwd(), "C:\\PRODUKTE\\GR\x9AN");
  // The fault was set with the full path and the file is opened by a bare name from the current
  // directory; both must lead to the same file.
  EXPECT_EQ(pc::open("A.TXT", pc::O_RDONLY), -1) << "the fault is armed on the file";
  EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied);
  std::string error;
  // These three bytes are the euro sign, which code page 437 lacks. The message repeats the path
  // in UTF-8, as it was given.
  EXPECT_EQ(pc::dos_script_line({"fault", "C:\\\xE2\x82\xAC", "open"}, &error), -1);
  EXPECT_EQ(error, "no valid DOS path 'C:\\\xE2\x82\xAC'");
}

// Without --cd the current drive is A: when it is mapped, else the lowest
// letter mapped, whatever the order of the options.
TEST_F(HostOptionTest, TheCurrentDriveIsTheLowestMapped) {
  struct Case {
    const char* letters;  // in the order of the options
    const char* cwd;
  };
  // "ZDE" starts on D: although Z: was given first, and "CA" on A: although C: came before it.
  for (const Case& c : {Case{"CA", "A:\\"}, Case{"DC", "C:\\"}, Case{"B", "B:\\"}, Case{"ZDE", "D:\\"}}) {
    pc::dos_reset();
    for (const char* l = c.letters; *l; ++l) map(*l);
    start();
    EXPECT_EQ(pc::dos_cwd(), c.cwd) << c.letters;
  }
}

// C: is under the data folder the program's identity names.
TEST_F(HostOptionTest, WithoutDrivesTheStartFolderIsAAndCIsPersistent) {
  // The identity supplies the folder name plv3-test that the paths below are built on.
  pc::set_identity({"tester", "plv3-test", "Test"});
  std::string data = folder(), here = folder();
  const char* old_xdg = ::getenv("XDG_DATA_HOME");
  // The text is copied because the pointer from getenv may not survive the setenv that follows.
  std::string saved = old_xdg ? old_xdg : "";
  std::string old_cwd = std::filesystem::current_path();
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  // This has to happen before the start, which takes the current folder as A: when no drive is
  // mapped.
  std::filesystem::current_path(here);
  testsupport::write_file(here + "/IOVL.RES", "x");
  start();
  EXPECT_EQ(pc::dos_cwd(), "A:\\");
  EXPECT_EQ(pc::access("A:\\IOVL.RES", 0), 0);
  EXPECT_EQ(pc::mkdir("C:\\PLV3"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(data + "/plv3-test/C/PLV3"));
  // The help shows both the folder in use now and the general rule for finding it.
  EXPECT_NE(pc::dos_host_help().find(data + "/plv3-test/C"), std::string::npos);
  EXPECT_NE(pc::dos_host_help().find("($XDG_DATA_HOME/plv3-test/C, else ~/.local/share/plv3-test/C)"),
            std::string::npos);
  pc::set_identity({});
  // The current folder and the environment belong to the whole process, so later tests would
  // inherit them.
  std::filesystem::current_path(old_cwd);
  // A variable that was unset must be unset again; setting it to an empty text would not be the
  // same.
  if (old_xdg)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace dostest
