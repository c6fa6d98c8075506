// mkmedium: writes an installation medium for the installer into a folder:
// the six packed product files, the icon folder KRM_AICO and the background
// picture IOVL.RES, a 16-colour four-plane PCX of the main screen; and, when
// asked, the same medium as a 1.44 MB floppy image made with mtools.
//
// The product comes from a folder (--product DIR) or is a small built-in
// demo product; so do the icons (--icons DIR) and the picture's background
// (--picture FILE.png). The medium is written into a new folder beside
// OUTDIR that takes OUTDIR's name only when it is complete.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host_process.h"
#include "dos/host_temp.h"
#include "host.h"
#include "krmpack_core.h"
#include "mkmedium.h"

namespace fs = std::filesystem;

namespace mkmedium {
namespace {

std::string program = "mkmedium";  // the name the program was started under

constexpr char kUsage[] =
    "Usage: %s [OPTIONS] [--] OUTDIR\n"
    "Writes an installation medium into the new or empty folder OUTDIR: the\n"
    "packed product files, the icon folder KRM_AICO and the background picture\n"
    "IOVL.RES.\n"
    "\n"
    "  --product DIR    take KRM.BAT, PLAVORK3.EXE, RESOURCE.KRX, WAIT.COM,\n"
    "                   PLAVORK3.DOC and EINSTELL.KRX from DIR (default: a\n"
    "                   built-in demo product)\n"
    "  --icons DIR      take the icons from DIR: every entry must be an 8.3\n"
    "                   *.ICO file; names are upper-cased (default: demo icons)\n"
    "  --picture FILE   a PNG picture (at most 8192 x 8192 pixels) as the\n"
    "                   background, scaled to cover the 640 x 480 screen, its\n"
    "                   middle cut out, in the installer's 16 colours, the form\n"
    "                   drawn over it\n"
    "  --dither         spread the colour error when turning the picture into\n"
    "                   16 colours (error diffusion) instead of the nearest colour\n"
    "  --png FILE       also write the background picture as a PNG\n"
    "  --image FILE     also write the medium as a 1.44 MB FAT12 floppy image\n"
    "                   (needs mformat, mmd and mcopy from mtools)\n"
    "  -f, --force      replace an existing OUTDIR that holds a medium and\n"
    "                   nothing else (and an existing image) once the new\n"
    "                   medium is complete\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Exit code: 0 done, 1 the medium could not be written (nothing is left\n"
    "behind), 2 a bad command line.\n";

// The data area of a 1.44 MB FAT12 floppy: 2847 clusters of 512 bytes.
constexpr std::uintmax_t kFloppyBytes = 1457664;
constexpr std::uintmax_t kCluster = 512;
constexpr std::size_t kSettingsMin = 21 + 66;  // room for the icon directory
// Product files from this size on are announced while they are packed.
constexpr std::size_t kLargeFile = 1 << 20;

bool fail(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
  return false;
}

std::string reason() { return std::strerror(errno); }

// ---- Files ------------------------------------------------------------------

// Whether path is a regular file: anything else is refused before it is
// opened, so that a named pipe or a device is not waited on.
bool regular_file(const fs::path& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec) return fail("cannot read " + path.string() + ": " + ec.message());
  if (fs::is_directory(st)) return fail(path.string() + " is a folder, not a file");
  return fs::is_regular_file(st) || fail(path.string() + " is not a regular file");
}

// A whole regular file.
bool read_file(const fs::path& path, Bytes* bytes) {
  if (!regular_file(path)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot read " + path.string() + ": " + reason());
  bytes->clear();
  std::uint8_t buf[65536];
  int error = 0;
  for (ssize_t n = 1; n != 0 && error == 0;) {
    n = ::read(fd, buf, sizeof buf);
    if (n > 0)
      bytes->insert(bytes->end(), buf, buf + n);
    else if (n < 0 && errno != EINTR)
      error = errno;
  }
  ::close(fd);
  return error == 0 || fail("cannot read " + path.string() + ": " + std::strerror(error));
}

// The names in a folder, sorted.
std::vector<std::string> sorted_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool write_file(const fs::path& path, const Bytes& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot write " + path.string() + ": " + reason());
  // A write cut short after some bytes means the disk is full.
  int error = 0;
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      error = n == 0 || done > 0 ? ENOSPC : errno;
  }
  ::close(fd);
  return error == 0 || fail("cannot write " + path.string() + ": " + std::strerror(error));
}

// ---- Staging folders ------------------------------------------------------------

// A new folder beside target, .NAME.TAG-PID-XXXXXX, that is removed with all
// it holds unless it is kept: a temporary (dos/host_temp.h), so that an end
// signal removes it too, and a later run when a kill left it. Its
// permissions are those a new folder gets.
struct Staging {
  fs::path dir;
  bool keep = false;
  ~Staging() {
    if (dir.empty()) return;
    if (keep)
      pc::temp_forget(dir.string());
    else
      pc::temp_remove(dir.string());
  }
};

std::string staging_dir(const fs::path& target) {
  return target.parent_path().empty() ? std::string(".") : target.parent_path().string();
}

std::string staging_prefix(const fs::path& target, const char* tag) { return "." + target.filename().string() + tag; }

// The staging folders of new media that killed runs left beside target.
void sweep_staging(const fs::path& target) { pc::temp_sweep(staging_dir(target), staging_prefix(target, ".new")); }

bool make_staging(const fs::path& target, const char* tag, Staging* s) {
  std::string dir;
  if (pc::temp_make(staging_dir(target), staging_prefix(target, tag), true, &dir) < 0)
    return fail("cannot create a folder beside " + target.string() + ": " + reason());
  s->dir = dir;
  mode_t mask = umask(0);
  umask(mask);
  if (chmod(dir.c_str(), 0777 & ~mask) != 0) return fail("cannot set the permissions of " + dir + ": " + reason());
  return true;
}

// While it lives, SIGINT, SIGTERM and SIGHUP wait: the folders are being put
// in place, and the old medium's staging folder may hold the only medium.
struct EndSignalsHeld {
  sigset_t before;
  EndSignalsHeld() {
    sigset_t ends;
    sigemptyset(&ends);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
    sigprocmask(SIG_BLOCK, &ends, &before);
  }
  ~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

// ---- The command line ---------------------------------------------------------

struct Options {
  fs::path out, product, icons, picture, png, image;
  bool dither = false, force = false;
};

enum class Parsed { Run, Help, Version, Bad };

Parsed bad(const std::string& text) {
  fail(text);
  return Parsed::Bad;
}

Parsed parse(int argc, char** argv, Options* o) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    bool has_value = false;
    if (arg == "-")
      return bad(
          "- names no folder: a medium is written into a folder, not to standard output (./- is a folder "
          "named -)");
    if (options_end || arg.empty() || arg[0] != '-') {
      if (!o->out.empty()) return bad("more than one output folder given (" + o->out.string() + ", " + arg + ")");
      o->out = arg;
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      has_value = true;
    }
    fs::path* target = arg == "--product"   ? &o->product
                       : arg == "--icons"   ? &o->icons
                       : arg == "--picture" ? &o->picture
                       : arg == "--png"     ? &o->png
                       : arg == "--image"   ? &o->image
                                            : nullptr;
    if (target) {
      if (!has_value && i + 1 == argc) return bad(arg + " needs a value");
      *target = has_value ? value : argv[++i];
      if (target->empty()) return bad(arg + " needs a value");
      if (*target == "-") return bad(arg + " takes a file or folder, not - (./- names one called -)");
    } else if (has_value) {
      return bad("option " + arg + " takes no value");
    } else if (arg == "-h" || arg == "--help") {
      return Parsed::Help;
    } else if (arg == "--version") {
      return Parsed::Version;
    } else if (arg == "--dither") {
      o->dither = true;
    } else if (arg == "-f" || arg == "--force") {
      o->force = true;
    } else {
      return bad("unknown option " + arg);
    }
  }
  if (o->out.empty()) return bad("no output folder given");
  if (o->dither && o->picture.empty()) return bad("--dither needs --picture");
  return Parsed::Run;
}

// "dir/" and "dir" name the same folder; its last part is its name.
fs::path folder_path(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (n.filename().empty() && n.has_parent_path()) n = n.parent_path();
  return n;
}

bool inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  fs::path rel = fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(folder, ec));
  return !rel.empty() && *rel.begin() != "..";
}

std::string foreign_entry(const fs::path& dir);

// Why -f does not replace the folder target that holds foreign (a path
// from target), "" when foreign is "".
std::string foreign_refusal(const fs::path& target, const std::string& foreign) {
  if (foreign.empty()) return "";
  return target.string() + " holds " + foreign +
         ", which is no part of a medium; -f replaces only a folder that holds a medium";
}

// A new file or folder may be written at target: its folder exists, and
// target does not, unless it may be replaced and is of the same kind. A
// folder is replaced when it is empty, or with force when it holds only
// what mkmedium writes.
bool can_write(const fs::path& target, bool force, bool folder) {
  fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  fs::file_status ps = fs::status(parent, ec);
  if (!fs::exists(ps))
    return fail("cannot write " + target.string() + ": the folder " + parent.string() + " does not exist");
  if (!fs::is_directory(ps))
    return fail("cannot write " + target.string() + ": " + parent.string() + " is not a folder");
  fs::file_status ts = fs::symlink_status(target, ec);
  if (!fs::exists(ts)) return true;
  if (folder ? !fs::is_directory(ts) : !fs::is_regular_file(ts))
    return fail(target.string() + " exists and is not a " + (folder ? "folder" : "file"));
  if (folder && fs::is_empty(target)) return true;
  if (!force) return fail(target.string() + " exists; give -f to replace it");
  const std::string why = folder ? foreign_refusal(target, foreign_entry(target)) : "";
  return why.empty() || fail(why);
}

bool check_targets(Options* o) {
  o->out = folder_path(o->out);
  if (o->out.filename() == "." || o->out.filename() == "..")
    return fail("cannot write the medium as " + o->out.string() + ": name a new folder");
  if (!can_write(o->out, o->force, true)) return false;
  if (fs::exists(fs::symlink_status(o->out))) {
    for (const fs::path* p : {&o->product, &o->icons, &o->picture})
      if (!p->empty() && inside(*p, o->out))
        return fail("replacing " + o->out.string() + " would delete " + p->string() + ", which lies inside it");
  }
  for (const fs::path* p : {&o->png, &o->image})
    if (!p->empty() && inside(*p, o->out))
      return fail(p->string() + " cannot lie inside the medium folder " + o->out.string());
  if (!o->png.empty() && !can_write(o->png, true, false)) return false;
  if (o->image.empty()) return true;
  if (!can_write(o->image, o->force, false)) return false;
  for (const char* tool : {"mformat", "mmd", "mcopy"})
    if (pc::find_program(tool).empty())
      return fail(std::string("--image needs ") + tool + " from mtools, which is not in PATH (Debian package mtools)");
  return true;
}

// ---- The product and the icons ----------------------------------------------------

bool product_file(const Options& o, const ProductFile& f, Bytes* bytes) {
  if (o.product.empty()) {
    *bytes = f.demo();
    return true;
  }
  fs::path path = o.product / f.name;
  if (!read_file(path, bytes)) return false;
  if (std::strcmp(f.name, "EINSTELL.KRX") == 0 && bytes->size() < kSettingsMin)
    return fail(path.string() + " is " + std::to_string(bytes->size()) + " bytes; it needs at least " +
                std::to_string(kSettingsMin) + " for the icon directory");
  return true;
}

bool pack_product(const Options& o, const fs::path& dir) {
  for (const ProductFile& f : kProduct) {
    Bytes plain;
    if (!product_file(o, f, &plain)) return false;
    bool large = plain.size() >= kLargeFile;
    if (large) std::fprintf(stderr, "%s: packing %s (%zu bytes) ...\n", program.c_str(), f.name, plain.size());
    Bytes packed = krm_pack(plain.data(), plain.size());
    if (packed.empty())
      return fail((o.product / f.name).string() + " is " + std::to_string(plain.size()) +
                  " bytes, too large for a packed file (under 4 GiB)");
    if (large) std::fprintf(stderr, "%s: %s packed into %zu bytes\n", program.c_str(), f.packed, packed.size());
    if (!write_file(dir / f.packed, packed)) return false;
  }
  return true;
}

// "help.ico" -> "HELP.ICO"; "" when the name is no 8.3 DOS name ending
// in .ICO.
std::string dos_icon_name(const std::string& name) {
  std::string upper;
  for (char c : name) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  std::size_t dot = upper.find('.');
  if (dot == 0 || dot > 8 || upper.substr(dot) != ".ICO") return {};
  for (std::size_t i = 0; i < dot; ++i) {
    char c = upper[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c))) return {};
  }
  return upper;
}

// The first entry of dir, in name order, that mkmedium does not write (the
// packed product files, IOVL.RES, KRM_AICO and the icons in it), as a path
// from dir; "" when there is none. A folder that cannot be listed counts
// as foreign.
std::string foreign_entry(const fs::path& dir) {
  std::string listed = ".";
  try {
    for (const std::string& name : sorted_entries(dir)) {
      const fs::file_status st = fs::symlink_status(dir / name);
      bool ours = fs::is_regular_file(st) && name == "IOVL.RES";
      for (const ProductFile& f : kProduct) ours = ours || (fs::is_regular_file(st) && name == f.packed);
      if (ours) continue;
      if (name != "KRM_AICO" || !fs::is_directory(st)) return name;
      listed = name;
      for (const std::string& icon : sorted_entries(dir / name))
        if (dos_icon_name(icon) != icon || !fs::is_regular_file(fs::symlink_status(dir / name / icon)))
          return name + "/" + icon;
    }
  } catch (const fs::filesystem_error& e) {
    return listed + " (which cannot be listed: " + e.code().message() + ")";
  }
  return "";
}

struct IconSource {
  fs::path from;
  std::string name;  // on the medium
};

// The icons of a folder, by name; every entry must be an icon file.
bool list_icons(const fs::path& dir, std::vector<IconSource>* icons) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail("cannot read the icon folder " + dir.string() + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string(), dos = dos_icon_name(name);
    if (dos.empty()) return fail("icon " + it->path().string() + ": the name is not an 8.3 name ending in .ICO");
    if (!fs::is_regular_file(it->path(), ec)) return fail("icon " + it->path().string() + " is not a file");
    for (const IconSource& i : *icons)
      if (i.name == dos) return fail("icons " + i.from.string() + " and " + it->path().string() + " are both " + dos);
    icons->push_back({it->path(), dos});
  }
  if (ec) return fail("cannot read the icon folder " + dir.string() + ": " + ec.message());
  std::sort(icons->begin(), icons->end(), [](const IconSource& a, const IconSource& b) { return a.name < b.name; });
  return true;
}

// The user's icons keep their modification times, as the installer keeps
// them when it copies the icons.
bool write_icons(const Options& o, const std::vector<IconSource>& icons, const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0755) != 0) return fail("cannot create " + dir.string() + ": " + reason());
  if (o.icons.empty()) {
    for (const NamedBytes& icon : demo_icons())
      if (!write_file(dir / icon.name, icon.bytes)) return false;
    return true;
  }
  for (const IconSource& icon : icons) {
    std::error_code ec;
    fs::copy_file(icon.from, dir / icon.name, ec);
    if (!ec) fs::last_write_time(dir / icon.name, fs::last_write_time(icon.from, ec), ec);
    if (ec)
      return fail("cannot copy " + icon.from.string() + " to " + (dir / icon.name).string() + ": " + ec.message());
  }
  return true;
}

// ---- The floppy image -------------------------------------------------------------

std::uintmax_t clusters(std::uintmax_t bytes) { return (bytes + kCluster - 1) / kCluster * kCluster; }

// What the files of a folder take in a floppy's data area; a folder below
// the root takes its own entries (32 bytes each, with "." and "..").
std::uintmax_t floppy_bytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_directory()) {
      total += clusters(32 * (2 + static_cast<std::uintmax_t>(std::distance(fs::directory_iterator(e.path()), {}))));
      total += floppy_bytes(e.path());
    } else {
      total += clusters(e.file_size());
    }
  }
  return total;
}

// The medium's files, in name order, onto a new 1.44 MB FAT12 floppy image.
bool write_image(const fs::path& medium, const fs::path& image) {
  std::uintmax_t need = floppy_bytes(medium);
  if (need > kFloppyBytes)
    return fail("the medium takes " + std::to_string(need) + " bytes on a floppy; a 1.44 MB floppy holds " +
                std::to_string(kFloppyBytes));
  std::string img = image.string(), error;
  std::vector<std::vector<std::string>> steps = {{"mformat", "-C", "-f", "1440", "-i", img, "::"},
                                                 {"mmd", "-i", img, "::KRM_AICO"}};
  for (const fs::path& dir : {medium, medium / "KRM_AICO"}) {
    std::vector<std::string> copy = {"mcopy", "-i", img, "-m"};
    for (const std::string& name : sorted_entries(dir))
      if (name != "KRM_AICO") copy.push_back((dir / name).string());
    copy.push_back(dir == medium ? "::" : "::KRM_AICO");
    if (copy.size() > 5) steps.push_back(copy);
  }
  for (const auto& argv : steps)
    if (!pc::run_program(argv, &error)) return fail("cannot write the floppy image " + img + ": " + error);
  return true;
}

// ---- The medium ----------------------------------------------------------------------

// Puts the staged folder in place of target. An old one trades places with
// it in one step where the file system can (the staging folder then holds
// the old medium and is removed with it); elsewhere it is moved aside first.
bool replace_folder(Staging* staged, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) {
    if (rename(staged->dir.c_str(), target.c_str()) != 0)
      return fail("cannot rename " + staged->dir.string() + " to " + target.string() + ": " + reason());
    staged->keep = true;
    return true;
  }
  if (renameat2(AT_FDCWD, staged->dir.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // Checked before the medium was made, the folder may have got a file of
    // the user's since: then it trades places back, as it is.
    std::string why = foreign_refusal(target, foreign_entry(staged->dir));
    if (why.empty()) return true;
    if (renameat2(AT_FDCWD, staged->dir.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      staged->keep = true;
      why += "; the old folder is now " + staged->dir.string();
    }
    return fail(why);
  }
  if (errno != EINVAL && errno != ENOSYS)
    return fail("cannot rename " + staged->dir.string() + " to " + target.string() + ": " + reason());
  // The old medium goes into a staging folder of its own. A kill in the
  // moment it is there leaves it, and no later run removes it (.old
  // folders are never swept).
  Staging old;
  if (!make_staging(target, ".old", &old)) return false;
  const fs::path aside = old.dir / target.filename();
  if (rename(target.c_str(), aside.c_str()) != 0) return fail("cannot move " + target.string() + " aside: " + reason());
  // Checked before the medium was made, the folder may have got a file of
  // the user's since: then it goes back as it is.
  std::string why = foreign_refusal(target, foreign_entry(aside));
  if (why.empty() && rename(staged->dir.c_str(), target.c_str()) == 0) {
    staged->keep = true;
    return true;
  }
  if (why.empty()) why = "cannot rename " + staged->dir.string() + " to " + target.string() + ": " + reason();
  if (rename(aside.c_str(), target.c_str()) != 0) {
    old.keep = true;
    why += "; the old medium is now " + aside.string();
  }
  return fail(why);
}

bool write_medium(const Options& o) {
  std::vector<IconSource> icons;
  if (!o.icons.empty() && !list_icons(o.icons, &icons)) return false;
  RgbPicture picture;
  std::string error;
  if (!o.picture.empty() && !regular_file(o.picture)) return false;
  if (!o.picture.empty() && !read_png_picture(o.picture, &picture, &error)) return fail(error);

  Staging medium;
  if (!make_staging(o.out, ".new", &medium) || !pack_product(o, medium.dir) ||
      !write_icons(o, icons, medium.dir / "KRM_AICO"))
    return false;
  ScreenOptions screen;
  screen.picture = o.picture.empty() ? nullptr : &picture;
  screen.dither = o.dither;
  screen.png = o.png.string();
  Bytes pcx;
  if (!render_screen(screen, &pcx, &error)) return fail(error);
  if (!write_file(medium.dir / "IOVL.RES", pcx)) return false;

  Staging image;
  fs::path staged_image;
  if (!o.image.empty()) {
    if (!make_staging(o.image, ".new", &image)) return false;
    staged_image = image.dir / o.image.filename();
    if (!write_image(medium.dir, staged_image)) return false;
  }
  EndSignalsHeld hold;
  if (!replace_folder(&medium, o.out)) return false;
  if (!o.image.empty() && rename(staged_image.c_str(), o.image.c_str()) != 0)
    return fail("cannot rename " + staged_image.string() + " to " + o.image.string() + ": " + reason());
  return true;
}

}  // namespace
}  // namespace mkmedium

int main(int argc, char** argv) {
  using namespace mkmedium;
  // A closed pipe shows as a failed write; a message that cannot be written
  // never changes the exit code.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 0 && argv[0][0]) program = fs::path(argv[0]).filename().string();
  Options o;
  std::string usage(sizeof kUsage + program.size(), '\0');
  switch (parse(argc, argv, &o)) {
    case Parsed::Help:
      usage.resize(static_cast<std::size_t>(std::snprintf(usage.data(), usage.size(), kUsage, program.c_str())));
      return pc::print_stdout(program, usage);
    case Parsed::Version:
      return pc::print_stdout(program, program + " " + PLV3_VERSION + "\n");
    case Parsed::Bad:
      std::fprintf(stderr, "Try '%s --help'.\n", program.c_str());
      return 2;
    case Parsed::Run:
      break;
  }
  // A host failure that the steps do not check one by one (a folder that
  // cannot be listed, no memory for a product file) ends the run as any
  // other failure; the staging folders are removed on the way out.
  try {
    if (!check_targets(&o)) return 1;
    sweep_staging(o.out);
    if (!o.image.empty()) sweep_staging(o.image);
    return write_medium(o) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return 1;
}
