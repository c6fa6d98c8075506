// The host side of the DOS: the drive map, faults and environment from the
// host command line and the script, and the default drives.
#include <cstdlib>

#include "dos/dos_host.h"
#include "dos/internal/dos_state.h"
#include "host.h"
#include "dos/internal/disk_image.h"
#include "dos/internal/image_drive.h"
#include "pc/cp437.h"
#include "pc/intr.h"

namespace pc {

using namespace dosi;

namespace {

// Taken from the command line, applied by dos_start once all drives exist.
struct Pending {
  // The L:\PATH of --cd, still in UTF-8. Only its letter is checked when it is taken; dos_start
  // checks the mapping and the directory. Empty means the run begins on lowest_drive.
  std::string start_dir;
  // Kept as text because an option further along the command line may map the drive a fault names.
  // fault_option has checked the operation by then, but not the path.
  std::vector<std::pair<std::string, std::string>> faults;  // path, "OP[,critical=CODE]"
  // Also tells dos_start whether a drive was given at all: below zero it sets up the default A:
  // and C:.
  int lowest_drive = -1;                                    // the current drive at start without --cd
} pending;

// Reads plain decimal digits: no sign, blank or hex prefix. The limit of 19 digits keeps v below
// 10^19, which fits 64 bits, so the sum cannot wrap before it is compared with max. out is also
// written when the value is above max, so callers must look at the result first.
bool number(const std::string& text, unsigned long long max, unsigned long long* out) {
  if (text.empty() || text.size() > 19) return false;
  unsigned long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  *out = v;
  return v <= max;
}

// Returns -1 so that a check can set its message and give up in one return statement; 1 is the
// answer for input that was taken.
int bad(std::string* error, const std::string& why) {
  *error = why;
  return -1;
}

// "C" or "C:" -> 2, -1 when it is no drive letter.
int letter(const std::string& text) {
  // Three characters are already too many, so callers holding a whole path such as "C:\GAME" must
  // pass only its first two.
  if (text.empty() || text.size() > 2 || (text.size() == 2 && text[1] != ':')) return -1;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// Starts with one empty part, so the result has at least one element and callers may use [0]
// unchecked. Empty parts are kept: "read," gives "read" and "".
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// "DIR[,OPTION...]" of --drive: DIR ends at the first single comma, and a
// doubled comma in it stands for one comma of the host path.
std::vector<std::string> drive_parts(const std::string& text) {
  std::string dir;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    // For "my,,disk,ro" the first comma is followed by another, so one is added to dir and the
    // second skipped below; the comma before "ro" stands alone and ends DIR. The result is
    // "my,disk" and "ro".
    if (text[at] == ',' && (at + 1 == text.size() || text[at + 1] != ',')) break;
    dir += text[at];
    if (text[at] == ',') ++at;
  }
  // Without a single comma the loop runs to the end and there are no options. A comma at the very
  // end leaves one empty option, which drive_setting refuses.
  std::vector<std::string> parts = at < text.size() ? split_commas(text.substr(at + 1)) : std::vector<std::string>{};
  parts.insert(parts.begin(), dir);
  return parts;
}

// A host path as --drive's DIR names it.
std::string doubled_commas(const std::string& path) {
  // Undoes what drive_parts does, so that a folder with a comma in its name survives the trip
  // through drive_option when dos_start builds the default drives.
  std::string out;
  for (char c : path) out += c == ',' ? std::string(",,") : std::string(1, c);
  return out;
}

// Applies one option on top of what d already holds, so for settings with a value the last one
// given counts. A flag option can only switch its flag on. Each value is checked before d is
// touched.
int drive_setting(Drive* d, const std::string& opt, std::string* error) {
  // The presence of '=' picks the branch, so "ro=1" and a bare "floppy" both end as unknown
  // options.
  auto eq = opt.find('=');
  std::string key = opt.substr(0, eq), value = eq == std::string::npos ? "" : opt.substr(eq + 1);
  unsigned long long n = 0;
  if (eq == std::string::npos) {
    if (key == "empty")
      d->empty = d->removable = true;
    else if (key == "ro")
      d->ro = true;
    else if (key == "cdrom")
      d->cdrom = true;
    else if (key == "remote")
      d->remote = true;
    else
      return bad(error, "unknown drive option '" + opt + "'");
  } else if (key == "floppy") {
    if (!number(value, 6, &n) || n < 1) return bad(error, "floppy= must be a BIOS diskette type 1 to 6");
    d->floppy = static_cast<int>(n);
    // bios_disk answers for removable drives only, so a diskette type without this flag would
    // never be reported.
    d->removable = true;
  } else if (key == "free") {
    // Zero is allowed and gives a drive without room for new data. Both fields get the same
    // number, replacing the separate size and free space that drive_option takes from a hard-disk
    // image.
    if (!number(value, 1ULL << 40, &n)) return bad(error, "free= must be a byte count");
    d->quota = d->room = static_cast<long long>(n);
  } else if (key == "spc") {
    // A power of two has a single bit set, so n & (n - 1) is zero: 8 & 7 is 0, but 12 & 11 is 8
    // and is refused. Zero would pass that test and is ruled out separately. drive_parameters
    // relies on this when it turns spc into a shift count.
    if (!number(value, 64, &n) || n == 0 || (n & (n - 1)) != 0)
      return bad(error, "spc= must be 1, 2, 4, 8, 16, 32 or 64");
    d->spc = static_cast<int>(n);
  } else if (key == "ioctl") {
    if (value == "unsupported")
      d->ioctl = Drive::Unsupported;
    else if (value == "failing")
      d->ioctl = Drive::Failing;
    else
      return bad(error, "ioctl= must be unsupported or failing");
  } else if (key == "oem") {
    // The length counts bytes. Bytes from 80h up fail the range check below whether char is signed
    // or not.
    if (value.empty() || value.size() > 8) return bad(error, "oem= must be 1 to 8 characters");
    for (char c : value)
      if (c < 0x20 || c > 0x7E) return bad(error, "oem= must be printable ASCII");
    d->oem = value;
  } else {
    return bad(error, "unknown drive option '" + opt + "'");
  }
  return 1;
}

// Builds the drive in a local Drive and stores it in the map only after the last check, so a
// refused option leaves the map as it was. dos_start sends its default drives through here too,
// which gives them the same checks and bookkeeping.
int drive_option(const std::string& value, std::string* error) {
  auto eq = value.find('=');
  // Only the first '=' separates the letter; later ones belong to the folder name or to options,
  // as in "C=/games,spc=8".
  int l = eq == std::string::npos ? -1 : letter(value.substr(0, eq));
  if (l < 0) return bad(error, "--drive needs L=DIR[,OPTION...], got '" + value + "'");
  std::vector<std::string> parts = drive_parts(value.substr(eq + 1));
  Drive d;
  std::string folder = parts[0];
  // An image file: a diskette for A: and B:, a hard disk from C: on.
  DiskSpace disk;
  int image = l < 2 ? image_drive_folder(parts[0], &folder, error) : 0;
  int hard_disk = l >= 2 ? disk_image_folder(parts[0], &folder, &disk, error) : 0;
  // The new message is put together in full before bad() assigns it, so it can quote the reason
  // already in error.
  if (image < 0 || hard_disk < 0) return bad(error, "--drive " + value + ": " + *error);
  // The root is stored with links resolved, because hostfs::look compares resolved link targets
  // with it by their leading characters.
  d.root = hostfs::real_dir(folder);
  if (parts[0].empty() || d.root.empty())
    return bad(error, "--drive " + value.substr(0, eq) + ": no folder '" + parts[0] + "'");
  // Set ahead of the options so that oem= can replace it.
  d.oem = "HOSTDIR";
  if (image == 1) {  // a read-only 1.44 MB diskette unless its options say otherwise
    d.floppy = 4;
    d.removable = d.ro = true;
  }
  if (hard_disk == 1) {  // the partition's size, free space and clusters
    d.quota = disk.total;
    d.room = disk.free;
    d.spc = disk.spc;
  }
  // Runs after the image defaults so that, for instance, floppy=3 replaces the type 4 given above.
  // Part 0 is DIR itself.
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (drive_setting(&d, parts[i], error) < 0) return -1;
  Drive& slot = state().drives[l];
  if (slot.mapped) return bad(error, std::string("drive ") + static_cast<char>('A' + l) + ": given twice");
  d.mapped = true;
  slot = d;
  // With --drive D=... before --drive C=... this goes from 3 to 2, and the program starts on C:
  // whatever the order of the options.
  if (pending.lowest_drive < 0 || l < pending.lowest_drive) pending.lowest_drive = l;
  return 1;
}

// Works on the environment at once, with no wait for dos_start. The name is raised to capitals,
// the value kept as typed: "path=a=b" stores "a=b" under PATH. An empty value removes the name,
// which also works for the COMSPEC that dos_reset puts there.
int env_option(const std::string& value, std::string* error) {
  auto eq = value.find('=');
  if (eq == std::string::npos || eq == 0) return bad(error, "--env needs NAME=VALUE or NAME=");
  std::string name = value.substr(0, eq);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (eq + 1 == value.size())
    state().env.erase(name);
  else
    state().env[name] = value.substr(eq + 1);
  return 1;
}

// Names must be in lower case. Op::Query, which drive_parameters passes to gate, has no name here,
// so neither an option nor the script can arm a fault for it. op is left alone when the name is
// unknown.
bool fault_op(const std::string& name, Op* op) {
  static const std::pair<const char*, Op> kOps[] = {{"open", Op::Open},   {"create", Op::Create}, {"read", Op::Read},
                                                    {"write", Op::Write}, {"close", Op::Close},   {"mkdir", Op::Mkdir}};
  for (const auto& [n, o] : kOps)
    if (name == n) {
      *op = o;
      return true;
    }
  return false;
}

// OP and the optional "critical=CODE": the code, -1 for access denied.
int fault_kind(const std::string& op_name, const std::string& critical, Op* op, int* code, std::string* error) {
  if (!fault_op(op_name, op)) return bad(error, "fault operation must be open, create, read, write, close or mkdir");
  *code = -1;
  // An empty text counts as left out, so "read," means the same as "read": access denied.
  if (critical.empty()) return 1;
  unsigned long long n;
  // rfind with position 0 tests for a prefix, and 9 is the length of "critical=": "critical=2"
  // leaves "2" and gives code 2.
  if (critical.rfind("critical=", 0) != 0 || !number(critical.substr(9), 15, &n))
    return bad(error, "expected critical=CODE with CODE 0 to 15, got '" + critical + "'");
  *code = static_cast<int>(n);
  return 1;
}

// A DOS path on drive L from its root, as the faults and bad reads name it.
int drive_path(int drive, const std::string& path, std::string* out, std::string* error) {
  // The sign is tested first because letter() gives -1 for a bad letter, which must not be used as
  // an index.
  if (drive < 0 || !state().drives[drive].mapped)
    return bad(error, "no drive " + path.substr(0, 2) + " in the drive map");
  std::string rest = path;
  // The drive prefix is optional here, since 'drive L readerror NAME' already names the drive;
  // when it is present it has to agree.
  if (rest.size() >= 2 && rest[1] == ':') {
    if (letter(rest.substr(0, 2)) != drive)
      return bad(error, "'" + path + "' is not on drive " + static_cast<char>('A' + drive) + ":");
    rest = rest.substr(2);
  }
  std::string full;
  DosPath p;
  // Putting the drive and a backslash in front makes the path count from the root, never from a
  // current directory: "A.TXT" on drive 2 is parsed as "C:\A.TXT". A path without parts is the
  // root itself and is refused, as faults and bad reads belong to files and folders below it.
  if (utf8_to_cp437(std::string(1, static_cast<char>('A' + drive)) + ":\\" + rest, &full) != 0 ||
      parse_path(full.c_str(), &p) != 0 || p.parts.empty())
    return bad(error, "no valid DOS path '" + path + "'");
  *out = p.text();
  return 1;
}

// Runs the full set of checks even when apply is false, so a script can be tested before the run
// without arming anything.
int arm_fault(const std::string& path, const std::string& op_name, const std::string& critical, std::string* error,
              bool apply = true) {
  Op op;
  int code;
  std::string dos;
  if (fault_kind(op_name, critical, &op, &code, error) < 0) return -1;
  if (path.size() < 2 || path[1] != ':') return bad(error, "fault path needs a drive: '" + path + "'");
  if (drive_path(letter(path.substr(0, 2)), path, &dos, error) < 0) return -1;
  // The key is path and operation together: a read and a write fault on one file stand side by
  // side, while a second read fault replaces the first one's code.
  if (apply) state().faults[{dos, op}] = code;
  return 1;
}

// Checks the form and the operation now, so a typing error is reported with the option, and leaves
// the path to arm_fault in dos_start, when the drives are known.
int fault_option(const std::string& value, std::string* error) {
  auto eq = value.find('=');
  // Split at the first '=' only: "C:\A.TXT=read,critical=2" gives the path "C:\A.TXT" and the
  // parts "read" and "critical=2", whose own '=' is untouched.
  std::vector<std::string> kind = split_commas(eq == std::string::npos ? "" : value.substr(eq + 1));
  if (eq == std::string::npos || kind.size() > 2) return bad(error, "--fault needs L:\\PATH=OP[,critical=CODE]");
  Op op;
  int code;
  if (fault_kind(kind[0], kind.size() > 1 ? kind[1] : "", &op, &code, error) < 0) return -1;
  pending.faults.emplace_back(value.substr(0, eq), value.substr(eq + 1));
  return 1;
}

// The checks come before the test of apply, so a trial pass reports the same errors as the real
// one and changes nothing.
int drive_line(const std::vector<std::string>& w, std::string* error, bool apply) {
  int l = w.size() >= 3 ? letter(w[1]) : -1;
  // Four words are accepted only for readerror. A readerror without its NAME has three, gets past
  // this test and is refused below as an unknown command, so dos is filled whenever bad_reads is
  // added to.
  if (l < 0 || (w.size() != 3 && !(w.size() == 4 && w[2] == "readerror")))
    return bad(error, "expected 'drive L insert|eject|protect|unprotect' or 'drive L readerror NAME'");
  Drive& d = state().drives[l];
  if (!d.mapped) return bad(error, "no drive " + w[1] + " in the drive map");
  const std::string& cmd = w[2];
  std::string dos;
  if (cmd == "readerror" && w.size() == 4) {
    if (drive_path(l, w[3], &dos, error) < 0) return -1;
  } else if (cmd != "insert" && cmd != "eject" && cmd != "protect" && cmd != "unprotect") {
    return bad(error, "unknown drive command '" + cmd + "'");
  }
  if (!apply) return 1;
  if (cmd == "insert") {
    // A newly inserted medium starts without bad reads; the write protection stays as it was.
    // Eject leaves the bad reads in place until the next insert.
    d.empty = false;
    d.bad_reads.clear();
  } else if (cmd == "eject") {
    d.empty = true;
  } else if (cmd == "readerror") {
    d.bad_reads.insert(dos);
  } else {
    // Only protect and unprotect can get this far, so the comparison yields the new flag directly.
    d.ro = cmd == "protect";
  }
  return 1;
}

// The program's folder and its drive C: under a data folder.
std::string c_under(const std::string& data) { return data + "/" + identity().data_folder + "/C"; }

// Only works out the path; dos_start creates the folder. A relative XDG_DATA_HOME is ignored, as
// the XDG rules ask, and HOME is used instead. Empty when HOME is of no use either, which
// dos_start reports as "no HOME".
std::string data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return c_under(xdg);
  const char* home = std::getenv("HOME");
  return home && *home ? c_under(std::string(home) + "/.local/share") : std::string();
}

}  // namespace

// Has to list the same names as dos_host_option: a name missing here would reach it without its
// value.
bool dos_option_takes_value(const std::string& name) {
  return name == "--drive" || name == "--cd" || name == "--env" || name == "--heap" || name == "--fault";
}

// --drive, --env and --heap change the state at once, while --cd and --fault wait in pending for
// dos_start. A dos_reset between the options and dos_start therefore loses both kinds.
int dos_host_option(const std::string& name, const std::string& value, std::string* error) {
  if (name == "--drive") return drive_option(value, error);
  if (name == "--env") return env_option(value, error);
  if (name == "--fault") return fault_option(value, error);
  if (name == "--cd") {
    if (letter(value.substr(0, 2)) < 0) return bad(error, "--cd needs L:\\PATH");
    pending.start_dir = value;
    return 1;
  }
  if (name == "--heap") {
    unsigned long long n;
    if (!number(value, 1ULL << 30, &n)) return bad(error, "--heap needs a byte count up to 1073741824");
    state().heap_budget = static_cast<std::size_t>(n);
    return 1;
  }
  return 0;
}

// Asks data_folder for the path this host would really use and shows the $HOME pattern when there
// is none. Nothing is created, so it can be called before dos_start.
std::string dos_host_help() {
  return "\n"
         "DOS drives (each letter backed by a host folder; DOS paths never leave it):\n"
         "  --drive L=DIR[,OPTION...]  maps drive L to the host folder DIR; options:\n"
         "                    a comma in DIR is written twice (A=my,,disk for my,disk)\n"
         "                    DIR may be a floppy image file instead: it is checked\n"
         "                    against its boot sector and directory, and its files are\n"
         "                    copied out with mtools' mcopy into a temporary folder\n"
         "                    (removed at the end), served as floppy=4,ro\n"
         "      floppy=TYPE   removable diskette drive of BIOS type 1..6\n"
         "      empty         removable, no medium: every access raises 'drive not ready'\n"
         "      ro            write-protected: writes, creates, deletes, mkdir raise\n"
         "                    'write protected'\n"
         "      cdrom         CD-ROM drive (remote, served by the CD-ROM extension)\n"
         "      remote        network drive\n"
         "      free=BYTES    room for new data; writes beyond it are short\n"
         "      spc=N         sectors per cluster (1, 2, 4 ... 64)\n"
         "      ioctl=unsupported  the removable query (4408h) answers error 1\n"
         "      ioctl=failing      the remote query (4409h) fails\n"
         "      oem=NAME      OEM name in the boot sector (up to 8 characters)\n"
         "                    Without floppy, empty, cdrom, remote: a fixed disk.\n"
         "  --cd L:\\PATH       DOS current drive and directory at start\n"
         "  --env NAME=VALUE   sets a DOS environment variable (NAME= removes it;\n"
         "                    default COMSPEC=C:\\COMMAND.COM)\n"
         "  --heap BYTES       memory for malloc and farmalloc (default 600000)\n"
         "  --fault L:\\PATH=OP[,critical=CODE]  the next OP (open, create, read,\n"
         "                    write, close, mkdir) on that file fails with access\n"
         "                    denied, or raises the critical error CODE (0..15)\n"
         "  Without --drive: A: is the folder the program starts in (and the current\n"
         "  drive), C: is " +
         (data_folder().empty() ? c_under("$HOME/.local/share") : data_folder()) +
         "\n"
         "  (" +
         c_under("$XDG_DATA_HOME") + ", else " + c_under("~/.local/share") + ").\n";
}

// An unknown first word gives 0 and no error, which leaves the line free for another handler.
// Script faults are armed directly and not put in pending, because the drive map exists by now.
int dos_script_line(const std::vector<std::string>& words, std::string* error, bool apply) {
  if (words.empty()) return 0;
  if (words[0] == "drive") return drive_line(words, error, apply);
  if (words[0] != "fault") return 0;
  if (words.size() != 3 && words.size() != 4) return bad(error, "expected 'fault L:\\PATH OP [critical=CODE]'");
  return arm_fault(words[1], words[2], words.size() == 4 ? words[3] : "", error, apply);
}

// The order matters: drives first, since faults and the start directory are checked against the
// map, then the sweep, the faults and the interrupts, and the start directory last.
bool dos_start(std::string* error) {
  bool defaults = pending.lowest_drive < 0;
  if (defaults) {
    std::string c = data_folder();
    // The empty test comes first so that make_dirs is not called without a path.
    if (c.empty() || hostfs::make_dirs(c) < 0) {
      *error = "cannot make the folder for drive C: (" + (c.empty() ? std::string("no HOME") : c) + ")";
      return false;
    }
    // The commas are doubled because drive_option reads a single one as the end of the folder.
    // Mapping A: also makes lowest_drive 0, so the program starts on A:.
    if (drive_option("A=" + doubled_commas(hostfs::current_dir()), error) < 0 ||
        drive_option("C=" + doubled_commas(c), error) < 0)
      return false;
  }
  state().current = pending.lowest_drive;
  // What killed runs were writing when they ended goes before anything else.
  for (const Drive& d : state().drives)
    if (d.mapped) hostfs::sweep_private(d.root);
  for (const auto& [path, kind] : pending.faults) {
    std::vector<std::string> k = split_commas(kind);
    if (arm_fault(path, k[0], k.size() > 1 ? k[1] : "", error) < 0) return false;
  }
  install_interrupts();
  if (!pending.start_dir.empty()) {
    int l = letter(pending.start_dir.substr(0, 2));
    if (l < 0 || !state().drives[l].mapped) {
      *error = "--cd " + pending.start_dir + ": no such drive";
      return false;
    }
    std::string dir;
    // The path goes in with its drive letter. In DOS, changing the directory of a named drive does
    // not make that drive current, so current is set separately below.
    if (utf8_to_cp437(pending.start_dir, &dir) != 0 || chdir(dir.c_str()) != 0) {
      *error = "--cd " + pending.start_dir + ": no such DOS directory";
      return false;
    }
    state().current = l;
  }
  return true;
}

// Files, disk images and searches are reset while the drive map still stands; only then is the
// state replaced. COMSPEC has to be set after that or it would be wiped, and heap_reset runs with
// the new state's budget.
void dos_reset() {
  files_reset();
  disk_images_reset();
  searches_reset();
  state() = State{};
  state().env["COMSPEC"] = "C:\\COMMAND.COM";
  heap_reset();
  pending = Pending{};
  _doserrno = 0;
  // Takes out the three handlers that install_interrupts puts in; dos_start installs them again.
  for (int n : {0x13, 0x21, 0x2F}) set_interrupt_handler(n, nullptr);
}

}  // namespace pc
