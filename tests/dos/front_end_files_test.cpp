// Host files a front end brings in only when they are opened (the page's
// picked folders): DOS asks before every open of an existing file, fails
// the open when the front end cannot supply the file, and lets the front
// end run during long listings.
#include <filesystem>
#include <utility>
#include <vector>

#include "dos_fixture.h"
#include "host.h"

namespace dostest {
namespace {

// A front end that notes what it is asked for and cannot supply one file.
struct Supplier : pc::Frontend {
  void poll() override {}
  void wait(unsigned) override {}
  std::uint64_t now_ms() override { return 0; }
  int bring_in(const std::string& host_path) override {
    asked.push_back(host_path);
    return host_path == gone ? -EIO : 0;
  }
  void working() override { ++working_calls; }
  std::vector<std::string> asked;
  std::string gone;
  int working_calls = 0;
};

class FrontEndFileTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    pc::set_frontend(&fe);
  }
  void TearDown() override {
    pc::set_frontend(nullptr);
    DosTest::TearDown();
  }
  Supplier fe;
};

std::string host(const std::string& folder, const std::string& name) {
  return std::filesystem::canonical(folder).string() + "/" + name;
}

TEST_F(FrontEndFileTest, EveryOpenOfAnExistingFileAsksFirstAndFailsWhenItCannotBeSupplied) {
  std::string a = map('A');
  testsupport::write_file(a + "/IOVL.RES", "picture");
  testsupport::write_file(a + "/WAIT.CO~", "packed");
  start();
  fe.gone = host(a, "WAIT.CO~");
  // Each way to open a file: whether it opened (closed again at once).
  const std::pair<const char*, bool (*)(const char*)> opens[] = {
      {"_open",
       [](const char* p) {
         int h = pc::_open(p, pc::O_RDONLY);
         return h >= 0 && pc::_close(h) == 0;
       }},
      {"open for writing",
       [](const char* p) {
         int h = pc::open(p, pc::O_RDWR | pc::O_BINARY);
         return h >= 0 && pc::close(h) == 0;
       }},
      {"fopen",
       [](const char* p) {
         pc::FILE* f = pc::fopen(p, "rb");
         return f && pc::fclose(f) == 0;
       }},
  };
  for (const auto& [what, open] : opens) {
    fe.asked.clear();
    EXPECT_TRUE(open("A:\\IOVL.RES")) << what;
    EXPECT_EQ(fe.asked, std::vector<std::string>{host(a, "IOVL.RES")}) << what;
    fe.asked.clear();
    EXPECT_FALSE(open("A:\\WAIT.CO~")) << what;
    EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied) << what;
    EXPECT_EQ(fe.asked, std::vector<std::string>{fe.gone}) << what;
  }
  // A new file, a search and a stat ask for nothing.
  fe.asked.clear();
  int h = pc::_creat("A:\\NEW.TXT", pc::FA_ARCH);
  ASSERT_GE(h, 0);
  pc::close(h);
  pc::ffblk blk;
  EXPECT_EQ(pc::findfirst("A:\\*.*", &blk, 0), 0);
  EXPECT_EQ(fe.asked, std::vector<std::string>{});
  EXPECT_EQ(testsupport::read_file(a + "/WAIT.CO~"), "packed");
}

TEST_F(FrontEndFileTest, ListingAFolderOfManyNamesLetsTheFrontEndRun) {
  std::string a = map('A'), b = map('B');
  testsupport::write_file(a + "/IOVL.RES", "picture");
  for (int i = 0; i < 3000; ++i) testsupport::write_file(b + "/F" + std::to_string(i) + ".TXT", "x");
  start();
  EXPECT_GT(fe.working_calls, 0);  // the drives' sweep
  fe.working_calls = 0;
  pc::ffblk blk;
  EXPECT_EQ(pc::findfirst("A:\\*.*", &blk, 0), 0);
  EXPECT_EQ(fe.working_calls, 0);  // a small folder goes at once
  EXPECT_EQ(pc::findfirst("B:\\F2999.TXT", &blk, 0), 0);
  EXPECT_GT(fe.working_calls, 0);
}

}  // namespace
}  // namespace dostest
