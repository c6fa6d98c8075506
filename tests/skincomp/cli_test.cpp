// The built program: switches, the notice, the report texts, standard input, the
// compiled file on disk and the exit codes of failures.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_files.h"
#include "process.h"
#include "rows.h"
#include "skincomp.h"

namespace {

namespace fs = std::filesystem;

// The smallest complete description: one end line for each of the four sections and no items. Each
// line ends with CR LF because an LF alone does not end a line for the compiler, as the LfRow
// cases show.
const std::string kEndLinesOnly = "<Bitmap>\r\n<Button>\r\n<Mouse>\r\n<Icon>\r\n";

using testsupport::read_file;
using testsupport::write_file;

// One start of the program. The constructor's defaults let a row give only its parameters: input
// is then empty, the console is captured and no limit applies.
struct Invocation {
  Invocation(std::vector<std::string> a, std::string in = "/dev/null", std::string out = "",
             std::optional<std::pair<int, rlim_t>> lim = {})
      : args(std::move(a)), stdin_path(std::move(in)), stdout_path(std::move(out)), limit(lim) {}
  std::vector<std::string> args;
  // Joined to the working folder by launch, so "." means that folder, while "/dev/null" stays as
  // it is.
  std::string stdin_path;
  std::string stdout_path;  // empty: captured
  // A resource such as RLIMIT_FSIZE and the limit to set for it; without a value no limit is asked
  // for.
  std::optional<std::pair<int, rlim_t>> limit;
  // Not a constructor parameter: a test that starts the program under another name sets it
  // afterwards, as the symbolic link test does.
  std::string program = SKINCOMP_BIN;
};

struct Outcome {
  int exit_code;
  std::string console;
};

// One fresh working folder per test, holding "in.txt" with the four end lines.
class Cli : public ::testing::Test {
 protected:
  // The fatal assertion keeps the test body from running without a temporary folder. With an empty
  // path, "in.txt" would be written to, and looked for in, the current directory of the test
  // process.
  void SetUp() override {
    ASSERT_NE(temp_.path(), "");
    write_file(dir_ / "in.txt", kEndLinesOnly);
  }

  // Puts the program name before the parameters and starts it in the test's folder, so relative
  // names in a row mean files there. A negative exit code stands for a run that did not end
  // normally; it is reported here, which leaves the callers to compare codes and texts only.
  Outcome launch(const Invocation& run) const {
    testsupport::Command command;
    command.argv = {run.program};
    command.argv.insert(command.argv.end(), run.args.begin(), run.args.end());
    command.cwd = dir_;
    command.stdin_path = dir_ / run.stdin_path;  // an absolute path as it is
    command.stdout_path = run.stdout_path;
    command.limit = run.limit;
    testsupport::Ran r = testsupport::run(command);
    EXPECT_GE(r.exit_code, 0) << "the program did not end normally";
    return {r.exit_code, r.out};
  }

  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
  std::string contents(const std::string& name) const { return read_file(dir_ / name); }

  // Must stay declared before dir_: members are initialised in the order of declaration, and dir_
  // takes its path from this one.
  testsupport::TempDir temp_{"skincomp_cli"};
  fs::path dir_ = temp_.path();
};

// The brief report of a description without items. The input name is repeated as it was typed, for
// example "./--version", not as a resolved path.
std::string brief_log(const std::string& input) {
  return "Opened " + input +
         " for input...\r\nSkin.......done\r\nButton.....done\r\n"
         "Mouse......done\r\nIcons......done\r\nClosed " +
         input + " for skinning.\r\n";
}

// The detailed report of the same description: the line breaks after each section's dots, since
// item lines would come before "done". With an empty name, as for standard input, two blanks stand
// between "Opened" and "for".
std::string detailed_log(const std::string& input) {
  return "Opened " + input +
         " for input...\r\nSkin.......\r\ndone\r\nButton.....\r\ndone\r\n"
         "Mouse......\r\ndone\r\nIcons......\r\ndone\r\nClosed " +
         input + " for skinning.\r\n";
}

// Takes the lines from the program's own block, so the rows using it check how the notice is
// printed: an empty line first, then CR LF after each line. The Notice test checks the form of the
// lines themselves.
std::string notice_text() {
  std::string text = "\r\n";
  for (std::string_view line : skincomp::NoticeBlock()) text += std::string(line) + "\r\n";
  return text;
}

// What kEndLinesOnly compiles to: 29 zero bytes. The parentheses matter, because braces would make
// a string of two characters, 29 and 0.
const std::string kEndRecords(29, '\0');

// A row that leaves out console and output demands an empty console and no compiled file, so the
// defaults are expectations too.
struct SwitchRow {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string console = "";
  std::string output = "";  // the file that must hold the compiled bytes; empty: none written
};

// The rows for help and for a call without parameters expect nothing on the captured console, no
// compiled file and exit code 0. Where an input is compiled and the output name is missing or
// empty, "vantel.skn" is expected.
std::vector<SwitchRow> switch_rows() {
  // The name follows in parentheses exactly as given, which shows that the parameter was taken as
  // the input name and not as a switch.
  const std::string not_found = "Run-time error 2: file not found ";
  return {
      {.name = "no_parameter", .args = {}, .exit_code = 0},
      {.name = "dash_h", .args = {"-h", "in.txt"}, .exit_code = 0},
      {.name = "slash_question_mark", .args = {"/?", "in.txt"}, .exit_code = 0},
      {.name = "double_dash_help", .args = {"--help"}, .exit_code = 0},
      {.name = "notice_before_files", .args = {"-l", "in.txt", "out.skn"}, .exit_code = 0, .console = notice_text()},
      {.name = "notice_alone", .args = {"/l"}, .exit_code = 0, .console = notice_text()},
      {.name = "input_alone",
       .args = {"in.txt"},
       .exit_code = 0,
       .console = brief_log("in.txt"),
       .output = "vantel.skn"},
      {.name = "third_parameter_ignored",
       .args = {"in.txt", "out.skn", "extra"},
       .exit_code = 0,
       .console = brief_log("in.txt"),
       .output = "out.skn"},
      {.name = "detailed",
       .args = {"/n", "in.txt"},
       .exit_code = 0,
       .console = detailed_log("in.txt"),
       .output = "vantel.skn"},
      {.name = "detailed_vn_with_output",
       .args = {"/vn", "in.txt", "out.skn"},
       .exit_code = 0,
       .console = detailed_log("in.txt"),
       .output = "out.skn"},
      {.name = "detailed_empty_output_name",
       .args = {"/n", "in.txt", ""},
       .exit_code = 0,
       .console = detailed_log("in.txt"),
       .output = "vantel.skn"},
      // Case matters, and a parameter that is no switch is the input name.
      {.name = "upper_case_dash_h_is_a_name",
       .args = {"-H", "in.txt"},
       .exit_code = 2,
       .console = not_found + "(-H)\r\n"},
      {.name = "upper_case_slash_n_is_a_name",
       .args = {"/N", "in.txt"},
       .exit_code = 2,
       .console = not_found + "(/N)\r\n"},
      {.name = "upper_case_dash_l_is_a_name", .args = {"-L"}, .exit_code = 2, .console = not_found + "(-L)\r\n"},
      {.name = "unknown_switch_is_a_name", .args = {"/x", "in.txt"}, .exit_code = 2, .console = not_found + "(/x)\r\n"},
      // The version, and a file of that name given with its folder.
      {.name = "version", .args = {"--version"}, .exit_code = 0, .console = "skincomp " PLV3_VERSION "\n"},
      {.name = "version_before_files",
       .args = {"--version", "in.txt", "out.skn"},
       .exit_code = 0,
       .console = "skincomp " PLV3_VERSION "\n"},
      {.name = "input_named_version_with_its_folder",
       .args = {"./--version"},
       .exit_code = 0,
       .console = brief_log("./--version"),
       .output = "vantel.skn"},
      {.name = "other_case_version_is_a_name",
       .args = {"--Version"},
       .exit_code = 2,
       .console = not_found + "(--Version)\r\n"},
      {.name = "output_named_version",
       .args = {"in.txt", "--version"},
       .exit_code = 0,
       .console = brief_log("in.txt"),
       .output = "--version"},
      // After "--" as parameter 1 no parameter is a switch.
      {.name = "options_end_then_a_name_like_a_switch",
       .args = {"--", "--version", "out.skn"},
       .exit_code = 0,
       .console = brief_log("--version"),
       .output = "out.skn"},
      {.name = "options_end_then_the_notice_switch",
       .args = {"--", "-l"},
       .exit_code = 2,
       .console = not_found + "(-l)\r\n"},
      {.name = "options_end_then_the_detail_switch",
       .args = {"--", "/n", "in.txt"},
       .exit_code = 2,
       .console = not_found + "(/n)\r\n"},
      {.name = "options_end_alone", .args = {"--"}, .exit_code = 0},
      // Arguments of blanks and control characters only are no parameters.
      {.name = "empty_argument", .args = {""}, .exit_code = 0},
      {.name = "blank_and_control_arguments", .args = {" ", "\t\x01"}, .exit_code = 0},
      {.name = "empty_argument_then_help", .args = {"", "-h", "in.txt"}, .exit_code = 0},
      {.name = "empty_argument_then_input",
       .args = {"", "in.txt"},
       .exit_code = 0,
       .console = brief_log("in.txt"),
       .output = "vantel.skn"},
      {.name = "blanks_between_the_parameters",
       .args = {" \t", "/n", "\x1f", "in.txt", "", "out.skn"},
       .exit_code = 0,
       .console = detailed_log("in.txt"),
       .output = "out.skn"},
  };
}

// Cli already derives from testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Switches : public Cli, public ::testing::WithParamInterface<SwitchRow> {};

TEST_P(Switches, ChooseTheReportAndTheFiles) {
  const SwitchRow& c = GetParam();
  // Gives the rows that read a file called "--version" something to open, and shows in the version
  // rows that the switch wins even when such a file exists. The row that writes to that name must
  // find it absent, so that the file checked afterwards comes from the run.
  if (c.output != "--version") write_file(dir_ / "--version", kEndLinesOnly);
  Outcome o = launch({c.args});
  EXPECT_EQ(o.exit_code, c.exit_code);
  EXPECT_EQ(o.console, c.console);
  // Both usual output names are checked in each row, so a file made under the wrong name fails the
  // test. With output "out.skn", for example, "vantel.skn" must not exist.
  EXPECT_EQ(exists("vantel.skn"), c.output == "vantel.skn");
  EXPECT_EQ(exists("out.skn"), c.output == "out.skn");
  // An empty output name would make contents() read the folder instead of a file.
  if (!c.output.empty()) {
    EXPECT_EQ(contents(c.output), kEndRecords);
  }
  EXPECT_EQ(contents("in.txt"), kEndLinesOnly);
}

// The first argument is left empty on purpose: the suite then appears as "Switches" without a
// prefix in the test names.
INSTANTIATE_TEST_SUITE_P(, Switches, ::testing::ValuesIn(switch_rows()), testsupport::RowName());

// The version line carries the last part of the path the program was started with. Started through
// the link, it must say "plv3-skin", neither the whole path nor the "skincomp" expected in the
// switch rows.
TEST_F(Cli, VersionUnderTheNameStartedWith) {
  fs::create_symlink(SKINCOMP_BIN, dir_ / "plv3-skin");
  Invocation run({"--version"});
  run.program = (dir_ / "plv3-skin").string();
  Outcome o = launch(run);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.console, "plv3-skin " PLV3_VERSION "\n");
}

TEST(Notice, EighteenFramedLinesOf66Characters) {
  auto block = skincomp::NoticeBlock();
  // Fatal, because the checks below rely on the positions of particular lines in a block of this
  // length.
  ASSERT_EQ(block.size(), 18u);
  const std::string frame = "(* " + std::string(60, '*') + " *)";
  for (std::size_t i = 0; i < block.size(); ++i) {
    SCOPED_TRACE(i);
    std::string_view line = block[i];
    // 3 + 60 + 3 characters. It is fatal because substr(63) below throws on a line shorter than
    // 63.
    ASSERT_EQ(line.size(), 66u);
    EXPECT_EQ(line.substr(0, 3), "(* ");
    EXPECT_EQ(line.substr(63), " *)");
    // The frame lines enclose one line at index 1 and the text at 3 to 16. Comparing with a bool
    // checks both directions: these three must be frames and no other line may be one.
    bool is_frame = i == 0 || i == 2 || i == 17;
    EXPECT_EQ(line == frame, is_frame);
    bool blank = line.substr(3, 60) == std::string(60, ' ');
    EXPECT_EQ(blank, i == 9);  // the seventh of the notice-text lines
  }
}

// An end line closes the section before it, so items belong to the next end line below them:
// [BGColor] stands after <Bitmap> and is reported under "Button". The texts are compared byte for
// byte, including the spelling "Spaceing".
TEST_F(Cli, DetailedReportOfItems) {
  write_file(dir_ / "d.txt",
             "[Spacing]\r\n1,2,3,4\r\n[HRBG]\r\n1\r\n<HRBG>\r\n<Bitmap>\r\n[BGColor]\r\n5\r\n"
             "<Button>\r\n[Coor]\r\n1,2\r\n<Mouse>\r\n[Command]\r\n9\r\n[Coor]\r\n1\r\n<Icon>\r\n");
  Outcome o = launch({{"/n", "d.txt", "d.skn"}});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.console,
            "Opened d.txt for input...\r\n"
            "Skin.......\r\nSpaceing...done\r\nImg Map....done\r\ndone\r\n"
            "Button.....\r\nBGcolor....done\r\ndone\r\n"
            "Mouse......\r\nCoor.......done\r\ndone\r\n"
            "Icons......\r\nCommand....done\r\nCoor.......done\r\ndone\r\n"
            "Closed d.txt for skinning.\r\n");
  // Mouse coordinates take two bytes each, low byte first: "1,2" becomes 1, 0, 2, 0. The single
  // image map digit "1" becomes 0x80, so digits fill a byte from its highest bit.
  const unsigned char expected[] = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0x80,  // skin
                                    0, 0, 0, 0, 0, 0, 0, 0, 0,        // end record
                                    5, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // button
                                    1, 0, 2, 0,                       // mouse
                                    9, 0, 1, 0, 0, 0, 0, 0, 0, 0,     // icons
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0};
  EXPECT_EQ(contents("d.skn"), std::string(std::begin(expected), std::end(expected)));
}

TEST_F(Cli, ExampleCompilesToItsCompiledFile) {
  const fs::path examples = SKINCOMP_EXAMPLES;
  fs::copy_file(examples / "example.txt", dir_ / "example.txt");
  // Read from the examples folder and never copied to the working folder, so the "example.skn"
  // found there later can only be the one the run wrote.
  const std::string compiled = read_file(examples / "example.skn");
  Outcome o = launch({{"/n", "example.txt", "example.skn"}});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.console,
            "Opened example.txt for input...\r\n"
            "Skin.......\r\nSpaceing...done\r\nBGcolor....done\r\nCoor.......done\r\n"
            "Img Map....done\r\ndone\r\n"
            "Button.....\r\nSpaceing...done\r\nBGcolor....done\r\nCoor.......done\r\n"
            "Coor.......done\r\ndone\r\n"
            "Mouse......\r\nCoor.......done\r\nImg Map....done\r\ndone\r\n"
            "Icons......\r\nCoor.......done\r\nCommand....done\r\nCoor.......done\r\n"
            "Command....done\r\ndone\r\n"
            "Closed example.txt for skinning.\r\n");
  EXPECT_EQ(contents("example.skn"), compiled);
  // The second run leaves out the switch and the output name. It must give the same bytes under
  // the default name, so the detail switch changes the report but not the compiled file.
  o = launch({{"example.txt"}});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.console, brief_log("example.txt"));
  EXPECT_EQ(contents("vantel.skn"), compiled);
}

TEST_F(Cli, StandardInputWhenTheSwitchStandsAlone) {
  for (const char* sw : {"/n", "/vn"}) {
    SCOPED_TRACE(sw);
    // Without this the second switch could pass on the file left by the first.
    fs::remove(dir_ / "vantel.skn");
    // No input name follows the switch, so the description comes from standard input and the
    // report shows an empty name.
    Outcome o = launch({{sw}, (dir_ / "in.txt").string()});
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.console, detailed_log(""));
    EXPECT_EQ(contents("vantel.skn"), kEndRecords);
  }
}

TEST_F(Cli, NamesAreTakenWholeWithBlanks) {
  write_file(dir_ / "my skin.txt", kEndLinesOnly);
  Outcome o = launch({{"my skin.txt", "my out.skn"}});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.console, brief_log("my skin.txt"));
  EXPECT_EQ(contents("my out.skn"), kEndRecords);
}

// The output is emptied when it is opened, before the description is known to be complete. The 18
// old bytes must be gone, and the 10 bytes of the finished first section stay although the run
// fails in the second. Had the file been overwritten without emptying it, 8 old bytes would
// follow.
TEST_F(Cli, ExistingOutputIsEmptiedEvenWhenCompilationFails) {
  write_file(dir_ / "short.txt", "[BGColor]\r\n5\r\n<Bitmap>\r\n");
  write_file(dir_ / "out.skn", "old compiled bytes");
  Outcome o = launch({{"short.txt", "out.skn"}});
  EXPECT_EQ(o.exit_code, 110);
  EXPECT_EQ(o.console,
            "Opened short.txt for input...\r\nSkin.......done\r\nButton.....\r\n"
            "Run-time error 110: the description ends too early (no end line \"<Button>\")\r\n");
  EXPECT_EQ(contents("out.skn"), std::string("\x05") + std::string(9, '\0'));
}

// Begins the console text of the rows that fail after the input was opened. It must be defined
// before kErrorRows, which joins it to other texts while the objects of this file are initialised
// in order.
const std::string kOpened = "Opened in.txt for input...\r\n";

// creates_output speaks of "vantel.skn" only, so it stays false for a row that names its own
// output, even if that output could be opened.
struct ErrorRow {
  const char* name;
  Invocation run;  // standard input relative to the working folder
  int exit_code;
  std::string console;
  bool creates_output = false;  // the default output is created before the failure
};

// The number in each message is also the exit code. Rows about opening the input have no "Opened"
// line, while those about opening the output have one, which fixes the order of the two steps. In
// "failed_read" standard input is a folder: it can be opened but not read, and by then the output
// exists.
const ErrorRow kErrorRows[] = {
    {.name = "missing_input",
     .run = {{"nope.txt"}},
     .exit_code = 2,
     .console = "Run-time error 2: file not found (nope.txt)\r\n"},
    {.name = "missing_folder_of_input",
     .run = {{"nodir/in.txt"}},
     .exit_code = 3,
     .console = "Run-time error 3: path not found (nodir/in.txt)\r\n"},
    {.name = "file_used_as_folder",
     .run = {{"in.txt/x"}},
     .exit_code = 3,
     .console = "Run-time error 3: path not found (in.txt/x)\r\n"},
    {.name = "folder_as_input",
     .run = {{"sub"}},
     .exit_code = 5,
     .console = "Run-time error 5: access denied (sub is a folder)\r\n"},
    {.name = "folder_as_output",
     .run = {{"in.txt", "sub"}},
     .exit_code = 5,
     .console = kOpened + "Run-time error 5: access denied (sub)\r\n"},
    {.name = "missing_folder_of_output",
     .run = {{"in.txt", "nodir/x.skn"}},
     .exit_code = 3,
     .console = kOpened + "Run-time error 3: path not found (nodir/x.skn)\r\n"},
    {.name = "output_over_the_input",
     .run = {{"in.txt", "in.txt"}},
     .exit_code = 5,
     .console = kOpened + "Run-time error 5: access denied (in.txt is the description itself)\r\n"},
    {.name = "failed_read",
     .run = {{"/n"}, "."},
     .exit_code = 100,
     .console = "Opened  for input...\r\nRun-time error 100: the description could not be read\r\n",
     .creates_output = true},
    {.name = "full_disk",
     .run = {{"in.txt", "/dev/full"}},
     .exit_code = 101,
     .console = kOpened + "Skin.......done\r\nRun-time error 101: a write failed (disk full?)\r\n"},
};

class Errors : public Cli, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(Errors, EndWithTheirExitCode) {
  const ErrorRow& c = GetParam();
  // The folder that the rows "folder_as_input" and "folder_as_output" name.
  fs::create_directory(dir_ / "sub");
  Outcome o = launch(c.run);
  EXPECT_EQ(o.exit_code, c.exit_code);
  EXPECT_EQ(o.console, c.console);
  EXPECT_EQ(exists("vantel.skn"), c.creates_output);
  // Matters most for "output_over_the_input": the refusal must come before the file is opened for
  // writing, or the description would be emptied.
  EXPECT_EQ(contents("in.txt"), kEndLinesOnly);
}

INSTANTIATE_TEST_SUITE_P(, Errors, ::testing::ValuesIn(kErrorRows), testsupport::RowName());

const std::string kLfOnly = "<Bitmap>\n<Button>\n<Mouse>\n<Icon>\n";
// Reported although the text contains "<Bitmap>": without a CR that line is not recognised as an
// end line.
const std::string kEndsEarly = "Run-time error 110: the description ends too early (no end line \"<Bitmap>\")\r\n";

// The caller passes the name as the shell must see it, already quoted where needed; standard input
// has no name and is shown as FILE. The doubled backslash puts a plain \r into the sed command.
std::string lf_hint(const std::string& file) {
  return "No line of the description ended with CR (its lines end with LF alone); "
         "convert it with \"unix2dos " +
         file + "\" or \"sed -i 's/$/\\r/' " + file + "\".\r\n";
}

// Has no exit code because the test expects 110 for each row, with or without the hint.
struct LfRow {
  const char* name;
  Invocation run;  // standard input relative to the working folder
  std::string console;
};

// A plain name stays unquoted. In "my lf's.txt" the apostrophe closes the quotes, is given with a
// backslash, and the quotes open again: 'my lf'\''s.txt'.
const LfRow kLfRows[] = {
    {.name = "lf_alone",
     .run = {{"lf.txt"}},
     .console = "Opened lf.txt for input...\r\nSkin.......\r\n" + kEndsEarly + lf_hint("lf.txt")},
    {.name = "name_quoted_for_the_shell",
     .run = {{"/n", "my lf's.txt"}},
     .console = "Opened my lf's.txt for input...\r\nSkin.......\r\n" + kEndsEarly + lf_hint("'my lf'\\''s.txt'")},
    {.name = "long_first_line",
     .run = {{"long.txt"}},
     .console = "Opened long.txt for input...\r\nSkin.......\r\n" + kEndsEarly + lf_hint("long.txt")},
    {.name = "standard_input",
     .run = {{"/n"}, "lf.txt"},
     .console = "Opened  for input...\r\nSkin.......\r\n" + kEndsEarly + lf_hint("FILE")},
    // Without an LF, or with one line ended by CR, the report stays as it is.
    {.name = "empty_file", .run = {{"empty.txt"}}, .console = "Opened empty.txt for input...\r\n" + kEndsEarly},
    {.name = "one_line_ended_by_cr",
     .run = {{"cr.txt"}},
     .console = "Opened cr.txt for input...\r\nSkin.......done\r\nButton.....\r\n"
                "Run-time error 110: the description ends too early (no end line \"<Button>\")\r\n"},
};

class LinesEndingWithLfAlone : public Cli, public ::testing::WithParamInterface<LfRow> {};

TEST_P(LinesEndingWithLfAlone, AreExplained) {
  const LfRow& c = GetParam();
  write_file(dir_ / "lf.txt", kLfOnly);
  write_file(dir_ / "my lf's.txt", kLfOnly);
  // The first LF comes only after 300 characters, so the hint may not depend on finding one near
  // the start.
  write_file(dir_ / "long.txt", std::string(300, '#') + "\n" + kLfOnly);
  write_file(dir_ / "empty.txt", "");
  write_file(dir_ / "cr.txt", "<Bitmap>\r\n<Button>\n<Mouse>\n<Icon>\n");
  Outcome o = launch(c.run);
  EXPECT_EQ(o.exit_code, 110);
  EXPECT_EQ(o.console, c.console);
}

INSTANTIATE_TEST_SUITE_P(, LinesEndingWithLfAlone, ::testing::ValuesIn(kLfRows), testsupport::RowName());

// The program loader needs a free descriptor itself, so this runs the driver in a child
// process that has no descriptor left.
TEST_F(Cli, TooManyOpenFilesGives4) {
  // Brings the child's console text back; it is opened before the limit is set, so the child can
  // still write to it.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string input = (dir_ / "in.txt").string();
  pid_t pid = fork();
  if (pid == 0) {
    // dup returns the lowest free number, and a limit of that number leaves no number for a new
    // descriptor. With 0 to 4 open it returns 5, and a limit of 5 makes the next open fail while
    // the open ones keep working.
    int lowest_free = dup(0);
    close(lowest_free);
    rlimit rl{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    // 122 and 123 differ from the expected code, so a failure of the preparation cannot pass for
    // the result under test.
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(122);
    skincomp::Console con;
    std::vector<std::string> args{input};
    int rc = skincomp::RunSkincomp("skincomp", args, con, 0);
    if (write(pipe_fds[1], con.sink.bytes.data(), con.sink.bytes.size()) < 0) _exit(123);
    // _exit skips the exit handlers and the buffered output that the child inherited from the test
    // process, which would otherwise run or appear twice.
    _exit(rc);
  }
  // The parent must give up its own write end, or the read loop would never see the end of the
  // data.
  close(pipe_fds[1]);
  std::string console;
  char buf[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) console.append(buf, n);
  close(pipe_fds[0]);
  int status = 0;
  // Comes after reading to the end, so the child can never be stuck on a full pipe while the
  // parent waits for it.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), skincomp::kTooManyOpenFiles);
  EXPECT_EQ(console, "Run-time error 4: too many open files (" + input + ")\r\n");
}

// The console refuses even the first text, and the missing "vantel.skn" shows that the run stops
// before it creates the output.
TEST_F(Cli, FailedConsoleWriteGives101) {
  Outcome o = launch({{"in.txt"}, "/dev/null", "/dev/full"});
  EXPECT_EQ(o.exit_code, 101);
  EXPECT_FALSE(exists("vantel.skn"));
}

TEST_F(Cli, SmallDiskKeepsEveryByteWrittenBeforeTheFailure) {
  // Enough image maps to fill several output buffers.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "[HRBG]\r\n10110011 1\r\n<HRBG>\r\n";
  text += kEndLinesOnly;
  write_file(dir_ / "big.txt", text);
  std::vector<unsigned char> full;
  skincomp::Console con;
  // Compiles the same text in this process, without a limit, to get the bytes the cut file is
  // compared with.
  ASSERT_EQ(skincomp::CompileText({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, false, full, con),
            0);
  const rlim_t disk = 100000;
  // Makes sure that the limit falls inside the compiled file; otherwise the run would simply
  // succeed.
  ASSERT_GT(full.size(), disk);

  Outcome o = launch({{"big.txt", "big.skn"}, "/dev/null", "", {{RLIMIT_FSIZE, disk}}});
  EXPECT_EQ(o.exit_code, 101);
  EXPECT_EQ(o.console,
            "Opened big.txt for input...\r\nSkin.......\r\n"
            "Run-time error 101: a write failed (disk full?)\r\n");
  // Exactly the first 100000 bytes must be there: the part of a write that still fits counts, and
  // nothing may be lost from the buffers.
  EXPECT_EQ(contents("big.skn"), std::string(full.begin(), full.begin() + disk));
}

// The files a run leaves when both its console (a file) and its compiled file may take only
// so many bytes.
struct Files {
  int exit_code;
  std::string console;
  std::string compiled;
  // Lets one assertion compare code, console and compiled bytes together.
  bool operator==(const Files&) const = default;
};

// Found by the test library when an assertion fails; it gives only the size of the compiled bytes
// to keep the message readable.
void PrintTo(const Files& f, std::ostream* os) {
  *os << "exit " << f.exit_code << ", console " << ::testing::PrintToString(f.console) << ", compiled "
      << f.compiled.size() << " bytes";
}

// Runs `skincomp [/n] /dev/stdin OUTPUT` on desc.txt of the working folder with the
// file-size limit `limit`, the console appended to a file already holding `prefix` bytes (so
// the console takes limit - prefix bytes). From a pipe the report is written as it goes;
// from the file itself it is held back with the compiled bytes.
Files run_limited(const fs::path& dir, bool from_pipe, rlim_t limit, std::size_t prefix, bool detailed = true,
                  const char* output = "out.skn") {
  const std::string text = read_file(dir / "desc.txt");
  write_file(dir / "console.txt", std::string(prefix, '#'));
  // A run that fails before creating its output must not be credited with the file of the run
  // before.
  fs::remove(dir / "out.skn");
  int feed[2];
  EXPECT_EQ(pipe(feed), 0);
  pid_t feeder = -1;
  if (from_pipe) {
    // A process of its own feeds the pipe, because a description larger than the pipe holds would
    // block the test before it could wait for the compiler.
    feeder = fork();
    if (feeder == 0) {
      // If the feeder kept the read end, its writes would block instead of failing once the
      // compiler had ended.
      close(feed[0]);
      std::size_t done = 0;
      while (done < text.size()) {
        ssize_t n = write(feed[1], text.data() + done, text.size() - done);
        if (n <= 0) _exit(0);  // the compiler stopped reading
        done += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int in = from_pipe ? feed[0] : open("desc.txt", O_RDONLY);
    // Appending puts the console text after the filler; writing from the start of the file would
    // overwrite it and use none of the limit up.
    int out = open("console.txt", O_WRONLY | O_APPEND);
    if (in < 0 || out < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    // The compiler must not inherit the write end of the pipe, since it would then wait forever
    // for the end of its own input. Numbers up to 2 are spared because they are the standard
    // descriptors.
    for (int fd : {in, out, feed[0], feed[1]}) {
      if (fd > 2) close(fd);
    }
    // Set just before the program is started, and kept across execl. It holds for each file
    // separately, so the filler is what gives the console less room than the compiled file.
    rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(122);
    // execl returns only on failure, so the call below serves the brief report.
    if (detailed) execl(SKINCOMP_BIN, SKINCOMP_BIN, "/n", "/dev/stdin", output, nullptr);
    execl(SKINCOMP_BIN, SKINCOMP_BIN, "/dev/stdin", output, nullptr);
    _exit(123);
  }
  // Both ends must be closed here before waiting: an open write end would hide the end of the
  // input from the compiler, and an open read end could leave the feeder blocked.
  close(feed[0]);
  close(feed[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (feeder > 0) waitpid(feeder, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return {WEXITSTATUS(status), read_file(dir / "console.txt").substr(prefix), read_file(dir / "out.skn")};
}

std::string repeat(int count, const std::string& lines) {
  std::string text;
  for (int i = 0; i < count; ++i) text += lines;
  return text;
}

// One description, with the choice of limits under which the two ways of writing the report are
// compared.
struct HeldCase {
  const char* name;
  std::string text;
  bool detailed;
  rlim_t strides;  // limits tried over the whole size of each file
  bool near_hold;  // also every limit close to the bytes held back before a write
};

// The detailed report has 17 bytes for each [Coor], so "LongReport" makes 3900 * 17 = 66300 bytes
// of item lines. The two long cases use fewer strides and add the limits around the hold size
// instead.
std::vector<HeldCase> held_cases() {
  const std::string map = "[HRBG]\r\n" + repeat(31, std::string(64, '1') + "\r\n") + "<HRBG>\r\n";
  const std::string coor = "[Coor]\r\n9,8,7,6\r\n";
  const std::string end_lines = "<Bitmap>\r\n<Button>\r\n<Mouse>\r\n<Icon>\r\n";
  return {
      {.name = "ShortItems",
       .text = repeat(150, "[BGColor]\r\n1\r\n") + "<Bitmap>\r\n<Button>\r\n" + repeat(30, "[Coor]\r\n1,2\r\n") +
               "<Mouse>\r\n<Icon>\r\n",
       .detailed = true,
       .strides = 40,
       .near_hold = false},
      {.name = "LargeImageMaps",
       .text = "[Spacing]\r\n1,2,3,4\r\n<Bitmap>\r\n" + repeat(20, map) +
               "<Button>\r\n<Mouse>\r\n[Command]\r\n7\r\n<Icon>\r\n",
       .detailed = true,
       .strides = 40,
       .near_hold = false},
      {.name = "EndsBeforeAnEndLine",
       .text = repeat(20, coor + map) + "<Bitmap>\r\n",
       .detailed = true,
       .strides = 40,
       .near_hold = false},
      // More report than is held back at once, and more compiled bytes (brief report).
      {.name = "LongReport",
       .text = repeat(3900, "[Coor]\r\n1\r\n") + end_lines,
       .detailed = true,
       .strides = 8,
       .near_hold = true},
      {.name = "LongCompiledFile",
       .text = repeat(8300, "[Coor]\r\n1\r\n") + end_lines,
       .detailed = false,
       .strides = 8,
       .near_hold = true},
  };
}

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldReport : public Cli, public ::testing::WithParamInterface<HeldCase> {};

// Whatever write fails first, the held-back report leaves the console, the compiled file
// and the exit code as the report written as it goes does.
TEST_P(HeldReport, FailsLikeTheReportWrittenAsItGoes) {
  const HeldCase& c = GetParam();
  write_file(dir_ / "desc.txt", c.text);
  // The run without limits gives the sizes from which the limits are chosen, and must already
  // agree with the run from a pipe.
  const Files whole = run_limited(dir_, false, RLIM_INFINITY, 0, c.detailed);
  ASSERT_EQ(run_limited(dir_, true, RLIM_INFINITY, 0, c.detailed), whole);
  const rlim_t console_size = whole.console.size(), compiled_size = whole.compiled.size();
  // Limits of the compiled file and of the console, both counted from the start.
  std::vector<std::pair<rlim_t, rlim_t>> limits;
  // Equal limits mean no filler, so whichever file reaches the limit first fails.
  auto both_from = [&](rlim_t limit) { limits.push_back({limit, limit}); };
  // Leaves the compiled file more room than it needs, so only the console can fail. With 500
  // compiled bytes and a console limit of 100 the pair is 501 and 100: 401 filler bytes leave room
  // for 100.
  auto console_from = [&](rlim_t limit) { limits.push_back({std::max(compiled_size, limit) + 1, limit}); };
  // An odd step meets the texts at every offset.
  auto step = [&](rlim_t size) { return size / c.strides | 1; };
  const rlim_t larger = std::max(console_size, compiled_size);
  for (rlim_t l = 0; l <= larger; l += step(larger)) both_from(l);
  for (rlim_t l = 0; l <= console_size; l += step(console_size)) console_from(l);
  if (c.near_hold) {
    // Tries 17 neighbouring limits, from 8 below the hold size to 8 above it, where a difference
    // of one byte decides which write fails.
    for (rlim_t l = skincomp::kOutputHold - 8; l <= skincomp::kOutputHold + 8; ++l) {
      both_from(l);
      console_from(l);
    }
  }
  for (auto [compiled_limit, console_limit] : limits) {
    SCOPED_TRACE("compiled file limit " + std::to_string(compiled_limit) + ", console limit " +
                 std::to_string(console_limit));
    // Never negative, since both lambdas give the compiled file at least the console's limit; the
    // types are unsigned and would wrap.
    const std::size_t prefix = compiled_limit - console_limit;
    const Files as_it_goes = run_limited(dir_, true, compiled_limit, prefix, c.detailed);
    ASSERT_EQ(run_limited(dir_, false, compiled_limit, prefix, c.detailed), as_it_goes);
  }
}

// Compiled bytes written through the console's own file fall between its texts.
TEST_F(Cli, ConsoleThatIsTheCompiledFile) {
  write_file(dir_ / "desc.txt",
             "[BGColor]\r\n65\r\n[BGColor]\r\n66\r\n<Bitmap>\r\n"
             "<Button>\r\n<Mouse>\r\n<Icon>\r\n");
  // Here the compiled bytes land in console.txt, so the console field carries both. The colours 65
  // and 66 appear as "A" and "B" between the report lines, which makes a wrong order visible.
  const Files as_it_goes = run_limited(dir_, true, RLIM_INFINITY, 0, true, "/dev/stdout");
  EXPECT_EQ(as_it_goes.exit_code, 0);
  EXPECT_EQ(run_limited(dir_, false, RLIM_INFINITY, 0, true, "/dev/stdout"), as_it_goes);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, HeldReport, ::testing::ValuesIn(held_cases()), testsupport::RowName());

}  // namespace
