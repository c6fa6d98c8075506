// DOS paths over a drive folder: separators, 8.3 names, searches, and
// confinement of hostile paths to the drive's folder.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "dos_fixture.h"

namespace dostest {
namespace {

using PathTest = DosTest;

// Sorted, because the order in which a search returns names is not what these tests check. A
// search that fails at once gives an empty list, so a missing folder and a pattern without matches
// look the same here.
std::vector<std::string> found(const char* pattern, int attrib) {
  std::vector<std::string> names;
  pc::ffblk blk;
  for (int r = pc::findfirst(pattern, &blk, attrib); r == 0; r = pc::findnext(&blk)) names.push_back(blk.ff_name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PathTest, MkdirNestsAndTakesDoubledAndTrailingBackslashes) {
  std::string c = map('C');
  start();
  EXPECT_EQ(pc::mkdir("C:\\PLV3"), 0);
  // The parent was made in capitals and is found in small letters. In the C string the four
  // backslashes are two in the path; they count as one separator, and the one at the end is
  // dropped.
  EXPECT_EQ(pc::mkdir("C:\\plv3\\\\krm_aico\\"), 0);
  EXPECT_EQ(pc::mkdir("C:/PLV3/KRM_AICO/SUB"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c + "/PLV3/KRM_AICO/SUB"));
  // The two failures differ in their error code: a directory that exists already is access denied,
  // a missing parent is path not found.
  EXPECT_EQ(pc::mkdir("C:\\PLV3\\KRM_AICO"), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrAccessDenied);
  EXPECT_EQ(pc::mkdir("C:\\NONE\\SUB"), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrPathNotFound);
  EXPECT_EQ(pc::access("C:\\PLV3\\KRM_AICO\\", 0), 0);
  EXPECT_EQ(pc::access("C:\\PLV3\\NOTHING", 0), -1);

  EXPECT_EQ(pc::chdir("C:\\PLV3\\KRM_AICO"), 0);
  char cwd[80];
  EXPECT_STREQ(pc::getcwd(cwd, sizeof cwd), "C:\\PLV3\\KRM_AICO");
  EXPECT_EQ(pc::chdir(".."), 0);
  EXPECT_STREQ(pc::getcwd(cwd, sizeof cwd), "C:\\PLV3");
  // Going up from the root stays at the root, however many ".." follow.
  EXPECT_EQ(pc::chdir("C:\\..\\..\\.."), 0);
  EXPECT_STREQ(pc::getcwd(cwd, sizeof cwd), "C:\\");
  // "C:\" needs four bytes with its terminating zero, so a buffer of three is refused.
  EXPECT_EQ(pc::getcwd(cwd, 3), nullptr);
}

TEST_F(PathTest, NamesAreCutTo83AndStoredInUpperCase) {
  std::string c = map('C');
  start();
  // Name and extension are cut separately, to eight and three characters: longfilename.text
  // becomes LONGFILE.TEX.
  int h = pc::_creat("C:\\longfilename.text", pc::FA_ARCH);
  ASSERT_GE(h, 0);
  pc::close(h);
  EXPECT_TRUE(host_exists(c + "/LONGFILE.TEX"));
  EXPECT_EQ(pc::access("c:\\LongFile.Tex", 0), 0);
  // Lookups cut a name the same way, so the long spelling still reaches the file it created.
  EXPECT_EQ(pc::access("C:\\LONGFILENAME.TEXT", 0), 0);

  // Unlike overlong names, these are refused and not repaired: characters DOS does not allow, a
  // second dot, an empty name before the dot, and wildcards, also in a directory part.
  for (const char* bad :
       {"C:\\A\x7F", "C:\\A<B", "C:\\A+B.TXT", "C:\\A.B.C", "C:\\.X", "C:\\A B", "C:\\A*B", "C:\\DIR?\\F"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(pc::_creat(bad, 0), -1);
    EXPECT_EQ(pc::_doserrno, pc::kErrPathNotFound);
  }
}

TEST_F(PathTest, HostNamesThatAreNo83NamesStayInvisible) {
  std::string c = map('C');
  for (const char* name : {"lower.txt", "Long_file_name.txt", "two.dots.txt", "ext.long", "tail."})
    testsupport::write_file(c + "/" + name, "x");
  start();
  // Case alone does not hide a host name, but the other four do not fit: a base name over eight
  // characters, two dots, an extension of four, and a dot at the end.
  EXPECT_EQ(found("C:\\*.*", 0), (std::vector<std::string>{"LOWER.TXT"}));
  EXPECT_EQ(pc::access("C:\\LOWER.TXT", 0), 0);
  // LONG_FIL.TXT is what Long_file_name.txt would be cut to. Cutting applies to the names a
  // program passes, not to those on the host, so it finds nothing.
  EXPECT_EQ(pc::access("C:\\LONG_FIL.TXT", 0), -1);
}

// DOS names take the codes 80h to FFh, upper-cased as DOS does with code
// page 437's capitals; on the host a name is the UTF-8 of its characters.
TEST_F(PathTest, NamesInCodePage437AreUtf8OnTheHost) {
  std::string c = map('C');
  start();
  EXPECT_EQ(pc::mkdir("C:\\PRODUKTE"), 0);
  // The small letter 81h becomes its capital 9Ah, which is U+00DC and so the bytes C3 9C on the
  // host.
  EXPECT_EQ(pc::mkdir("C:\\PRODUKTE\\gr\x81n"), 0);  // gruen, with a small u-umlaut
  EXPECT_TRUE(std::filesystem::is_directory(c + "/PRODUKTE/GR\xC3\x9CN"));
  struct Case {
    const char* dos;   // as created
    const char* host;  // the host file
    const char* same;  // another spelling of the same name
  } cases[] = {
      {"C:\\PRODUKTE\\GR\x9AN\\\x84RGER.TXT", "PRODUKTE/GR\xC3\x9CN/\xC3\x84RGER.TXT",
       "C:\\produkte\\gr\x81n\\\x84rger.txt"},
      {"C:\\\x82T\x82", "\xC3\x89T\xC3\x89", "C:\\\x90t\x90"},                  // e-acute to E-acute
      {"C:\\\x83\x85.\x87", "\xC3\xA2\xC3\xA0.\xC3\x87", "C:\\\x83\x85.\x80"},  // a-circumflex: no capital
      {"C:\\STRA\xE1"
       "E",
       "STRA\xC3\x9F"
       "E",
       "C:\\stra\xE1"
       "e"},                                                                 // sharp s stays
      {"C:\\\xE5\xED\xFF", "\xCE\xA3\xCE\xA6\xC2\xA0", "C:\\\xE4\xE8\xFF"},  // sigma, phi; FFh the no-break space
  };
  // Each file is created under one spelling, looked for on the host under its UTF-8 name, and then
  // reached through the other spelling, which must fold to the same capitals.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.host);
    int h = pc::_creat(k.dos, pc::FA_ARCH);
    ASSERT_GE(h, 0);
    pc::close(h);
    EXPECT_TRUE(host_exists(c + "/" + k.host));
    EXPECT_EQ(pc::access(k.same, 0), 0);
  }
  // Strings compare their characters as unsigned bytes, so the codes from 80h up sort after the
  // ASCII names. The literal with E1h is split because a hex escape would otherwise take the E
  // after it as another digit. The file in GR\x9AN is absent, as the search covers the root only.
  EXPECT_EQ(found("C:\\*.*", pc::FA_DIREC), (std::vector<std::string>{"PRODUKTE",
                                                                      "STRA\xE1"
                                                                      "E",
                                                                      "\x83\x85.\x80", "\x90T\x90", "\xE4\xE8\xFF"}));
  EXPECT_EQ(pc::chdir("C:\\PRODUKTE\\GR\x81N"), 0);
  char cwd[80];
  EXPECT_STREQ(pc::getcwd(cwd, sizeof cwd), "C:\\PRODUKTE\\GR\x9AN");
}

// A host name shows under the code page 437 characters of its UTF-8 when
// it has them all and they make an 8.3 name; others stay invisible.
TEST_F(PathTest, HostNamesOutsideCodePage437StayInvisible) {
  std::string c = map('C');
  // Three of these names are to show. The others have a character that the code page lacks, a lone
  // byte FCh that is not valid UTF-8, or an extension of four letters.
  for (const char* name : {"gr\xC3\xBCn.txt", "\xC3\x84RGER", "na\xC3\xAFve", "\xC5\x92UVRE.TXT", "\xE6\x97\xA5.TXT",
                           "\xFC.TXT", "caf\xC3\xA9s.text", "\xE2\x82\xAC"})
    testsupport::write_file(c + "/" + name, "x");
  start();
  // 8Bh, the i with diaeresis, has no capital in the code page and stays as it is, while 81h and
  // 84h turn into 9Ah and 8Eh.
  EXPECT_EQ(found("C:\\*.*", 0), (std::vector<std::string>{"GR\x9AN.TXT", "NA\x8BVE", "\x8ERGER"}));
  EXPECT_EQ(pc::access("C:\\GR\x81N.TXT", 0), 0);
  int h = pc::open("C:\\\x8Erger", pc::O_RDONLY);
  EXPECT_GE(h, 0);
  pc::close(h);
  // Two host names of one DOS name: the first in host order is the one,
  // and once DOS removes it the other shows.
  testsupport::write_file(c + "/GR\xC3\x9CN.TXT", "capital");
  // Returns "(none)" when the file cannot be opened, which keeps a missing file apart from an
  // empty one.
  const auto content = [] {
    char buf[16] = {};
    int f = pc::open("C:\\GR\x9AN.TXT", pc::O_RDONLY);
    if (f < 0) return std::string("(none)");
    int n = pc::read(f, buf, sizeof buf);
    pc::close(f);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  // By bytes the capital G (47h) comes before the small g (67h), and the file with the capital
  // name is the one that answers.
  EXPECT_EQ(content(), "capital");
  // Both host files share the DOS name, yet it is listed once.
  EXPECT_EQ(found("C:\\GR*.*", 0), std::vector<std::string>{"GR\x9AN.TXT"});
  // The removal takes only the host file that was showing. The second one then appears with its
  // own content, "x", and needs a removal of its own.
  EXPECT_EQ(pc::unlink("C:\\GR\x9AN.TXT"), 0);
  EXPECT_FALSE(host_exists(c + "/GR\xC3\x9CN.TXT"));
  EXPECT_EQ(content(), "x");
  EXPECT_EQ(pc::unlink("C:\\GR\x9AN.TXT"), 0);
  EXPECT_EQ(content(), "(none)");
}

// A folder's names are kept between lookups; what changes in the folder
// from outside during the run shows at once, between any two DOS calls.
TEST_F(PathTest, ChangesFromOutsideShowAtOnce) {
  std::string c = map('C');
  start();
  const std::string dir = c + "/KRM_AICO";
  ASSERT_EQ(pc::mkdir("C:\\KRM_AICO"), 0);
  const auto make = [](const char* path) {
    int h = pc::_creat(path, pc::FA_ARCH);
    return h >= 0 && pc::close(h) == 0;
  };
  ASSERT_TRUE(make("C:\\KRM_AICO\\A.ICO"));
  using Names = std::vector<std::string>;
  // This search reads the folder before the first outside change, so a list of names kept from
  // here would be out of date in the next step.
  EXPECT_EQ(found("C:\\KRM_AICO\\*.*", 0), Names{"A.ICO"});
  // The steps build on one another: each expected list is what the folder holds after all changes
  // so far, so their order matters.
  struct Step {
    const char* what;
    std::function<void()> change;
    Names expected;
  } steps[] = {
      {"added", [&] { testsupport::write_file(dir + "/B.ICO", "b"); }, {"A.ICO", "B.ICO"}},
      {"removed", [&] { std::filesystem::remove(dir + "/A.ICO"); }, {"B.ICO"}},
      {"renamed", [&] { std::filesystem::rename(dir + "/B.ICO", dir + "/c.ico"); }, {"C.ICO"}},
      {"made by DOS, then one added",
       [&] {
         // A creation through DOS directly followed by one from outside: accounting for the first
         // must not hide the second.
         EXPECT_TRUE(make("C:\\KRM_AICO\\D.ICO"));
         testsupport::write_file(dir + "/E.ICO", "e");
       },
       {"C.ICO", "D.ICO", "E.ICO"}},
      {"removed by DOS, then made again",
       [&] {
         // The name is removed through DOS and comes back from outside, so a remembered removal
         // must not outlast the new file.
         EXPECT_EQ(pc::unlink("C:\\KRM_AICO\\D.ICO"), 0);
         testsupport::write_file(dir + "/D.ICO", "d");
       },
       {"C.ICO", "D.ICO", "E.ICO"}},
      {"the folder replaced",
       [&] {
         // The path stays the same but the directory behind it is a new one; names kept for the
         // old directory must not be served for it.
         std::filesystem::remove_all(dir);
         std::filesystem::create_directory(dir);
         testsupport::write_file(dir + "/F.ICO", "f");
       },
       {"F.ICO"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(found("C:\\KRM_AICO\\*.*", 0), step.expected);
    // All six names are also looked up one by one, so the search and the direct lookup have to
    // agree, on names that are gone as well as on those present.
    for (const char* name : {"A.ICO", "B.ICO", "C.ICO", "D.ICO", "E.ICO", "F.ICO"}) {
      bool listed = std::find(step.expected.begin(), step.expected.end(), name) != step.expected.end();
      EXPECT_EQ(pc::access(("C:\\KRM_AICO\\" + std::string(name)).c_str(), 0), listed ? 0 : -1) << name;
    }
  }
}

TEST_F(PathTest, FindfirstMatchesAsDos) {
  std::string c = map('C');
  std::filesystem::create_directories(c + "/KRM_AICO/SUB.ICO");
  for (const char* name : {"A.ICO", "B.ICO", "AB.ICO", "C.TXT", "NOEXT"})
    testsupport::write_file(c + "/KRM_AICO/" + name, "x");
  start();
  using Names = std::vector<std::string>;
  // attrib adds to the plain files: with 0 the directory SUB.ICO is left out, with FA_DIREC it
  // joins them. A "?" also matches the blank after a short name, so A?.ICO finds A.ICO. What
  // follows a "*" within the same part is ignored, so A*X.I* works as A*.I*. A pattern without a
  // dot asks for an empty extension and finds only NOEXT.
  struct Case {
    const char* pattern;
    int attrib;
    Names expected;
  } cases[] = {
      {"C:\\KRM_AICO\\*.ICO", 0, {"A.ICO", "AB.ICO", "B.ICO"}},
      {"C:\\krm_aico\\*.ico", 0, {"A.ICO", "AB.ICO", "B.ICO"}},
      {"C:\\KRM_AICO\\*.ICO", pc::FA_DIREC, {"A.ICO", "AB.ICO", "B.ICO", "SUB.ICO"}},
      {"C:\\KRM_AICO\\?.ICO", 0, {"A.ICO", "B.ICO"}},
      {"C:\\KRM_AICO\\A?.ICO", 0, {"A.ICO", "AB.ICO"}},
      {"C:\\KRM_AICO\\*.*", 0, {"A.ICO", "AB.ICO", "B.ICO", "C.TXT", "NOEXT"}},
      {"C:\\KRM_AICO\\*", 0, {"NOEXT"}},
      {"C:\\KRM_AICO\\A*X.I*", 0, {"A.ICO", "AB.ICO"}},
      {"C:\\KRM_AICO\\C.TXT", 0, {"C.TXT"}},
      {"C:\\KRM_AICO\\*.BAK", 0, {}},
      {"C:\\NOWHERE\\*.ICO", 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pattern);
    EXPECT_EQ(found(k.pattern, k.attrib), k.expected);
  }
  pc::ffblk blk;
  ASSERT_EQ(pc::findfirst("C:\\KRM_AICO\\NOEXT", &blk, 0), 0);
  EXPECT_EQ(blk.ff_fsize, 1);
  EXPECT_EQ(blk.ff_attrib & pc::FA_DIREC, 0);
  // A pattern without wildcards has one match; the search then ends with its own error code, no
  // more files.
  EXPECT_EQ(pc::findnext(&blk), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrNoMoreFiles);
}

// Hostile paths: none reads or writes anything outside the drive's folder,
// not even in the sibling folder whose name starts with the drive folder's
// (C2 beside C).
TEST_F(PathTest, HostilePathsStayInsideTheDriveFolder) {
  std::string base = folder();
  std::string c = base + "/C", outside = base + "/C2";
  std::filesystem::create_directories(c + "/SUB");
  std::filesystem::create_directories(c + "/ETC");
  std::filesystem::create_directories(outside);
  testsupport::write_file(outside + "/SECRET.TXT", "secret");
  testsupport::write_file(outside + "/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  testsupport::write_file(c + "/INSIDE.TXT", "inside");
  // The links cover an absolute target, a relative one and a whole directory outside the drive.
  // The fourth leads to a file inside and is the counterpart that must keep working.
  std::filesystem::create_symlink(outside + "/SECRET.TXT", c + "/OUTLINK.TXT");
  std::filesystem::create_symlink("../C2/AUTOEXEC.BAT", c + "/AUTOEXEC.BAT");
  std::filesystem::create_directory_symlink(outside, c + "/OUTDIR");
  std::filesystem::create_symlink(c + "/INSIDE.TXT", c + "/INLINK.TXT");
  map('C', "", c);
  start();
  // outside is compared after each path, so a failure names the path that caused it. The whole
  // base is compared at the end, which also finds anything left behind in the drive itself.
  std::string before = snapshot(base), outside_before = snapshot(outside);
  std::string secret = outside + "/SECRET.TXT";
  const std::string hostile[] = {
      "C:\\..\\C2\\SECRET.TXT",
      "C:\\..\\..\\etc\\passwd",
      "C:/../C2/SECRET.TXT",
      "/etc/passwd",
      secret,
      "C:" + secret,
      "C:\\OUTDIR\\SECRET.TXT",
      "C:\\OUTLINK.TXT",
      "C:\\AUTOEXEC.BAT",
      "C:\\SUB\\..\\..\\C2\\SECRET.TXT",
  };
  for (const std::string& path : hostile) {
    SCOPED_TRACE(path);
    char buf[16] = {};
    int h = pc::open(path.c_str(), pc::O_RDONLY | pc::O_BINARY);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(pc::access(path.c_str(), 0), -1);
    EXPECT_EQ(pc::unlink(path.c_str()), -1);
    EXPECT_EQ(pc::_open(path.c_str(), pc::O_RDWR), -1);
    // Creating may succeed, since a path that climbs above the root is held at the root and can
    // name a place in the drive. What counts is where the bytes go.
    int w = pc::_creat(path.c_str(), 0);
    if (w >= 0) {
      EXPECT_EQ(pc::write(w, "evil", 4), 4);
      // The position is behind the four bytes just written, which is the end of the file, so
      // nothing is read.
      EXPECT_EQ(pc::read(w, buf, sizeof buf), 0);
      pc::close(w);
    }
    EXPECT_EQ(snapshot(outside), outside_before);
    // "C:\..\..\etc\passwd" and "/etc/passwd" are C:\ETC\PASSWD, inside the drive.
    if (path.find("etc") != std::string::npos) {
      EXPECT_EQ(testsupport::read_file(c + "/ETC/PASSWD"), "evil");
    }
    // Two of the paths lead to this file. Without the removal the second would find it and its
    // open would succeed, against the -1 expected above. For the other paths there is nothing to
    // remove, which is no error.
    std::filesystem::remove(c + "/ETC/PASSWD");
  }
  EXPECT_EQ(testsupport::read_file(secret), "secret");
  EXPECT_EQ(testsupport::read_file(c + "/INSIDE.TXT"), "inside");
  EXPECT_EQ(snapshot(base), before);

  // A symlink that stays inside the folder works.
  int h = pc::open("C:\\INLINK.TXT", pc::O_RDONLY);
  ASSERT_GE(h, 0);
  char buf[8] = {};
  // The buffer is zeroed and two bytes longer than the content, so it ends in a zero for the
  // string comparison.
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "inside");
  pc::close(h);
}

// A file of the drive that is a hard link to one outside: every change
// through a DOS call goes to a private copy in the drive.
TEST_F(PathTest, HardLinkedFilesChangeOnlyInTheDrive) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the changes capture nothing: they reach the file
    // by its DOS name alone.
    void (*change)();
    std::string inside;  // the drive's file afterwards
  } cases[] = {
      {"write",
       [] {
         // From offset 2, XY replaces "cr" and Z the "e" after it, so "secret" becomes "seXYZt".
         // The second write must continue in the private copy that the first one brought about.
         int h = pc::_open("C:\\LINKED.TXT", pc::O_RDWR);
         pc::lseek(h, 2, pc::SEEK_SET_);
         EXPECT_EQ(pc::_write(h, "XY", 2), 2);
         EXPECT_EQ(pc::_write(h, "Z", 1), 1);
         pc::close(h);
       },
       "seXYZt"},
      {"0-byte _write",
       [] {
         // A write of no bytes sets the file's end to the current position: at offset 3 "secret"
         // is cut to "sec". It counts as a change and needs the private copy too.
         int h = pc::_open("C:\\LINKED.TXT", pc::O_RDWR);
         pc::lseek(h, 3, pc::SEEK_SET_);
         EXPECT_EQ(pc::_write(h, "", 0), 0);
         pc::close(h);
       },
       "sec"},
      {"_creat", [] { pc::close(pc::_creat("C:\\LINKED.TXT", pc::FA_ARCH)); }, ""},
      {"fopen wb", [] { pc::fclose(pc::fopen("C:\\LINKED.TXT", "wb")); }, ""},
      {"_chmod",
       [] { EXPECT_EQ(pc::_chmod("C:\\LINKED.TXT", 1, pc::FA_RDONLY | pc::FA_HIDDEN), pc::FA_RDONLY | pc::FA_HIDDEN); },
       "secret"},
      {"setftime on a read-only handle",
       [] {
         // The handle permits no writing, but its time can be set, and a time belongs to the file
         // and not to one of its names. So this too must part the drive's file from the outside
         // one.
         int h = pc::open("C:\\LINKED.TXT", pc::O_RDONLY);
         pc::ftime stamp{0, 0, 12, 1, 1, 10};
         EXPECT_EQ(pc::setftime(h, &stamp), 0);
         pc::close(h);
       },
       "secret"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pc::dos_reset();
    std::string c = folder(), outside = folder();
    testsupport::write_file(outside + "/SECRET.TXT", "secret");
    // A fixed time far from the present, so that even a touch without new content would show. It
    // is read back below, after the link is made, because the file system may round it.
    std::filesystem::last_write_time(outside + "/SECRET.TXT", std::filesystem::file_time_type{});
    std::filesystem::create_hard_link(outside + "/SECRET.TXT", c + "/LINKED.TXT");
    map('C', "", c);
    start();
    auto before = std::filesystem::last_write_time(outside + "/SECRET.TXT");
    k.change();
    EXPECT_EQ(testsupport::read_file(outside + "/SECRET.TXT"), "secret");
    EXPECT_EQ(std::filesystem::last_write_time(outside + "/SECRET.TXT"), before);
    // Permissions are shared by all names of a file. Had _chmod made the linked file itself
    // read-only, the outside name would have lost its write permission.
    EXPECT_EQ(std::filesystem::status(outside + "/SECRET.TXT").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::owner_write);
    // A count of one shows that the link is really broken: the drive's name now stands for a file
    // of its own.
    EXPECT_EQ(std::filesystem::hard_link_count(outside + "/SECRET.TXT"), 1u);
    EXPECT_EQ(testsupport::read_file(c + "/LINKED.TXT"), k.inside);
    // The drive holds this file and nothing else, so making the private copy leaves no temporary
    // file behind.
    EXPECT_EQ(snapshot(c), c + "/LINKED.TXT=" + k.inside + "\n");
  }
}

// Whether two paths name one file: by the host file, however spelt.
TEST_F(PathTest, SameFileHoweverThePathsSpellIt) {
  std::string a = map('A'), c = map('C');
  std::filesystem::create_directories(a + "/KRM_AICO");
  testsupport::write_file(a + "/KRM_AICO/ONE.ICO", "one");
  testsupport::write_file(a + "/KRM_AICO/TWO.ICO", "two");
  // One file under two names on different drives: comparing paths, even resolved ones, would call
  // these different.
  std::filesystem::create_hard_link(a + "/KRM_AICO/ONE.ICO", c + "/LINK.ICO");
  std::filesystem::create_symlink("KRM_AICO/TWO.ICO", a + "/SYM.ICO");
  start();
  // The last two cases give 0 although nothing is wrong with the call: a file that does not exist
  // is the same as no other, and a directory is not a file, even compared with itself.
  struct Case {
    const char* one;
    const char* two;
    int same;
  } cases[] = {
      {"A:\\KRM_AICO\\ONE.ICO", "a:\\krm_aico\\one.ico", 1},
      {"A:\\KRM_AICO\\ONE.ICO", "A:\\.\\KRM_AICO\\..\\KRM_AICO\\ONE.ICO", 1},
      {"A:\\KRM_AICO\\ONE.ICO", "C:\\LINK.ICO", 1},
      {"A:\\SYM.ICO", "A:/KRM_AICO/TWO.ICO", 1},
      {"A:\\KRM_AICO\\ONE.ICO", "A:\\KRM_AICO\\TWO.ICO", 0},
      {"A:\\KRM_AICO\\ONE.ICO", "C:\\NONE.ICO", 0},
      {"A:\\KRM_AICO", "A:\\KRM_AICO", 0},
  };
  for (const Case& k : cases) {
    // Starts at a value that is neither answer, so a call that leaves it unset is noticed.
    int same = -1;
    EXPECT_EQ(pc::_dos_samefile(k.one, k.two, &same), 0u) << k.one << " " << k.two;
    EXPECT_EQ(same, k.same) << k.one << " " << k.two;
  }
  int same = -1;
  // Q: is not a mapped drive. This is reported as an error, unlike a missing file, and the answer
  // is still set, to 0.
  EXPECT_EQ(pc::_dos_samefile("Q:\\X", "A:\\SYM.ICO", &same), static_cast<unsigned>(pc::kErrInvalidDrive));
  EXPECT_EQ(same, 0);
}

}  // namespace
}  // namespace dostest
