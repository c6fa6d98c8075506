// The packer: round trips through Decomp, and the krmpack command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "DECOMP.h"
#include "decomp_fixture.h"
#include "krmpack_core.h"

using namespace decomptest;

namespace {

struct RoundTrip {
  const char* name;
  Bytes data;
  double most;  // packed size at most this share of the input (plus the length field)
};

// Grows and returns its own copy of a, so the caller's bytes stay as they are and both arguments
// may name the same object.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using PackTest = DriveTest;

// Each input is packed by krm_pack, written to the host folder behind drive C: and unpacked by
// Decomp, so packer and unpacker are checked against each other and not against a stored file.
TEST_F(PackTest, RoundTripsThroughDecomp) {
  Bytes runs;
  // Run lengths go from 1 to 97 and start over while the byte cycles through 0, 1, 2, so
  // neighbouring runs differ and never merge: k = 96 adds 97 zeros, k = 97 a single 1.
  for (int k = 0; k < 300; ++k) runs.insert(runs.end(), 1 + k % 97, static_cast<std::uint8_t>(k % 3));
  const Bytes noise = random_bytes(20000, 18);
  Bytes again;
  // Adds 16000 bytes that repeat the end of noise, 36000 in all. With the share 0.6 the limit is
  // 21605 bytes, so if the noise itself does not shrink, the four repeats have to cost almost
  // nothing.
  for (int k = 0; k < 4; ++k) again.insert(again.end(), noise.end() - 4000, noise.end());
  const RoundTrip cases[] = {
      {"empty", {}, 0},
      {"one byte", {'x'}, 1.0},
      {"all blanks", Bytes(100000, ' '), 0.03},
      {"zeros and short runs", Concat(Bytes(70000, 0), runs), 0.03},
      {"random", random_bytes(100000, 3), 1.01},
      // Matches are found again after a long stretch where none was.
      {"random, then its tail again", Concat(noise, again), 0.6},
      {"text", text_bytes(300000, 4), 0.5},
      // Several frequency rebuilds of the tree.
      {"multi-megabyte", Concat(text_bytes(2000000, 5), random_bytes(1000000, 6)), 0.8},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = krm_pack(c.data.data(), c.data.size());
    // 4 bytes for the length field and 1 for rounding up: 100000 blanks may take 3005 bytes, the
    // empty input at most 5.
    EXPECT_LE(packed.size(), 4 + c.most * static_cast<double>(c.data.size()) + 1);
    write_file(host("IN.PK~"), packed);
    // Fatal, because OUT.BIN could otherwise be missing or still hold the previous case's bytes.
    ASSERT_EQ(Decomp(25, 364, 112, 5, "C:\\IN.PK~", "C:\\OUT.BIN"), DECOMP_OK);
    EXPECT_TRUE(read_file(host("OUT.BIN")) == c.data);
  }
}

// Runs krmpack through the shell, its output kept beside the test's own
// folder (ctest runs tests in parallel, so no two share those files).
class KrmpackTest : public DriveTest {
 protected:
  // krmpack's exit code, its stderr in *err and its stdout in *out (when
  // given). shell_args may redirect; before is put in front (a pipe).
  int Krmpack(const std::string& shell_args, std::string* err, Bytes* out = nullptr, const std::string& before = "") {
    // The logs lie next to dir_, not in it, because ExistingOutputIsReplacedOnlyWithForce lists
    // dir_ and expects just the files it made.
    const std::string out_log = dir_ + ".stdout", err_log = dir_ + ".stderr";
    // A pipe or a TMPDIR= setting in before gives, say, cat D/in | TMPDIR=D/spool krmpack pack - -
    // >D.stdout 2>D.stderr. In a pipe the shell returns the status of the last command, which is
    // krmpack. Nothing is quoted, so the paths must hold no blanks or shell characters.
    const std::string command = before + std::string(KRMPACK_BIN) + " " + shell_args + " >" + out_log + " 2>" + err_log;
    const int status = std::system(command.c_str());
    const Bytes text = read_file(err_log);
    err->assign(text.begin(), text.end());
    if (out) *out = read_file(out_log);
    std::remove(out_log.c_str());
    std::remove(err_log.c_str());
    // -1 matches no expected code; it stands for a failed system() or a shell ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(KrmpackTest, PacksAndUnpacksFiles) {
  const Bytes data = Concat(text_bytes(150000, 7), random_bytes(20000, 8));
  write_file(host("in.txt"), data);
  std::string err;
  ASSERT_EQ(Krmpack("pack " + host("in.txt") + " " + host("in.tx~"), &err), 0) << err;
  // The command has to give the very bytes of krm_pack, which the round trips above check, so
  // those results hold for its files too.
  EXPECT_EQ(read_file(host("in.tx~")), krm_pack(data.data(), data.size()));
  ASSERT_EQ(Krmpack("unpack " + host("in.tx~") + " " + host("out.txt"), &err), 0) << err;
  EXPECT_TRUE(read_file(host("out.txt")) == data);
}

TEST_F(KrmpackTest, FailuresAreReportedAndLeaveNoOutput) {
  const Bytes data = text_bytes(30000, 9);
  Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("full.pk~"), packed);
  // full.pk~ is written before this cut, as its row needs a whole stream. The cut one still states
  // the full length but runs out before that much is unpacked.
  packed.resize(packed.size() - 20);
  write_file(host("cut.pk~"), packed);
  // Two bytes, fewer than the 4 of the length field.
  write_file(host("short.pk~"), {1, 0});
  write_file(host("plain"), data);
  struct Failure {
    const char* name;
    std::string args;
    int code;
    std::string message;  // part of stderr
  };
  // /dev/full is a Linux device where every write fails for lack of space, so the write error is
  // reached without filling a disk.
  const Failure cases[] = {
      {.name = "no arguments", .args = "", .code = 2, .message = "Usage"},
      {.name = "unknown command", .args = "squeeze a b", .code = 2, .message = "Usage"},
      {.name = "missing input", .args = "pack " + host("none") + " " + host("out"), .code = 1, .message = host("none")},
      {.name = "truncated stream",
       .args = "unpack " + host("cut.pk~") + " " + host("out"),
       .code = 1,
       .message = "ends before"},
      {.name = "no length field",
       .args = "unpack " + host("short.pk~") + " " + host("out"),
       .code = 1,
       .message = "not a packed file"},
      {.name = "same file", .args = "pack " + host("plain") + " " + host("plain"), .code = 1, .message = "same file"},
      {.name = "full disk on pack",
       .args = "pack " + host("plain") + " /dev/full",
       .code = 1,
       .message = "cannot write"},
      {.name = "full disk on unpack",
       .args = "unpack " + host("full.pk~") + " /dev/full",
       .code = 1,
       .message = "cannot write"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(Krmpack(c.args, &err), c.code);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Asked after every row: an out left behind could make a later row fail on the existing file
    // instead of on its own cause.
    EXPECT_FALSE(file_exists(host("out")));
  }
  // Cleaning up after a failed write must not delete a device, and the same-file row must stop
  // before its input is opened for writing and emptied.
  EXPECT_TRUE(file_exists("/dev/full"));
  EXPECT_EQ(read_file(host("plain")), data);
}

TEST_F(KrmpackTest, HelpSucceeds) {
  std::string err;
  EXPECT_EQ(Krmpack("--help", &err), 0);
  EXPECT_TRUE(err.empty()) << err;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Help and version go to stdout with code 0, a wrong command line to stderr with code 2; the
// stream not used has to stay empty.
TEST_F(KrmpackTest, CommandLine) {
  const std::string usage_start = "Usage: krmpack [-f] pack IN OUT";
  struct Line {
    const char* args;
    int code;
    std::string out;  // stdout starts with this ("" = empty)
    std::string err;  // stderr starts with this ("" = empty)
  };
  const Line cases[] = {
      {.args = "--help", .code = 0, .out = usage_start, .err = ""},
      {.args = "-h", .code = 0, .out = usage_start, .err = ""},
      {.args = "pack -h", .code = 0, .out = usage_start, .err = ""},
      {.args = "--version", .code = 0, .out = std::string("krmpack ") + PLV3_VERSION + "\n", .err = ""},
      {.args = "", .code = 2, .out = "", .err = usage_start},
      {.args = "pack onlyone", .code = 2, .out = "", .err = usage_start},
      {.args = "unpack a b c", .code = 2, .out = "", .err = usage_start},
      {.args = "test", .code = 2, .out = "", .err = usage_start},
      {.args = "-x pack a b", .code = 2, .out = "", .err = "krmpack: unknown option -x\n" + usage_start},
  };
  for (const Line& c : cases) {
    SCOPED_TRACE(c.args);
    std::string err;
    Bytes out;
    EXPECT_EQ(Krmpack(c.args, &err, &out), c.code);
    // substr clips the output to the expected length, so just the start is compared. An empty
    // expectation would match any output that way, which is why emptiness is compared apart: pack
    // onlyone must leave stdout bare.
    EXPECT_EQ(Text(out).substr(0, c.out.size()), c.out);
    EXPECT_EQ(out.empty(), c.out.empty());
    EXPECT_EQ(err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(err.empty(), c.err.empty());
  }
  std::string err;
  Bytes out;
  EXPECT_EQ(Krmpack("--version", &err, &out), 0);
  // The whole text this time; the table's row would accept more after the version line.
  EXPECT_EQ(Text(out), std::string("krmpack ") + PLV3_VERSION + "\n");
}

// Every way in and out gives today's packed bytes and the data back.
TEST_F(KrmpackTest, StandardStreamsAndTest) {
  const Bytes data = Concat(text_bytes(90000, 12), random_bytes(9000, 13));
  const Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("in"), data);
  write_file(host("in.pk"), packed);
  // Standard input spooled under TMPDIR, which is left as it was.
  const std::string spool = host("spool");
  std::filesystem::create_directory(spool);
  // Stands directly before the program name, so behind a pipe the setting applies to krmpack and
  // not to cat.
  const std::string piped = "TMPDIR=" + spool + " ";
  struct Way {
    const char* name;
    std::string args;
    std::string before;
    Bytes expected;  // on stdout, or in the file out when stdout is empty
  };
  const Way cases[] = {
      {.name = "pack file to stdout", .args = "pack " + host("in") + " -", .before = "", .expected = packed},
      {.name = "pack a pipe to a file",
       .args = "pack - " + host("out"),
       .before = "cat " + host("in") + " | " + piped,
       .expected = packed},
      {.name = "pack a pipe to stdout",
       .args = "pack - -",
       .before = "cat " + host("in") + " | " + piped,
       .expected = packed},
      {.name = "pack a redirected file", .args = "pack - - <" + host("in"), .before = piped, .expected = packed},
      {.name = "unpack a pipe to stdout",
       .args = "unpack - -",
       .before = "cat " + host("in.pk") + " | ",
       .expected = data},
      {.name = "unpack file to file",
       .args = "unpack " + host("in.pk") + " " + host("out"),
       .before = "",
       .expected = data},
  };
  for (const Way& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    Bytes out;
    ASSERT_EQ(Krmpack(c.args, &err, &out, c.before), 0) << err;
    EXPECT_EQ(err, "");
    // data and packed are not empty, so an empty stdout means the row wrote to out.
    if (out.empty()) out = read_file(host("out"));
    EXPECT_TRUE(out == c.expected);
    // Without this, the next row that writes out could be refused, as it has no -f, or an old file
    // could pass for its result.
    std::filesystem::remove(host("out"));
    // Tells something just for the rows with piped in front, which point krmpack at this folder; a
    // spool file left there fails them.
    EXPECT_TRUE(std::filesystem::is_empty(spool));
  }
  std::string err;
  Bytes out;
  EXPECT_EQ(Krmpack("test " + host("in.pk"), &err, &out), 0) << err;
  EXPECT_TRUE(out.empty() && err.empty());
  EXPECT_EQ(Krmpack("test - <" + host("in.pk"), &err, &out), 0) << err;
  // in was never packed. The expected message shows its bytes being taken for a length and a
  // stream that then runs out, not turned down as a foreign format.
  EXPECT_EQ(Krmpack("test " + host("in"), &err, &out), 1);
  EXPECT_NE(err.find("ends before its stated length"), std::string::npos) << err;
}

// An existing file is kept unless -f is given; a failure never costs it.
TEST_F(KrmpackTest, ExistingOutputIsReplacedOnlyWithForce) {
  const Bytes data = text_bytes(20000, 14);
  const Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("in"), data);
  write_file(host("in.pk"), packed);
  write_file(host("cut.pk"), Bytes(packed.begin(), packed.end() - 30));
  const Bytes old = {'o', 'l', 'd'};
  struct Run {
    std::string args;
    int code;
    std::string err;  // part of stderr
    Bytes after;      // the file old afterwards
  };
  // The third row gives -f with a stream that breaks off: the old file has to survive, so it may
  // be replaced only once the new contents are complete.
  const Run cases[] = {
      {.args = "pack " + host("in") + " " + host("old"),
       .code = 1,
       .err = host("old") + " already exists (-f replaces it)",
       .after = old},
      {.args = "unpack " + host("in.pk") + " " + host("old"), .code = 1, .err = "already exists", .after = old},
      {.args = "-f unpack " + host("cut.pk") + " " + host("old"), .code = 1, .err = "ends before", .after = old},
      {.args = "pack -f " + host("in") + " " + host("old"), .code = 0, .err = "", .after = packed},
      {.args = "unpack --force " + host("in.pk") + " " + host("old"), .code = 0, .err = "", .after = data},
  };
  for (const Run& c : cases) {
    SCOPED_TRACE(c.args);
    // Made again for each row, as the forced rows that succeed replace it.
    write_file(host("old"), old);
    std::string err;
    EXPECT_EQ(Krmpack(c.args, &err), c.code);
    // An empty err is found at position 0 of any text, so the successful rows check the code and
    // the file but not stderr.
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    EXPECT_TRUE(read_file(host("old")) == c.after);
  }
  // Nothing but the files made here: no temporary file stays.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cut.pk", "in", "in.pk", "old"}));
}

TEST_F(KrmpackTest, EachFailureNamesItsCause) {
  const Bytes data = text_bytes(30000, 15);
  Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("cut.pk"), Bytes(packed.begin(), packed.end() - 20));
  std::filesystem::create_directory(host("folder"));
  // Sparse: 4 GiB without the disk space.
  write_file(host("huge"), {});
  // 2^32 = 4294967296 bytes is one more than a 4-byte length field can state.
  std::filesystem::resize_file(host("huge"), std::uint64_t{1} << 32);
  struct Failure {
    const char* name;
    std::string args;
    std::string message;  // the whole of stderr
  };
  // On Linux /proc/self/mem opens, but reading it at offset 0 fails, as address 0 is not mapped;
  // that gives a read error after a successful open. The row with a folder as output unpacks the
  // cut stream, yet must name the folder: the output is checked before the stream is found to be
  // short.
  const Failure cases[] = {
      {.name = "input is a folder",
       .args = "pack " + host("folder") + " " + host("out"),
       .message = "krmpack: " + host("folder") + " is a folder\n"},
      {.name = "output is a folder",
       .args = "unpack " + host("cut.pk") + " " + host("folder"),
       .message = "krmpack: " + host("folder") + " is a folder\n"},
      {.name = "missing output folder",
       .args = "pack " + host("cut.pk") + " " + host("none/out"),
       .message = "krmpack: cannot create " + host("none/out") + ": No such file or directory\n"},
      {.name = "read error on unpack",
       .args = "unpack /proc/self/mem " + host("out"),
       .message = "krmpack: cannot read /proc/self/mem: Input/output error\n"},
      {.name = "read error on pack",
       .args = "pack /proc/self/mem " + host("out"),
       .message = "krmpack: cannot read /proc/self/mem: Input/output error\n"},
      {.name = "4 GiB",
       .args = "pack " + host("huge") + " " + host("out"),
       .message = "krmpack: " + host("huge") + " is too large: 4 GiB or more cannot be packed\n"},
      {.name = "truncated on standard input",
       .args = "test - <" + host("cut.pk"),
       .message = "krmpack: standard input ends before its stated length is unpacked (truncated or damaged)\n"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(Krmpack(c.args, &err), 1);
    // Compared whole, so a second line or a different file name fails the row.
    EXPECT_EQ(err, c.message);
    EXPECT_FALSE(file_exists(host("out")));
  }
}

// As gzip -dc does: what was unpacked before the fault stays on stdout.
TEST_F(KrmpackTest, FailureOnStandardOutputKeepsWhatWasWritten) {
  const Bytes data = text_bytes(200000, 16);
  Bytes packed = krm_pack(data.data(), data.size());
  // Half of the packed bytes, so that the unpacker gets well under way before it runs out.
  write_file(host("cut.pk"), Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)));
  std::string err;
  Bytes out;
  EXPECT_EQ(Krmpack("unpack " + host("cut.pk") + " -", &err, &out), 1);
  EXPECT_NE(err.find("ends before"), std::string::npos) << err;
  // Shows that output was written before the fault and not held back, and keeps the prefix check
  // below from passing on nothing.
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
  // The result tells how the source compares with the stated size: it holds 100000 bytes, so
  // 100001 gives KRM_PACK_SHORTER while 99999, 10 and 0 give KRM_PACK_LONGER. A size above
  // krm_max_size is refused whatever the source holds.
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
    // Built anew for each row, so that each starts at the first byte.
    KrmMemory memory{data.data(), data.size()};
    Bytes packed;
    EXPECT_EQ(krm_pack_stream(krm_memory_source(memory), c.size, krm_vector_sink(packed)), c.result);
    if (c.result == KRM_PACK_OK) {
      EXPECT_TRUE(packed == krm_pack(data.data(), data.size()));
    }
    // The refusal has to come before the length field or anything else reaches the sink. After a
    // wrong count the sink's contents are not checked.
    if (c.result == KRM_PACK_TOO_LARGE) {
      EXPECT_TRUE(packed.empty());
    }
  }
}

}  // namespace
