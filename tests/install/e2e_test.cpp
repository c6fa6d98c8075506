// Whole runs of the install program, headless, each from a fresh medium
// and fresh drive folders, checked on the host files afterwards.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host_files.h"
#include "process.h"
#include "rows.h"
#include "support.h"
#include "pc/text_screen.h"
#include "images.h"
#include "pc/timer_host.h"

namespace {

const char kClosing[] = "The installation program ended successfully.         ";
const char kOldAutoexec[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n";
const char kNewAutoexec[] = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PLV3;C:\\DOS\r\n";
constexpr long kIconStamp = 900'000'000;

using it::enter;

class E2E : public testing::Test {
 protected:
  void SetUp() override {
    product_ = it::demo_product();
    medium_ = it::make_medium(MKMEDIUM_EXE, product_);
    icons_ = it::file_names(medium_ + "/KRM_AICO");
    ASSERT_FALSE(icons_.empty());
    // Icons with a stamp of their own, the first one read-only.
    for (const std::string& icon : icons_) {
      std::string path = medium_ + "/KRM_AICO/" + icon;
      timeval times[2] = {{kIconStamp, 0}, {kIconStamp, 0}};
      utimes(path.c_str(), times);
    }
    chmod((medium_ + "/KRM_AICO/" + icons_[0]).c_str(), 0444);
    c_ = testsupport::fresh_dir("inst_C");
    d_ = testsupport::fresh_dir("inst_D");
    EXPECT_TRUE(testsupport::write_file(c_ + "/AUTOEXEC.BAT", kOldAutoexec));
  }

  // The medium again as a floppy image, from the same product and icons;
  // medium_ becomes its folder. The image keeps no read-only attribute, so
  // every icon comes out writable.
  std::string make_image() {
    std::string work = testsupport::fresh_dir("inst_image"), image = work + "/medium.img";
    mkdir((work + "/product").c_str(), 0755);
    for (const auto& [name, bytes] : product_) EXPECT_TRUE(testsupport::write_file(work + "/product/" + name, bytes));
    int rc = testsupport::run_process(
        {MKMEDIUM_EXE, work + "/M", "--product", work + "/product", "--icons", medium_ + "/KRM_AICO", "--image", image},
        work + "/out", work + "/err", 600);
    EXPECT_EQ(rc, 0) << testsupport::read_file(work + "/err");
    medium_ = work + "/M";
    for (const std::string& icon : icons_) chmod((medium_ + "/KRM_AICO/" + icon).c_str(), 0644);
    return image;
  }

  std::vector<std::string> options_with(const std::vector<std::string>& more = {}) {
    std::vector<std::string> o = {"--drive=A=" + medium_, "--drive=C=" + c_ + c_options_,
                                  "--drive=D=" + d_,      "--cd=A:\\",
                                  "--no-mouse",           "--pointer-check"};
    o.insert(o.end(), more.begin(), more.end());
    return o;
  }

  it::Run traced(const std::string& script, const std::vector<std::string>& more = {}) {
    return it::run_program(INSTALL_EXE, options_with(more), script);
  }

  // The product and its icons installed into the host folder dir (the
  // program directory) and icons (the icon directory), which icon_dos names.
  void expect_installed(const std::string& dir, const std::string& icons, const std::string& icon_dos) {
    for (const auto& [name, bytes] : product_) {
      if (name == "EINSTELL.KRX") continue;
      EXPECT_EQ(testsupport::read_file(dir + "/" + name), bytes) << name;
    }
    std::string settings = product_.at("EINSTELL.KRX");
    settings.replace(21, icon_dos.size() + 1, icon_dos + '\0');
    EXPECT_EQ(testsupport::read_file(dir + "/EINSTELL.KRX"), settings);
    EXPECT_EQ(it::file_names(icons), icons_);
    for (const std::string& icon : icons_) {
      std::string from = medium_ + "/KRM_AICO/" + icon, to = icons + "/" + icon;
      EXPECT_EQ(testsupport::read_file(to), testsupport::read_file(from)) << icon;
      EXPECT_EQ(it::mtime(to), kIconStamp) << icon;
      EXPECT_EQ(it::writable(to), it::writable(from)) << icon;
    }
  }

  void expect_end(const it::Run& run, int code, const std::string& cwd) {
    EXPECT_EQ(run.exit_code, code) << run.stderr_text;
    ASSERT_FALSE(run.console.empty());
    EXPECT_EQ(run.console.back(), kClosing);
    EXPECT_EQ(it::state_field(run.state, "cwd"), cwd);
    EXPECT_EQ(it::state_field(run.state, "pointer_violations"), "0");
  }

  std::map<std::string, it::Bytes> product_;
  std::string medium_, c_, d_;
  std::string c_options_;  // more --drive options of C:
  std::vector<std::string> icons_;
};

TEST_F(E2E, DefaultsAndAltSInstallIntoCPlv3) {
  it::Run run = it::run_program(INSTALL_EXE, options_with(), "key Alt+S\n");
  expect_end(run, 1, "\"C:\\\\PLV3\"");
  expect_installed(c_ + "/PLV3", c_ + "/PLV3/KRM_AICO", "C:\\PLV3\\KRM_AICO");
  EXPECT_FALSE(it::writable(c_ + "/PLV3/KRM_AICO/" + icons_[0]));
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAK"), kOldAutoexec);
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), kNewAutoexec);
}

// mkmedium writes the medium (with the fixture's icons) also as a floppy
// image; the installer, given the image as drive A:, installs from it and
// leaves no copy of the image's files behind.
TEST_F(E2E, FromAFloppyImage) {
  std::string image = make_image(), tmp = testsupport::fresh_dir("inst_tmp");
  std::vector<std::string> options = options_with();
  options[0] = "--drive=A=" + image;
  const char* old_tmp = getenv("TMPDIR");
  std::string saved = old_tmp ? old_tmp : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  it::Run run = it::run_program(INSTALL_EXE, options, "key Alt+S\n");
  if (old_tmp)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  expect_end(run, 1, "\"C:\\\\PLV3\"");
  expect_installed(c_ + "/PLV3", c_ + "/PLV3/KRM_AICO", "C:\\PLV3\\KRM_AICO");
  std::vector<std::string> left = it::file_names(tmp);  // the run's own folder only
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("inst_run_", 0), 0u) << left[0];
}

// Ended by a signal while it waits for its script (a named pipe that no
// one writes), the run still removes its copy of the image's files; so does
// a run that ends at a bad option after the image.
TEST_F(E2E, EveryEndRemovesTheImageCopy) {
  std::string image = make_image(), tmp = testsupport::fresh_dir("inst_tmp"),
              work = testsupport::fresh_dir("inst_signal");
  std::string run =
      "TMPDIR='" + tmp + "' '" + INSTALL_EXE + "' --headless --drive=A='" + image + "' --drive=C='" + c_ + "'";
  std::string script = "mkfifo '" + work + "/script' && { " + run + " --script '" + work +
                       "/script' >/dev/null 2>&1 & " + "pid=$!; i=0; until ls -d '" + tmp +
                       "'/plv3-install-image-* >/dev/null 2>&1 || [ $i -ge 1000 ]; " +
                       "do sleep 0.01; i=$((i+1)); done; kill -TERM $pid; wait $pid; echo $? > '" + work + "/code'; }";
  ASSERT_EQ(std::system(script.c_str()), 0) << script;
  EXPECT_EQ(testsupport::read_file(work + "/code"), "143\n");  // ended by SIGTERM
  EXPECT_EQ(it::file_names(tmp), std::vector<std::string>{});
  EXPECT_EQ(WEXITSTATUS(std::system((run + " --fault=nothing 2>/dev/null").c_str())), 2);
  EXPECT_EQ(it::file_names(tmp), std::vector<std::string>{});
}

// A medium without icons, its icon folder empty or missing altogether,
// installs the product and an empty icon directory.
TEST_F(E2E, AMediumWithoutIcons) {
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "empty icon folder" : "no icon folder");
    testsupport::remove_tree(medium_ + "/KRM_AICO");
    if (folder) mkdir((medium_ + "/KRM_AICO").c_str(), 0755);
    testsupport::remove_tree(c_ + "/PLV3");
    ASSERT_TRUE(testsupport::write_file(c_ + "/AUTOEXEC.BAT", kOldAutoexec));
    it::Run run = traced("key Alt+S\n");
    expect_end(run, 1, "\"C:\\\\PLV3\"");
    icons_.clear();
    expect_installed(c_ + "/PLV3", c_ + "/PLV3/KRM_AICO", "C:\\PLV3\\KRM_AICO");
    EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), kNewAutoexec);
  }
}

TEST_F(E2E, LowerCaseToolsDirectoryWithTheCheckBoxOff) {
  it::Run run = traced(enter('i', "d:\\tools\\plv3") + enter('c', "d:\\tools\\plv3\\icons") + "key d\nkey Alt+S\n");
  expect_end(run, 1, "\"D:\\\\TOOLS\\\\PLV3\"");
  expect_installed(d_ + "/TOOLS/PLV3", d_ + "/TOOLS/PLV3/ICONS", "D:\\TOOLS\\PLV3\\ICONS");
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), kOldAutoexec);
  EXPECT_FALSE(it::exists(c_ + "/AUTOEXEC.BAK"));
  EXPECT_EQ(it::file_names(c_), std::vector<std::string>{"AUTOEXEC.BAT"});
}

// A directory named in code page 437, typed as UTF-8: on the host its
// folders carry the UTF-8 of the DOS names, which DOS upper-cases (u-umlaut
// to U-umlaut) where the installer's own upper-casing keeps A to Z only;
// AUTOEXEC.BAT and EINSTELL.KRX get the directories' code page 437 bytes.
// A second installation over the first finds the same folders.
TEST_F(E2E, IntoANameInCodePage437AndAgainOverIt) {
  const std::string script =
      enter('i', "C:\\PRODUKTE\\GR\xC3\x9CN") + enter('c', "c:\\produkte\\gr\xC3\xBCn\\symb\xC3\xB6le") + "key Alt+S\n";
  const std::string autoexec = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PRODUKTE\\GR\x9AN;C:\\DOS\r\n";
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    it::Run run = traced(script);
    expect_end(run, 1, "\"C:\\\\PRODUKTE\\\\GR\xC3\x9CN\"");
    expect_installed(c_ + "/PRODUKTE/GR\xC3\x9CN", c_ + "/PRODUKTE/GR\xC3\x9CN/SYMB\xC3\x96LE",
                     "C:\\PRODUKTE\\GR\x81N\\SYMB\x94LE");
    EXPECT_EQ(it::file_names(c_), (std::vector<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT", "PRODUKTE"}));
    EXPECT_EQ(it::file_names(c_ + "/PRODUKTE"), std::vector<std::string>{"GR\xC3\x9CN"});
    EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAK"), run_number == 1 ? kOldAutoexec : autoexec);
    for (const char* text : {"53 128|C:\\PRODUKTE\\GR\xC3\x9CN", "53 164|C:\\PRODUKTE\\GR\xC3\xBCN\\SYMB\xC3\xB6LE"})
      EXPECT_NE(std::find(run.texts.begin(), run.texts.end(), text), run.texts.end()) << "the text log in UTF-8";
  }
}

TEST_F(E2E, IntoTheRootOfD) {
  it::Run run = traced(enter('i', "D:\\") + enter('c', "D:\\ICONS") + "key Alt+S\n");
  expect_end(run, 1, "\"D:\\\\\"");
  expect_installed(d_, d_ + "/ICONS", "D:\\ICONS");
  EXPECT_EQ(testsupport::read_file(c_ + "/AUTOEXEC.BAT"), "@ECHO OFF\r\nPROMPT $P$G\r\nPATH D:\\;C:\\DOS\r\n");
}

TEST_F(E2E, AbortAndNoVga) {
  it::Run abort = traced("key Esc\n");
  expect_end(abort, 0, "\"A:\\\\\"");
  EXPECT_EQ(it::file_names(c_), std::vector<std::string>{"AUTOEXEC.BAT"});
  it::Run ega = traced("", {"--adapter", "ega"});
  EXPECT_EQ(ega.exit_code, 0);
  EXPECT_EQ(ega.console, std::vector<std::string>{"A VGA Graphics Card is required.     "});
}

// The text screen after the run, as the window shows it: what the program
// printed after leaving graphics, then the DOS prompt.
struct TextScreenRow {
  const char* name;
  std::string script = "";
  std::vector<std::string> options = {};
  std::string text;
};

const TextScreenRow kTextScreenRows[] = {
    {.name = "aborted",
     .script = "key Esc\n",
     .text = "The installation program ended successfully.         \r\n\r\nA:\\>"},
    {.name = "no_VGA",
     .options = {"--adapter", "ega", "--cd=C:\\"},
     .text = "A VGA Graphics Card is required.     \r\n\r\nC:\\>"},
};

class TextScreen : public E2E, public testing::WithParamInterface<TextScreenRow> {};

TEST_P(TextScreen, AfterTheRun) {
  const TextScreenRow& c = GetParam();
  std::string png = testsupport::fresh_dir("inst_text") + "/text.png";
  std::vector<std::string> options = c.options;
  options.push_back("--text-screen=" + png);
  traced(c.script, options);
  pc::TextScreen screen;
  pc::text_clear(screen);
  pc::text_write(screen, c.text);
  testsupport::Image expected{pc::kTextWidth, pc::kTextHeight,
                              std::vector<std::uint8_t>(pc::kTextWidth * pc::kTextHeight * 3)};
  pc::text_render(screen, expected.rgb.data());
  testsupport::Image actual;
  ASSERT_TRUE(testsupport::read_png(png, &actual));
  EXPECT_EQ(testsupport::compare_images(actual, expected, png + ".expected.png"), "");
}

INSTANTIATE_TEST_SUITE_P(, TextScreen, testing::ValuesIn(kTextScreenRows), testsupport::RowName());

// Every check of the main screen and every failure row of the sequence:
// the exact message, the form staying up (Esc then ends the run with 0)
// or, for the AUTOEXEC.BAT rows, the installation counting as done.
struct CheckRow {
  const char* name;
  std::string script = "";                // before Alt+S
  std::vector<std::string> options = {};  // ICON here and in the message: the last icon by name
  std::string message;
  bool installed = false;
  std::string autoexec = kOldAutoexec;
  const char* drop = nullptr;  // a medium file removed first
  std::string c_options = "";
};

const CheckRow kCheckRows[] = {
    {.name = "program_directory_without_drive",
     .script = enter('i', "C:PLV3"),
     .message = "HINT: The drive must be given as part of the directory name  "},
    {.name = "icon_directory_without_drive",
     .script = enter('c', "PLV3"),
     .message = "HINT: The drive must be given as part of the directory name  "},
    {.name = "no_such_drive", .script = enter('i', "Q:\\PLV3"), .message = "ERROR: Error in detecting free disk space"},
    {.name = "one_byte_short",
     .message = "ERROR: Not enough free disk space (min. 2 MByte)",
     .c_options = ",free=2047999"},
    {.name = "the_same_directory_twice",
     .script = enter('c', "C:\\PLV3"),
     .message = "HINT: Program and icon directories must be separate        "},
    {.name = "program_directory_not_made",
     .options = {"--fault=C:\\PLV3=mkdir"},
     .message = "ERROR: Unable to create program directory"},
    {.name = "packed_file_missing", .message = "ERROR: Could not unpack file RESOURCE.KR~", .drop = "RESOURCE.KR~"},
    {.name = "settings_not_opened",
     .options = {"--fault=C:\\PLV3\\EINSTELL.KRX=open"},
     .message = "ERROR: Could not change system installation (EINSTELL.KRX)       "},
    {.name = "icon_directory_not_made",
     .options = {"--fault=C:\\PLV3\\KRM_AICO=mkdir"},
     .message = "ERROR: Unable to create icon directory         "},
    {.name = "icon_not_copied",
     .options = {"--fault=C:\\PLV3\\KRM_AICO\\ICON=create"},
     .message = "ERROR: Could not copy icon ICON"},
    {.name = "no_AUTOEXEC_BAT",
     .options = {"--env=COMSPEC=D:\\COMMAND.COM"},
     .message = "ERROR: Could not find AUTOEXEC.BAT     ",
     .installed = true},
    {.name = "AUTOEXEC_BAT_not_opened",
     .options = {"--fault=C:\\AUTOEXEC.BAT=open"},
     .message = "ERROR: Could not open AUTOEXEC.BAT     ",
     .installed = true},
    {.name = "no_memory_for_AUTOEXEC_BAT",
     .options = {"--heap=50000"},
     .message = "ERROR: Not enough memory to change AUTOEXEC.BAT      ",
     .installed = true,
     .autoexec = "PATH=C:\\DOS\r\n" + std::string(50000, 'R') + "\r\n"},
    {.name = "AUTOEXEC_BAT_not_read",
     .options = {"--fault=C:\\AUTOEXEC.BAT=read"},
     .message = "ERROR: Could not read AUTOEXEC.BAT    ",
     .installed = true},
    {.name = "AUTOEXEC_BAK_not_made",
     .options = {"--fault=C:\\AUTOEXEC.BAK=create"},
     .message = "ERROR: Could not create AUTOEXEC.BAK     ",
     .installed = true},
    {.name = "AUTOEXEC_BAK_not_written",
     .options = {"--fault=C:\\AUTOEXEC.BAK=write"},
     .message = "ERROR: Could not write AUTOEXEC.BAK       ",
     .installed = true},
    {.name = "AUTOEXEC_BAT_not_written",
     .options = {"--fault=C:\\AUTOEXEC.BAT=write"},
     .message = "ERROR: Could not write AUTOEXEC.BAT       ",
     .installed = true},
};

class ChecksAndFailures : public E2E, public testing::WithParamInterface<CheckRow> {};

TEST_P(ChecksAndFailures, EndWithTheirMessage) {
  CheckRow c = GetParam();
  std::string icon = icons_.back();
  c_options_ = c.c_options;
  EXPECT_TRUE(testsupport::write_file(c_ + "/AUTOEXEC.BAT", c.autoexec));
  if (c.drop) std::remove((medium_ + "/" + c.drop).c_str());
  for (std::string& o : c.options)
    if (auto p = o.find("ICON="); p != std::string::npos) o.replace(p, 4, icon);
  if (auto p = c.message.rfind("ICON"); p != std::string::npos) c.message.replace(p, 4, icon);
  it::Run run = traced(c.script + "key Alt+S\n" + (c.installed ? "" : "key Esc\n"), c.options);
  ASSERT_FALSE(run.status.empty());
  EXPECT_EQ(run.status.back(), c.message);
  expect_end(run, c.installed ? 1 : 0, c.installed ? "\"C:\\\\PLV3\"" : "\"A:\\\\\"");
}

INSTANTIATE_TEST_SUITE_P(, ChecksAndFailures, testing::ValuesIn(kCheckRows), testsupport::RowName());

// Exactly 2,048,000 free bytes are enough.
TEST_F(E2E, ExactlyTheLeastFreeSpace) {
  c_options_ = ",free=2048000";
  it::Run run = traced("key d\nkey Alt+S\n");
  expect_end(run, 1, "\"C:\\\\PLV3\"");
}

// A failed attempt, then a second one that installs, also over the
// read-only icons that the first attempt copied.
struct SecondAttemptRow {
  const char* name;
  std::string fault;  // LAST here and in the message: the icon the program copies last
  std::string message;
};

const SecondAttemptRow kSecondAttemptRows[] = {
    {.name = "unpack",
     .fault = "C:\\PLV3\\PLAVORK3.EXE=create",
     .message = "ERROR: Could not unpack file PLAVORK3.EX~"},
    {.name = "last_icon", .fault = "C:\\PLV3\\KRM_AICO\\LAST=create", .message = "ERROR: Could not copy icon LAST"},
};

class SecondAttempt : public E2E, public testing::WithParamInterface<SecondAttemptRow> {};

TEST_P(SecondAttempt, InstallsAfterAFailure) {
  SecondAttemptRow c = GetParam();
  // The icon the program copies last, so that the first attempt leaves
  // read-only copies of the others behind.
  std::vector<std::string> order = it::dos_order(medium_, "KRM_AICO\\*.ICO");
  ASSERT_GE(order.size(), 2u);
  for (std::string* s : {&c.fault, &c.message})
    if (auto p = s->find("LAST"); p != std::string::npos) s->replace(p, 4, order.back());
  for (const std::string& icon : icons_) chmod((medium_ + "/KRM_AICO/" + icon).c_str(), 0444);
  it::Run run = traced("key Alt+S\nkey Alt+S\n", {"--fault=" + c.fault});
  std::vector<std::string> messages;
  for (const std::string& s : run.status)
    if (s.rfind("ERROR", 0) == 0) messages.push_back(s);
  EXPECT_EQ(messages, std::vector<std::string>{c.message});
  expect_end(run, 1, "\"C:\\\\PLV3\"");
  expect_installed(c_ + "/PLV3", c_ + "/PLV3/KRM_AICO", "C:\\PLV3\\KRM_AICO");
  for (const std::string& icon : icons_) EXPECT_FALSE(it::writable(c_ + "/PLV3/KRM_AICO/" + icon));
}

INSTANTIATE_TEST_SUITE_P(, SecondAttempt, testing::ValuesIn(kSecondAttemptRows), testsupport::RowName());

// Installing to a write-protected B: raises the critical error for real.
TEST_F(E2E, CriticalErrorOnAWriteProtectedDiskette) {
  std::string b = testsupport::fresh_dir("inst_B"), shots = testsupport::fresh_dir("inst_shots");
  std::string script = enter('i', "B:\\PLV3") + enter('c', "B:\\PLV3\\KRM_AICO") + "key d\n" + "screenshot " + shots +
                       "/before.png\nkey Alt+S\nscreenshot " + shots + "/during.png\n" + "key a\nscreenshot " + shots +
                       "/after.png\n" + "key Alt+S\ndrive B unprotect\nkey w\n";
  it::Run run = traced(script, {"--drive=B=" + b + ",floppy=4,ro,free=3000000"});
  expect_end(run, 1, "\"B:\\\\PLV3\"");
  const std::string message = "Error on drive      B: 'Disk is write protected      ' !";
  const std::string drawn = std::to_string(300 - 4 * static_cast<int>(message.size())) + " 243|" + message;
  int windows = 0;
  for (const std::string& t : run.texts) windows += t == drawn ? 1 : 0;
  EXPECT_EQ(windows, 2);
  std::vector<std::string> errors;
  for (const std::string& s : run.status)
    if (s.rfind("ERROR", 0) == 0) errors.push_back(s);
  EXPECT_EQ(errors, std::vector<std::string>{"ERROR: Unable to create program directory"});
  expect_installed(b + "/PLV3", b + "/PLV3/KRM_AICO", "B:\\PLV3\\KRM_AICO");

  testsupport::Image before, during, after;
  ASSERT_TRUE(testsupport::read_png(shots + "/before.png", &before));
  ASSERT_TRUE(testsupport::read_png(shots + "/during.png", &during));
  ASSERT_TRUE(testsupport::read_png(shots + "/after.png", &after));
  EXPECT_NE(during.rgb, before.rgb) << "the window was shown";
  // All but the status line (rows 460 to 474) is as before the window.
  for (int y = 460; y <= 474; ++y)
    for (int x = 0; x < 640 * 3; ++x) {
      std::size_t i = static_cast<std::size_t>(y * 640 * 3 + x);
      before.rgb[i] = after.rgb[i] = 0;
    }
  EXPECT_EQ(testsupport::compare_images(after, before, shots + "/before.png"), "");
}

// Sixteen keys while the program waits for the mouse button to be let go
// without reading keys: the last key finds the keyboard buffer full, the
// release behind it still comes, and the keys are read afterwards. In the
// last row nothing lets the button go, and the run ends naming the key.
const std::string kFlood = "type 1234567890123456\n";

struct KeyFloodRow {
  const char* name;  // where the button is held
  std::string script;
  int code;
  std::string drawn = "";  // a text the run drew (none: ""), or the end message
};

const KeyFloodRow kKeyFloodRows[] = {
    {.name = "abort_button", .script = "move 555 50\ndown\nwait 100\n" + kFlood + "up\n", .code = 0},
    {.name = "input_line",
     .script = "move 100 130\ndown\nwait 100\n" + kFlood + "up\nwait 50\nkey Enter\nkey Esc\n",
     .code = 0,
     .drawn = "53 128|C:\\PL1234567890123456V3"},
    {.name = "error_window",
     .script =
         enter('i', "B:\\PLV3") + "key Alt+S\nwait 200\nmove 185 275\ndown\nwait 100\n" + kFlood + "up\nkey Esc\n",
     .code = 0,
     .drawn = "15 463|ERROR: Unable to create program directory"},
    {.name = "never_let_go",
     .script = "move 555 50\ndown\nwait 100\n" + kFlood,
     .code = 3,
     .drawn = "install: script line 4: the key could not be delivered"},
};

class KeyFlood : public E2E, public testing::WithParamInterface<KeyFloodRow> {};

TEST_P(KeyFlood, WhileAButtonIsHeld) {
  const KeyFloodRow& c = GetParam();
  const std::string b = testsupport::fresh_dir("inst_B");
  std::vector<std::string> options = options_with({"--drive=B=" + b + ",floppy=4,ro"});
  options.erase(std::find(options.begin(), options.end(), "--no-mouse"));
  it::Run run = it::run_program(INSTALL_EXE, options, c.script);
  EXPECT_EQ(run.exit_code, c.code) << run.stderr_text;
  EXPECT_LT(std::stol("0" + it::state_field(run.state, "clock_ms")), 20000);
  if (c.code == 3) {
    EXPECT_EQ(run.stderr_text.rfind(c.drawn, 0), 0u) << run.stderr_text;
    EXPECT_EQ(it::state_field(run.state, "exit_code"), "null");
    EXPECT_EQ(it::state_field(run.state, "script_done"), "false");
  } else if (!c.drawn.empty()) {
    EXPECT_NE(std::find(run.texts.begin(), run.texts.end(), c.drawn), run.texts.end());
  }
}

INSTANTIATE_TEST_SUITE_P(, KeyFlood, testing::ValuesIn(kKeyFloodRows), testsupport::RowName());

}  // namespace
