/*
 * Runs the installed program as a separate process and checks what a user sees: exit code, both
 * output streams and the files it writes. Each test gets its own folder through the Host fixture,
 * puts scripts into it, and starts the program there with run(). Table rows drive the tests for
 * bad input and for the program name. Two further tests compare the help text with the man page
 * and the README, so that the three stay in step.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host_files.h"
#include "process.h"
#include "rows.h"
#include "images.h"

namespace {

struct Result {
  int code;
  std::string out, err;
};

class Host : public ::testing::Test {
 protected:
  // With an empty folder name, file() would give paths directly under the root directory, so the
  // test stops here.
  void SetUp() override { ASSERT_NE(dir, ""); }

  std::string file(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& text) const { testsupport::write_file(file(name), text); }
  static std::string read(const std::string& path) { return testsupport::read_file(path); }
  // Runs install (or exe) with the arguments, split at blanks, in a fresh
  // drive folder as A:.
  // stdin_name is a file of the folder; stdout_path, when given, takes the
  // standard output instead of Result::out.
  Result run(const std::string& args, const std::string& exe = INSTALL_BIN, const std::string& stdin_name = "",
             const std::string& stdout_path = "") const {
    testsupport::Command command;
    command.argv = {exe};
    std::istringstream words(args);
    // Splits at blanks without any quoting, so an argument or path that contains a blank cannot be
    // passed.
    for (std::string w; words >> w;) command.argv.push_back(w);
    command.cwd = dir;
    if (!stdin_name.empty()) command.stdin_path = file(stdin_name);
    command.stdout_path = stdout_path;
    testsupport::Ran r = testsupport::run(command);
    return {r.exit_code, r.out, r.err};
  }
  testsupport::TempDir folder{"plv3_host"};
  // Refers to the path held by folder. Members are initialised in the order they are declared, so
  // folder has to stay above it.
  const std::string& dir = folder.path();
};

// Started without drives in a folder that is no installation medium,
// install names on standard error what the folder lacks, once, before the
// program runs; drives given on the command line are the user's choice.
TEST_F(Host, AStartFolderThatIsNoMediumIsWarnedAbout) {
  // In the order in which the warning names them. KRM_AICO is missing here because it is a folder,
  // which the loop below could not create as a file.
  const std::string medium[] = {"IOVL.RES", "KRM.BA~",      "PLAVORK3.EX~", "RESOURCE.KR~",
                                "WAIT.CO~", "PLAVORK3.DO~", "EINSTELL.KR~"};
  const std::string kWarning = "install: warning: A:\\ is not an installation medium; missing:";
  const char* old_xdg = ::getenv("XDG_DATA_HOME");
  // A copy, because the setenv() below may invalidate the pointer from getenv(). Later old_xdg
  // only tells whether the variable was set.
  std::string saved = old_xdg ? old_xdg : "";
  ::setenv("XDG_DATA_HOME", file("data").c_str(), 1);  // drive C: by default
  write("esc.txt", "key Esc\n");
  Result r = run("--headless --script esc.txt");
  EXPECT_EQ(r.err, kWarning +
                       " IOVL.RES KRM.BA~ PLAVORK3.EX~ RESOURCE.KR~ WAIT.CO~ PLAVORK3.DO~ EINSTELL.KR~ "
                       "KRM_AICO\n");
  EXPECT_EQ(run("--headless --script esc.txt --drive A=" + dir).err, "") << "drives given";
  // Leaves out a single file, which shows that the warning names just what is missing and not the
  // whole list.
  for (const std::string& name : medium)
    if (name != "WAIT.CO~") write(name, "x");
  r = run("--headless --script esc.txt");
  EXPECT_EQ(r.err, kWarning + " WAIT.CO~ KRM_AICO\n");
  write("WAIT.CO~", "x");
  ASSERT_EQ(mkdir(file("KRM_AICO").c_str(), 0700), 0);
  r = run("--headless --script esc.txt");
  EXPECT_EQ(r.err, "") << "a medium";
  // Restores the environment for later tests in this process. A variable that was not set is
  // removed, not left behind empty.
  if (old_xdg)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(Host, EgaAdapterIsRefusedWithTheVgaLine) {
  Result r = run("--headless --adapter ega --drive C=" + dir);
  // The refusal is a normal end of the program: code 0, and the message on standard output,
  // trailing blanks included.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "A VGA Graphics Card is required.     \n");
}

TEST_F(Host, NoAdapterIsRefusedToo) {
  Result r = run("--headless --adapter none --drive C=" + dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "A VGA Graphics Card is required.     \n");
}

TEST_F(Host, ScriptedRunWritesScreenshotStateAndTones) {
  // The script takes one screenshot itself while the program runs; the one from the command line
  // is written in addition. Both must be full 640 x 480 pictures.
  write("s.txt", "wait 100\nscreenshot " + file("mid.png") + "\nkey Esc\n");
  Result r = run("--headless --script s.txt --screenshot " + file("end.png") + " --state " + file("state.json") +
                 " --tones " + file("tones.txt") + " --drive C=" + dir);
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* png : {"mid.png", "end.png"}) {
    testsupport::Image image;
    ASSERT_TRUE(testsupport::read_png(file(png), &image)) << png;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
  }
  std::string state = read(file("state.json"));
  EXPECT_NE(state.find("\"exit_code\": 0"), std::string::npos) << state;
  EXPECT_NE(state.find("\"script_done\": true"), std::string::npos) << state;
  EXPECT_NE(state.find("\"cwd\": \"C:\\\\\""), std::string::npos) << state;
  // Only the existence of the file is checked, so a run without any tone passes.
  EXPECT_TRUE(std::ifstream(file("tones.txt")).good());
}

TEST_F(Host, ScriptRunningOutEndsWithCodeThreeAndANullExitCode) {
  // The script has no key that ends the program, so it is still running when the lines are used
  // up. That gives code 3, and null in place of an exit code.
  write("s.txt", "wait 10\n");
  Result r = run("--headless --script s.txt --state " + file("state.json") + " --drive C=" + dir);
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("script ran out"), std::string::npos) << r.err;
  std::string state = read(file("state.json"));
  EXPECT_NE(state.find("\"exit_code\": null"), std::string::npos) << state;
}

struct BadInputRow {
  const char* name;
  const char* args;
  const char* says;  // part of stderr
};

// Each row must end with code 2. The text in says is only a part of the message, so the wording
// around it may change. missing.txt is named here but not written by the test.
const BadInputRow kBadInputRows[] = {
    {.name = "unknown_option", .args = "--frobnicate", .says = "frobnicate"},
    {.name = "unknown_adapter", .args = "--adapter cga", .says = "--adapter"},
    {.name = "bad_script_line", .args = "--headless --script bad.txt", .says = "script line 2"},
    {.name = "missing_script", .args = "--headless --script missing.txt", .says = "missing.txt"},
    {.name = "screenshot_to_standard_output",
     .args = "--headless --screenshot -",
     .says = "--screenshot writes a PNG file, not standard output"},
    {.name = "text_screen_to_standard_output",
     .args = "--headless --text-screen=-",
     .says = "--text-screen writes a PNG file, not standard output"},
    {.name = "recording_into_no_folder",
     .args = "--headless --record no/such/run.gif",
     .says = "cannot write no/such/run.gif: No such file or directory"},
    {.name = "script_recorded_headless",
     .args = "--headless --record-script s.txt",
     .says = "--record-script needs the window"},
};

class BadHostInput : public Host, public ::testing::WithParamInterface<BadInputRow> {};

TEST_P(BadHostInput, GivesCodeTwo) {
  const BadInputRow& c = GetParam();
  write("bad.txt", "key Tab\nwiggle\n");
  Result r = run(c.args);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(, BadHostInput, ::testing::ValuesIn(kBadInputRows), testsupport::RowName());

TEST_F(Host, HelpListsTheHostOptions) {
  Result r = run("--help");
  EXPECT_EQ(r.code, 0);
  for (const char* option : {"--headless", "--script", "--screenshot", "--tones", "--state", "--adapter", "--no-mouse",
                             "--drive", "--cd", "--env", "--heap", "--fault"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The man page names, in bold, every option, script command and drive
// option that --help lists.
TEST_F(Host, ManPageNamesEverythingTheHelpLists) {
  // An option counts only at the start of a line or after a blank or comma, so a dash inside a
  // word is no match. Commands are indented by exactly two blanks and drive options by six, which
  // keeps the two patterns apart. Drive options may carry a value, as in ioctl=failing, or end in
  // a bare equals sign, as in floppy=.
  const std::regex option("(^|[ ,])(-h|--[a-z][a-z-]*)"), command("^  ([a-z]+)\\b"),
      drive_option("^      ([a-z]+(=[a-z]+|=)?)");
  std::set<std::string> names;
  std::istringstream help(run("--help").out);
  for (std::string line; std::getline(help, line);) {
    for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m) names.insert((*m)[2]);
    std::smatch m;
    if (std::regex_search(line, m, command) || std::regex_search(line, m, drive_option)) names.insert(m[1]);
  }
  // One or more samples of each kind. If the layout of the help changed and a pattern found
  // nothing, the comparison with the man page would otherwise pass with names missing.
  for (const char* name : {"--drive", "--version", "-h", "key", "fault", "floppy=", "ro", "ioctl=failing"})
    EXPECT_EQ(names.count(name), 1u) << name << " not found in the help";
  std::string page = read(MAN_PAGE);
  ASSERT_FALSE(page.empty()) << MAN_PAGE;
  for (const std::string& name : names) EXPECT_NE(page.find("*" + name + "*"), std::string::npos) << name;
}

// The README's table of script lines is the one --help prints, row for row.
TEST_F(Host, ReadmeListsTheScriptLinesOfTheHelp) {
  // In the help, single blanks belong to the script line and two or more separate it from its
  // description. The README has the same two parts as table cells, the first in backquotes.
  const std::regex help_row("^  (\\S+(?: \\S+)*)  +(.*)$"), readme_row("^\\| `(.*)` \\| (.*) \\|$");
  std::vector<std::string> from_help, from_readme;
  std::istringstream help(run("--help").out);
  bool in_table = false;
  for (std::string line; std::getline(help, line);) {
    std::smatch m;
    // The table ends at the first line that is no row. This test comes before the flag is set
    // below, so the heading itself is neither taken as a row nor ends the table.
    if (in_table && !std::regex_match(line, m, help_row)) break;
    if (in_table) from_help.push_back(m[1].str() + " | " + m[2].str());
    in_table = in_table || line == "Script lines (# starts a comment):";
  }
  std::istringstream readme(read(README));
  in_table = false;
  for (std::string line; std::getline(readme, line);) {
    std::smatch m;
    // The rule under the heading does not fit the row pattern and would end the table before its
    // first row.
    if (in_table && line == "|---|---|") continue;
    if (in_table && !std::regex_match(line, m, readme_row)) break;
    if (in_table) from_readme.push_back(m[1].str() + " | " + m[2].str());
    in_table = in_table || line == "| Script line | What it does |";
  }
  // Two empty lists would be equal, so the help must have yielded a real table first. The
  // comparison then includes the order of the rows.
  ASSERT_GT(from_help.size(), 10u);
  EXPECT_EQ(from_readme, from_help);
}

// The version and the help on stdout with code 0, a usage error on stderr
// with code 2, each under the name the program was started under: the
// The script from standard input, and each result file onto standard
// output behind the program's closing line: the same text as in a file.
TEST_F(Host, DashIsStandardInputAndOutput) {
  write("s.txt", "key Alt+S\nwait 500\nkey Esc\n");  // the refused start beeps
  const std::string drives = " --drive C=" + dir;
  for (const char* option : {"--state", "--tones", "--text-log"}) {
    SCOPED_TRACE(option);
    Result to_file = run("--headless --script s.txt " + std::string(option) + " result.txt" + drives);
    ASSERT_EQ(to_file.code, 0) << to_file.err;
    const std::string result = read(file("result.txt"));
    // An empty result would make the comparison with standard output below prove nothing.
    ASSERT_NE(result, "");
    Result to_stdout = run("--headless --script - " + std::string(option) + " -" + drives, INSTALL_BIN, "s.txt");
    EXPECT_EQ(to_stdout.code, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.err, "");
    // The program's own output comes first and the result follows unchanged, with nothing in
    // between.
    EXPECT_EQ(to_stdout.out, to_file.out + result);
  }
  // Reading the script from standard input is fine here; the two results that both want standard
  // output are what gets refused.
  Result r = run("--headless --script - --state - --tones -" + drives, INSTALL_BIN, "s.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "install: only one of --tones, --state and --text-log can write to standard output (-)\n"
            "Try 'install --help'.\n");
}

// -- ends the options; the installer takes no arguments behind it.
TEST_F(Host, TwoDashesEndTheOptions) {
  write("s.txt", "key Esc\n");
  Result r = run("--headless --script s.txt --drive C=" + dir + " --");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Behind the two dashes --help is an ordinary argument, so no help appears and the run ends as a
  // usage error.
  r = run("-- --help");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "install: unexpected argument '--help'\nTry 'install --help'.\n");
}

// As gzip does: help and version that cannot be written end with 1 and a
// message.
TEST_F(Host, HelpOntoAFullDiskFails) {
  for (const char* args : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(args);
    // On Linux every write to /dev/full fails as if the disk were full. The code is 1 here, unlike
    // the 2 of a usage error.
    Result r = run(args, INSTALL_BIN, "", "/dev/full");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "install: cannot write standard output: No space left on device\n");
  }
}

// program itself, or plv3-install, a link to it in the test's folder (%F).
struct NameRow {
  const char* name;
  std::string exe;
  std::string args;
  int code;
  std::string out = "";      // all of stdout, unless help_as is given
  const char* help_as = "";  // stdout is the help under this program name
  std::string err = "";
};

// Rows that give neither out nor help_as expect standard output to be empty, as the usage errors
// do.
const NameRow kNameRows[] = {
    {.name = "version", .exe = INSTALL_BIN, .args = "--version", .code = 0, .out = "install " PLV3_VERSION "\n"},
    {.name = "help", .exe = INSTALL_BIN, .args = "-h", .code = 0, .help_as = "install"},
    {.name = "linked_version",
     .exe = "./plv3-install",
     .args = "--version",
     .code = 0,
     .out = "plv3-install " PLV3_VERSION "\n"},
    {.name = "linked_help", .exe = "./plv3-install", .args = "-h", .code = 0, .help_as = "plv3-install"},
    {.name = "linked_long_help", .exe = "./plv3-install", .args = "--help", .code = 0, .help_as = "plv3-install"},
    {.name = "linked_unknown_option",
     .exe = "./plv3-install",
     .args = "--frobnicate",
     .code = 2,
     .err = "plv3-install: unknown option '--frobnicate'\nTry 'plv3-install --help'.\n"},
    {.name = "linked_unexpected_argument",
     .exe = "./plv3-install",
     .args = "-x",
     .code = 2,
     .err = "plv3-install: unexpected argument '-x'\nTry 'plv3-install --help'.\n"},
    {.name = "linked_bad_script",
     .exe = "./plv3-install",
     .args = "--headless --script eject.txt --drive C=.",
     .code = 2,
     .err = "plv3-install: script line 1: no drive Z in the drive map\nTry 'plv3-install --help'.\n"},
    {.name = "linked_by_its_whole_path",
     .exe = "%F/plv3-install",
     .args = "--scale",
     .code = 2,
     .err = "plv3-install: option --scale needs a value\nTry 'plv3-install --help'.\n"},
};

class AnswersUnderTheName : public Host, public ::testing::WithParamInterface<NameRow> {};

TEST_P(AnswersUnderTheName, ItWasStartedUnder) {
  const NameRow& c = GetParam();
  // The link lies in the folder where run() starts the program, which is why the rows can name it
  // ./plv3-install.
  ASSERT_EQ(symlink(INSTALL_BIN, file("plv3-install").c_str()), 0);
  // No row maps a drive Z, so this script fails on its first line.
  write("eject.txt", "drive Z eject\n");
  std::string out = c.out;
  // The expected help is the program's own with the name in the usage line replaced. The check on
  // its beginning must come first, because the line after it cuts off that many characters.
  if (*c.help_as) {
    const std::string help = run("--help").out, start = "Usage: install";
    ASSERT_EQ(help.rfind(start + " [HOST OPTIONS]\n", 0), 0u) << help;
    out = "Usage: " + std::string(c.help_as) + help.substr(start.size());
  }
  std::string exe = c.exe;
  // The table is built before any test folder exists, so the folder's path can only be filled in
  // here. Messages must still use the last part of the path as the name.
  if (exe.rfind("%F", 0) == 0) exe.replace(0, 2, dir);
  Result r = run(c.args, exe);
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(, AnswersUnderTheName, ::testing::ValuesIn(kNameRows), testsupport::RowName());

}  // namespace
