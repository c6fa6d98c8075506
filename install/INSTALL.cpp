// The installer's entry: start-up, the main screen and its checks, the
// installation sequence, directories, copying, drive kinds and the
// AUTOEXEC.BAT update.
#include "INSTALL.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "BMP.h"
#include "COLOR.h"
#include "DECOMP.h"
#include "HARDERR.h"
#include "MAUS.h"
#include "RESOURCE.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "host.h"
#include "pc/keyboard.h"
#include "pc/memory.h"

std::uint8_t globalmaus;
pc::REGPACK RP;

namespace {

// ---- Texts ------------------------------------------------------------------

const char* const FEHLER_msg[2] = {
    "The installation program ended successfully.         ",
    "A VGA Graphics Card is required.     ",
};

const char kDriveHint[] = "The drive must be given as part of the directory name  ";
const char kAutoexecName[] = "AUTOEXEC.BAT";
constexpr char kCtrlZ = 26;       // the end of a text file for DOS
constexpr long kMaxText = 65535;  // the most one _read moves into one block

// ---- Paths ------------------------------------------------------------------

// A directory with room behind it for file names: text holds the directory
// and a backslash (none when it already ends in one, as a root does), and
// each name goes behind position base.
struct PathBuf {
  char text[kPathRoom];
  std::size_t base;
};

// False when the directory leaves no room for a name.
bool PathInit(PathBuf* path, const char* dir) {
  std::size_t n = std::strlen(dir);
  if (n + 2 + 12 >= sizeof path->text) return false;
  std::memcpy(path->text, dir, n);
  if (n == 0 || dir[n - 1] != '\\') path->text[n++] = '\\';
  path->text[n] = '\0';
  path->base = n;
  return true;
}

const char* PathName(PathBuf* path, const char* name) {
  std::snprintf(path->text + path->base, sizeof path->text - path->base, "%s", name);
  return path->text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Letters compared without regard to case, n bytes.
bool SameNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void Upper(char* text) {
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// ---- Main screen ------------------------------------------------------------

const char* const kHelp[5] = {
    "Click here to start installation              ",
    "Click here to abort the installation program             ",
    "Enter a directory name in the form DRIVE:\\DIRECTORY            ",
    "Enter a directory name in the form DRIVE:\\DIRECTORY            ",
    "Check in the HINTs               ",
};

// Every element starts a record, takes the focus, has a hot key and a help text.
constexpr std::uint16_t kElement = EL_START | EL_FOCUSABLE | EL_HOTKEY | EL_HELP;

const std::uint16_t kWords[28] = {
    kElement | EL_INITIAL_FOCUS | EL_BUTTON,
    450,
    519,
    28,
    80,
    0x011f,  // install button, Alt+S
    kElement | EL_BUTTON,
    523,
    592,
    28,
    80,
    pc::kKeyEsc,  // abort button
    kElement | EL_INPUT,
    35,
    123,
    399,
    65,
    'i',  // program directory
    kElement | EL_INPUT,
    35,
    159,
    399,
    65,
    'c',  // icon directory
    kElement | EL_CHECKBOX,
    36,
    187,
    'd',  // AUTOEXEC.BAT check box
};

struct UnpackEntry {
  const char* packed;
  const char* target;
  const char* status;
  int x, y;
};

const UnpackEntry kUnpack[6] = {
    {"KRM.BA~", "KRM.BAT", "Unpack KRM.BA~ ...", 25, 364},
    {"PLAVORK3.EX~", "PLAVORK3.EXE", "Unpack PLAVORK3.EX~ ...", 25, 384},
    {"RESOURCE.KR~", "RESOURCE.KRX", "Unpack RESOURCE.KR~ ...", 25, 404},
    {"WAIT.CO~", "WAIT.COM", "Unpack WAIT.CO~ ...", 323, 364},
    {"PLAVORK3.DO~", "PLAVORK3.DOC", "Unpack PLAVORK3.DO~ ...", 323, 384},
    {"EINSTELL.KR~", "EINSTELL.KRX", "Unpack EINSTELL.KR~ ...", 323, 404},
};

constexpr std::uint32_t kMinFree = 2048000;

// What main keeps for the whole run.
struct Installer {
  char prog[66];
  char icon[66];
  std::uint8_t autoexec;
  std::int16_t origin_x, origin_y;
  std::uint8_t success;
  std::int16_t stop;
  int closing;
  void* data[3];
  ElementTable table;
};

void InitInstaller(Installer* in) {
  std::memset(in, 0, sizeof *in);
  std::strcpy(in->prog, "C:\\PLV3");
  std::strcpy(in->icon, "C:\\PLV3\\KRM_AICO");
  in->autoexec = 1;
  in->data[0] = in->prog;
  in->data[1] = in->icon;
  in->data[2] = &in->autoexec;
  ElementTable& t = in->table;
  t.origin_x = &in->origin_x;
  t.origin_y = &in->origin_y;
  t.count = 5;
  t.state = EL_SET_UP;
  t.help = kHelp;
  t.help_on_hover = 1;
  t.words = kWords;
  t.data = in->data;
}

// ---- Installation sequence --------------------------------------------------

// A failed search found nothing more (18), nothing at all (2), or no icon
// folder (3), which leaves the same on disk as an empty one; any other
// error (a folder the host cannot read, its data error cancelled) is a
// failure of the search.
bool SearchEnded() {
  return pc::_doserrno == pc::kErrFileNotFound || pc::_doserrno == pc::kErrPathNotFound ||
         pc::_doserrno == pc::kErrNoMoreFiles;
}

// Icons: counts the files the pattern finds, then copies each. False after
// a failed copy or search (its message shown).
bool CopyIcons(PathBuf* source, PathBuf* target) {
  std::int16_t bar = 0;
  const char* pattern = PathName(source, "KRM_AICO\\*.ICO");
  source->base += std::strlen("KRM_AICO\\");
  PrintStatus("Copying icons ... ");
  const auto failed = [](const char* name) {
    char msg[70];
    std::snprintf(msg, sizeof msg, "Could not copy icon %s", name);
    ErrorMsg(msg);
    return false;
  };
  int found = 0;
  pc::ffblk blk;
  int r = pc::findfirst(pattern, &blk, 0);
  for (; r == 0; r = pc::findnext(&blk)) ++found;
  if (!SearchEnded()) return failed("*.ICO");
  int copied = 0;
  for (r = pc::findfirst(pattern, &blk, 0); r == 0; r = pc::findnext(&blk)) {
    if (CopyFile(0, 0, 0, 0, PathName(source, blk.ff_name), PathName(target, blk.ff_name), 0) != 0)
      return failed(blk.ff_name);
    ++copied;
    ShowMouse(0);
    Balken(25, 424, 410, 5, copied, found, &bar);
    ShowMouse(1);
  }
  return SearchEnded() || failed("*.ICO");
}

// Writes the icon directory and its NUL at byte 21 of the settings file.
bool PatchSettings(const char* settings, const char* icon) {
  PrintStatus(" Changing system installation file (EINSTELL.KRX) ...");
  bool ok = false;
  int h = pc::_open(settings, pc::O_RDWR);
  if (h != -1) {
    unsigned n = static_cast<unsigned>(std::strlen(icon)) + 1;
    ok = pc::lseek(h, 21, pc::SEEK_SET_) == 21 && pc::_write(h, icon, n) == static_cast<int>(n);
    pc::_close(h);
  }
  if (!ok) ErrorMsg("Could not change system installation (EINSTELL.KRX)       ");
  return ok;
}

// One attempt; the directory buffers themselves are never changed, the
// paths are composed in buffers of their own.
void Installation(Installer* in) {
  PrintStatus("Creating program directory ...      ");
  if (MkDir(in->prog) == -1) {
    ErrorMsg("Unable to create program directory");
    return;
  }
  char cwd[80];
  PathBuf source, target, icons;
  if (!pc::getcwd(cwd, sizeof cwd) || !PathInit(&source, cwd) || !PathInit(&target, in->prog) ||
      !PathInit(&icons, in->icon)) {
    ErrorMsg("Unable to create program directory");
    return;
  }
  for (const UnpackEntry& e : kUnpack) {
    PrintStatus(e.status);
    if (Decomp(e.x, e.y, 112, 5, PathName(&source, e.packed), PathName(&target, e.target)) != 0) {
      char msg[70];
      std::snprintf(msg, sizeof msg, "Could not unpack file %s", e.packed);
      ErrorMsg(msg);
      return;
    }
  }
  if (!PatchSettings(target.text, in->icon)) return;
  PrintStatus("Creating icon directory ...            ");
  if (MkDir(in->icon) == -1) {
    ErrorMsg("Unable to create icon directory         ");
    return;
  }
  if (!CopyIcons(&source, &icons)) return;
  in->success = 1;
  in->stop = 1;
  if (in->autoexec == 1)
    AutoexecUpdate(in->prog);
  else
    ClearStatus();
}

// "X:\" at the start; a shorter text has none (the bytes behind its NUL
// may be left over from a longer one).
bool HasDrive(const char* dir) { return std::strlen(dir) >= 3 && dir[1] == ':' && dir[2] == '\\'; }

// The checks before an installation; true when all pass.
bool Checks(const Installer* in) {
  if (!HasDrive(in->prog) || !HasDrive(in->icon)) {
    Hinweis(kDriveHint);
    return false;
  }
  pc::dfree df;
  pc::getdfree(static_cast<unsigned char>(in->prog[0] - 64), &df);
  if (df.df_sclus == 0xFFFF) {
    ErrorMsg("Error in detecting free disk space");
    return false;
  }
  std::uint32_t free_bytes = static_cast<std::uint32_t>(df.df_avail) * df.df_bsec * df.df_sclus;
  if (free_bytes < kMinFree) {
    ErrorMsg("Not enough free disk space (min. 2 MByte)");
    return false;
  }
  if (std::strcmp(in->prog, in->icon) == 0) {
    Hinweis("Program and icon directories must be separate        ");
    return false;
  }
  return true;
}

void Dispatch(Installer* in, int result) {
  switch (result) {
    case 0:
      if (Checks(in)) Installation(in);
      break;
    case 1:
      in->stop = 1;
      break;
    case 2:
      Upper(in->prog);
      in->table.state = EL_REDRAW;
      break;
    case 3:
      Upper(in->icon);
      in->table.state = EL_REDRAW;
      break;
    default:
      break;
  }
}

// Graphics in the 640 x 480 x 16 mode; false (closing message 1) otherwise.
bool StartGraphics(Installer* in) {
  in->closing = 1;
  if (pc::registerbgidriver(pc::EGAVGA_driver) < 0) return false;
  int driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  if (pc::graphresult() != pc::grOk) return false;
  if (pc::getgraphmode() != pc::VGAHI) {
    pc::closegraph();
    return false;
  }
  in->closing = 0;
  return true;
}

// ---- AUTOEXEC.BAT -----------------------------------------------------------

// End of the line that starts at p: the next CR or LF, or the text's end.
long LineEnd(const char* text, long length, long p) {
  while (p < length && !IsLineEnd(text[p])) ++p;
  return p;
}

// Start of the line after the one ending at e, or -1 when e is the text's end.
long NextLine(const char* text, long length, long e) {
  if (e >= length) return -1;
  if (text[e] == '\r' && e + 1 < length && text[e + 1] == '\n') return e + 2;
  return e + 1;
}

// For a PATH statement on [s, e): where the new entry goes (behind the word
// PATH, its blanks and an "=" with its blanks), else -1.
long PathStatement(const char* text, long s, long e) {
  long p = s;
  while (p < e && IsBlank(text[p])) ++p;
  if (p < e && text[p] == '@') {
    ++p;
    while (p < e && IsBlank(text[p])) ++p;
  }
  if (e - p > 3 && SameNoCase(text + p, "SET", 3) && IsBlank(text[p + 3])) {
    p += 3;
    while (p < e && IsBlank(text[p])) ++p;
  }
  if (e - p < 4 || !SameNoCase(text + p, "PATH", 4)) return -1;
  p += 4;
  if (p < e && text[p] == ';') return p;  // "PATH;": the entries follow the semicolon
  if (p < e && text[p] != '=' && !IsBlank(text[p])) return -1;
  while (p < e && IsBlank(text[p])) ++p;
  if (p < e && text[p] == '=') {
    ++p;
    while (p < e && IsBlank(text[p])) ++p;
  }
  return p;
}

// Length of an entry without one trailing backslash; a root keeps its
// backslash, since a bare drive ("D:") is that drive's current directory.
long EntryLength(const char* entry, long n) {
  bool root = n == 3 && entry[1] == ':';
  return n > 0 && entry[n - 1] == '\\' && !root ? n - 1 : n;
}

// Whether one of the ";"-separated entries of [p, e) names dir.
bool DirPresent(const char* text, long p, long e, const char* dir) {
  long dn = EntryLength(dir, static_cast<long>(std::strlen(dir)));
  while (p <= e) {
    long q = p;
    while (q < e && text[q] != ';') ++q;
    long a = p, b = q;
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && IsBlank(text[b - 1])) --b;
    if (EntryLength(text + a, b - a) == dn && SameNoCase(text + a, dir, static_cast<std::size_t>(dn))) return true;
    p = q + 1;
  }
  return false;
}

// Opens a gap of n bytes at p.
void Insert(char* text, long length, long p, const char* bytes, long n) {
  std::memmove(text + p + n, text + p, static_cast<std::size_t>(length - p));
  std::memcpy(text + p, bytes, static_cast<std::size_t>(n));
}

// Where a new PATH line goes when there is none: the start of the line
// after the first "ECHO OFF", else the start of the text; -1 when ECHO OFF
// stands on the last line without a line end.
long NewLinePoint(const char* text, long length) {
  for (long s = 0; s >= 0;) {
    long e = LineEnd(text, length, s);
    if (strnistr(text + s, "ECHO OFF", static_cast<std::uint16_t>(e - s))) return NextLine(text, length, e);
    s = NextLine(text, length, e);
  }
  return 0;
}

// Whether the file at path holds exactly the length bytes of text.
bool SameAsFile(const char* path, const char* text, long length) {
  int h = pc::_open(path, pc::O_RDONLY);
  if (h == -1) return false;
  bool same = pc::filelength(h) == length;
  char chunk[512];
  for (long done = 0; same && done < length;) {
    unsigned want = static_cast<unsigned>(std::min<long>(length - done, sizeof chunk));
    int n = pc::_read(h, chunk, want);
    same = n > 0 && std::memcmp(chunk, text + done, static_cast<std::size_t>(n)) == 0;
    done += n;
  }
  return pc::_close(h) == 0 && same;
}

// The open file holds the length bytes of text and nothing more.
bool WriteText(int h, const char* text, long length) {
  return pc::lseek(h, 0, pc::SEEK_SET_) == 0 && pc::_write(h, text, static_cast<unsigned>(length)) == length &&
         pc::_write(h, text, 0) == 0;
}

// The whole of the file at path in a block of its own (free it), its size
// in *length; nullptr when there is no such file or it cannot be read.
char* ReadWhole(const char* path, long* length) {
  int h = pc::_open(path, pc::O_RDONLY);
  if (h == -1) return nullptr;
  long n = pc::filelength(h);
  char* text = n >= 0 && n <= kMaxText ? static_cast<char*>(pc::malloc(static_cast<std::size_t>(n) + 1)) : nullptr;
  if (text && pc::_read(h, text, static_cast<unsigned>(n)) != n) {
    pc::free(text);
    text = nullptr;
  }
  pc::_close(h);
  *length = n;
  return text;
}

// Saves the text as the backup at path and reads it back: false (its
// message shown) unless the backup holds the whole text. An older backup
// that the new one failed to replace gets its own text back.
bool WriteBackup(const char* path, const char* text, long length) {
  long old_length = 0;
  char* old = ReadWhole(path, &old_length);
  int b = pc::_creat(path, pc::FA_ARCH);
  if (b == -1) {
    pc::free(old);
    ErrorMsg("Could not create AUTOEXEC.BAK     ");
    return false;
  }
  bool ok = pc::_write(b, text, static_cast<unsigned>(length)) == length;
  ok = pc::_close(b) == 0 && ok && SameAsFile(path, text, length);
  int h = !ok && old ? pc::_open(path, pc::O_WRONLY) : -1;
  if (h != -1) {
    WriteText(h, old, old_length);
    pc::_close(h);
  }
  pc::free(old);
  if (!ok) ErrorMsg("Could not write AUTOEXEC.BAK       ");
  return ok;
}

// Reads the open batch file, saves it as AUTOEXEC.BAK beside it and, once
// the backup holds the whole text, writes it back changed; a failed write
// puts the old text back. A file too large for one block is left alone.
void ReadAutoexecAndChange(int h, const char* path, long length, const char* dir) {
  long dn = static_cast<long>(std::strlen(dir));
  if (length + AutoexecRoom(dn) > kMaxText) {
    ErrorMsg("AUTOEXEC.BAT is too large to be changed");
    return;
  }
  char* text = static_cast<char*>(pc::malloc(static_cast<std::size_t>(length + AutoexecRoom(dn))));
  if (!text) {
    ErrorMsg("Not enough memory to change AUTOEXEC.BAT      ");
    return;
  }
  if (pc::_read(h, text, static_cast<unsigned>(length)) != length) {
    ErrorMsg("Could not read AUTOEXEC.BAT    ");
    pc::free(text);
    return;
  }
  char backup[kPathRoom];
  std::snprintf(backup, sizeof backup, "%.*sAUTOEXEC.BAK",
                static_cast<int>(std::strlen(path) - std::strlen(kAutoexecName)), path);
  if (WriteBackup(backup, text, length)) {
    long at = 0;
    long changed = AutoexecText(text, length, dir, &at);
    if (!WriteText(h, text, changed)) {
      ErrorMsg("Could not write AUTOEXEC.BAT       ");
      std::memmove(text + at, text + at + (changed - length), static_cast<std::size_t>(length - at));
      WriteText(h, text, length);
    }
  }
  pc::free(text);
}

// The batch file: the boot drive's root by COMSPEC, else the first drive
// from C: on that is no diskette drive and holds one.
void LocateAutoexec(char* path, std::size_t room) {
  const char* comspec = pc::getenv("COMSPEC");
  if (comspec) {
    std::snprintf(path, room, "%.3s%s", comspec, kAutoexecName);
    return;
  }
  std::snprintf(path, room, "C:\\%s", kAutoexecName);
  for (int d = 2; d < 26; ++d) {
    if (ExistLaufwerk(d) != 0) continue;
    int kind = Laufwerksart(d);
    if (kind == kDriveDiskette525 || kind == kDriveDiskette) continue;
    std::snprintf(path, room, "%c:\\%s", 'A' + d, kAutoexecName);
    if (pc::access(path, 0) == 0) return;
  }
}

}  // namespace

// ---- AUTOEXEC.BAT -----------------------------------------------------------

long AutoexecText(char* text, long length, const char* dir, long* at) {
  long dn = static_cast<long>(std::strlen(dir));
  // DOS reads the text up to the first Ctrl-Z; what follows stays as it is.
  const void* eof = std::memchr(text, kCtrlZ, static_cast<std::size_t>(length));
  long end = eof ? static_cast<const char*>(eof) - text : length;
  long p = -1;
  for (long s = 0; s >= 0 && p < 0;) {
    long e = LineEnd(text, end, s);
    p = PathStatement(text, s, e);
    if (p >= 0) {
      if (DirPresent(text, p, e, dir)) p = -2;
      break;
    }
    s = NextLine(text, end, e);
  }
  if (at) *at = p < 0 ? 0 : p;
  if (p == -2) return length;
  if (p >= 0) {
    // A PATH without "=" or entries ("PATH", "PATH;") gets its "=" so that
    // the entry is not glued to the word.
    bool bare = SameNoCase(text + p - 4, "PATH", 4) && (p == end || IsLineEnd(text[p]) || text[p] == ';');
    bool semicolon = p < end && text[p] == ';';
    if (bare) Insert(text, length++, p++, "=", 1);
    Insert(text, length, p, dir, dn);
    if (semicolon) return length + dn;
    Insert(text, length + dn, p + dn, ";", 1);
    return length + dn + 1;
  }
  p = NewLinePoint(text, end);
  long added = 0;
  if (p < 0) {
    Insert(text, length, end, "\r\n", 2);
    added = 2;
    p = end + 2;
  }
  if (at) *at = p - added;
  Insert(text, length + added, p, "PATH ", 5);
  Insert(text, length + added + 5, p + 5, dir, dn);
  Insert(text, length + added + 5 + dn, p + 5 + dn, "\r\n", 2);
  return length + added + dn + 7;
}

void AutoexecUpdate(const char* dir) {
  PrintStatus("   Changing file AUTOEXEC.BAT ...");
  char path[kPathRoom];
  LocateAutoexec(path, sizeof path);
  if (pc::access(path, 0) != 0) {
    ErrorMsg("Could not find AUTOEXEC.BAT     ");
  } else {
    int h = pc::_open(path, pc::O_RDWR);
    if (h == -1) {
      ErrorMsg("Could not open AUTOEXEC.BAT     ");
    } else {
      long length = pc::filelength(h);
      if (length < 0)
        ErrorMsg("Could not read AUTOEXEC.BAT    ");
      else
        ReadAutoexecAndChange(h, path, length, dir);
      pc::_close(h);
    }
  }
  ClearStatus();
}

// ---- Directories, copying and drives ----------------------------------------

int MkDir(const char* path) {
  if (pc::access(path, 0) == 0) return 1;
  std::size_t n = std::strlen(path);
  if (n >= static_cast<std::size_t>(kPathRoom)) return -1;
  char built[kPathRoom] = "";
  std::size_t b = 0;
  bool first = true;
  for (std::size_t i = 0; i < n;) {
    if (path[i] == '\\') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && path[j] != '\\') ++j;
    if (!first) built[b++] = '\\';
    std::memcpy(built + b, path + i, j - i);
    b += j - i;
    built[b] = '\0';
    if (!first && pc::access(built, 0) != 0 && pc::mkdir(built) != 0) return -1;
    first = false;
    i = j;
  }
  return 0;
}

namespace {

// A target that must not stay: its read-only bit goes first, as DOS
// deletes no read-only file.
void RemoveTarget(const char* target) {
  pc::_chmod(target, 1, 0);
  pc::unlink(target);
}

}  // namespace

int CopyFile(int x, int y, int width, int height, const char* source, const char* target, std::uint8_t show_bar) {
  int attrib = pc::_chmod(source, 0);
  int s = pc::open(source, pc::O_RDONLY | pc::O_BINARY);
  if (s == -1) return -1;
  pc::ftime stamp{};
  pc::getftime(s, &stamp);
  // A target that is the source itself, however the paths spell it, is
  // copied already: creating it would empty the source. A target that
  // cannot be looked at (its critical error cancelled) is not created.
  int same = 0;
  unsigned looked = pc::_dos_samefile(source, target, &same);
  if (looked != 0 || same) {
    pc::close(s);
    return looked != 0 ? -3 : 0;
  }
  // An earlier copy of a read-only source is read-only too: it is made
  // writable so that it can be created anew, and stays as it was when
  // that fails.
  int old = pc::_chmod(target, 0);
  bool cleared = old != -1 && (old & pc::FA_RDONLY);
  int keep = pc::FA_RDONLY | pc::FA_HIDDEN | pc::FA_SYSTEM | pc::FA_ARCH;
  int t = -1;
  if (!cleared || pc::_chmod(target, 1, old & ~pc::FA_RDONLY) != -1) {
    t = pc::_creat(target, attrib == -1 ? pc::FA_ARCH : attrib & keep);
    if (t == -1 && cleared) pc::_chmod(target, 1, old);
  }
  if (t == -1) {
    pc::close(s);
    return -3;
  }
  constexpr unsigned kChunk = 32750;
  char* buf = static_cast<char*>(pc::malloc(kChunk));
  // A failed copy: both files closed, the target removed, the buffer freed.
  const auto fail = [&](int result) {
    pc::close(s);
    pc::close(t);
    RemoveTarget(target);
    pc::free(buf);
    return result;
  };
  if (!buf) return fail(-4);
  long total = pc::filelength(s);
  long written = 0;
  std::int16_t progress = 0;
  int got = 0, put = 0;
  if (total > 0) {
    do {
      got = pc::read(s, buf, kChunk);
      if (got == -1) return fail(-5);
      put = got > 0 ? pc::write(t, buf, static_cast<unsigned>(got)) : 0;
      if (put == -1) return fail(-6);
      written += put;
      if (show_bar == 1) {
        ShowMouse(0);
        Balken(x, y, width, height, written, total, &progress);
        ShowMouse(1);
      }
    } while (got > 0 && put == got);
  }
  int closed_source = pc::close(s);
  pc::setftime(t, &stamp);
  int closed_target = pc::close(t);
  pc::free(buf);
  if (put < got || closed_source != 0 || closed_target != 0) {
    RemoveTarget(target);
    return -7;
  }
  return 0;
}

namespace {

// The interrupts and functions the drive queries call.
constexpr int kBiosDisk = 0x13;
constexpr int kDos = 0x21;
constexpr int kMultiplex = 0x2F;
constexpr std::uint16_t kDriveParameters = 0x0800;      // BIOS disk: drive type in BL
constexpr std::uint16_t kIoctlRemovable = 0x4408;       // DOS IOCTL: AX 0 removable, 1 fixed
constexpr std::uint16_t kIoctlRemote = 0x4409;          // DOS IOCTL: bit 12 of DX set when remote
constexpr std::uint16_t kCdromDriveCheck = 0x150B;      // CD-ROM extension: BX ADADh when present, AX 0 not its drive
constexpr std::uint16_t kDriveParameterBlock = 0x3200;  // DOS: the block at DS:BX, AL FFh on failure
constexpr std::uint16_t kInvalidDrive = 15;             // DOS error code
constexpr std::uint16_t kUnsupported = 1;               // DOS error code: the driver cannot answer
constexpr std::uint16_t kRemoteBit = 0x1000;
constexpr std::uint16_t kCdromPresent = 0xADAD;

}  // namespace

int DriveSize(int drive) {
  RP.r_ax = kDriveParameters;
  RP.r_dx = static_cast<std::uint16_t>(drive);
  pc::intr(kBiosDisk, &RP);
  if (RP.r_flags & pc::kCarry) return 1;
  return RP.r_bx & 0xFF;
}

int ExistLaufwerk(int drive) {
  RP.r_ax = kIoctlRemovable;
  RP.r_bx = static_cast<std::uint16_t>(drive + 1);
  pc::intr(kDos, &RP);
  if (RP.r_ax == kInvalidDrive) return -1;
  if (drive < 2 && DriveSize(drive) == 0) return -1;
  return 0;
}

int Laufwerksart(int drive) {
  RP.r_ax = kIoctlRemote;
  RP.r_bx = static_cast<std::uint16_t>(drive + 1);
  RP.r_dx = 0;
  pc::intr(kDos, &RP);
  if (RP.r_flags & pc::kCarry) return kDriveUnknown;
  if (RP.r_dx & kRemoteBit) {
    RP.r_ax = kCdromDriveCheck;
    RP.r_bx = 0;
    RP.r_cx = static_cast<std::uint16_t>(drive);
    pc::intr(kMultiplex, &RP);
    return RP.r_bx == kCdromPresent && RP.r_ax == 0 ? kDriveNetwork : kDriveRemote;
  }
  RP.r_ax = kIoctlRemovable;
  RP.r_bx = static_cast<std::uint16_t>(drive + 1);
  pc::intr(kDos, &RP);
  if (RP.r_flags & pc::kCarry) {
    // Sector 0 into a buffer big enough for the largest DOS sector.
    static std::uint8_t sector[4096];
    if (RP.r_ax == kUnsupported && pc::absread(drive, 1, 0, sector) == 0 && std::memcmp(sector + 3, "K_K_VOL", 7) == 0)
      return kDriveKkVol;
    return kDriveUnknown;
  }
  if (RP.r_ax == 0) {
    int type = DriveSize(drive);
    return type == 1 || type == 2 ? kDriveDiskette525 : kDriveDiskette;
  }
  RP.r_ax = kDriveParameterBlock;
  RP.r_dx = static_cast<std::uint16_t>(drive + 1);
  pc::intr(kDos, &RP);
  const auto* dpb = static_cast<const std::uint8_t*>(pc::MK_FP(RP.r_ds, RP.r_bx));
  if ((RP.r_ax & 0xFF) == 0xFF || !dpb) return kDriveUnknown;
  return dpb[4] == 0 ? kDriveFixedOneSector : kDriveFixed;  // sectors per cluster - 1
}

const char* strnistr(const char* text, const char* pattern, std::uint16_t bound) {
  std::int32_t n = static_cast<std::int32_t>(std::strlen(pattern));
  for (std::int32_t i = 0; text[i] != '\0' && i <= static_cast<std::int32_t>(bound) - n; ++i)
    if (SameNoCase(text + i, pattern, static_cast<std::size_t>(n))) return text + i;
  return nullptr;
}

// ---- Entry ------------------------------------------------------------------

std::vector<std::string> pc::medium_files() {
  std::vector<std::string> files = {"IOVL.RES"};
  for (const UnpackEntry& e : kUnpack) files.push_back(e.packed);
  files.push_back("KRM_AICO");
  return files;
}

pc::ProgramIdentity pc::program_identity() { return {"install", "plv3-install", "PLV3 setup"}; }

int pc::program_main() {
  Installer in;
  InitInstaller(&in);
  ResetStatusLatch();  // free at program start, also when the program runs again in one process
  if (StartGraphics(&in)) {
    SetPal();
    pc::harderr(CritHandler);
    globalmaus = InitMouse() != 0 ? 1 : 0;
    MouseArt(&maus_pfeil);
    MSpeed(8);
    PCX_Window(&in.origin_x, &in.origin_y, "IOVL.RES");
    ShowMouse(1);
    while (in.stop == 0) Dispatch(&in, __CheckMousepos(&in.table));
    pc::closegraph();
  }
  pc::puts(FEHLER_msg[in.closing]);
  if (in.success == 1) {
    pc::setdisk(in.prog[0] - 'A');
    pc::chdir(in.prog);
  }
  return in.success;
}
