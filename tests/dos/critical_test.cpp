// Critical errors raised in the middle of a call, the handler's answers,
// and the faults armed in advance.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "dos_fixture.h"

namespace dostest {
namespace {

// What the handler saw and does: its answers in turn, a script line it
// runs while it "waits for the user", and whether it answers by
// hardresume.
struct Handler {
  // Each gets one entry per critical error, so their size tells how often the handler ran.
  std::vector<int> errvals, axes;
  // Used from the front, one per error: 0 ignores it, 1 tries again, 3 fails the call.
  std::vector<int> answers;
  std::string during;
  bool resume = false;
  std::function<void()> act;  // done while the handler "waits for the user"
} handler;

// The handler that tests install with pc::harderr. It notes the error, lets act and during change
// the drive or folder, and then answers, so that a retry already finds the change.
int record(int errval, int ax, int, int) {
  // The low byte is the error code: in the tests below 0 for a protected disk, 2 for an empty
  // drive and 4 for a data error.
  handler.errvals.push_back(errval & 0xFF);
  handler.axes.push_back(ax);
  if (handler.act) handler.act();
  if (!handler.during.empty()) {
    std::vector<std::string> words;
    std::istringstream in(handler.during);
    for (std::string w; in >> w;) words.push_back(w);
    std::string error;
    EXPECT_EQ(pc::dos_script_line(words, &error), 1) << error;
  }
  // With no answer left the call fails; falling back on a retry could loop for ever on a fault
  // that stays.
  int answer = handler.answers.empty() ? 3 : handler.answers.front();
  // Taken off before hardresume, so the next error gets the next answer whichever way this one is
  // given.
  if (!handler.answers.empty()) handler.answers.erase(handler.answers.begin());
  if (handler.resume) pc::hardresume(answer);
  return answer;
}

class CriticalTest : public DosTest {
 protected:
  // handler is a global and would otherwise carry answers and records from one test into the next.
  void SetUp() override {
    DosTest::SetUp();
    handler = Handler{};
  }
};

// Plain functions, since the table below holds pointers to them and its checks compare k.call with
// them.
int create_new() { return pc::_creat("C:\\NEW.TXT", pc::FA_ARCH); }
int open_old() { return pc::open("C:\\OLD.TXT", pc::O_RDONLY | pc::O_BINARY); }

TEST_F(CriticalTest, HandlerAnswersOnProtectedAndEmptyDrives) {
  // drive is the option text for map, call the operation that meets the fault. With {1, 3} on the
  // protected drive the retry finds it still protected, so the handler runs again and its 3 fails
  // the call: calls is 2. With {1} and the unprotect line the retry goes through after one error.
  struct Case {
    const char* drive;
    int (*call)();
    std::vector<int> answers;
    const char* during = "";
    bool resume = false;
    bool succeeds;
    bool file_made = false;  // NEW.TXT exists afterwards / OLD.TXT reads its data
    int calls;
    int code;
  } cases[] = {
      {.drive = ",ro", .call = create_new, .answers = {0}, .succeeds = true, .calls = 1, .code = 0},
      {.drive = ",ro", .call = create_new, .answers = {3}, .succeeds = false, .calls = 1, .code = 0},
      {.drive = ",ro", .call = create_new, .answers = {3}, .resume = true, .succeeds = false, .calls = 1, .code = 0},
      {.drive = ",ro", .call = create_new, .answers = {1, 3}, .succeeds = false, .calls = 2, .code = 0},
      {.drive = ",ro",
       .call = create_new,
       .answers = {1},
       .during = "drive C unprotect",
       .succeeds = true,
       .file_made = true,
       .calls = 1,
       .code = 0},
      {.drive = ",ro",
       .call = create_new,
       .answers = {1},
       .during = "drive C unprotect",
       .resume = true,
       .succeeds = true,
       .file_made = true,
       .calls = 1,
       .code = 0},
      {.drive = ",floppy=4,empty", .call = open_old, .answers = {0}, .succeeds = true, .calls = 1, .code = 2},
      {.drive = ",floppy=4,empty",
       .call = open_old,
       .answers = {3},
       .resume = true,
       .succeeds = false,
       .calls = 1,
       .code = 2},
      {.drive = ",floppy=4,empty",
       .call = open_old,
       .answers = {1},
       .during = "drive C insert",
       .succeeds = true,
       .file_made = true,
       .calls = 1,
       .code = 2},
      {.drive = ",floppy=4,empty",
       .call = open_old,
       .answers = {1, 1, 0},
       .resume = true,
       .succeeds = true,
       .calls = 3,
       .code = 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.drive) + " answers " + std::to_string(k.answers.front()) + " " + k.during);
    // SetUp resets just once per test, while each row maps C: anew.
    pc::dos_reset();
    std::string c = map('C', k.drive);
    testsupport::write_file(c + "/OLD.TXT", "old");
    start();
    handler = Handler{{}, {}, k.answers, k.during, k.resume, {}};
    pc::harderr(record);
    int h = k.call();
    EXPECT_EQ(h >= 0, k.succeeds);
    if (!k.succeeds) {
      EXPECT_EQ(pc::_doserrno, pc::kErrFailOnInt24);
    }
    ASSERT_EQ(handler.errvals.size(), static_cast<std::size_t>(k.calls));
    EXPECT_EQ(handler.errvals[0], k.code);
    // Bit 15 clear means a disk, and the low byte counts drives from A: = 0, so C: is 2. Bit 8,
    // checked next, tells a write from a read; bits 9 to 14 are left open.
    EXPECT_EQ(handler.axes[0] & 0x80FF, 2);                      // a disk, drive C:
    EXPECT_EQ((handler.axes[0] >> 8) & 1, k.code == 0 ? 1 : 0);  // writing
    if (h >= 0) {
      char buf[8] = {};
      // An ignored error on open still gives a handle, but one that reads 0 bytes. Once the disk
      // is inserted and the call retried, it reads the 3 bytes of OLD.TXT.
      EXPECT_EQ(pc::read(h, buf, sizeof buf), k.file_made && k.call == open_old ? 3 : 0);
      EXPECT_EQ(pc::close(h), 0);
    }
    // A new file is on the host once it is closed.
    if (k.call == create_new) {
      // Ignoring the error gives a handle without a file: the first row expects success and no
      // NEW.TXT.
      EXPECT_EQ(host_exists(c + "/NEW.TXT"), k.file_made);
    }
  }
}

TEST_F(CriticalTest, WithoutAHandlerTheCallFails) {
  map('C', ",ro");
  std::string d = map('D', ",empty");
  testsupport::write_file(d + "/OLD.TXT", "old");
  start();
  EXPECT_EQ(pc::_creat("C:\\NEW.TXT", 0), -1);
  // Without a handler the error is kErrFirstCritical plus the critical code, 0 for protected and 2
  // for empty, not the kErrFailOnInt24 that a handler's 3 leaves.
  EXPECT_EQ(pc::_doserrno, pc::kErrFirstCritical + 0);
  EXPECT_EQ(pc::mkdir("C:\\DIR"), -1);
  // OLD.TXT is in the host folder, so the failure comes from the empty drive and not from a
  // missing file.
  EXPECT_EQ(pc::open("D:\\OLD.TXT", pc::O_RDONLY), -1);
  EXPECT_EQ(pc::_doserrno, pc::kErrFirstCritical + 2);
  pc::dfree df;
  // getdfree counts A: as 1, so 4 is D:. It returns no status; 0xFFFF in df_sclus is the sign of
  // failure.
  pc::getdfree(4, &df);
  EXPECT_EQ(df.df_sclus, 0xFFFFu);
  EXPECT_EQ(pc::access("C:\\NONE.TXT", 0), -1);  // reading a protected disk is fine
  EXPECT_EQ(pc::_doserrno, pc::kErrFileNotFound);
}

TEST_F(CriticalTest, ProtectionAndEjectBetweenCallsReachOpenHandles) {
  std::string c = map('C', ",floppy=4");
  testsupport::write_file(c + "/OLD.TXT", "old");
  start();
  pc::harderr(record);
  // Opened while the disk is writable: the faults have to reach a handle that already exists.
  int h = pc::open("C:\\OLD.TXT", pc::O_RDWR);
  ASSERT_GE(h, 0);
  script("drive C protect");
  handler.answers = {1};
  handler.during = "drive C unprotect";
  // The retry writes N over the first byte, so old becomes Nld.
  EXPECT_EQ(pc::write(h, "N", 1), 1);
  script("drive C eject");
  handler.answers = {3};
  // Cleared, or the handler would run the unprotect line again on the next error.
  handler.during = "";
  char buf[4];
  EXPECT_EQ(pc::read(h, buf, sizeof buf), -1);
  EXPECT_EQ(handler.errvals, (std::vector<int>{0, 2}));
  EXPECT_EQ(pc::close(h), 0);
  EXPECT_EQ(testsupport::read_file(c + "/OLD.TXT"), "Nld");
}

// An ignored write takes the bytes as DOS does: the position moves past
// them, so that a cut at the position after it keeps what the file held.
TEST_F(CriticalTest, AnIgnoredWriteMovesThePositionPastItsBytes) {
  std::string c = map('C', ",floppy=4");
  testsupport::write_file(c + "/OLD.TXT", "old text");
  start();
  pc::harderr(record);
  int h = pc::open("C:\\OLD.TXT", pc::O_RDWR);
  ASSERT_GE(h, 0);
  script("drive C protect");
  handler.answers = {0};
  // Reports all 8 bytes as written although the protected disk takes none.
  EXPECT_EQ(pc::write(h, "new text", 8), 8);
  EXPECT_EQ(pc::lseek(h, 0, pc::SEEK_CUR_), 8);
  script("drive C unprotect");
  // The position is 8, the length of the old text, so the cut loses nothing; had it stayed at 0,
  // the file would end up empty.
  EXPECT_EQ(pc::_write(h, "", 0), 0);  // the file cut at the position
  EXPECT_EQ(pc::close(h), 0);
  EXPECT_EQ(handler.errvals, (std::vector<int>{0}));
  EXPECT_EQ(testsupport::read_file(c + "/OLD.TXT"), "old text");
}

TEST_F(CriticalTest, ReadErrorsRaiseDataErrors) {
  std::string c = map('C');
  testsupport::write_file(c + "/KRM.BA~", "packed");
  start();
  pc::harderr(record);
  // Opening the file raises nothing, but both reads before the insert line do. The small letters
  // still match KRM.BA~.
  script("drive C readerror krm.ba~");
  int h = pc::open("C:\\KRM.BA~", pc::O_RDONLY);
  ASSERT_GE(h, 0);
  char buf[8] = {};
  handler.answers = {3, 0};
  EXPECT_EQ(pc::read(h, buf, sizeof buf), -1);
  EXPECT_EQ(pc::lseek(h, 0, pc::SEEK_SET_), 0);
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 6);  // ignored: the data as they are
  EXPECT_EQ(handler.errvals, (std::vector<int>{4, 4}));
  script("drive C insert");
  EXPECT_EQ(pc::lseek(h, 0, pc::SEEK_SET_), 0);
  EXPECT_EQ(pc::read(h, buf, sizeof buf), 6);
  EXPECT_EQ(handler.errvals.size(), 2u);
  pc::close(h);
}

// The effective user and group of the process for a scope.
class AsUser {
 public:
  // The group goes first: once the user is no longer root, the process may not change its group.
  explicit AsUser(uid_t id) { ok_ = ::setegid(id) == 0 && ::seteuid(id) == 0; }
  ~AsUser() {
    // The user comes back first, as setegid needs root's rights again. Going on as the wrong user
    // would spoil the tests that follow, so a failure ends the process.
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// A folder the host user may not list (300) or search (600) raises the
// data error on its drive in every call that looks into it: cancelled, the
// call fails (83); ignored, nothing is there; retried after the folder
// opens up, the call goes on.
TEST_F(CriticalTest, FoldersTheHostRefusesRaiseTheDataError) {
  if (::geteuid() != 0) GTEST_SKIP() << "the cases change the process's user, which needs root";
  constexpr uid_t kNobody = 65534;
  {
    std::string probe = folder();
    ASSERT_EQ(::chown(probe.c_str(), kNobody, kNobody), 0);
    AsUser nobody(kNobody);
    ASSERT_TRUE(nobody.ok());
    // euidaccess asks for the effective user, which AsUser changed; access would ask for the real
    // one. The folder itself belongs to kNobody, so a refusal points to a folder above it.
    if (::euidaccess(probe.c_str(), W_OK | X_OK) != 0)
      GTEST_SKIP() << "user " << kNobody << " cannot reach the temporary folder " << probe;
  }
  struct Call {
    const char* what;
    int (*call)();
    // 0 marks getcwd, which has to succeed even when the error is ignored.
    int ignored;  // _doserrno when ignored
  } calls[] = {
      {"open", [] { return pc::open("C:\\LOCKED\\A.TXT", pc::O_RDONLY) < 0 ? -1 : 0; }, pc::kErrFileNotFound},
      {"access", [] { return pc::access("C:\\LOCKED\\A.TXT", 0); }, pc::kErrFileNotFound},
      {"chdir", [] { return pc::chdir("C:\\LOCKED\\SUB"); }, pc::kErrPathNotFound},
      {"getcwd",
       [] {
         char buf[80];
         return pc::getcwd(buf, sizeof buf) && std::string(buf) == "C:\\LOCKED\\SUB" ? 0 : -1;
       },
       0},
      {"findfirst",
       [] {
         pc::ffblk blk;
         return pc::findfirst("C:\\LOCKED\\*.TXT", &blk, 0) == 0 && std::string(blk.ff_name) == "A.TXT" ? 0 : -1;
       },
       pc::kErrNoMoreFiles},
  };
  // The trace shows the modes in decimal: 192 for 0300 and 384 for 0600.
  for (int mode : {0300, 0600}) {
    for (const Call& k : calls) {
      for (int answer : {3, 0, 1}) {
        SCOPED_TRACE(std::string(k.what) + " mode " + std::to_string(mode) + " answer " + std::to_string(answer));
        pc::dos_reset();
        handler = Handler{};
        std::string c = map('C');
        std::filesystem::create_directories(c + "/LOCKED/SUB");
        testsupport::write_file(c + "/LOCKED/A.TXT", "a");
        // Both modes set just the owner's bits, so kNobody has to own the folder for them to
        // apply. Owning it also lets the handler's chmod work while that user is in force.
        for (const std::string& p : {c, c + "/LOCKED", c + "/LOCKED/SUB", c + "/LOCKED/A.TXT"})
          ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
        start();
        ASSERT_EQ(pc::chdir("C:\\LOCKED\\SUB"), 0);
        // Just getcwd needs to stand inside the locked folder; the others start from the root.
        if (std::string(k.what) != "getcwd") pc::chdir("C:\\");
        pc::harderr(record);
        handler.answers = {answer};
        std::string locked = c + "/LOCKED";
        if (answer == 1) handler.act = [locked] { ::chmod(locked.c_str(), 0700); };
        ::chmod(locked.c_str(), static_cast<mode_t>(mode));
        int r, error;
        {
          // Only the call under test runs as kNobody; the chown calls of the next round need root
          // again.
          AsUser nobody(kNobody);
          ASSERT_TRUE(nobody.ok());
          r = k.call();
          error = pc::_doserrno;
        }
        ::chmod(locked.c_str(), 0700);
        // One entry even for answer 1: the retry raised no second error.
        EXPECT_EQ(handler.errvals, std::vector<int>{4});
        if (answer == 3) {
          EXPECT_EQ(r, -1);
          EXPECT_EQ(error, pc::kErrFailOnInt24);
        } else if (answer == 0 && k.ignored != 0) {
          EXPECT_EQ(r, -1);
          EXPECT_EQ(error, k.ignored);
        } else {
          EXPECT_EQ(r, 0);
        }
      }
    }
  }
}

// The operation a fault is armed for, on C:\F.TXT (C:\D for mkdir): 0 when
// it went through.
int attempt(const std::string& op) {
  if (op == "mkdir") return pc::mkdir("C:\\D");
  int h = op == "create" ? pc::_creat("C:\\F.TXT", 0) : pc::open("C:\\F.TXT", op == "open" ? pc::O_RDONLY : pc::O_RDWR);
  if (h < 0) return -1;
  char buf[4];
  int r = 0;
  if (op == "read") r = pc::read(h, buf, sizeof buf) < 0 ? -1 : 0;
  if (op == "write") r = pc::write(h, "w", 1) < 0 ? -1 : 0;
  int closed = pc::close(h);
  // A failed close counts just for the close fault; the other operations report their own result.
  return op == "close" ? closed : r;
}

TEST_F(CriticalTest, ArmedFaultsFailTheNextOperationOnce) {
  for (const char* op : {"open", "create", "read", "write", "close", "mkdir"}) {
    for (bool critical : {false, true}) {
      SCOPED_TRACE(std::string(op) + (critical ? " critical" : ""));
      pc::dos_reset();
      handler = Handler{};
      std::string path = std::string(op) == "mkdir" ? "C:\\D" : "C:\\F.TXT";
      // Gives, for example, C:\F.TXT=read,critical=10. The plain fault is armed by a script line
      // after start, so both ways of arming are covered.
      if (critical) option("--fault", path + "=" + op + ",critical=10");  // before its drive
      std::string c = map('C');
      testsupport::write_file(c + "/F.TXT", "data");
      start();
      pc::harderr(record);
      if (!critical) script("fault " + path + " " + op);
      EXPECT_EQ(attempt(op), -1);
      // A plain fault does not reach the handler and reads as access denied. A critical one does,
      // and as handler.answers is empty, record answers 3.
      EXPECT_EQ(pc::_doserrno, critical ? pc::kErrFailOnInt24 : pc::kErrAccessDenied);
      EXPECT_EQ(handler.errvals, critical ? std::vector<int>{10} : std::vector<int>{});
      // The fault is used up. For mkdir this also shows that the failed call made no folder, as a
      // second mkdir would then fail.
      EXPECT_EQ(attempt(op), 0);
    }
  }
}

TEST_F(CriticalTest, RetryAfterAnArmedCriticalFaultGoesOn) {
  std::string c = map('C');
  start();
  pc::harderr(record);
  // Armed before the folder exists and in small letters; making PLV3 does not use it up.
  script("fault c:\\plv3\\krm.bat create critical=2");
  ASSERT_EQ(pc::mkdir("C:\\PLV3"), 0);
  // The fault fires once, so the retry creates the file and the handler runs a single time.
  handler.answers = {1};
  int h = pc::_creat("C:\\PLV3\\KRM.BAT", 0);
  EXPECT_GE(h, 0);
  pc::close(h);
  EXPECT_EQ(handler.errvals, std::vector<int>{2});
  EXPECT_TRUE(host_exists(c + "/PLV3/KRM.BAT"));
}

}  // namespace
}  // namespace dostest
