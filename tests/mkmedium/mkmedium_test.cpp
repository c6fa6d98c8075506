// mkmedium as a user runs it: its command line, the output folder that
// appears only when complete, the user's icons, and the floppy image.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "pcx_picture.h"
#include "process.h"
#include "rows.h"

namespace pcxtest {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folders as needed and replaces an existing file. The temporary stream closes at
// the end of the statement, so a program started next sees the whole text.
void spill(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// From shell(), an exit code of -1 means that the shell itself did not exit normally.
struct Result {
  int exit_code;
  std::string out, err;
};

// Runs a shell command line, its output streams caught beside the folder.
Result shell(const std::string& folder, const std::string& cmd) {
  // The two files lie next to the folder, not in it, so that a tree() of the folder taken before
  // and after a command isn't changed by them.
  std::string out = folder + ".out", err = folder + ".err";
  // The redirections are appended to the text and so bind to its last command. A caller with
  // several commands wraps them in { ...; } to have the output of them all caught. The quotes keep
  // blanks in the path together.
  int status = std::system((cmd + " >'" + out + "' 2>'" + err + "'").c_str());
  // Both files are read here, before they are removed below.
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Runs mkmedium with args split at blanks, %F in them standing for the
// folder; env is "" or one NAME=VALUE for its environment.
Result mkmedium(const std::string& folder, std::string args, const std::string& env = "") {
  // The folder is put in before the text is split, so its path must hold no blank, and no %F
  // either, or the loop would not end.
  for (std::size_t at; (at = args.find("%F")) != std::string::npos;) args.replace(at, 2, folder);
  testsupport::Command command;
  command.argv = {MKMEDIUM};
  std::istringstream words(args);
  for (std::string w; words >> w;) command.argv.push_back(w);
  // The text is split at the first =, so the value may contain further ones. Without a = the
  // environment setting is left alone.
  if (const std::size_t eq = env.find('='); eq != std::string::npos)
    command.env = {{env.substr(0, eq), env.substr(eq + 1)}};
  testsupport::Ran r = testsupport::run(command);
  return {r.exit_code, r.out, r.err};
}

// Every file and folder below dir, one per line, sorted: a short text file
// with its text, any other file with its size and a hash of its bytes.
std::string tree(const fs::path& dir) {
  // The result is one string, so that two folders, or one folder at two moments, can be compared
  // with a single EXPECT_EQ and a failure shows the lines that differ.
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Paths are relative to dir, which lets trees in different places compare equal.
    std::string rel = e.path().lexically_relative(dir).string(), bytes = e.is_directory() ? "" : slurp(e.path());
    // Text means at most 40 bytes, all printable ASCII; a line end already makes a file "other".
    // An empty file counts as text and is listed as its name, " = " and nothing more.
    bool text =
        bytes.size() <= 40 && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (e.is_directory())
      lines.push_back(rel + "/");
    else if (text)
      lines.push_back(rel + " = " + bytes);
    else
      lines.push_back(rel + ": " + std::to_string(bytes.size()) + " bytes #" +
                      std::to_string(std::hash<std::string>{}(bytes)));
  }
  // A directory iterator promises no order, so without sorting equal folders could give different
  // strings.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The product's six files, each its own name repeated.
void product(const fs::path& dir, std::size_t settings_size = 100) {
  // The settings file differs from the other five: it is settings_size letters S. The default of
  // 100 is accepted by mkmedium, while 1 makes the product that it refuses as too short.
  fs::create_directories(dir);
  for (const char* name : {"KRM.BAT", "PLAVORK3.EXE", "RESOURCE.KRX", "WAIT.COM", "PLAVORK3.DOC"})
    spill(dir / name, std::string(name) + " " + name);
  spill(dir / "EINSTELL.KRX", std::string(settings_size, 'S'));
}

void icons(const fs::path& dir, const std::vector<std::string>& names) {
  // The folder is made even for an empty list of names, which gives the case of an icon folder
  // without icons. The files hold short text, not icons: mkmedium copies them as they are, and
  // tree() can then show their content.
  fs::create_directories(dir);
  for (const std::string& n : names) spill(dir / n, "icon " + n);
}

// The start of a PNG file of width x height pixels: its signature and
// header, then (when given) the raw bytes of a chunk, and nothing more.
void png_start(const fs::path& path, unsigned width, unsigned height, const std::string& chunk = "") {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng and the fwrite below write through the same FILE, so the chunk's bytes land directly
  // behind the header.
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_flush(png);
  // Written raw, past libpng, so the chunk may state a length that its data doesn't have. With an
  // empty chunk nothing is written here.
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// One row of the table. The two texts are compared differently: out must be the beginning of
// standard output, err may stand anywhere in the error output. An empty one demands silence on
// that stream.
struct Use {
  const char* name;
  std::string args;  // %F is the test's folder
  int exit_code;
  std::string out = "";  // standard output begins so ("" : nothing at all)
  std::string err = "";  // standard error holds this ("" : nothing at all)
  std::string env = "";
};

void PrintTo(const Use& u, std::ostream* os) { *os << u.name; }

class MkmediumCommandLine : public PcxTest, public ::testing::WithParamInterface<Use> {};

// Help and version on standard output; each refusal names its cause on
// standard error and leaves every folder as it was.
TEST_P(MkmediumCommandLine, AnswersAndRefusals) {
  const Use& u = GetParam();
  // The same set of folders is made for each row, though a row uses just a few of them. The final
  // comparison therefore also shows that the folders a row doesn't name were left alone.
  product(folder + "/prod");
  product(folder + "/short", 1);
  product(folder + "/dirs");
  // The file has to go first, since a folder can't be created under a name that a file holds.
  fs::remove(folder + "/dirs/KRM.BAT");
  fs::create_directories(folder + "/dirs/KRM.BAT");
  icons(folder + "/long", {"TOOLONGNAME.ICO"});
  icons(folder + "/bmp", {"A.BMP"});
  icons(folder + "/dots", {"A.B.ICO"});
  icons(folder + "/blank", {"A B.ICO"});
  // Two files on a case-sensitive file system, but one name once mkmedium upper-cases them.
  icons(folder + "/twice", {"a.ico", "A.ICO"});
  fs::create_directories(folder + "/sub/X.ICO");
  // Three targets for -f: old holds a file that is no part of a medium, med holds just names that
  // mkmedium writes itself, and file is no folder at all.
  spill(folder + "/old/keep.txt", "kept");
  spill(folder + "/med/IOVL.RES", "picture");
  icons(folder + "/med/KRM_AICO", {"A.ICO"});
  spill(folder + "/file", "not a picture");
  // These files end after their header, so the sizes must be refused from the header, before any
  // pixels are read. wide and tall are one pixel over the limit of 8192 in one direction, which
  // shows that width and height are each checked.
  png_start(folder + "/huge.png", 16000, 16000);
  png_start(folder + "/wide.png", 8193, 1);
  png_start(folder + "/tall.png", 1, 8193);
  // The chunk claims 0x7fffffff bytes and the file ends after a few. The string's length is given
  // as 4 + 4 + 13 = 21 (length, type, data), because the zero byte after Comment would otherwise
  // end it.
  png_start(folder + "/claims.png", 4, 4, std::string("\x7f\xff\xff\xfftEXtComment\0words", 21));
  // Taken after the last of the preparations, so that any later difference is mkmedium's doing.
  std::string before = tree(folder);

  Result r = mkmedium(folder, u.args, u.env);
  std::string expected_err = u.err;
  // The expected message names paths under the test's folder, so %F is filled in here just as
  // mkmedium() does for the arguments.
  for (std::size_t at; (at = expected_err.find("%F")) != std::string::npos;) expected_err.replace(at, 2, folder);
  EXPECT_EQ(r.exit_code, u.exit_code) << r.err;
  if (u.out.empty())
    EXPECT_EQ(r.out, "");
  else
    EXPECT_EQ(r.out.substr(0, u.out.size()), u.out);
  if (expected_err.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(expected_err), std::string::npos) << r.err;
  // Holds for the rows with exit code 0 too: --help with a folder behind it must not make that
  // folder.
  EXPECT_EQ(tree(folder), before);
}

// Exit code 2 stands for a mistake in the command line itself, such as an unknown option or two
// output folders; 1 stands for a well-formed command that files, folders or missing tools prevent.
// Rows that expect a whole line, with its \n, fix the message's end as well. In
// image_without_mtools the PATH leads nowhere, so mformat can't be found even where mtools is
// installed.
INSTANTIATE_TEST_SUITE_P(
    Pcx, MkmediumCommandLine,
    ::testing::Values(
        Use{.name = "help", .args = "-h", .exit_code = 0, .out = "Usage: mkmedium [OPTIONS] [--] OUTDIR\n"},
        Use{.name = "help_long",
            .args = "--help %F/m",
            .exit_code = 0,
            .out = "Usage: mkmedium [OPTIONS] [--] OUTDIR\n"},
        Use{.name = "version",
            .args = "--version",
            .exit_code = 0,
            .out = std::string("mkmedium ") + PLV3_VERSION + "\n"},
        Use{.name = "no_folder",
            .args = "",
            .exit_code = 2,
            .err = "mkmedium: no output folder given\nTry 'mkmedium --help'.\n"},
        Use{.name = "unknown_option", .args = "%F/m --fast", .exit_code = 2, .err = "unknown option --fast"},
        Use{.name = "product_without_value",
            .args = "%F/m --product",
            .exit_code = 2,
            .err = "--product needs a value"},
        Use{.name = "empty_value", .args = "%F/m --icons=", .exit_code = 2, .err = "--icons needs a value"},
        Use{.name = "flag_with_value",
            .args = "%F/m --force=yes",
            .exit_code = 2,
            .err = "option --force takes no value"},
        Use{.name = "two_folders", .args = "%F/m %F/n", .exit_code = 2, .err = "more than one output folder given"},
        Use{.name = "dither_alone", .args = "%F/m --dither", .exit_code = 2, .err = "--dither needs --picture"},
        Use{.name = "existing_folder",
            .args = "%F/old",
            .exit_code = 1,
            .err = "mkmedium: %F/old exists; give -f to replace it\n"},
        Use{.name = "forced_over_a_file",
            .args = "-f %F/file",
            .exit_code = 1,
            .err = "%F/file exists and is not a folder"},
        Use{.name = "missing_parent",
            .args = "%F/none/m",
            .exit_code = 1,
            .err = "cannot write %F/none/m: the folder %F/none does not exist"},
        Use{.name = "missing_product",
            .args = "%F/m --product %F/none",
            .exit_code = 1,
            .err = "cannot read %F/none/KRM.BAT: No such file or directory"},
        Use{.name = "product_file_is_a_folder",
            .args = "%F/m --product %F/dirs",
            .exit_code = 1,
            .err = "%F/dirs/KRM.BAT is a folder, not a file"},
        Use{.name = "short_settings_file",
            .args = "%F/m --product %F/short",
            .exit_code = 1,
            .err = "%F/short/EINSTELL.KRX is 1 bytes"},
        Use{.name = "failure_keeps_the_old_medium",
            .args = "-f %F/med --product %F/short",
            .exit_code = 1,
            .err = "EINSTELL.KRX is 1 bytes"},
        Use{.name = "icons_inside_the_replaced_folder",
            .args = "-f %F/med --icons %F/med/KRM_AICO",
            .exit_code = 1,
            .err = "replacing %F/med would delete %F/med/KRM_AICO"},
        Use{.name = "force_over_a_folder_that_is_no_medium",
            .args = "-f %F/old",
            .exit_code = 1,
            .err = "mkmedium: %F/old holds keep.txt, which is no part of a medium"},
        Use{.name = "dash", .args = "-", .exit_code = 2, .err = "mkmedium: - names no folder"},
        Use{.name = "dash_as_a_value",
            .args = "%F/m --png -",
            .exit_code = 2,
            .err = "mkmedium: --png takes a file or folder, not - (./- names one called -)\n"},
        Use{.name = "dash_after_options_end", .args = "-- -", .exit_code = 2, .err = "mkmedium: - names no folder"},
        Use{.name = "two_folders_after_options_end",
            .args = "%F/m -- %F/n",
            .exit_code = 2,
            .err = "more than one output folder given"},
        Use{.name = "image_inside_the_medium",
            .args = "%F/m --image %F/m/m.img",
            .exit_code = 1,
            .err = "%F/m/m.img cannot lie inside"},
        Use{.name = "png_in_a_missing_folder",
            .args = "%F/m --png %F/none/m.png",
            .exit_code = 1,
            .err = "cannot write %F/none/m.png: the folder %F/none does not exist"},
        Use{.name = "existing_image",
            .args = "%F/m --image %F/file",
            .exit_code = 1,
            .err = "%F/file exists; give -f to replace it"},
        Use{.name = "image_without_mtools",
            .args = "%F/m --image %F/m.img",
            .exit_code = 1,
            .err = "--image needs mformat from mtools",
            .env = "PATH=/nonexistent"},
        Use{.name = "icon_name_too_long",
            .args = "%F/m --icons %F/long",
            .exit_code = 1,
            .err = "icon %F/long/TOOLONGNAME.ICO: the name is not an 8.3 name ending in .ICO"},
        Use{.name = "icon_not_ico",
            .args = "%F/m --icons %F/bmp",
            .exit_code = 1,
            .err = "icon %F/bmp/A.BMP: the name is not an 8.3"},
        Use{.name = "icon_two_dots",
            .args = "%F/m --icons %F/dots",
            .exit_code = 1,
            .err = "icon %F/dots/A.B.ICO: the name is not an 8.3"},
        Use{.name = "icon_with_a_blank",
            .args = "%F/m --icons %F/blank",
            .exit_code = 1,
            .err = "icon %F/blank/A B.ICO: the name is not an 8.3"},
        Use{.name = "icon_folder",
            .args = "%F/m --icons %F/sub",
            .exit_code = 1,
            .err = "icon %F/sub/X.ICO is not a file"},
        Use{.name = "icons_alike_upper_cased",
            .args = "%F/m --icons %F/twice",
            .exit_code = 1,
            .err = "are both A.ICO"},
        Use{.name = "missing_icon_folder",
            .args = "%F/m --icons %F/none",
            .exit_code = 1,
            .err = "cannot read the icon folder %F/none: No such file"},
        Use{.name = "picture_not_png",
            .args = "%F/m --picture %F/file",
            .exit_code = 1,
            .err = "cannot read %F/file as a PNG picture"},
        Use{.name = "picture_too_large",
            .args = "%F/m --picture %F/huge.png",
            .exit_code = 1,
            .err = "mkmedium: %F/huge.png is 16000 x 16000 pixels; at most 8192 x 8192 are taken\n"},
        Use{.name = "picture_too_wide",
            .args = "%F/m --picture %F/wide.png",
            .exit_code = 1,
            .err = "mkmedium: %F/wide.png is 8193 x 1 pixels; at most 8192 x 8192 are taken\n"},
        Use{.name = "picture_too_tall",
            .args = "%F/m --picture %F/tall.png",
            .exit_code = 1,
            .err = "mkmedium: %F/tall.png is 1 x 8193 pixels; at most 8192 x 8192 are taken\n"},
        // A chunk that claims 2 GiB is skipped, not held (bench/mkmedium).
        Use{.name = "picture_chunk_beyond_the_end",
            .args = "%F/m --picture %F/claims.png",
            .exit_code = 1,
            .err = "mkmedium: cannot read %F/claims.png as a PNG picture: the file ends early\n"},
        Use{.name = "missing_picture",
            .args = "%F/m --picture %F/none.png",
            .exit_code = 1,
            .err = "cannot read %F/none.png: No such file"}),
    testsupport::RowName());

// An empty folder, and with -f a folder that holds a medium, becomes the new
// medium, and nothing else is left beside it.
TEST_F(PcxTest, AnEmptyOrMediumFolderIsReplacedByTheCompleteMedium) {
  icons(folder + "/mine", {"MINE.ICO"});
  ASSERT_EQ(mkmedium(folder, "%F/fresh").exit_code, 0);
  // The old medium gets an icon that the demo medium lacks. If -f merged the new files into the
  // folder instead of replacing it, MINE.ICO would survive and the comparison with fresh would
  // fail.
  ASSERT_EQ(mkmedium(folder, "%F/old --icons %F/mine").exit_code, 0);
  fs::create_directory(folder + "/empty");
  // The first target is given with a trailing slash, which must not change its meaning. The empty
  // folder is taken without -f, since nothing in it can be lost.
  for (const char* args : {"-f %F/old/", "%F/empty"}) {
    SCOPED_TRACE(args);
    Result r = mkmedium(folder, args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(tree(folder + "/old"), tree(folder + "/fresh"));
  EXPECT_EQ(tree(folder + "/empty"), tree(folder + "/fresh"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The complete list of what the folder may hold: a staging folder or a kept copy of the old
  // medium would show up as a further name.
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "fresh", "mine", "old"}));
  struct stat st;
  ASSERT_EQ(stat((folder + "/old").c_str(), &st), 0);
  // The mask can be read only by setting it, so it is put back at once. The new folder must have
  // the rights that a plain mkdir gives, for example 0755 under a mask of 022, and not narrower
  // ones from its time as a staging folder.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
}

// A folder that holds anything mkmedium does not write is the user's: -f
// refuses it, naming the first such file, and leaves it as it was.
struct Foreign {
  const char* name;
  std::string entry;  // added to a medium; a name ending in / is a folder, one starting with @ a link
  std::string named;  // as the refusal names it
};

void PrintTo(const Foreign& f, std::ostream* os) { *os << f.name; }

class ForeignEntry : public PcxTest, public ::testing::WithParamInterface<Foreign> {};

TEST_P(ForeignEntry, KeepsTheFolderFromForce) {
  const Foreign& f = GetParam();
  ASSERT_EQ(mkmedium(folder, "%F/m").exit_code, 0);
  // The marks decide what is created: @ in front for a link, / at the end for a folder, neither
  // for a file. An entry carries at most one of them.
  const bool link = f.entry.front() == '@', sub_folder = f.entry.back() == '/';
  // Either mark shortens the name by one, the bool counting as 1: "@IOVL.RES" gives substr(1, 8),
  // which is IOVL.RES, and "Photos/" gives substr(0, 6), which is Photos.
  const fs::path entry = folder + "/m/" + f.entry.substr(link ? 1 : 0, f.entry.size() - (link || sub_folder));
  // Does nothing when the medium has no such entry, as with notes.txt.
  fs::remove(entry);  // a file of the medium made something else
  if (link)
    fs::create_symlink(folder + "/elsewhere", entry);
  else if (sub_folder)
    fs::create_directories(entry);
  else
    spill(entry, "the user's");
  // The link's target is written in each case, so a link has something to point at. As it lies in
  // the folder that tree() lists, a run that followed the link and changed the target would be
  // noticed.
  spill(folder + "/elsewhere", "the user's");
  const std::string before = tree(folder);
  Result r = mkmedium(folder, "-f %F/m");
  EXPECT_EQ(r.exit_code, 1);
  // The whole error output is compared, so a second message or a different first entry fails too.
  EXPECT_EQ(r.err, "mkmedium: " + folder + "/m holds " + f.named +
                       ", which is no part of a medium; -f replaces only a folder that holds a medium\n");
  EXPECT_EQ(tree(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Pcx, ForeignEntry,
    ::testing::Values(Foreign{"a_text_file", "notes.txt", "notes.txt"}, Foreign{"a_folder", "Photos/", "Photos"},
                      Foreign{"a_lower_case_name", "iovl.res", "iovl.res"},
                      Foreign{"a_link_as_the_picture", "@IOVL.RES", "IOVL.RES"},
                      Foreign{"a_folder_as_a_packed_file", "KRM.BA~/", "KRM.BA~"},
                      Foreign{"a_file_in_the_icon_folder", "KRM_AICO/notes.txt", "KRM_AICO/notes.txt"},
                      Foreign{"a_folder_in_the_icon_folder", "KRM_AICO/OLD.ICO/", "KRM_AICO/OLD.ICO"}),
    testsupport::RowName());

// As gzip does: help and version that cannot be written end with 1 and a
// message.
TEST_F(PcxTest, HelpOntoAFullDiskFails) {
  for (const char* option : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(option);
    testsupport::Command command;
    command.argv = {MKMEDIUM, option};
    // On Linux a write to /dev/full fails with "No space left on device". As output may be
    // buffered, the error can appear as late as the final flush, so mkmedium must check that too
    // before it reports success.
    command.stdout_path = "/dev/full";
    testsupport::Ran r = testsupport::run(command);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "mkmedium: cannot write standard output: No space left on device\n");
  }
}

// After --, a name that starts with - is the output folder.
TEST_F(PcxTest, OptionsEndAtTwoDashes) {
  // The command is built by hand because the name has to start with - and so can't carry the
  // folder's path. The working folder decides instead where -m is made.
  testsupport::Command command;
  command.argv = {MKMEDIUM, "--", "-m"};
  command.cwd = folder;
  testsupport::Ran r = testsupport::run(command);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(mkmedium(folder, "%F/fresh").exit_code, 0);
  // A correct name alone would not show that the run was complete, so the content is compared with
  // an ordinary demo medium.
  EXPECT_EQ(tree(folder + "/-m"), tree(folder + "/fresh"));
}

// The user's icons, names upper-cased, bytes and modification times kept;
// the demo icons are left out.
TEST_F(PcxTest, UserIconsTakeThePlaceOfTheDemoIcons) {
  icons(folder + "/mine", {"help.ico", "A1.Ico", "prog-1.ICO"});
  // The files get times one day apart and far from the present. A copy stamped with the current
  // time, or with another icon's time, therefore can't match.
  long stamp = 900000000;
  for (const auto& e : fs::directory_iterator(folder + "/mine")) {
    timeval times[2] = {{stamp, 0}, {stamp, 0}};
    utimes(e.path().c_str(), times);
    stamp += 86400;
  }
  icons(folder + "/none", {});
  Result r = mkmedium(folder, "%F/m --icons %F/mine");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The text still holds the name as the user wrote it, which shows that the bytes are untouched
  // while the file name is upper-cased. As this is the complete listing, a demo icon left in the
  // folder would fail it.
  EXPECT_EQ(tree(folder + "/m/KRM_AICO"),
            "A1.ICO = icon A1.Ico\nHELP.ICO = icon help.ico\nPROG-1.ICO = icon prog-1.ICO\n");
  for (const auto& [mine, copied] :
       {std::pair{"help.ico", "HELP.ICO"}, {"A1.Ico", "A1.ICO"}, {"prog-1.ICO", "PROG-1.ICO"}})
    EXPECT_EQ(fs::last_write_time(folder + "/m/KRM_AICO/" + copied), fs::last_write_time(folder + "/mine/" + mine))
        << mine;
  r = mkmedium(folder, "%F/e --icons %F/none");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // An empty icon folder means no icons, not a return to the demo icons. The folder KRM_AICO
  // itself must exist, since tree() would throw on a missing one.
  EXPECT_EQ(tree(folder + "/e/KRM_AICO"), "");
}

TEST_F(PcxTest, LargeProductFilesShowProgress) {
  product(folder + "/prod");
  // 1 << 20 is 1048576 bytes, the number expected in the message. The other product files stay
  // tiny, which the last check needs: small files are packed without a message.
  spill(folder + "/prod/PLAVORK3.EXE", std::string(1 << 20, 'x'));
  Result r = mkmedium(folder, "%F/m --product %F/prod");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Searched as one text, so the two lines must follow each other directly. The packed size is
  // left open, as it depends on the packer.
  EXPECT_NE(r.err.find("mkmedium: packing PLAVORK3.EXE (1048576 bytes) ...\nmkmedium: PLAVORK3.EX~ packed into "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("KRM.BAT"), std::string::npos) << r.err;
}

// Ended by a signal while it packs a large product, mkmedium leaves nothing
// behind: no medium and no staging folder.
TEST_F(PcxTest, AnInterruptedRunLeavesNothingBehind) {
  product(folder + "/prod");
  // 16 MiB, so that packing is still going on when the signal arrives. The letters a to p, from
  // the top four bits of the seed, keep the packer busier than one repeated byte would.
  std::string exe(16 << 20, '\0');
  std::uint32_t seed = 1;
  for (char& c : exe) c = static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 28));
  spill(folder + "/prod/PLAVORK3.EXE", exe);
  // Taken before the run, so neither the output folder nor a staging folder is in it.
  std::string before = tree(folder);
  // mkmedium runs in the background while the shell waits for the staging folder .m.new-*, so the
  // signal comes when there is something to clean up. It looks up to 1000 times, 0.01 seconds
  // apart, and so gives up after some ten seconds instead of hanging. The last echo prints
  // mkmedium's own status, which wait hands on. The braces let shell() catch the output of the
  // whole sequence.
  Result r = shell(folder, std::string("{ ") + MKMEDIUM + " '" + folder + "/m' --product '" + folder +
                               "/prod' & pid=$!; i=0; until ls -d '" + folder +
                               "'/.m.new-* >/dev/null 2>&1 || [ $i -ge 1000 ]; do sleep 0.01; i=$((i+1)); done; " +
                               "kill -TERM $pid; wait $pid; echo $?; }");
  // The shell reports a process ended by a signal as 128 plus the signal's number: 128 + 15 = 143.
  // An ordinary exit after cleaning up would give another number.
  EXPECT_EQ(r.out, "143\n") << r.err;  // ended by SIGTERM
  EXPECT_EQ(tree(folder), before);
}

// A file that the user puts into the folder while -f makes the new medium
// keeps the folder: it stays as it was with that file, and the new medium
// is not left anywhere.
TEST_F(PcxTest, AFileAddedWhileTheMediumIsMadeKeepsTheFolder) {
  product(folder + "/prod");
  std::string exe(16 << 20, '\0');
  std::uint32_t seed = 2;
  for (char& c : exe) c = static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 28));
  spill(folder + "/prod/PLAVORK3.EXE", exe);
  // The folder starts as a proper demo medium, so -f has no reason to refuse it when the run
  // begins.
  ASSERT_EQ(mkmedium(folder, "%F/m").exit_code, 0);
  // The same wait for the staging folder as in the test above, but then a file is written into the
  // old medium instead of a signal sent. The refusal can then come only from a look at the folder
  // made after the work has begun.
  Result r = shell(folder, std::string("{ ") + MKMEDIUM + " -f '" + folder + "/m' --product '" + folder +
                               "/prod' & pid=$!; i=0; until ls -d '" + folder +
                               "'/.m.new-* >/dev/null 2>&1 || [ $i -ge 1000 ]; do sleep 0.01; i=$((i+1)); done; " +
                               "echo mine >'" + folder + "/m/notes.txt'; wait $pid; echo $?; }");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_NE(r.err.find("mkmedium: " + folder + "/m holds notes.txt, which is no part of a medium"), std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(folder + "/m/notes.txt"), "mine\n");
  // The old medium was a demo medium and the new one would have held the product. Equality with
  // fresh, once the note is removed, therefore shows that the old files are still there and none
  // of the new ones.
  ASSERT_EQ(mkmedium(folder, "%F/fresh").exit_code, 0);
  fs::remove(folder + "/m/notes.txt");
  EXPECT_EQ(tree(folder + "/m"), tree(folder + "/fresh"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The staging folder must be gone after the refusal as well.
  EXPECT_EQ(names, (std::vector<std::string>{"fresh", "m", "prod"}));
}

// The files an image holds, copied out with mtools.
std::string image_tree(const std::string& folder, const std::string& image) {
  // The copy is made inside the folder and removed again before returning, so a later listing of
  // the folder doesn't contain it.
  std::string out = folder + "/from_image";
  fs::remove_all(out);
  fs::create_directories(out);
  // -s copies folders with their content, -n suppresses questions that nobody could answer here,
  // and ::/ is the root of the image given with -i.
  Result r = shell(folder, "mcopy -s -n -i '" + image + "' ::/ '" + out + "/'");
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string t = tree(out);
  fs::remove_all(out);
  return t;
}

// Free bytes of an image, as mtools counts them.
long long image_free(const std::string& folder, const std::string& image) {
  Result r = shell(folder, "mdir -i '" + image + "' ::");
  // The number stands on the same line before " bytes free". rfind searches backwards from there
  // for the line end before it, and adding 1 gives the start of the line.
  std::size_t end = r.out.find(" bytes free"), start = r.out.rfind('\n', end) + 1;
  std::string digits;
  // mtools groups the digits with blanks, as in 1 457 664, so the digits are collected singly to
  // give 1457664. Were there none, std::stoll would throw and the test fail.
  for (char c : r.out.substr(start, end - start))
    if (c >= '0' && c <= '9') digits += c;
  return std::stoll(digits);
}

TEST_F(PcxTest, FloppyImageHoldsTheMedium) {
  Result r = mkmedium(folder, "%F/m --image %F/m.img");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The full size of a 1.44 MB floppy, 2880 sectors of 512 bytes, however little the medium fills.
  EXPECT_EQ(fs::file_size(folder + "/m.img"), 1474560u);
  EXPECT_EQ(image_tree(folder, folder + "/m.img"), tree(folder + "/m"));
  // The medium and the image both exist now, and one -f allows both to be replaced. It stands last
  // here, so options may follow the folder.
  r = mkmedium(folder, "%F/m --image %F/m.img -f");
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A medium that just fills the floppy is written; one byte more is refused
// with both sizes, and nothing is written.
TEST_F(PcxTest, FloppyImageRefusesAMediumThatDoesNotFit) {
  icons(folder + "/big", {"BIG.ICO"});
  // An empty file has a directory entry but occupies no data space. What the probe image has left
  // is therefore exactly what this icon may grow to.
  spill(folder + "/big/BIG.ICO", "");
  ASSERT_EQ(mkmedium(folder, "%F/probe --icons %F/big --image %F/probe.img").exit_code, 0);
  long long room = image_free(folder, folder + "/probe.img");
  ASSERT_GT(room, 0);
  // The same file name is kept, so the directory needs no more room than in the probe and only the
  // icon's data is added.
  spill(folder + "/big/BIG.ICO", std::string(static_cast<std::size_t>(room), 'i'));
  Result r = mkmedium(folder, "%F/full --icons %F/big --image %F/full.img");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Nothing left over proves that the icon hit the limit exactly, so the next size up must be the
  // first that doesn't fit.
  EXPECT_EQ(image_free(folder, folder + "/full.img"), 0);
  EXPECT_EQ(image_tree(folder, folder + "/full.img"), tree(folder + "/full"));

  spill(folder + "/big/BIG.ICO", std::string(static_cast<std::size_t>(room) + 1, 'i'));
  r = mkmedium(folder, "%F/over --icons %F/big --image %F/over.img");
  EXPECT_EQ(r.exit_code, 1);
  // Space is given out in clusters of 512 bytes, so one byte too many costs a whole further
  // cluster: 1457664 + 512 = 1458176. The message counts this space on the floppy, not the sum of
  // the file sizes.
  EXPECT_EQ(r.err, "mkmedium: the medium takes " + std::to_string(1457664 + 512) +
                       " bytes on a floppy; a 1.44 MB floppy holds 1457664\n");
  // The medium alone would have been possible, but a run that can't make its image must not leave
  // the folder behind either.
  EXPECT_FALSE(fs::exists(folder + "/over"));
  EXPECT_FALSE(fs::exists(folder + "/over.img"));
}

}  // namespace
}  // namespace pcxtest
