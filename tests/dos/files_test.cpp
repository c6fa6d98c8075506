// Files by handle and stream: open modes, attributes, stamps, quotas and
// the heap.
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "dos_fixture.h"

namespace dostest {
namespace {

using FileTest = DosTest;

TEST_F(FileTest, OpenModesCreateTruncateAndKeep) {
  std::string c = map('C');
  testsupport::write_file(c + "/EINSTELL.KRX", "0123456789");
  start();
  // The literal 4 opens for reading and writing; the file must exist, as the missing one below
  // shows.
  int h = pc::_open("C:\\EINSTELL.KRX", 4);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::lseek(h, 3, pc::SEEK_SET_), 3);
  EXPECT_EQ(pc::_write(h, "ab", 3), 3);  // with its NUL
  // The position is 6 here, so a cut would show as a length of 6 instead of 10.
  EXPECT_EQ(pc::write(h, "", 0), 0);     // a write never truncates
  EXPECT_EQ(pc::filelength(h), 10);
  EXPECT_EQ(pc::_close(h), 0);
  // Bytes 3 to 5 are replaced and the rest stays. The length is spelled out because the text holds
  // a NUL, and the literal is split because "\067" would be read as one octal escape.
  EXPECT_EQ(testsupport::read_file(c + "/EINSTELL.KRX"), std::string("012ab\0"
                                                                     "6789",
                                                                     10));

  EXPECT_EQ(pc::_open("C:\\MISSING.KRX", 4), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrFileNotFound);
  // The failed open must not leave an empty file behind.
  EXPECT_FALSE(host_exists(c + "/MISSING.KRX"));

  h = pc::open("C:\\EINSTELL.KRX", pc::O_RDONLY | pc::O_BINARY);
  ASSERT_GE(h, 0);
  // The access mode of the handle decides here, since the file itself is writable.
  EXPECT_EQ(pc::write(h, "x", 1), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied);
  char buf[16];
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 10);
  // Reading at the end is no error: it returns 0, not -1.
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 0);
  pc::close(h);
  // The first close frees the handle, so a second one must report it as bad.
  EXPECT_EQ(pc::close(h), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrBadHandle);

  // As DOS function 40h with no bytes, _write cuts the file at its position.
  h = pc::_open("C:\\EINSTELL.KRX", 4);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::lseek(h, 7, pc::SEEK_SET_), 7);
  EXPECT_EQ(pc::_write(h, "", 0), 0);
  EXPECT_EQ(pc::filelength(h), 7);
  EXPECT_EQ(pc::_close(h), 0);
  EXPECT_EQ(testsupport::read_file(c + "/EINSTELL.KRX"), std::string("012ab\0"
                                                                     "6",
                                                                     7));

  h = pc::_creat("C:\\EINSTELL.KRX", pc::FA_ARCH);
  ASSERT_GE(h, 0);
  // _creat empties a file that exists, unlike the open with O_EXCL below, which refuses it.
  EXPECT_EQ(pc::filelength(h), 0);
  pc::close(h);
  EXPECT_EQ(pc::open("C:\\EINSTELL.KRX", pc::O_WRONLY | pc::O_CREAT | pc::O_EXCL), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrFileExists);
  // A folder exists but cannot be opened as a file, so the error is access denied and not file not
  // found.
  EXPECT_EQ(pc::open("C:\\", pc::O_RDONLY), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied);
}

TEST_F(FileTest, AttributesLiveInTheModeAndTheDosAttribXattr) {
  std::string c = map('C');
  start();
  int h = pc::_creat("C:\\RO.ICO", pc::FA_RDONLY | pc::FA_ARCH);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::write(h, "icon", 4), 4);  // the creating handle writes
  pc::close(h);
  struct stat st;
  ASSERT_EQ(::stat((c + "/RO.ICO").c_str(), &st), 0);
  // The read-only attribute is kept as a missing owner write bit on the host file.
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  // A second argument of 0 reads the attributes, 1 sets them.
  EXPECT_EQ(pc::_chmod("C:\\RO.ICO", 0), pc::FA_RDONLY | pc::FA_ARCH);
  EXPECT_EQ(pc::_open("C:\\RO.ICO", pc::O_RDWR), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied);
  EXPECT_EQ(pc::open("C:\\RO.ICO", pc::O_RDONLY | pc::O_TRUNC), -1);  // truncation needs write access too
  EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied);
  EXPECT_EQ(pc::_creat("C:\\RO.ICO", 0), -1);
  EXPECT_EQ(pc::unlink("C:\\RO.ICO"), -1);
  // Mode 2 asks for write access.
  EXPECT_EQ(pc::access("C:\\RO.ICO", 2), -1);
  // None of the refused calls above may have emptied or removed the file.
  EXPECT_EQ(testsupport::read_file(c + "/RO.ICO"), "icon");

  // Setting replaces the whole set: FA_RDONLY goes as well, which is why the unlink further down
  // succeeds where the earlier one failed.
  EXPECT_EQ(pc::_chmod("C:\\RO.ICO", 1, pc::FA_HIDDEN), pc::FA_HIDDEN);
  char value[16] = {};
  // Not every host file system takes user attributes. Without them the hidden bit has nowhere to
  // live and the file reads back as FA_ARCH, so the expectations branch on this.
  bool xattrs = ::getxattr((c + "/RO.ICO").c_str(), "user.DOSATTRIB", value, sizeof value) > 0;
  EXPECT_EQ(pc::_chmod("C:\\RO.ICO", 0), xattrs ? pc::FA_HIDDEN : pc::FA_ARCH);
  if (xattrs) {
    EXPECT_STREQ(value, "0x2");
    pc::ffblk blk;
    EXPECT_EQ(pc::findfirst("C:\\*.ICO", &blk, 0), -1);  // hidden files need FA_HIDDEN
    EXPECT_EQ(pc::findfirst("C:\\*.ICO", &blk, pc::FA_HIDDEN), 0);
  }
  EXPECT_EQ(pc::unlink("C:\\RO.ICO"), 0);
  EXPECT_FALSE(host_exists(c + "/RO.ICO"));
  EXPECT_EQ(pc::_chmod("C:\\RO.ICO", 0), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrFileNotFound);
}

TEST_F(FileTest, SetftimeStampReadsBackWithTwoSecondResolution) {
  map('C');
  start();
  int h = pc::_creat("C:\\STAMP.TXT", pc::FA_ARCH);
  ASSERT_GE(h, 0);
  pc::ftime stamp{};
  // The field counts in steps of two seconds, and the year below counts from 1980.
  stamp.ft_tsec = 15;  // 30 s
  stamp.ft_min = 45;
  stamp.ft_hour = 13;
  stamp.ft_day = 17;
  stamp.ft_month = 5;
  stamp.ft_year = 14;  // 1994
  ASSERT_EQ(pc::setftime(h, &stamp), 0);
  pc::close(h);
  // Reopening shows that the stamp is kept with the file and not just with the handle that set it.
  h = pc::open("C:\\STAMP.TXT", pc::O_RDONLY);
  ASSERT_GE(h, 0);
  pc::ftime back{};
  ASSERT_EQ(pc::getftime(h, &back), 0);
  pc::close(h);
  // Whole structures can be compared because both were zeroed first.
  EXPECT_EQ(std::memcmp(&back, &stamp, sizeof stamp), 0);
  pc::ffblk blk;
  ASSERT_EQ(pc::findfirst("C:\\STAMP.TXT", &blk, 0), 0);
  // The search packs the same stamp in words: 26624 + 1440 + 15 = 28079 for the time and 7168 +
  // 160 + 17 = 7345 for the date.
  EXPECT_EQ(blk.ff_ftime, 13 << 11 | 45 << 5 | 15);
  EXPECT_EQ(blk.ff_fdate, 14 << 9 | 5 << 5 | 17);
}

TEST_F(FileTest, StreamsTellTheEndFromAnError) {
  std::string c = map('C');
  start();
  pc::FILE* out = pc::fopen("C:\\DATA.BIN", "wb");
  ASSERT_NE(out, nullptr);
  std::string big(1500, 'q');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::fputc('a' + i, out), 'a' + i);
  EXPECT_EQ(pc::fwrite(big.data(), 1, big.size(), out), big.size());
  EXPECT_EQ(pc::fgetc(out), -1);  // not open for reading
  EXPECT_EQ(pc::ferror(out), 1);
  // The error flag from the refused read does not make the close fail, and the data written before
  // it still reaches the file.
  EXPECT_EQ(pc::fclose(out), 0);
  EXPECT_EQ(testsupport::read_file(c + "/DATA.BIN"), "abc" + big);

  // The name is in lower case on purpose: it must find the DATA.BIN made above.
  pc::FILE* in = pc::fopen("C:\\data.bin", "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(pc::fgetc(in), 'a');
  char two[2];
  // fread counts whole items, so two bytes read as one item of size 2 give 1.
  EXPECT_EQ(pc::fread(two, 2, 1, in), 1u);
  std::string rest(2000, '\0');
  // Three of the 1503 bytes are gone, so a request for 2000 comes back with 1500.
  EXPECT_EQ(pc::fread(rest.data(), 1, rest.size(), in), big.size());
  EXPECT_EQ(pc::fgetc(in), -1);
  // A read at the end sets the end flag and leaves the error flag clear; the write-only stream
  // above did the reverse.
  EXPECT_EQ(pc::feof(in), 1);
  EXPECT_EQ(pc::ferror(in), 0);
  EXPECT_EQ(pc::fclose(in), 0);

  EXPECT_EQ(pc::fopen("C:\\NONE.BIN", "rb"), nullptr);
  EXPECT_EQ(pc::fopen("C:\\DATA.BIN", "x"), nullptr);

  pc::FILE* both = pc::fopen("C:\\DATA.BIN", "r+b");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(pc::fgetc(both), 'a');
  // There is no seek between the read and the write, yet the byte must land at offset 1, right
  // after the one read, even if the stream has read ahead.
  EXPECT_EQ(pc::fputc('B', both), 'B');
  EXPECT_EQ(pc::fclose(both), 0);
  EXPECT_EQ(testsupport::read_file(c + "/DATA.BIN").substr(0, 3), "aBc");
}

TEST_F(FileTest, DosLevelCalls) {
  std::string c = map('C');
  testsupport::write_file(c + "/IOVL.RES", "picture");
  start();
  int h = -1;
  unsigned n = 0;
  char buf[16] = {};
  // These calls return the DOS error code itself, 0 for success, and pass the handle or byte count
  // through a pointer.
  ASSERT_EQ(pc::_dos_open("C:\\IOVL.RES", 0, &h), 0u);
  EXPECT_EQ(pc::_dos_read(h, buf, sizeof buf, &n), 0u);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(pc::_dos_close(h), 0u);
  EXPECT_EQ(pc::_dos_close(h), static_cast<unsigned>(pc::kErrBadHandle));
  EXPECT_EQ(pc::_dos_open("C:\\NONE.RES", 0, &h), static_cast<unsigned>(pc::kErrFileNotFound));
}

TEST_F(FileTest, HandlesRunOut) {
  map('C');
  start();
  std::vector<int> open;
  // The number of open files makes each name new: F0, F1 and so on until a _creat fails. The
  // handles stay open meanwhile, since closing one would free its slot.
  for (int h; (h = pc::_creat(("C:\\F" + std::to_string(open.size())).c_str(), 0)) >= 0;) open.push_back(h);
  EXPECT_EQ(open.size(), 15u);  // 20 handles, 5 for the standard devices
  EXPECT_EQ(pc::_doserrno, pc::kErrTooManyFiles);
  for (int h : open) EXPECT_EQ(pc::close(h), 0);
}

TEST_F(FileTest, FreeQuotaMakesWritesShortOnAFullDrive) {
  map('C', ",free=2048000");
  map('D', ",free=1000");
  start();
  pc::dfree df;
  pc::getdfree(3, &df);
  EXPECT_EQ(df.df_sclus, 1u);
  EXPECT_EQ(df.df_bsec, 512u);
  // 2048000 / 512 = 4000 sectors, few enough for 16 bits with one sector per cluster. An empty
  // drive has as much available as in total.
  EXPECT_EQ(df.df_avail, 4000u);
  EXPECT_EQ(df.df_total, 4000u);

  int h = pc::_creat("D:\\BIG.DAT", 0);
  ASSERT_GE(h, 0);
  std::string data(1500, 'd');
  EXPECT_EQ(pc::write(h, data.data(), 600), 600);
  EXPECT_EQ(pc::lseek(h, 0, pc::SEEK_SET_), 0);
  EXPECT_EQ(pc::write(h, data.data(), 600), 600);  // overwriting takes no room
  // The position is 600 and 400 of the 1000 bytes are left, so the write is cut short to 400 and
  // the next one gets 0. Neither reports -1.
  EXPECT_EQ(pc::write(h, data.data(), 900), 400);
  EXPECT_EQ(pc::write(h, data.data(), 10), 0);
  pc::close(h);
  EXPECT_EQ(pc::unlink("D:\\BIG.DAT"), 0);  // the room comes back
  h = pc::_creat("D:\\BIG.DAT", 0);
  EXPECT_EQ(pc::write(h, data.data(), 1500), 1000);
  // Cutting with a 0-byte _write gives room back; growing takes it, and
  // grows nothing beyond it.
  EXPECT_EQ(pc::lseek(h, 300, pc::SEEK_SET_), 300);
  // The file shrinks from 1000 to 300 bytes, which frees 700.
  EXPECT_EQ(pc::_write(h, data.data(), 0), 0);
  EXPECT_EQ(pc::lseek(h, 1100, pc::SEEK_SET_), 1100);
  // Growing from 300 to 1100 would take 800 bytes with 700 free. The call still returns 0, so only
  // the unchanged length tells that nothing was grown.
  EXPECT_EQ(pc::_write(h, data.data(), 0), 0);
  EXPECT_EQ(pc::filelength(h), 300);
  EXPECT_EQ(pc::lseek(h, 900, pc::SEEK_SET_), 900);
  // Growing to 900 takes 600 of the 700 free bytes, which leaves 100 for the write of 200 below.
  EXPECT_EQ(pc::_write(h, data.data(), 0), 0);
  EXPECT_EQ(pc::filelength(h), 900);
  EXPECT_EQ(pc::write(h, data.data(), 200), 100);
  pc::close(h);
}

TEST_F(FileTest, HeapKeepsToItsBudget) {
  // The budget must be set before the start.
  option("--heap", "1000");
  map('C');
  start();
  EXPECT_EQ(pc::farcoreleft(), 1000u);
  void* a = pc::malloc(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pc::malloc(600), nullptr);
  // The refused request took nothing: 1000 - 600 = 400.
  EXPECT_EQ(pc::farcoreleft(), 400u);
  // 100 * 4 takes exactly what is left, so that even a single byte is refused afterwards.
  auto* z = static_cast<unsigned char*>(pc::calloc(100, 4));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[0] | z[399], 0);
  EXPECT_EQ(pc::farmalloc(1), nullptr);
  pc::free(a);
  pc::farfree(z);
  pc::free(nullptr);
  // All of it comes back, whichever of the two functions freed it, and freeing null changes
  // nothing.
  EXPECT_EQ(pc::farcoreleft(), 1000u);
  // The product does not fit in size_t and must be refused, not wrapped around.
  EXPECT_EQ(pc::calloc(static_cast<std::size_t>(-1), 16), nullptr);
}

// DOS's start sweeps every drive folder and the folders below it for the
// files that killed runs left while writing (staged files and copies),
// whole folders of that name included; it follows no link out of a drive,
// and other names stay.
TEST_F(FileTest, StartRemovesWhatKilledRunsLeftBelowTheDrive) {
  const pid_t gone = ::fork();  // a pid that no process has once reaped
  if (gone == 0) ::_exit(0);
  // Until it is reaped, the ended child still holds its pid and would not count as gone.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  const std::string c = map('C'), outside = folder();
  for (const std::string& d : {c + "/SUB/DEEP", c + "/.plv3-new-" + dead + "-Fo1der/sub"})
    std::filesystem::create_directories(d);
  // The files with a dead owner lie at the top, deeper down and inside a folder of such a name.
  // The last one is outside the drive and can be reached only through the link made below.
  for (const std::string& f : {c + "/.plv3-new-" + dead + "-aB3xYz", c + "/SUB/DEEP/.plv3-copy-" + dead + "-Qw12er",
                               c + "/.plv3-new-" + dead + "-Fo1der/sub/f", c + "/.plv3-other", c + "/SUB/KEEP.TXT",
                               outside + "/.plv3-new-" + dead + "-Zz9yXw"})
    ASSERT_TRUE(testsupport::write_file(f, "x")) << f;
  std::filesystem::create_directory_symlink(outside, c + "/SUB/OUT");
  start();
  // SUB/DEEP stays although the sweep emptied it, and the link itself stays too.
  EXPECT_EQ(snapshot(c), c + "/.plv3-other=x\n" + c + "/SUB\n" + c + "/SUB/DEEP\n" + c + "/SUB/KEEP.TXT=x\n" + c +
                             "/SUB/OUT -> " + outside + "\n");
  EXPECT_EQ(snapshot(outside), outside + "/.plv3-new-" + dead + "-Zz9yXw=x\n");
}

}  // namespace
}  // namespace dostest
