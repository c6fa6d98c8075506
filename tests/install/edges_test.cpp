// The programs where they meet the host, run as a user runs them: damaged
// and hostile floppy images, a folder whose name holds a comma, standard
// output a closed pipe, end signals and kills (injected with strace where
// the moment matters), and a signal in the last moments of an exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "host_files.h"
#include "process.h"
#include "rows.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::string;

// Single-quoted for the shell.
std::string q(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The layout that mformat -f 1440 gives (mkmedium's images): the root
// folder's 224 entries, then the data area in clusters of one sector.
constexpr std::size_t kRoot = 19 * 512, kRootEntries = 224, kData = 33 * 512, kCluster = 512;

// The offset of the entry of an 8-byte name ("IOVL    ") among count
// entries at dir, or of the first unused one for "".
std::size_t entry(const Bytes& image, std::size_t dir, std::size_t count, const std::string& name8) {
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = dir + 32 * i;
    if (name8.empty() ? image[at] == 0 : image.compare(at, 8, name8) == 0) return at;
  }
  ADD_FAILURE() << "no entry '" << name8 << "'";
  return dir;
}

void put32(Bytes* image, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<char>(v >> (8 * i));
}

std::uint32_t first_cluster(const Bytes& image, std::size_t at) {
  return static_cast<unsigned char>(image[at + 26]) | static_cast<unsigned char>(image[at + 27]) << 8;
}

class Edges : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = testsupport::fresh_dir("edges_medium");
    int rc = testsupport::run_process({MKMEDIUM_EXE, dir + "/M", "--image", dir + "/medium.img"}, dir + "/out",
                                      dir + "/err", 600);
    ASSERT_EQ(rc, 0) << testsupport::read_file(dir + "/err");
    medium_dir_ = new std::string(dir + "/M");
    image_ = new Bytes(testsupport::read_file(dir + "/medium.img"));
    ASSERT_EQ(image_->size(), 1474560u);
  }

  void SetUp() override {
    work_ = dir_.path();
    tmp_ = work_ + "/tmp";
    c_ = work_ + "/C";
    fs::create_directories(tmp_);
    fs::create_directories(c_);
    testsupport::write_file(work_ + "/install.script", "key Alt+S\n");
    testsupport::write_file(work_ + "/abort.script", "key Esc\n");
  }

  // Runs a bash command line in the work folder with TMPDIR the test's own.
  testsupport::Ran sh(const std::string& line, int timeout_s = 60) {
    testsupport::Command c;
    c.argv = {"/bin/bash", "-c", line};
    c.cwd = work_;
    c.env = {{"TMPDIR", tmp_}};
    c.timeout_s = timeout_s;
    return testsupport::run(c);
  }

  // The installer's command line with drive A: and C:, the script's name.
  std::string install(const std::string& a, const std::string& script = "install") {
    return q(INSTALL_EXE) + " --headless --script " + q(work_ + "/" + script + ".script") + " --drive=A=" + q(a) +
           " --drive=C=" + q(c_) + " --cd='A:\\'";
  }

  std::string write_image(const Bytes& bytes) {
    std::string path = work_ + "/disk.img";
    EXPECT_TRUE(testsupport::write_file(path, bytes));
    return path;
  }

  std::vector<std::string> left_in(const std::string& dir) { return it::file_names(dir); }

  static std::string* medium_dir_;
  static Bytes* image_;
  testsupport::TempDir dir_{"edges"};
  std::string work_, tmp_, c_;
};

std::string* Edges::medium_dir_ = nullptr;
Bytes* Edges::image_ = nullptr;

// ---- Floppy images that are damaged or hostile --------------------------------

struct ImageRow {
  const char* name;
  std::function<void(Bytes*)> damage;
  std::string why;  // what the refusal says after "the floppy image cannot be used: "
};

const ImageRow kImageRows[] = {
    {.name = "cut_short",
     .damage = [](Bytes* i) { i->resize(70000); },
     .why = "it is 70000 bytes, but its boot sector describes 1474560 (cut short)"},
    {.name = "no_file_system",
     .damage = [](Bytes* i) { *i = Bytes(4096, '\0'); },
     .why = "its first sector is no FAT boot sector"},
    {.name = "size_beyond_its_clusters",
     .damage = [](Bytes* i) { put32(i, entry(*i, kRoot, kRootEntries, "IOVL    ") + 28, 450000); },
     .why = "IOVL.RES is 450000 bytes by its directory entry, but its clusters hold "},
    {.name = "cluster_outside_the_data_area",
     .damage =
         [](Bytes* i) {
           std::size_t at = entry(*i, kRoot, kRootEntries, "WAIT    ");
           (*i)[at + 26] = static_cast<char>(4000 & 0xFF);
           (*i)[at + 27] = static_cast<char>(4000 >> 8);
         },
     .why = "WAIT.CO~ leads to cluster 4000, outside the data area"},
    // 100 more entries on the clusters of the picture: the copy would hold
    // 100 times its bytes.
    {.name = "cross_linked",
     .damage =
         [](Bytes* i) {
           Bytes picture = i->substr(entry(*i, kRoot, kRootEntries, "IOVL    "), 32);
           for (int n = 0; n < 100; ++n) {
             char name[9];
             std::snprintf(name, sizeof name, "X%07d", n);
             i->replace(entry(*i, kRoot, kRootEntries, ""), 32, std::string(name, 8) + picture.substr(8));
           }
         },
     .why = "X0000000.RES shares its clusters with another entry (cross-linked)"},
    // KRM_AICO holds LOOP, which is KRM_AICO again.
    {.name = "folder_cycle",
     .damage =
         [](Bytes* i) {
           Bytes folder = i->substr(entry(*i, kRoot, kRootEntries, "KRM_AICO"), 32);
           std::size_t dir = kData + (first_cluster(folder, 0) - 2) * kCluster;
           i->replace(entry(*i, dir, kCluster / 32, ""), 32, "LOOP    " + folder.substr(8));
         },
     .why = "the folder KRM_AICO\\LOOP contains itself or another folder (a folder cycle)"},
    // 33 folders, one in the other: deeper than a DOS path reaches.
    {.name = "folders_nested_too_deep",
     .damage =
         [](Bytes* i) {
           std::string dir = testsupport::fresh_dir("edges_deep"), path = dir + "/deep.img", folder = "::";
           testsupport::write_file(path, *i);
           for (int level = 0; level < 33; ++level) {
             folder += level ? "/D" : "D";
             EXPECT_EQ(std::system(("mmd -i '" + path + "' " + folder).c_str()), 0) << folder;
           }
           *i = testsupport::read_file(path);
         },
     .why =
         [] {
           std::string path = "D";
           for (int level = 1; level < 33; ++level) path += "\\D";
           return path + " nests folders deeper than 32 levels";
         }()},
};

void PrintTo(const ImageRow& row, std::ostream* os) { *os << row.name; }

class HostileImage : public Edges, public testing::WithParamInterface<ImageRow> {};

// Refused before the program starts, naming the image and what is wrong:
// exit 2, nothing installed, no copy left in TMPDIR.
TEST_P(HostileImage, IsRefusedBeforeTheProgramStarts) {
  Bytes bytes = *image_;
  GetParam().damage(&bytes);
  std::string image = write_image(bytes);
  testsupport::Ran r = sh(install(image));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  std::string message = "install: --drive A=" + image + ": the floppy image cannot be used: " + GetParam().why;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_EQ(left_in(c_), std::vector<std::string>{});
  EXPECT_EQ(left_in(tmp_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, HostileImage, testing::ValuesIn(kImageRows), testsupport::RowName());

// ---- Named pipes and devices: refused at once, never waited on ----------------

struct AtOnceRow {
  const char* name;
  std::string line;  // %W is the work folder, %I the installer, %M mkmedium; %W/fifo is a named pipe
  std::string err;
};

const AtOnceRow kAtOnceRows[] = {
    {.name = "image_drive_fifo",
     .line = "%I --headless --drive=A=%W/fifo",
     .err = "--drive A=%W/fifo: %W/fifo is a named pipe, neither a folder nor a floppy image"},
    {.name = "image_drive_device",
     .line = "%I --headless --drive=A=/dev/zero",
     .err = "--drive A=/dev/zero: /dev/zero is a device, neither a folder nor a floppy image"},
    {.name = "mkmedium_picture_fifo", .line = "%M %W/m --picture %W/fifo", .err = "%W/fifo is not a regular file"},
    {.name = "mkmedium_image_fifo", .line = "%M %W/m --image %W/fifo", .err = "%W/fifo exists and is not a file"},
};

void PrintTo(const AtOnceRow& row, std::ostream* os) { *os << row.name; }

class RefusedAtOnce : public Edges, public testing::WithParamInterface<AtOnceRow> {};

TEST_P(RefusedAtOnce, NamedPipeOrDevice) {
  ASSERT_EQ(mkfifo((work_ + "/fifo").c_str(), 0600), 0);
  auto expand = [&](std::string s) {
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"%W", work_}, {"%I", INSTALL_EXE}, {"%M", MKMEDIUM_EXE}})
      for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, 2, value);
    return s;
  };
  testsupport::Ran r = sh(expand(GetParam().line), 20);
  EXPECT_NE(r.exit_code, -2) << "waited on the named pipe";
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find(expand(GetParam().err)), std::string::npos) << r.err;
  EXPECT_EQ(left_in(work_), (std::vector<std::string>{"C", "abort.script", "fifo", "install.script", "tmp"}));
}

INSTANTIATE_TEST_SUITE_P(, RefusedAtOnce, testing::ValuesIn(kAtOnceRows), testsupport::RowName());

// ---- A folder whose name holds a comma ----------------------------------------------

// A doubled comma in --drive's folder stands for one comma of the path.
TEST_F(Edges, DriveFolderWithACommaInItsName) {
  std::string medium = work_ + "/my,medium";
  fs::copy(*medium_dir_, medium, fs::copy_options::recursive);
  testsupport::Ran r = sh(install(work_ + "/my,,medium"));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  for (const char* name : {"KRM.BAT", "PLAVORK3.EXE", "RESOURCE.KRX", "WAIT.COM", "PLAVORK3.DOC", "EINSTELL.KRX"})
    EXPECT_TRUE(it::exists(c_ + "/PLV3/" + name)) << name;
  EXPECT_EQ(it::file_names(c_ + "/PLV3/KRM_AICO"), it::file_names(medium + "/KRM_AICO"));
}

// Started without --drive in a medium's folder whose name holds a comma,
// with a data folder whose name holds one too.
TEST_F(Edges, DefaultDrivesInFoldersWithACommaInTheirName) {
  std::string medium = work_ + "/my,medium";
  fs::copy(*medium_dir_, medium, fs::copy_options::recursive);
  testsupport::Ran r = sh("cd " + q(medium) + " && XDG_DATA_HOME=" + q(work_ + "/data,home") + " " + q(INSTALL_EXE) +
                          " --headless --script " + q(work_ + "/install.script"));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(it::file_names(work_ + "/data,home/plv3-install/C/PLV3").size(), 7u) << r.err;
}

// ---- Standard output a closed pipe --------------------------------------------------

struct PipeRow {
  const char* name;
  std::vector<std::string> argv;  // %W is the work folder, %T the image
  int code;                       // the exit code, never death by SIGPIPE
};

// The help and version texts are what those commands put out: losing them
// is a failure (exit 1, as gzip's into a full disk). A run's own closing
// line is a message: its loss leaves the program's exit code.
const PipeRow kPipeRows[] = {
    {.name = "install_help", .argv = {INSTALL_EXE, "--help"}, .code = 1},
    {.name = "install_from_an_image",
     .argv = {INSTALL_EXE, "--headless", "--script", "%W/install.script", "--drive=A=%T", "--drive=C=%W/C",
              "--cd=A:\\"},
     .code = 1},
    {.name = "krmpack_version", .argv = {KRMPACK_EXE, "--version"}, .code = 1},
    {.name = "krmpack_help", .argv = {KRMPACK_EXE, "--help"}, .code = 1},
    // The packed bytes are the data, not a message: their loss is a failure.
    {.name = "krmpack_pack_to_standard_output", .argv = {KRMPACK_EXE, "pack", "%W/abort.script", "-"}, .code = 1},
    {.name = "mkmedium_help", .argv = {MKMEDIUM_EXE, "--help"}, .code = 1},
    {.name = "mkmedium_version", .argv = {MKMEDIUM_EXE, "--version"}, .code = 1},
};

void PrintTo(const PipeRow& row, std::ostream* os) { *os << row.name; }

class ClosedPipe : public Edges, public testing::WithParamInterface<PipeRow> {};

// The program runs with its standard output a pipe whose reading end is
// closed (as in "program | true"); standard error is a file.
TEST_P(ClosedPipe, EndsWithTheProgramsOwnExitCode) {
  std::string image = write_image(*image_);
  std::vector<std::string> argv;
  for (std::string a : GetParam().argv) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%W", work_}, {"%T", image}})
      for (std::size_t at; (at = a.find(key)) != std::string::npos;) a.replace(at, 2, value);
    argv.push_back(a);
  }
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int err = open((work_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (dup2(p[1], 1) < 0 || dup2(err, 2) < 0 || chdir(work_.c_str()) != 0) _exit(127);
    setenv("TMPDIR", tmp_.c_str(), 1);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(p[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, GetParam().code) << testsupport::read_file(work_ + "/err");
  EXPECT_EQ(left_in(tmp_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, ClosedPipe, testing::ValuesIn(kPipeRows), testsupport::RowName());

// ---- End signals and kills of the tools ---------------------------------------------

bool have_strace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// The names in dir that begin with prefix.
std::vector<std::string> starting(const std::vector<std::string>& names, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (n.rfind(prefix, 0) == 0) out.push_back(n);
  return out;
}

struct SignalRow {
  const char* name;
  const char* tool;    // krmpack or mkmedium
  const char* signal;  // its name for strace
  int number;
};

const SignalRow kSignalRows[] = {
    {"krmpack_sigint", "krmpack", "SIGINT", SIGINT},   {"krmpack_sigterm", "krmpack", "SIGTERM", SIGTERM},
    {"krmpack_sighup", "krmpack", "SIGHUP", SIGHUP},   {"krmpack_sigkill", "krmpack", "SIGKILL", SIGKILL},
    {"mkmedium_sigint", "mkmedium", "SIGINT", SIGINT}, {"mkmedium_sigterm", "mkmedium", "SIGTERM", SIGTERM},
    {"mkmedium_sighup", "mkmedium", "SIGHUP", SIGHUP}, {"mkmedium_sigkill", "mkmedium", "SIGKILL", SIGKILL},
};

void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class ToolSignal : public Edges, public testing::WithParamInterface<SignalRow> {};

// The signal comes at the tool's second write, while its output is being
// written. An end signal leaves nothing of the run; a kill leaves its
// temporary, which the tool's next run in that folder removes. A name that
// only looks like one stays.
TEST_P(ToolSignal, LeavesNoTemporaryBehind) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  const SignalRow& row = GetParam();
  const bool krmpack = std::string(row.tool) == "krmpack";
  const std::string out = work_ + "/out", temp = krmpack ? ".krmpack-" : ".m.new-";
  fs::create_directories(out);
  Bytes input(300000, '\0');
  std::uint32_t seed = 7;
  for (char& c : input) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  testsupport::write_file(work_ + "/input", input);
  testsupport::write_file(out + "/" + temp + "notes", "mine");
  auto run = [&](const std::string& target) {
    return krmpack ? q(KRMPACK_EXE) + " pack " + q(work_ + "/input") + " " + q(out + "/" + target)
                   : q(MKMEDIUM_EXE) + " " + q(out + "/" + target);
  };
  testsupport::Ran r = sh("strace -o /dev/null -e trace=write -e inject=write:signal=" + std::string(row.signal) +
                          ":when=2 " + run(krmpack ? "packed" : "m"));
  EXPECT_EQ(r.exit_code, -1) << "ended by the signal: " << r.err;
  std::vector<std::string> left = starting(left_in(out), temp);
  if (row.number != SIGKILL) {
    EXPECT_EQ(left, std::vector<std::string>{temp + "notes"});
    return;
  }
  ASSERT_EQ(left.size(), 2u) << "the kill left the temporary";
  r = sh(run(krmpack ? "again" : "m"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(left_in(out), (std::vector<std::string>{temp + "notes", krmpack ? "again" : "m"}));
}

INSTANTIATE_TEST_SUITE_P(, ToolSignal, testing::ValuesIn(kSignalRows), testsupport::RowName());

// mkmedium -f killed at each rename in turn: the folder holds the old
// medium or the new one, never none, and the next run leaves no staging
// folder behind.
TEST_F(Edges, MediumReplacedByForceIsOldOrNewAtEveryKill) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  const std::string out = work_ + "/out", m = out + "/m";
  fs::create_directories(out);
  for (int when = 1; when <= 3; ++when) {
    SCOPED_TRACE(when);
    testsupport::Ran r = sh(q(MKMEDIUM_EXE) + " -f " + q(m));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string fresh = testsupport::read_file(m + "/IOVL.RES");
    testsupport::write_file(m + "/IOVL.RES", "the old medium");  // told apart from the new one
    r =
        sh("strace -o /dev/null -e trace=rename,renameat,renameat2 -e "
           "inject=rename,renameat,renameat2:signal=SIGKILL:when=" +
           std::to_string(when) + " " + q(MKMEDIUM_EXE) + " -f " + q(m));
    EXPECT_EQ(it::file_names(m).size(), 8u) << testing::PrintToString(it::file_names(m));
    const std::string picture = testsupport::read_file(m + "/IOVL.RES");
    EXPECT_TRUE(picture == "the old medium" || picture == fresh);
    r = sh(q(MKMEDIUM_EXE) + " -f " + q(m));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(left_in(out), std::vector<std::string>{"m"});
    EXPECT_EQ(it::file_names(m).size(), 8u);
  }
}

// ---- Kills of the installer ---------------------------------------------------------------

// Killed while it waits for its script (a named pipe that no one writes),
// the run leaves its copy of the image's files; the next run with an image
// drive removes it, and leaves a name that only looks like one.
TEST_F(Edges, KilledImageCopyIsRemovedByTheNextRun) {
  std::string image = write_image(*image_);
  testsupport::write_file(tmp_ + "/plv3-install-image-notes", "mine");
  ASSERT_EQ(mkfifo((work_ + "/fifo").c_str(), 0600), 0);
  std::string line = q(INSTALL_EXE) + " --headless --script " + q(work_ + "/fifo") + " --drive=A=" + q(image) +
                     " & pid=$!; i=0; until [ -e " + q(tmp_) + "/plv3-install-image-*/IOVL.RES ] && [ $(ls " + q(tmp_) +
                     " | wc -l) = 2 ] || [ $i -ge 2000 ]; do sleep 0.01; i=$((i+1)); done; " +
                     "kill -KILL $pid; wait $pid; echo $?";
  testsupport::Ran r = sh(line);
  EXPECT_EQ(r.out, "137\n") << r.err;
  ASSERT_EQ(left_in(tmp_).size(), 2u) << "the kill left the copy";
  r = sh(q(INSTALL_EXE) + " --headless --drive=A=" + q(image) + " --fault=nothing");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(left_in(tmp_), std::vector<std::string>{"plv3-install-image-notes"});
}

// AUTOEXEC.BAT is a hard link to a file outside the drives, so the
// installation makes a private copy of it first; a kill while that copy is
// being made (at its fsync, which nothing else in a run calls) leaves it in
// C:'s root, and the next run removes it.
TEST_F(Edges, KilledPrivateCopyIsRemovedByTheNextRun) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  fs::create_directories(work_ + "/outside");
  testsupport::write_file(work_ + "/outside/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  fs::create_hard_link(work_ + "/outside/AUTOEXEC.BAT", c_ + "/AUTOEXEC.BAT");
  testsupport::write_file(c_ + "/.plv3-copy-notes", "mine");
  testsupport::Ran r =
      sh("strace -f -o /dev/null -e trace=fsync -e inject=fsync:signal=SIGKILL:when=1 " + install(*medium_dir_));
  EXPECT_EQ(r.exit_code, -1) << "killed: " << r.err;
  ASSERT_EQ(starting(left_in(c_), ".plv3-copy-").size(), 2u) << "the kill left the copy";
  r = sh(install(*medium_dir_, "abort"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(starting(left_in(c_), ".plv3-copy-"), std::vector<std::string>{".plv3-copy-notes"});
  EXPECT_EQ(testsupport::read_file(work_ + "/outside/AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
}

// ---- A signal in the last moments of an exit ---------------------------------------

// A preloaded library raises SIGTERM from its ELF destructor, after the
// program's own static objects are gone. The end-signal handler then
// touches nothing freed (the sanitizer build runs this too), and nothing
// is unlinked or removed but what lies in the run's own copy of the image.
TEST_F(Edges, SignalAfterStaticDestructionRemovesOnlyTheImageCopy) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  std::string image = write_image(*image_);
  fs::create_directories(work_ + "/cwd");
  testsupport::write_file(work_ + "/cwd/KEEP.TXT", "mine");
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string env = "LD_PRELOAD=" + q(RAISE_AT_EXIT) + " ASAN_OPTIONS=" +
                    q(std::string("verify_asan_link_order=0") + (asan && *asan ? std::string(":") + asan : ""));
  testsupport::Ran r =
      sh("cd cwd && strace -f -o " + q(work_ + "/trace") + " -e trace=unlink,unlinkat,rmdir -e signal=none env " + env +
         " " + install(image, "abort") + " >/dev/null; echo $?");
  EXPECT_EQ(r.out, "143\n") << r.err;  // ended by the SIGTERM, after the program's own exit
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  std::istringstream trace(testsupport::read_file(work_ + "/trace"));
  int removals = 0;
  for (std::string line; std::getline(trace, line);) {
    std::size_t open = line.find('"'), close = line.find('"', open + 1);
    if ((line.find("unlink") == std::string::npos && line.find("rmdir") == std::string::npos) ||
        line.find("resumed>") != std::string::npos)
      continue;
    ASSERT_NE(close, std::string::npos) << "a removal of no path: " << line;
    std::string path = line.substr(open + 1, close - open - 1);
    EXPECT_EQ(path.rfind(tmp_ + "/plv3-install-image-", 0), 0u) << line;
    ++removals;
  }
  EXPECT_GT(removals, 0);
  EXPECT_EQ(left_in(tmp_), std::vector<std::string>{});
  EXPECT_EQ(left_in(work_ + "/cwd"), std::vector<std::string>{"KEEP.TXT"});
}

}  // namespace
