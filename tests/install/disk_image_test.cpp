// C: in a hard-disk image made with mtools: the demo medium installed into
// it headless and read back with mtools; images that cannot take a run are
// refused and left byte for byte as they were, and so is an image whose run
// is killed before the program's end.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos/host_process.h"
#include "host_files.h"
#include "process.h"
#include "rows.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAutoexec[] = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
constexpr char kNewAutoexec[] = "@ECHO OFF\r\nPATH C:\\PLV3;C:\\DOS\r\n";
// The partitioned image: 32 MiB, one FAT16 partition from sector 63.
constexpr long long kOffset = 63 * 512;
constexpr int kPartitionSectors = 65 * 16 * 63 - 63;

// A program (from PATH when argv[0] has no folder) run to its end.
testsupport::Ran tool(std::vector<std::string> argv, const std::string& cwd = "") {
  if (argv[0].find('/') == std::string::npos) argv[0] = pc::find_program(argv[0]);
  testsupport::Command c;
  c.argv = std::move(argv);
  c.cwd = cwd;
  c.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  return testsupport::run(c);
}

class DiskImage : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"mpartition", "mformat", "mcopy", "mtype", "fsck.fat"})
      if (pc::find_program(t).empty()) GTEST_SKIP() << t << " is not installed";
    work_ = dir_.path();
    ASSERT_EQ(tool({MKMEDIUM_EXE, work_ + "/M"}).exit_code, 0);
    fs::create_directories(work_ + "/tmp");
    testsupport::write_file(work_ + "/AUTOEXEC.BAT", kAutoexec);
    testsupport::write_file(work_ + "/script", "key Alt+S\n");
    testsupport::write_file(work_ + "/abort", "key Esc\n");
  }

  // A 32 MiB image with an MBR and one FAT16 partition, as mpartition and
  // mformat make it, holding AUTOEXEC.BAT.
  std::string partitioned() {
    std::string img = work_ + "/disk.img";
    testsupport::write_file(img, "");
    fs::resize_file(img, 32 << 20);
    testsupport::write_file(work_ + "/mtoolsrc", "drive z: file=\"" + img +
                                                     "\" partition=1 cylinders=65 heads=16 sectors=63 mformat_only\n");
    testsupport::Command c;
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"mpartition", "-I", "z:"}, std::vector<std::string>{"mpartition", "-c", "z:"}}) {
      c.argv = argv;
      c.argv[0] = pc::find_program(argv[0]);
      c.env = {{"MTOOLSRC", work_ + "/mtoolsrc"}};
      EXPECT_EQ(testsupport::run(c).exit_code, 0);
    }
    EXPECT_EQ(tool({"mformat", "-i", on(img), "-T", std::to_string(kPartitionSectors), "-h", "16", "-s", "63", "-H",
                    "63", "::"})
                  .exit_code,
              0);
    EXPECT_EQ(tool({"mcopy", "-i", on(img), work_ + "/AUTOEXEC.BAT", "::/"}).exit_code, 0);
    return img;
  }

  static std::string on(const std::string& img) { return img + "@@" + std::to_string(kOffset); }

  // The installer on drive C: img, A: the medium; before it, a tracer's
  // command line.
  testsupport::Ran install(const std::string& img, const std::string& script = "script",
                           std::vector<std::string> argv = {}) {
    for (const std::string& a :
         {std::string(INSTALL_EXE), std::string("--headless"), "--script=" + work_ + "/" + script,
          "--drive=A=" + work_ + "/M", "--drive=C=" + img, std::string("--cd=A:\\")})
      argv.push_back(a);
    argv[0] = argv[0].find('/') == std::string::npos ? pc::find_program(argv[0]) : argv[0];
    testsupport::Command c;
    c.argv = std::move(argv);
    c.cwd = work_;
    c.env = {{"TMPDIR", work_ + "/tmp"}, {"MTOOLS_SKIP_CHECK", "1"}};
    return testsupport::run(c);
  }

  std::string mtype(const std::string& img, const std::string& path) {
    return tool({"mtype", "-i", on(img), path}).out;
  }

  // fsck.fat -n on the partition alone.
  int fsck(const std::string& img) {
    std::string part = work_ + "/part.img";
    std::string all = testsupport::read_file(img);
    testsupport::write_file(part, all.substr(kOffset, static_cast<std::size_t>(kPartitionSectors) * 512));
    int rc = tool({"fsck.fat", "-n", part}).exit_code;
    fs::remove(part);
    return rc;
  }

  testsupport::TempDir dir_{"disk_image"};
  std::string work_;
};

TEST_F(DiskImage, TheDemoMediumInstallsIntoAPartition) {
  std::string img = partitioned();
  testsupport::Ran ran = install(img);
  ASSERT_EQ(ran.exit_code, 1) << ran.err;
  EXPECT_EQ(mtype(img, "::/AUTOEXEC.BAT"), kNewAutoexec);
  EXPECT_EQ(mtype(img, "::/AUTOEXEC.BAK"), kAutoexec);
  // Each product file as krmpack unpacks the medium's.
  for (const std::string& packed : it::file_names(work_ + "/M")) {
    if (packed.back() != '~') continue;
    std::string name = packed.substr(0, packed.size() - 1);
    name += name.rfind(".BA") == name.size() - 3   ? 'T'
            : name.rfind(".EX") == name.size() - 3 ? 'E'
            : name.rfind(".CO") == name.size() - 3 ? 'M'
            : name.rfind(".DO") == name.size() - 3 ? 'C'
                                                   : 'X';
    ASSERT_EQ(tool({KRMPACK_EXE, "unpack", work_ + "/M/" + packed, work_ + "/" + name}).exit_code, 0);
    std::string expected = testsupport::read_file(work_ + "/" + name);
    if (name == "EINSTELL.KRX") expected.replace(21, 17, std::string("C:\\PLV3\\KRM_AICO") + '\0');
    EXPECT_EQ(mtype(img, "::/PLV3/" + name), expected) << name;
  }
  for (const std::string& icon : it::file_names(work_ + "/M/KRM_AICO"))
    EXPECT_EQ(mtype(img, "::/PLV3/KRM_AICO/" + icon), testsupport::read_file(work_ + "/M/KRM_AICO/" + icon));
  EXPECT_EQ(fsck(img), 0);
  EXPECT_EQ(it::file_names(work_ + "/tmp"), std::vector<std::string>{});
}

struct RefusedRow {
  const char* name;
  std::string (*make)(const std::string& work);
  const char* message;
};

// A bare FAT12 image of 4 MB in 32 KB clusters with a little over 2 MB
// free, and a product whose bytes fit that but whose files, each taking
// whole clusters, do not.
std::string nearly_full(const std::string& work) {
  std::string img = work + "/disk.img";
  tool({"mformat", "-C", "-T", "8192", "-c", "64", "-i", img, "::"});
  testsupport::write_file(work + "/big", std::string(1900 * 1024, 'x'));
  tool({"mcopy", "-i", img, work + "/big", "::/"});
  fs::remove(work + "/big");
  tool({"mcopy", "-i", img, work + "/AUTOEXEC.BAT", "::/"});
  std::map<std::string, it::Bytes> product = it::demo_product();
  product["PLAVORK3.EXE"] = std::string(1950 * 1024, 'E');
  std::string medium = it::make_medium(MKMEDIUM_EXE, product);
  fs::remove_all(work + "/M");
  fs::copy(medium, work + "/M", fs::copy_options::recursive);
  return img;
}

const RefusedRow kRefusedRows[] = {
    {.name = "not_fat",
     .make =
         [](const std::string& work) {
           testsupport::write_file(work + "/disk.img", std::string(1 << 20, 'Q'));
           return work + "/disk.img";
         },
     .message = "not a FAT image"},
    {.name = "no_partition",
     .make =
         [](const std::string& work) {
           std::string mbr(1 << 20, '\0');
           mbr[510] = '\x55';
           mbr[511] = '\xAA';
           testsupport::write_file(work + "/disk.img", mbr);
           return work + "/disk.img";
         },
     .message = "no partition found"},
    {.name = "damaged_fat",
     .make =
         [](const std::string& work) {
           std::string img = work + "/disk.img";
           tool({"mformat", "-C", "-f", "1440", "-i", img, "::"});
           tool({"mcopy", "-i", img, work + "/AUTOEXEC.BAT", "::/"});
           std::string bytes = testsupport::read_file(img);
           bytes[512 + 3] = '\x77';  // the first FAT no longer matches the second
           testsupport::write_file(img, bytes);
           return img;
         },
     .message = "damaged"},
    {.name = "too_small", .make = nearly_full, .message = "left as it was"},
};

class DiskImageRefused : public DiskImage, public testing::WithParamInterface<RefusedRow> {};

TEST_P(DiskImageRefused, LeavesTheImageAsItWas) {
  std::string img = GetParam().make(work_);
  std::string before = testsupport::read_file(img);
  testsupport::Ran ran = install(img);
  EXPECT_EQ(ran.exit_code, 2);
  EXPECT_NE(ran.err.find(GetParam().message), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(img), std::string::npos) << ran.err;
  EXPECT_EQ(testsupport::read_file(img), before);
  EXPECT_EQ(it::file_names(work_),
            (std::vector<std::string>{"AUTOEXEC.BAT", "M", "abort", "disk.img", "script", "tmp"}));
  EXPECT_EQ(it::file_names(work_ + "/tmp"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, DiskImageRefused, testing::ValuesIn(kRefusedRows), testsupport::RowName());

// A run killed at points spread over it, the last ones in the write-back:
// the image is the old one, or (killed after the program's end) the new.
TEST_F(DiskImage, AKilledRunLeavesTheImageOldOrNew) {
  std::string img = partitioned(), strace = pc::find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  std::string before = testsupport::read_file(img);
  for (std::string point : {"openat:when=40", "openat:when=120", "write:when=3", "renameat2:when=1", "pwrite64:when=1",
                            "pwrite64:when=40", "fsync:when=1"}) {
    SCOPED_TRACE(point);
    testsupport::write_file(img, before);
    std::string call = point.substr(0, point.find(':')), when = point.substr(point.find(':'));
    install(img, "script", {strace, "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + call + ":signal=SIGKILL" + when});
    std::string now = testsupport::read_file(img);
    if (now != before) {
      EXPECT_EQ(mtype(img, "::/AUTOEXEC.BAT"), kNewAutoexec);
      EXPECT_EQ(fsck(img), 0);
    }
    // The next start removes what the kill left beside the image and in TMPDIR.
    install(img, "abort");
    EXPECT_EQ(it::file_names(work_),
              (std::vector<std::string>{"AUTOEXEC.BAT", "M", "abort", "disk.img", "mtoolsrc", "script", "tmp"}));
    EXPECT_EQ(it::file_names(work_ + "/tmp"), std::vector<std::string>{});
  }
}

}  // namespace
