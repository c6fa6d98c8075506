// Floppy image files as drives: their files copied out with mtools into a
// temporary folder and served read-only as a 1.44 MB diskette.
#include <stdlib.h>
#include <sys/time.h>

#include <filesystem>
#include <functional>

#include "dos_fixture.h"
#include "host.h"
#include "dos/internal/dos_state.h"
#include "dos/internal/fat_image.h"

namespace dostest {
namespace {

namespace fs = std::filesystem;

using ImageDriveTest = DosTest;

// An image that mtools makes from the files of src.
std::string make_image(const std::string& dir, const std::string& src) {
  std::string img = dir + "/disk.img";
  std::string cmd = "mformat -C -f 1440 -i '" + img + "' :: && mcopy -s -m -i '" + img + "' '" + src + "'/* ::";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return img;
}

// The snapshot with the folder's own path taken out of every line.
std::string relative_snapshot(const std::string& dir) {
  std::string s = snapshot(dir);
  // Each search starts again from the front until nothing is found. dir must not be empty, as an
  // empty string is found at 0 forever.
  for (std::size_t at; (at = s.find(dir)) != std::string::npos;) s.erase(at, dir.size());
  return s;
}

// The copy's folder is named after the program's identity.
TEST_F(ImageDriveTest, ServesTheImagesFilesReadOnlyAsA144Diskette) {
  pc::set_identity({"tester", "plv3-test", "Test"});
  std::string src = folder(), work = folder();
  testsupport::write_file(src + "/README.TXT", "read me\r\n");
  fs::create_directories(src + "/KRM_AICO");
  // 1500 bytes need three 512-byte clusters, so the copy has to follow a chain and not just one
  // cluster.
  testsupport::write_file(src + "/KRM_AICO/A.ICO", std::string(1500, 'a'));
  // FAT keeps modification times in steps of two seconds; an even number of seconds comes back
  // unchanged, so the exact comparison below can hold.
  timeval stamp[2] = {{900000000, 0}, {900000000, 0}};
  utimes((src + "/KRM_AICO/A.ICO").c_str(), stamp);
  std::string img = make_image(work, src);
  const std::string tmp = testing::TempDir();
  struct Case {
    const char* options;
    int floppy;
    bool empty;
  } cases[] = {{.options = "", .floppy = 4, .empty = false},
               {.options = ",floppy=6", .floppy = 6, .empty = false},
               {.options = ",empty", .floppy = 4, .empty = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Every case gives drive A: anew, so the state of the case before is dropped first.
    pc::dos_reset();
    option("--drive", "A=" + img + c.options);
    start();
    const pc::dosi::Drive& a = pc::dosi::state().drives[0];
    EXPECT_EQ(a.floppy, c.floppy);
    EXPECT_TRUE(a.removable);
    EXPECT_TRUE(a.ro);
    EXPECT_EQ(a.empty, c.empty);
    // rfind with position 0 tests for a prefix only. canonical resolves links in the temporary
    // folder's path, because the root is expected in resolved form.
    EXPECT_EQ(a.root.rfind(fs::canonical(tmp).string() + "/plv3-test-image-", 0), 0u) << a.root;
    // The two folders have different paths, so the snapshots are compared without them. This holds
    // for the case marked empty too: its files are copied all the same.
    EXPECT_EQ(relative_snapshot(a.root), relative_snapshot(src));
    EXPECT_EQ(fs::last_write_time(a.root + "/KRM_AICO/A.ICO"), fs::last_write_time(src + "/KRM_AICO/A.ICO"));
  }
  // The identity outlives the test, so it is put back for those that follow.
  pc::set_identity({});
}

TEST_F(ImageDriveTest, RefusedWithTheReason) {
  std::string work = folder();
  testsupport::write_file(work + "/text.img", "no file system here");
  // A copy of the value, since setenv below may invalidate what getenv returned.
  std::string path = getenv("PATH");
  struct Case {
    const char* image;
    const char* path;  // PATH while the option is taken
    const char* reason;
  } cases[] = {
      {"text.img", path.c_str(), "the floppy image cannot be used: it is 19 bytes, too short for a boot sector"},
      {"text.img", "/nonexistent",
       "a floppy image needs mcopy from mtools, which is not in PATH (Debian package mtools)"}};
  // The second case uses the same unusable image but expects the complaint about mcopy: the tool
  // is looked for before the image's content is judged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    pc::dos_reset();
    setenv("PATH", c.path, 1);
    std::string error;
    EXPECT_EQ(pc::dos_host_option("--drive", std::string("A=") + work + "/" + c.image, &error), -1);
    // Restored before the next check, so the changed PATH covers the one call alone.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(error, "--drive A=" + work + "/" + c.image + ": " + c.reason);
  }
}

// The copy checked against the image's directory: each change to the
// copy that mcopy made is named.
TEST_F(ImageDriveTest, CopyThatDiffersFromTheDirectoryIsNamed) {
  std::string src = folder(), work = folder();
  testsupport::write_file(src + "/README.TXT", "read me\r\n");
  fs::create_directories(src + "/KRM_AICO");
  testsupport::write_file(src + "/KRM_AICO/A.ICO", std::string(1500, 'a'));
  std::string img = make_image(work, src);
  std::string bytes = testsupport::read_file(img);
  std::vector<pc::dosi::FatEntry> tree;
  std::string error;
  // The tree comes straight from the image's bytes, without mtools, which makes it an independent
  // measure for what mcopy wrote.
  ASSERT_TRUE(pc::dosi::fat_read_tree(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &tree, &error)) << error;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    const char* error;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, ""},
      {"cut short", [](const std::string& d) { fs::resize_file(d + "/KRM_AICO/A.ICO", 368); },
       "the copy of A.ICO is 368 bytes, its directory entry says 1500"},
      {"missing", [](const std::string& d) { fs::remove(d + "/README.TXT"); },
       "the copy lacks README.TXT or has it with another size than 9 bytes"},
      {"more", [](const std::string& d) { testsupport::write_file(d + "/EXTRA.TXT", "x"); },
       "the copy holds EXTRA.TXT, which the image does not list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for every case, so that one case's damage does not reach the next.
    std::string copy = folder();
    ASSERT_EQ(std::system(("mcopy -s -m -n -i '" + img + "' ::/ '" + copy + "/'").c_str()), 0);
    c.change(copy);
    error.clear();
    // A case without an error text expects a match; one with a text expects both the refusal and
    // that exact text.
    EXPECT_EQ(pc::dosi::fat_copy_matches(copy, tree, &error), *c.error == 0);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace dostest
