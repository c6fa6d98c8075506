// The packer: round trips through Decomp, and the krmpack command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <string>

#include "DECOMP.h"
#include "decomp_fixture.h"
#include "krmpack_core.h"
#include "rows.h"

using namespace decomptest;

namespace {

struct RoundTrip {
  const char* name;
  Bytes data;
  double most;  // packed size at most this share of the input (plus the length field)
};

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using PackTest = DriveTest;

TEST_F(PackTest, RoundTripsThroughDecomp) {
  Bytes runs;
  for (int k = 0; k < 300; ++k) runs.insert(runs.end(), 1 + k % 97, static_cast<std::uint8_t>(k % 3));
  const Bytes noise = random_bytes(20000, 18);
  Bytes again;
  for (int k = 0; k < 4; ++k) again.insert(again.end(), noise.end() - 4000, noise.end());
  const RoundTrip cases[] = {
      {"empty", {}, 0},
      {"one byte", {'x'}, 1.0},
      {"all blanks", Bytes(100000, ' '), 0.03},
      {"zeros and short runs", concat(Bytes(70000, 0), runs), 0.03},
      {"random", random_bytes(100000, 3), 1.01},
      // Matches are found again after a long stretch where none was.
      {"random, then its tail again", concat(noise, again), 0.6},
      {"text", text_bytes(300000, 4), 0.5},
      // Several frequency rebuilds of the tree.
      {"multi-megabyte", concat(text_bytes(2000000, 5), random_bytes(1000000, 6)), 0.8},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = krm_pack(c.data.data(), c.data.size());
    EXPECT_LE(packed.size(), 4 + c.most * static_cast<double>(c.data.size()) + 1);
    write_file(host("IN.PK~"), packed);
    ASSERT_EQ(Decomp(25, 364, 112, 5, "C:\\IN.PK~", "C:\\OUT.BIN"), DECOMP_OK);
    EXPECT_TRUE(read_file(host("OUT.BIN")) == c.data);
  }
}

// Runs krmpack through the shell, its output kept beside the test's own
// folder (ctest runs tests in parallel, so no two share those files).
class KrmpackTest : public DriveTest {
 protected:
  // krmpack's exit code, its stderr in *err and its stdout in *out (when
  // given; stdout_to sends it to that file instead). shell_args may
  // redirect; before is put in front (a pipe).
  int run_krmpack(const std::string& shell_args, std::string* err, Bytes* out = nullptr, const std::string& before = "",
                  const std::string& stdout_to = "") {
    const std::string out_log = dir_ + ".stdout", err_log = dir_ + ".stderr";
    const std::string command = before + std::string(KRMPACK_BIN) + " " + shell_args + " >" +
                                (stdout_to.empty() ? out_log : stdout_to) + " 2>" + err_log;
    const int status = std::system(command.c_str());
    const Bytes text = read_file(err_log);
    err->assign(text.begin(), text.end());
    if (out) *out = read_file(out_log);
    std::remove(out_log.c_str());
    std::remove(err_log.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The text with each %F made the test's folder.
  std::string in_folder(std::string text) const {
    for (std::size_t at; (at = text.find("%F")) != std::string::npos;) text.replace(at, 2, dir_);
    return text;
  }
};

TEST_F(KrmpackTest, PacksAndUnpacksFiles) {
  const Bytes data = concat(text_bytes(150000, 7), random_bytes(20000, 8));
  write_file(host("in.txt"), data);
  std::string err;
  ASSERT_EQ(run_krmpack("pack " + host("in.txt") + " " + host("in.tx~"), &err), 0) << err;
  EXPECT_EQ(read_file(host("in.tx~")), krm_pack(data.data(), data.size()));
  ASSERT_EQ(run_krmpack("unpack " + host("in.tx~") + " " + host("out.txt"), &err), 0) << err;
  EXPECT_TRUE(read_file(host("out.txt")) == data);
}

// A failing run; %F in the texts is the test's folder.
struct FailureRow {
  const char* name;
  std::string args;
  int code;
  std::string message;  // part of stderr
};

const FailureRow kFailureRows[] = {
    {.name = "no_arguments", .args = "", .code = 2, .message = "Usage"},
    {.name = "unknown_command", .args = "squeeze a b", .code = 2, .message = "Usage"},
    {.name = "missing_input", .args = "pack %F/none %F/out", .code = 1, .message = "%F/none"},
    {.name = "truncated_stream", .args = "unpack %F/cut.pk~ %F/out", .code = 1, .message = "ends before"},
    {.name = "no_length_field", .args = "unpack %F/short.pk~ %F/out", .code = 1, .message = "not a packed file"},
    {.name = "same_file", .args = "pack %F/plain %F/plain", .code = 1, .message = "same file"},
    {.name = "full_disk_on_pack", .args = "pack %F/plain /dev/full", .code = 1, .message = "cannot write"},
    {.name = "full_disk_on_unpack", .args = "unpack %F/full.pk~ /dev/full", .code = 1, .message = "cannot write"},
};

class Failures : public KrmpackTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(Failures, AreReportedAndLeaveNoOutput) {
  const FailureRow& c = GetParam();
  const Bytes data = text_bytes(30000, 9);
  Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("full.pk~"), packed);
  packed.resize(packed.size() - 20);
  write_file(host("cut.pk~"), packed);
  write_file(host("short.pk~"), {1, 0});
  write_file(host("plain"), data);
  std::string err;
  EXPECT_EQ(run_krmpack(in_folder(c.args), &err), c.code);
  EXPECT_NE(err.find(in_folder(c.message)), std::string::npos) << err;
  EXPECT_FALSE(file_exists(host("out")));
  EXPECT_TRUE(file_exists("/dev/full"));
  EXPECT_EQ(read_file(host("plain")), data);
}

INSTANTIATE_TEST_SUITE_P(, Failures, ::testing::ValuesIn(kFailureRows), testsupport::RowName());

TEST_F(KrmpackTest, HelpSucceeds) {
  std::string err;
  EXPECT_EQ(run_krmpack("--help", &err), 0);
  EXPECT_TRUE(err.empty()) << err;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

const std::string kUsageStart = "Usage: krmpack [-fqv] pack IN OUT";

struct LineRow {
  const char* name;
  const char* args;
  int code;
  std::string out = "";        // stdout starts with this ("" = empty)
  std::string err = "";        // stderr starts with this ("" = empty)
  std::string stdout_to = "";  // stdout into this file instead
};

const LineRow kLineRows[] = {
    {.name = "help", .args = "--help", .code = 0, .out = kUsageStart},
    {.name = "dash_h", .args = "-h", .code = 0, .out = kUsageStart},
    {.name = "help_after_a_command", .args = "pack -h", .code = 0, .out = kUsageStart},
    {.name = "version", .args = "--version", .code = 0, .out = std::string("krmpack ") + PLV3_VERSION + "\n"},
    {.name = "no_arguments", .args = "", .code = 2, .err = kUsageStart},
    {.name = "pack_with_one_file", .args = "pack onlyone", .code = 2, .err = kUsageStart},
    {.name = "unpack_with_three_files", .args = "unpack a b c", .code = 2, .err = kUsageStart},
    {.name = "test_without_a_file", .args = "test", .code = 2, .err = kUsageStart},
    {.name = "unknown_option", .args = "-x pack a b", .code = 2, .err = "krmpack: unknown option -x\n" + kUsageStart},
    {.name = "unknown_letter_among_flags", .args = "-fz pack a b", .code = 2, .err = "krmpack: unknown option -fz\n"},
    {.name = "stdout_and_an_output_file", .args = "-c pack a b", .code = 2, .err = kUsageStart},
    {.name = "help_after_options_end_is_a_command", .args = "-- -h", .code = 2, .err = kUsageStart},
    {.name = "help_onto_a_full_disk",
     .args = "--help",
     .code = 1,
     .err = "krmpack: cannot write standard output: No space left on device\n",
     .stdout_to = "/dev/full"},
    {.name = "version_onto_a_full_disk",
     .args = "--version",
     .code = 1,
     .err = "krmpack: cannot write standard output: No space left on device\n",
     .stdout_to = "/dev/full"},
};

class CommandLine : public KrmpackTest, public ::testing::WithParamInterface<LineRow> {};

TEST_P(CommandLine, AnswersOnItsStreams) {
  const LineRow& c = GetParam();
  std::string err;
  Bytes out;
  EXPECT_EQ(run_krmpack(c.args, &err, &out, "", c.stdout_to), c.code);
  EXPECT_EQ(as_text(out).substr(0, c.out.size()), c.out);
  EXPECT_EQ(out.empty(), c.out.empty());
  EXPECT_EQ(err.substr(0, c.err.size()), c.err);
  EXPECT_EQ(err.empty(), c.err.empty());
}

INSTANTIATE_TEST_SUITE_P(, CommandLine, ::testing::ValuesIn(kLineRows), testsupport::RowName());

TEST_F(KrmpackTest, VersionIsOneLine) {
  std::string err;
  Bytes out;
  EXPECT_EQ(run_krmpack("--version", &err, &out), 0);
  EXPECT_EQ(as_text(out), std::string("krmpack ") + PLV3_VERSION + "\n");
}

// What a file or stdout holds after a run.
enum class Holds { kPacked, kData, kOld };

// The test's data and its packed bytes in its folder (in, in.pk), and the
// bytes of an older file.
class Streams : public KrmpackTest {
 protected:
  void SetUp() override {
    KrmpackTest::SetUp();
    write_file(host("in"), data_);
    write_file(host("in.pk"), packed_);
  }
  const Bytes& bytes_of(Holds holds) const {
    return holds == Holds::kPacked ? packed_ : holds == Holds::kData ? data_ : old_;
  }

  const Bytes data_ = concat(text_bytes(90000, 12), random_bytes(9000, 13));
  const Bytes packed_ = krm_pack(data_.data(), data_.size());
  const Bytes old_ = {'o', 'l', 'd'};
};

// Every way in and out gives today's packed bytes and the data back;
// standard input is spooled under TMPDIR (%F/spool), which is left as it was.
struct WayRow {
  const char* name;
  std::string args;
  std::string before;  // in front of krmpack on the shell line
  Holds expected;      // on stdout, or in the file out when stdout is empty
};

const WayRow kWayRows[] = {
    {.name = "pack_file_to_stdout", .args = "pack %F/in -", .before = "", .expected = Holds::kPacked},
    {.name = "pack_a_pipe_to_a_file",
     .args = "pack - %F/out",
     .before = "cat %F/in | TMPDIR=%F/spool ",
     .expected = Holds::kPacked},
    {.name = "pack_a_pipe_to_stdout",
     .args = "pack - -",
     .before = "cat %F/in | TMPDIR=%F/spool ",
     .expected = Holds::kPacked},
    {.name = "pack_a_redirected_file",
     .args = "pack - - <%F/in",
     .before = "TMPDIR=%F/spool ",
     .expected = Holds::kPacked},
    {.name = "unpack_a_pipe_to_stdout", .args = "unpack - -", .before = "cat %F/in.pk | ", .expected = Holds::kData},
    {.name = "unpack_file_to_file", .args = "unpack %F/in.pk %F/out", .before = "", .expected = Holds::kData},
    {.name = "pack_with_c", .args = "-c pack %F/in", .before = "", .expected = Holds::kPacked},
    {.name = "unpack_with_c", .args = "-c unpack %F/in.pk", .before = "", .expected = Holds::kData},
    {.name = "unpack_a_pipe_with_stdout",
     .args = "--stdout unpack -",
     .before = "cat %F/in.pk | ",
     .expected = Holds::kData},
    {.name = "quiet_pack_after_options_end", .args = "-cq -- pack %F/in", .before = "", .expected = Holds::kPacked},
};

class StandardStreams : public Streams, public ::testing::WithParamInterface<WayRow> {};

TEST_P(StandardStreams, GiveThePackedBytesAndTheDataBack) {
  const WayRow& c = GetParam();
  std::filesystem::create_directory(host("spool"));
  std::string err;
  Bytes out;
  ASSERT_EQ(run_krmpack(in_folder(c.args), &err, &out, in_folder(c.before)), 0) << err;
  EXPECT_EQ(err, "");
  if (out.empty()) out = read_file(host("out"));
  EXPECT_TRUE(out == bytes_of(c.expected));
  EXPECT_TRUE(std::filesystem::is_empty(host("spool")));
}

INSTANTIATE_TEST_SUITE_P(, StandardStreams, ::testing::ValuesIn(kWayRows), testsupport::RowName());

TEST_F(Streams, TestChecksAFileOrStandardInput) {
  std::string err;
  Bytes out;
  EXPECT_EQ(run_krmpack("test " + host("in.pk"), &err, &out), 0) << err;
  EXPECT_TRUE(out.empty() && err.empty());
  EXPECT_EQ(run_krmpack("test - <" + host("in.pk"), &err, &out), 0) << err;
  EXPECT_EQ(run_krmpack("test " + host("in"), &err, &out), 1);
  EXPECT_NE(err.find("ends before its stated length"), std::string::npos) << err;
}

// -v reports what each file held and what it became; -q and -v, the last
// one wins.
TEST_F(Streams, VerboseReportsTheSizes) {
  const std::string data = std::to_string(data_.size()), packed = std::to_string(packed_.size());
  char saved[16];
  std::snprintf(saved, sizeof saved, "%.1f", 100.0 * (1.0 - static_cast<double>(packed_.size()) / data_.size()));
  const std::pair<std::string, std::string> cases[] = {
      {"-v pack %F/in %F/out", "krmpack: %F/in: " + data + " -> " + packed + " bytes, " + saved + "% smaller\n"},
      {"--verbose unpack %F/in.pk -", "krmpack: %F/in.pk: " + packed + " -> " + data + " bytes\n"},
      {"-v test - <%F/in.pk", "krmpack: standard input: OK, " + packed + " -> " + data + " bytes\n"},
      {"-qv test %F/in.pk", "krmpack: %F/in.pk: OK, " + packed + " -> " + data + " bytes\n"},
      {"-vq test %F/in.pk", ""},
      {"-v pack %F/empty %F/out", "krmpack: %F/empty: 0 -> 4 bytes\n"},
  };
  write_file(host("empty"), {});
  for (const auto& [args, report] : cases) {
    SCOPED_TRACE(args);
    std::filesystem::remove(host("out"));
    std::string err;
    EXPECT_EQ(run_krmpack(in_folder(args), &err), 0);
    EXPECT_EQ(err, in_folder(report));
  }
}

// On a terminal a large input shows a progress line on standard error,
// blanked out at the end; -q shows none, nor does a file. Packed data is
// not written to a terminal unless -f is given. Run with script(1).
TEST_F(KrmpackTest, OnATerminal) {
  const Bytes data = text_bytes(1 << 21, 19);
  write_file(host("in"), data);
  write_file(host("in.pk"), krm_pack(data.data(), data.size()));
  // What the terminal showed, carriage returns as \r.
  const auto terminal = [&](const std::string& args, int* code) {
    const std::string log = dir_ + ".tty";
    const std::string command =
        "script -qec '" + std::string(KRMPACK_BIN) + " " + in_folder(args) + "' /dev/null >" + log;
    const int status = std::system(command.c_str());
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes shown = read_file(log);
    std::remove(log.c_str());
    return as_text(shown);
  };
  const std::string blank(in_folder("krmpack: packing %F/in: 100%").size(), ' ');
  int code;
  std::string shown = terminal("-f pack %F/in %F/out", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(shown.substr(0, shown.find(' ') + 1), "\rkrmpack: ") << shown;
  int lines = 0;  // the line is rewritten as the work goes on
  for (std::size_t at = 0; (at = shown.find(in_folder("\rkrmpack: packing %F/in: "), at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_GE(lines, 10) << shown;
  EXPECT_EQ(shown.substr(shown.rfind("\rkrmpack")), in_folder("\rkrmpack: packing %F/in: 100%\r") + blank + "\r");
  EXPECT_TRUE(read_file(host("out")) == read_file(host("in.pk")));
  shown = terminal("-f unpack %F/in.pk %F/out", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(shown.find(in_folder("\rkrmpack: unpacking %F/in.pk: 100%\r")), std::string::npos) << shown;
  EXPECT_EQ(terminal("-q -f pack %F/in %F/out", &code), "");
  EXPECT_EQ(terminal("-f pack %F/in %F/out 2>/dev/null", &code), "");
  EXPECT_EQ(terminal("-c pack %F/in", &code),
            "krmpack: packed data is not written to a terminal (-f writes it anyway)\r\n");
  EXPECT_EQ(code, 1);
  write_file(host("empty"), {});
  EXPECT_EQ(terminal("-cf pack %F/empty", &code), std::string(4, '\0'));
  EXPECT_EQ(code, 0);
}

// An existing file is kept unless -f is given; a failure never costs it.
struct ForceRow {
  const char* name;
  std::string args;
  int code;
  std::string err;  // part of stderr
  Holds after;      // the file old afterwards
};

const ForceRow kForceRows[] = {
    {.name = "pack_over_a_file",
     .args = "pack %F/in %F/old",
     .code = 1,
     .err = "%F/old already exists (-f replaces it)",
     .after = Holds::kOld},
    {.name = "unpack_over_a_file",
     .args = "unpack %F/in.pk %F/old",
     .code = 1,
     .err = "already exists",
     .after = Holds::kOld},
    {.name = "forced_unpack_that_fails",
     .args = "-f unpack %F/cut.pk %F/old",
     .code = 1,
     .err = "ends before",
     .after = Holds::kOld},
    {.name = "forced_pack", .args = "pack -f %F/in %F/old", .code = 0, .err = "", .after = Holds::kPacked},
    {.name = "forced_unpack", .args = "unpack --force %F/in.pk %F/old", .code = 0, .err = "", .after = Holds::kData},
};

class ExistingOutput : public Streams, public ::testing::WithParamInterface<ForceRow> {};

TEST_P(ExistingOutput, IsReplacedOnlyWithForce) {
  const ForceRow& c = GetParam();
  write_file(host("cut.pk"), Bytes(packed_.begin(), packed_.end() - 30));
  write_file(host("old"), old_);
  std::string err;
  EXPECT_EQ(run_krmpack(in_folder(c.args), &err), c.code);
  EXPECT_NE(err.find(in_folder(c.err)), std::string::npos) << err;
  EXPECT_TRUE(read_file(host("old")) == bytes_of(c.after));
  // Nothing but the files made here: no temporary file stays.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cut.pk", "in", "in.pk", "old"}));
}

INSTANTIATE_TEST_SUITE_P(, ExistingOutput, ::testing::ValuesIn(kForceRows), testsupport::RowName());

// Each failure and its whole message; %F is the test's folder.
struct CauseRow {
  const char* name;
  std::string args;
  std::string message;  // the whole of stderr
};

const CauseRow kCauseRows[] = {
    {.name = "input_is_a_folder", .args = "pack %F/folder %F/out", .message = "krmpack: %F/folder is a folder\n"},
    {.name = "output_is_a_folder", .args = "unpack %F/cut.pk %F/folder", .message = "krmpack: %F/folder is a folder\n"},
    {.name = "missing_output_folder",
     .args = "pack %F/cut.pk %F/none/out",
     .message = "krmpack: cannot create %F/none/out: No such file or directory\n"},
    {.name = "read_error_on_unpack",
     .args = "unpack /proc/self/mem %F/out",
     .message = "krmpack: cannot read /proc/self/mem: Input/output error\n"},
    {.name = "read_error_on_pack",
     .args = "pack /proc/self/mem %F/out",
     .message = "krmpack: cannot read /proc/self/mem: Input/output error\n"},
    {.name = "input_of_4_GiB",
     .args = "pack %F/huge %F/out",
     .message = "krmpack: %F/huge is too large: 4 GiB or more cannot be packed\n"},
    {.name = "truncated_on_standard_input",
     .args = "test - <%F/cut.pk",
     .message = "krmpack: standard input ends before its stated length is unpacked (truncated or damaged)\n"},
};

class EachFailure : public KrmpackTest, public ::testing::WithParamInterface<CauseRow> {};

TEST_P(EachFailure, NamesItsCause) {
  const CauseRow& c = GetParam();
  const Bytes data = text_bytes(30000, 15);
  Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("cut.pk"), Bytes(packed.begin(), packed.end() - 20));
  std::filesystem::create_directory(host("folder"));
  // Sparse: 4 GiB without the disk space.
  write_file(host("huge"), {});
  std::filesystem::resize_file(host("huge"), std::uint64_t{1} << 32);
  std::string err;
  EXPECT_EQ(run_krmpack(in_folder(c.args), &err), 1);
  EXPECT_EQ(err, in_folder(c.message));
  EXPECT_FALSE(file_exists(host("out")));
}

INSTANTIATE_TEST_SUITE_P(, EachFailure, ::testing::ValuesIn(kCauseRows), testsupport::RowName());

// As gzip -dc does: what was unpacked before the fault stays on stdout.
TEST_F(KrmpackTest, FailureOnStandardOutputKeepsWhatWasWritten) {
  const Bytes data = text_bytes(200000, 16);
  Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("cut.pk"), Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)));
  std::string err;
  Bytes out;
  EXPECT_EQ(run_krmpack("unpack " + host("cut.pk") + " -", &err, &out), 1);
  EXPECT_NE(err.find("ends before"), std::string::npos) << err;
  ASSERT_GT(out.size(), 8192u);
  EXPECT_TRUE(Bytes(data.begin(), data.begin() + static_cast<long>(out.size())) == out);
}

// The packer on a source that holds another count than its size says.
TEST(KrmPackStream, CountOtherThanTheSizeFails) {
  const Bytes data = text_bytes(100000, 17);
  struct Count {
    std::uint64_t size;
    int result;
  };
  const Count cases[] = {
      {data.size(), KRM_PACK_OK},
      {data.size() + 1, KRM_PACK_SHORTER},
      {data.size() - 1, KRM_PACK_LONGER},
      {10, KRM_PACK_LONGER},
      {0, KRM_PACK_LONGER},
      {krm_max_size + 1, KRM_PACK_TOO_LARGE},
  };
  for (const Count& c : cases) {
    SCOPED_TRACE(c.size);
    KrmMemory memory{data.data(), data.size()};
    Bytes packed;
    EXPECT_EQ(krm_pack_stream(krm_memory_source(memory), c.size, krm_vector_sink(packed)), c.result);
    if (c.result == KRM_PACK_OK) {
      EXPECT_TRUE(packed == krm_pack(data.data(), data.size()));
    }
    if (c.result == KRM_PACK_TOO_LARGE) {
      EXPECT_TRUE(packed.empty());
    }
  }
}

// The code lengths the packer prices a parse with are those of the codes
// the coder then writes, in trees of every shape a skewed, drifting input
// gives, through rebuilds.
TEST(KrmSymbolBits, AreTheLengthsOfTheCodes) {
  using namespace decomp;
  static HuffTree tree, copy;
  StartHuff(tree);
  std::mt19937 rng(9);
  for (int round = 0; round < 24; ++round) {
    for (int k = 0; k < 3000; ++k) {
      const int spread = 2 + round * 13;
      update(tree, static_cast<int>(rng() % spread * (rng() % spread) % N_CHAR));
    }
    std::uint32_t bits[N_CHAR];
    krm_symbol_bits(tree, bits);
    for (int s = 0; s < N_CHAR; ++s) {
      copy = tree;
      std::uint64_t code = 0;
      ASSERT_EQ(bits[s], static_cast<std::uint32_t>(update_coded(copy, s, &code))) << round << " " << s;
    }
  }
}

}  // namespace
