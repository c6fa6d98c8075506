#include "session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host_files.h"
#include "process.h"

namespace session {

namespace fs = std::filesystem;
using testsupport::EntryKind;
using testsupport::path_below;
using testsupport::read_file;
using testsupport::remove_tree;
using testsupport::run_process;
using testsupport::walk_tree;
using testsupport::write_file;

namespace {

template <typename T, std::size_t N>
const T& one_of(Choices* c, const T (&list)[N]) {
  return list[c->pick(static_cast<int>(N))];
}

// Directories a user might type, the medium's and the outside link among them.
const char* const kDirectories[] = {
    "C:\\PLV3",   "C:\\PLV3\\KRM_AICO", "c:\\tools\\plv3",  "D:\\PLV3", "D:\\",
    "C:\\",       "C:\\PLV3\\ICONS",    "C:\\OUT\\PLV3",    "C:PLV3",   "Q:\\PLV3",
    "C:\\A.B\\C", "C:\\PLV3\\.",        "C:\\VERYLONGNAME", "B:\\PLV3", "C:\\PLV3\\X\\Y\\Z"};

// Where clicks go: the form's buttons, lines, box and arrows, the error
// window's buttons, and anywhere.
const int kSpots[][2] = {{484, 54},  {200, 131}, {200, 167}, {42, 193},  {42, 131},  {427, 131}, {42, 167},
                         {427, 167}, {185, 275}, {300, 275}, {415, 275}, {320, 240}, {5, 470}};

const char* const kKeys[] = {"Tab",  "Shift+Tab", "Enter", "Alt+S", "i",     "c",      "d",          "Backspace", "Del",
                             "Left", "Right",     "Home",  "End",   "a",     "w",      "Ctrl+Enter", "Space",     "x",
                             "\\",   ":",         "Up",    "F1",    "Alt+x", "Ctrl+1", "Alt+Tab"};

std::string random_line(Choices* c, const std::vector<std::string>& icons) {
  auto number = [&](int n) { return std::to_string(c->pick(n)); };
  if (c->chance(2)) return c->chance(50) ? "key Esc" : "click 557 54";  // abort, now and then
  switch (c->pick(12)) {
    case 0:
    case 1:
    case 2:
      return std::string("key ") + one_of(c, kKeys);
    case 3:
      return std::string("type ") + one_of(c, kDirectories);
    case 4: {
      const auto& spot = one_of(c, kSpots);
      return "click " + std::to_string(spot[0]) + " " + std::to_string(spot[1]);
    }
    case 5: {
      const auto& spot = one_of(c, kSpots);
      return "move " + std::to_string(spot[0]) + " " + std::to_string(spot[1]);
    }
    case 6:
      return c->chance(50) ? "down" : "up";
    case 7:
      return "wait " + number(800);
    case 8:
      return std::string("hold ") + one_of(c, kKeys) + " " + number(1500);
    case 9: {
      const char* const kDrive[] = {"eject", "insert", "protect", "unprotect"};
      return std::string("drive ") + "ACD"[c->pick(3)] + " " + one_of(c, kDrive);
    }
    case 10:
      return "drive A readerror " +
             (c->chance(50) ? std::string("KRM.BA~") : "KRM_AICO\\" + icons[c->pick(static_cast<int>(icons.size()))]);
    default: {
      const char* const kPaths[] = {"C:\\PLV3",
                                    "C:\\PLV3\\KRM.BAT",
                                    "C:\\PLV3\\EINSTELL.KRX",
                                    "C:\\AUTOEXEC.BAT",
                                    "C:\\AUTOEXEC.BAK",
                                    "A:\\RESOURCE.KR~",
                                    "C:\\PLV3\\KRM_AICO",
                                    "C:\\PLV3\\KRM_AICO\\LARGE.ICO",
                                    "A:\\KRM_AICO\\LARGE.ICO"};
      const char* const kOps[] = {"open", "create", "read", "write", "close", "mkdir"};
      return std::string("fault ") + one_of(c, kPaths) + " " + one_of(c, kOps) +
             (c->chance(50) ? " critical=" + number(13) : "");
    }
  }
}

const char* const kAutoexecs[] = {
    "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n",
    "PATH=C:\\DOS;C:\\WINDOWS\r\nSET TEMP=C:\\TEMP\r\n",
    "@ECHO OFF\r\n\x1APATH C:\\OLD\r\n",
    "",
    "path c:\\plv3;c:\\dos\r\n",
    "REM no path here\r\n",
};

// Makes the link at: symbolic, or a hard link to the file target; false
// with *error set when the host refused.
bool make_link(const std::string& target, const std::string& at, bool hard, std::string* error) {
  if ((hard ? ::link(target.c_str(), at.c_str()) : ::symlink(target.c_str(), at.c_str())) == 0) return true;
  *error = "cannot make the link " + at + ": " + std::strerror(errno);
  return false;
}

}  // namespace

int Choices::pick(int n) {
  if (n <= 1) return 0;
  if (pos_ < size_) return data_[pos_++] % n;
  return static_cast<int>(rng_() % static_cast<unsigned>(n));
}

Files product() {
  Files p;
  std::string program = "MZ";
  for (int i = 0; i < 20000; ++i) program += static_cast<char>((i * 31 + i / 7) & 0xFF);
  std::string resources, manual, settings;
  for (int i = 0; i < 3000; ++i) resources += "item " + std::to_string(i * 13 % 101) + ";";
  for (int i = 0; i < 100; ++i) manual += "Page " + std::to_string(i) + " of the manual.\r\n";
  for (int i = 0; i < 120; ++i) settings += static_cast<char>(0x21 + i % 90);
  p["KRM.BAT"] = "@ECHO OFF\r\nPLAVORK3 %1\r\n";
  p["PLAVORK3.EXE"] = program;
  p["RESOURCE.KRX"] = resources;
  p["WAIT.COM"] = std::string("\xCD\x20", 2);
  p["PLAVORK3.DOC"] = manual;
  p["EINSTELL.KRX"] = settings;
  return p;
}

bool make_medium(const std::string& mkmedium, const std::string& folder, std::string* error) {
  const std::string src = folder + ".product";
  fs::create_directories(src);
  for (const auto& [name, bytes] : product()) write_file(src + "/" + name, bytes);
  const int rc = run_process({mkmedium, folder, "--product", src}, src + "/out", src + "/err", 60);
  *error = rc == 0 ? "" : "mkmedium: " + read_file(src + "/err");
  remove_tree(src);
  return rc == 0;
}

Files read_tree(const std::string& dir) {
  Files files;
  walk_tree(dir, [&](const std::string& path, EntryKind kind) {
    if (kind == EntryKind::File) files[path_below(dir, path)] = read_file(path);
  });
  return files;
}

bool make_session(const std::string& root, const std::string& medium, Choices* c, Session* s, std::string* error) {
  Folders& f = s->folders;
  // The medium as an earlier session under this root left and took it.
  const bool kept = f.root == root && !s->medium.empty();
  // The outside folder stands beside C:'s, its name starting with that name.
  f = {root, root + "/A", root + "/C", root + "/D", root + "/C2"};
  std::error_code ec;
  const bool fresh = !fs::exists(f.a, ec);
  if (fresh) {
    fs::create_directories(f.a, ec);
    // File by file through streams: a signal (the fuzzer's alarm) can break
    // a copy the kernel makes in one call.
    for (const auto& [path, bytes] : read_tree(medium)) {
      fs::create_directories(fs::path(f.a + "/" + path).parent_path(), ec);
      if (!write_file(f.a + "/" + path, bytes)) {
        *error = "cannot copy the medium's " + path;
        return false;
      }
    }
    // Extra icons: empty, large, read-only, and a link out of the drive.
    write_file(f.a + "/KRM_AICO/EMPTY.ICO", "");
    write_file(f.a + "/KRM_AICO/LARGE.ICO", std::string(300000, '\x5A'));
    write_file(f.a + "/KRM_AICO/LOCKED.ICO", "read-only icon");
    ::chmod((f.a + "/KRM_AICO/LOCKED.ICO").c_str(), 0444);
    fs::create_symlink(f.outside + "/SECRET.ICO", f.a + "/KRM_AICO/SECRET.ICO", ec);
  }
  // Beside drive A:'s folder, so under a root that exists.
  for (const std::string* d : {&f.c, &f.d, &f.outside}) ::mkdir(d->c_str(), 0777);
  // The outside folder, and a link to it from inside drive C:.
  write_file(f.outside + "/SECRET.ICO", "outside icon");
  write_file(f.outside + "/AUTOEXEC.BAT", "outside boot file");
  if (!make_link(f.outside, f.c + "/OUT", false, error)) return false;
  // A backup that leads out of the drive, and a product file from an
  // earlier installation that is a hard link to a file outside.
  if (c->chance(25) && !make_link(f.outside + "/AUTOEXEC.BAT", f.c + "/AUTOEXEC.BAK", false, error)) return false;
  if (c->chance(25)) {
    ::mkdir((f.c + "/PLV3").c_str(), 0777);
    write_file(f.outside + "/KRM.BAT", "outside batch file");
    if (!make_link(f.outside + "/KRM.BAT", f.c + "/PLV3/KRM.BAT", true, error)) return false;
  }
  write_file(f.c + "/AUTOEXEC.BAT", one_of(c, kAutoexecs));
  s->guard.emplace(std::vector<std::string>{f.outside}, f.c);
  if (fresh || !kept) {
    s->medium = testsupport::tree(f.a);
    s->icons.clear();
    for (const auto& [path, bytes] : read_tree(f.a + "/KRM_AICO")) s->icons[path] = bytes;
  }
  s->earlier.clear();
  for (const auto& [path, bytes] : read_tree(f.c)) s->earlier["C/" + path] = bytes;

  const char* const kA[] = {"", ",ro", ",floppy=4", ",floppy=4,ro"};
  const char* const kC[] = {"",    "",       ",free=3000000", ",free=2048000", ",free=2100000", ",free=100000",
                            ",ro", ",spc=8", ",floppy=4",     ",remote",       ",ioctl=failing"};
  const char* const kD[] = {"", ",cdrom", ",remote", ",empty", ",floppy=2", ",free=2500000", ",ioctl=unsupported"};
  s->options = {"--drive=A=" + f.a + one_of(c, kA), "--drive=C=" + f.c + one_of(c, kC),
                "--drive=D=" + f.d + one_of(c, kD), "--cd=A:\\", "--pointer-check"};
  if (c->chance(30)) s->options.push_back("--no-mouse");
  if (c->chance(20)) s->options.push_back(c->chance(50) ? "--env=COMSPEC=D:\\COMMAND.COM" : "--env=COMSPEC=");
  if (c->chance(15)) s->options.push_back("--heap=" + std::to_string(20000 + c->pick(100000)));
  if (c->chance(40)) {
    const char* const kFaults[] = {"C:\\PLV3=mkdir",
                                   "C:\\PLV3\\KRM.BAT=write",
                                   "C:\\PLV3\\WAIT.COM=create",
                                   "C:\\AUTOEXEC.BAK=write",
                                   "C:\\AUTOEXEC.BAT=write,critical=2",
                                   "A:\\PLAVORK3.EX~=read,critical=4",
                                   "C:\\PLV3\\KRM_AICO\\HILFE.ICO=create",
                                   "C:\\PLV3\\KRM_AICO\\LARGE.ICO=write",
                                   "A:\\KRM_AICO\\LARGE.ICO=read",
                                   "C:\\PLV3\\KRM_AICO\\NOTIZEN.ICO=close",
                                   "C:\\PLV3\\EINSTELL.KRX=open",
                                   "C:\\AUTOEXEC.BAT=read"};
    s->options.push_back(std::string("--fault=") + one_of(c, kFaults));
  }
  std::vector<std::string> icons;
  for (const auto& [name, bytes] : s->icons) icons.push_back(name);
  s->script = c->chance(50) ? "key Alt+S\n" : "";  // often an installation at once
  for (int lines = 5 + c->pick(60); lines > 0; --lines) s->script += random_line(c, icons) + "\n";
  // The end a user would bring about: button up, media back, Cancel in an
  // error window, out of an edit, abort.
  s->script +=
      "up\nwait 300\ndrive A insert\ndrive C insert\ndrive D insert\nkey a\nwait 300\nkey a\nwait 300\n"
      "key a\nwait 300\nkey Enter\nkey Esc\nkey Enter\nkey Esc\n";
  return true;
}

void remove_run(const Session& s, const testsupport::Tree& medium) {
  const Folders& f = s.folders;
  for (const std::string* d : {&f.c, &f.d, &f.outside}) remove_tree(*d);
  if (medium != s.medium) remove_tree(f.a);
}

std::string check_run(const Session& s, int exit_code, const std::string& program_dir, const std::string& texts,
                      const testsupport::Tree& medium) {
  static const int kCodes[] = {0, 1, 2, 3, 255};
  if (std::find(std::begin(kCodes), std::end(kCodes), exit_code) == std::end(kCodes))
    return "exit code " + std::to_string(exit_code);
  const Folders& f = s.folders;
  if (const std::string broken = s.guard->check(program_dir); !broken.empty()) return broken;
  static const Files products = product();
  // A product file or an icon, whole.
  auto whole = [&](const std::string& path, const std::string& bytes) {
    const std::string name = path.substr(path.rfind('/') + 1);
    auto icon = s.icons.find(name);
    auto original = products.find(name);
    if ((icon != s.icons.end() && icon->second == bytes) || (original != products.end() && original->second == bytes))
      return true;
    if (name != "EINSTELL.KRX") return false;
    // The icon directory and its NUL at byte 21, the rest as it was.
    const std::string& o = original->second;
    const std::size_t nul = bytes.find('\0', 21);
    return bytes.size() > 21 && nul != std::string::npos && nul - 21 <= 65 && bytes.compare(0, 21, o, 0, 21) == 0 &&
           bytes.substr(nul + 1) == (o.size() > nul + 1 ? o.substr(nul + 1) : "");
  };
  // The medium: nothing removed or changed but a folder's time; what it
  // gained (the user typed a directory on A:) folders and whole files.
  for (const auto& [path, was] : s.medium) {
    auto now = medium.find(path);
    if (now == medium.end()) return "the medium lost " + path;
    const bool folder = was.size() >= 7 && was.compare(was.size() - 7, 7, " folder") == 0;
    if (now->second != was && !folder) return "the medium's " + path + " changed";
  }
  // After a critical-error window a partial file may stay (see the header).
  if (texts.find("Error on drive ") != std::string::npos) return "";
  for (const auto& [path, entry] : medium)
    if (!s.medium.count(path) && entry.find(" folder") == std::string::npos &&
        !whole(path, read_file(f.a + "/" + path)))
      return "the medium gained " + path + ", no whole product file or icon";
  // Every other file is as it was before, or a product file or an icon, whole.
  for (const std::string* drive : {&f.c, &f.d}) {
    const char letter = drive == &f.c ? 'C' : 'D';
    for (const auto& [path, bytes] : read_tree(*drive)) {
      if (drive == &f.c && (path == "AUTOEXEC.BAT" || path == "AUTOEXEC.BAK")) continue;
      if (auto was = s.earlier.find(std::string(1, letter) + "/" + path);
          was != s.earlier.end() && was->second == bytes)
        continue;
      if (!whole(path, bytes))
        return *drive + "/" + path + " is not a whole product file or icon (" + std::to_string(bytes.size()) +
               " bytes)";
    }
  }
  return "";
}

}  // namespace session
