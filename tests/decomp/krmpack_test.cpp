// The packer: round trips through Decomp, and the krmpack command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using PackTest = DriveTest;

TEST_F(PackTest, RoundTripsThroughDecomp) {
  Bytes runs;
  for (int k = 0; k < 300; ++k) runs.insert(runs.end(), 1 + k % 97, static_cast<std::uint8_t>(k % 3));
  const RoundTrip cases[] = {
      {"empty", {}, 0},
      {"one byte", {'x'}, 1.0},
      {"all blanks", Bytes(100000, ' '), 0.03},
      {"zeros and short runs", Concat(Bytes(70000, 0), runs), 0.03},
      {"random", random_bytes(100000, 3), 1.01},
      {"text", text_bytes(300000, 4), 0.5},
      // Several frequency rebuilds of the tree.
      {"multi-megabyte", Concat(text_bytes(2000000, 5), random_bytes(1000000, 6)), 0.8},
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

// Runs krmpack, its error output kept beside the test's own folder (ctest
// runs tests in parallel, so no two share that file).
class KrmpackTest : public DriveTest {
 protected:
  // krmpack's exit code, and its stderr in *err.
  int Krmpack(const std::string& args, std::string* err) {
    const std::string log = dir_ + ".stderr";
    const std::string command = std::string(KRMPACK_BIN) + " " + args + " >/dev/null 2>" + log;
    const int status = std::system(command.c_str());
    const Bytes text = read_file(log);
    std::remove(log.c_str());
    err->assign(text.begin(), text.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(KrmpackTest, PacksAndUnpacksFiles) {
  const Bytes data = Concat(text_bytes(150000, 7), random_bytes(20000, 8));
  write_file(host("in.txt"), data);
  std::string err;
  ASSERT_EQ(Krmpack("pack " + host("in.txt") + " " + host("in.tx~"), &err), 0) << err;
  EXPECT_EQ(read_file(host("in.tx~")), krm_pack(data.data(), data.size()));
  ASSERT_EQ(Krmpack("unpack " + host("in.tx~") + " " + host("out.txt"), &err), 0) << err;
  EXPECT_TRUE(read_file(host("out.txt")) == data);
}

TEST_F(KrmpackTest, FailuresAreReportedAndLeaveNoOutput) {
  const Bytes data = text_bytes(30000, 9);
  Bytes packed = krm_pack(data.data(), data.size());
  write_file(host("full.pk~"), packed);
  packed.resize(packed.size() - 20);
  write_file(host("cut.pk~"), packed);
  write_file(host("short.pk~"), {1, 0});
  write_file(host("plain"), data);
  struct Failure {
    const char* name;
    std::string args;
    int code;
    std::string message;  // part of stderr
  };
  const Failure cases[] = {
      {"no arguments", "", 2, "Usage"},
      {"unknown command", "squeeze a b", 2, "Usage"},
      {"missing input", "pack " + host("none") + " " + host("out"), 1, host("none")},
      {"truncated stream", "unpack " + host("cut.pk~") + " " + host("out"), 1, "ends before"},
      {"no length field", "unpack " + host("short.pk~") + " " + host("out"), 1, "not a packed file"},
      {"same file", "pack " + host("plain") + " " + host("plain"), 1, "same file"},
      {"full disk on pack", "pack " + host("plain") + " /dev/full", 1, "cannot write"},
      {"full disk on unpack", "unpack " + host("full.pk~") + " /dev/full", 1, "cannot write"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(Krmpack(c.args, &err), c.code);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_FALSE(file_exists(host("out")));
  }
  EXPECT_TRUE(file_exists("/dev/full"));
  EXPECT_EQ(read_file(host("plain")), data);
}

TEST_F(KrmpackTest, HelpSucceeds) {
  std::string err;
  EXPECT_EQ(Krmpack("--help", &err), 0);
  EXPECT_TRUE(err.empty()) << err;
}

}  // namespace
