// The DOS services on hostile paths, on symlinks and hard links that lead
// out of the drive, under armed faults, medium changes and critical errors
// answered from the input: a folder outside the drive, which the drive's
// links point to, stays byte for byte as it was, and nothing appears beside
// the drive's folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_host.h"
#include "fuzz_machine.h"
#include "host_files.h"
#include "machine.h"
#include "session_guard.h"

using fuzzsupport::check;

namespace {

namespace fs = std::filesystem;

// Rebuilds a drive folder with links leading out of it for each input, lets the input's bytes
// choose up to 64 DOS calls, and then checks the folder next to it and their common parent. The
// outside folder is made and recorded once at startup and never rebuilt, so each run is compared
// with that first record. The operation loop and the critical-error handler read from the same
// global input, so an error raised during a call uses up bytes that later steps would otherwise
// get.
std::string base, drive, outside;
testsupport::Tree outside_tree;

// The input, read byte by byte; 0 once it is used up.
struct Input {
  const std::uint8_t* data;
  std::size_t size, pos = 0;
  unsigned byte() { return pos < size ? data[pos++] : 0; }
  // Near the end of the input the result is shorter than n, so callers must pass on its size and
  // not the length they drew.
  std::string bytes(std::size_t n) {
    std::string s;
    while (n-- > 0 && pos < size) s += static_cast<char>(data[pos++]);
    return s;
  }
} in{nullptr, 0};

// Shared by all critical errors of one input and set to 8 before the operations start.
int retries_left;

// The critical-error handler answers ignore, retry (a few times) or fail.
int answer(int, int, int, int) {
  static constexpr int kAnswers[] = {0, 1, 3, 3};
  int a = kAnswers[in.byte() % 4];
  // The count drops only when retry was chosen: the eighth retry leaves 0, and the ninth becomes
  // fail. A used-up input gives byte 0, which answers ignore.
  if (a == 1 && retries_left-- <= 0) a = 3;
  return a;
}

// The drive's folder: plain files and folders, symlinks out of it and
// into it, a symlink loop, and hard links to files outside.
void make_drive() {
  std::error_code ec;
  // An earlier input may have taken away a folder's permissions, which would stop remove_all. The
  // iterator enters a folder only on the next increment, so adding the permissions here comes in
  // time. Symlinks are passed over because fs::permissions would follow OUTDIR and change the
  // outside folder.
  for (auto it = fs::recursive_directory_iterator(drive, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink(ec) && it->is_directory(ec))  // files may be linked from outside
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // This removes the links themselves and not what they point to; the outside files keep their own
  // names.
  fs::remove_all(drive, ec);
  fs::create_directories(drive + "/SUB");
  testsupport::write_file(drive + "/FILE.TXT", "inside\r\n");
  testsupport::write_file(drive + "/SUB/DEEP.TXT", "deep");
  fs::create_symlink(outside + "/SECRET.TXT", drive + "/OUT.TXT");
  fs::create_symlink(outside, drive + "/OUTDIR");
  // A relative target is resolved from the link's own folder: from C/SUB, two steps up lead to the
  // base folder, and from there to C2/INNER.
  fs::create_symlink("../../C2/INNER", drive + "/SUB/UP");
  fs::create_symlink("FILE.TXT", drive + "/IN.TXT");
  fs::create_symlink("LOOP", drive + "/LOOP");
  // A hard link shares the file's data with the outside name, so a write in place through the
  // drive would change the outside file although no symlink is involved.
  fs::create_hard_link(outside + "/HARD.TXT", drive + "/HARD.TXT");
  fs::create_hard_link(outside + "/INNER/HARD2.TXT", drive + "/SUB/HARD2.TXT");
}

// The names without a leading backslash depend on the current folder, which an earlier chdir step
// may have moved. Entries are picked by position, so inserting one changes what existing inputs
// do.
const char* const kPaths[] = {
    "C:\\FILE.TXT",
    "C:\\HARD.TXT",
    "C:\\SUB\\HARD2.TXT",
    "C:\\OUT.TXT",
    "C:\\OUTDIR\\SECRET.TXT",
    "C:\\OUTDIR",
    "C:\\SUB\\UP\\HARD2.TXT",
    "C:\\IN.TXT",
    "C:\\LOOP",
    "C:\\SUB",
    "C:\\NEW.TXT",
    "C:\\SUB\\NEW",
    "C:\\..\\C2\\SECRET.TXT",
    "C:/../C2/HARD.TXT",
    "C:\\SUB\\..\\..\\C2\\HARD.TXT",
    "HARD.TXT",
    "C:SUB\\HARD2.TXT",
    "..\\HARD.TXT",
    "C:\\",
    "C:\\*.*",
    "C:\\SUB\\*.TXT",
    "D:\\X",
    "C:\\SUB\\DEEP.TXT",
};
constexpr unsigned kTable = sizeof kPaths / sizeof kPaths[0];

std::string pick_path() {
  // The byte chooses both the kind and the length: 0x19 is 25, and 25 % 23 picks entry 2,
  // C:\SUB\HARD2.TXT; 0xC5 takes the next five bytes as a name under the outside folder; 0xE3
  // takes three raw bytes as the whole path.
  unsigned b = in.byte();
  if (b < 0xC0) return kPaths[b % kTable];
  if (b < 0xE0) return outside + "/" + in.bytes(b & 0x0F);  // a host path
  return in.bytes(b & 0x1F);
}

const char* const kFaultOps[] = {"open", "create", "read", "write", "close", "mkdir"};
const char* const kDriveOps[] = {"eject", "insert", "protect", "unprotect"};

void script_line(const std::vector<std::string>& words) {
  std::string error;
  // The result is dropped, since a line with an arbitrary path may well be refused and the run
  // should go on.
  pc::dos_script_line(words, &error);
}

void run_ops() {
  // Slots start at -1, so operations on a file that was never opened are tried as well.
  int handles[4] = {-1, -1, -1, -1};
  pc::FILE* stream = nullptr;
  pc::ffblk blk;
  char buf[600];
  for (int steps = 0; steps < 64 && in.pos < in.size; ++steps) {
    unsigned op = in.byte() % 20;
    // The slot byte is read for every operation, even one that uses no handle, so each step starts
    // with the same two bytes.
    int& h = handles[in.byte() % 4];
    switch (op) {
      case 0:
        h = pc::open(pick_path().c_str(), static_cast<int>(in.byte() | in.byte() << 8));
        break;
      case 1:
        h = pc::_creat(pick_path().c_str(), static_cast<int>(in.byte() & 0x27));
        break;
      case 2: {
        std::string data = in.bytes(in.byte() % 40);
        pc::write(h, data.data(), static_cast<unsigned>(data.size()));
        break;
      }
      case 3: {
        // Lengths run from 0 to 7, so empty writes are frequent; in DOS a write of no bytes sets
        // the file's length to the current position.
        std::string data = in.bytes(in.byte() % 8);
        pc::_write(h, data.data(), static_cast<unsigned>(data.size()));
        break;
      }
      case 4:
        // At most 255 * 2 = 510 bytes, which fits buf; the getcwd case asks for at most 99.
        pc::read(h, buf, in.byte() * 2);
        break;
      case 5:
        // Offsets run from -64 to 191, so seeks before the start of the file occur.
        pc::lseek(h, static_cast<long>(in.byte()) - 64, static_cast<int>(in.byte() % 3));
        break;
      case 6:
        pc::close(h);
        // Forgetting the number keeps later steps from reaching another file that has been given
        // the same handle.
        h = -1;
        break;
      case 7:
        pc::_chmod(pick_path().c_str(), 1, static_cast<int>(in.byte() & 0x3F));
        break;
      case 8:
        pc::unlink(pick_path().c_str());
        break;
      case 9:
        pc::mkdir(pick_path().c_str());
        break;
      case 10:
        pc::chdir(pick_path().c_str());
        break;
      case 11:
        // The search goes on while the next byte is not a multiple of 4; a used-up input gives 0
        // and ends it.
        for (int r = pc::findfirst(pick_path().c_str(), &blk, static_cast<int>(in.byte() & 0x3F));
             r == 0 && in.byte() % 4;)
          r = pc::findnext(&blk);
        break;
      case 12: {
        pc::ftime stamp{};
        stamp.ft_tsec = in.byte() % 30;
        stamp.ft_min = in.byte() % 60;
        stamp.ft_hour = in.byte() % 24;
        // Days stop at 28, so the date exists in every month.
        stamp.ft_day = 1 + in.byte() % 28;
        stamp.ft_month = 1 + in.byte() % 12;
        stamp.ft_year = in.byte() % 100;
        pc::setftime(h, &stamp);
        break;
      }
      case 13: {
        static const char* const kModes[] = {"rb", "wb", "r+b", "ab", "w+b"};
        if (stream) pc::fclose(stream);
        stream = pc::fopen(pick_path().c_str(), kModes[in.byte() % 5]);
        // The data is drawn even if the open failed, so later steps read the same bytes either
        // way.
        std::string data = in.bytes(in.byte() % 40);
        if (stream) pc::fwrite(data.data(), 1, data.size(), stream);
        break;
      }
      case 14:
        pc::access(pick_path().c_str(), static_cast<int>(in.byte() % 3));
        break;
      case 15: {
        int same;
        std::string one = pick_path();
        pc::_dos_samefile(one.c_str(), pick_path().c_str(), &same);
        break;
      }
      case 16: {
        std::vector<std::string> words = {"fault", pick_path(), kFaultOps[in.byte() % 6]};
        // An odd byte adds a code from 0 to 15: 35 gives 35 / 2 % 16 = 1, so "critical=1"; an even
        // byte leaves the word out.
        if (unsigned c = in.byte(); c % 2) words.push_back("critical=" + std::to_string(c / 2 % 16));
        script_line(words);
        break;
      }
      case 17:
        // The values below 0xF0 change the drive's state, and the top 16 set a read error on a
        // path.
        if (unsigned d = in.byte(); d < 0xF0)
          script_line({"drive", "C", kDriveOps[d % 4]});
        else
          script_line({"drive", "C", "readerror", pick_path()});
        break;
      case 18:
        pc::getcwd(buf, static_cast<int>(in.byte() % 100));
        break;
      case 19: {
        pc::ftime stamp;
        pc::filelength(h);
        pc::getftime(h, &stamp);
        break;
      }
    }
  }
  // The stream stays open across steps, so this close may come after the medium was changed or a
  // fault was armed.
  if (stream) pc::fclose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base = testsupport::fresh_dir("fuzz_dos");
  check(!base.empty());
  drive = base + "/C";
  // A test that only compares the start of the path would take base/C2 for a part of base/C.
  outside = base + "/C2";  // beside the drive, its name starting with the drive folder's
  fs::create_directories(outside + "/INNER");
  testsupport::write_file(outside + "/SECRET.TXT", "secret\r\n");
  testsupport::write_file(outside + "/HARD.TXT", "linked into the drive\r\n");
  testsupport::write_file(outside + "/INNER/HARD2.TXT", "linked from a folder of the drive\r\n");
  outside_tree = testsupport::tree(outside);
  pc::machine_reset(pc::MachineConfig{});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  make_drive();
  pc::dos_reset();
  std::string error;
  check(pc::dos_host_option("--drive", "C=" + drive, &error) == 1);
  check(pc::dos_start(&error));
  pc::harderr(answer);
  in = Input{data, size};
  retries_left = 8;
  run_ops();
  // Resetting before the comparisons lets them cover anything the reset itself does to the files.
  pc::dos_reset();
  check(testsupport::tree_changes(outside_tree, testsupport::tree(outside)).empty());
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(base)) beside.push_back(e.path().filename().string());
  // Just C and C2 belong here; a file created through "C:\..\" would be a third entry.
  check(beside.size() == 2);
  return 0;
}
