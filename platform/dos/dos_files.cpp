// Files by handle and by stream over the drives' host folders.
//
// A handle remembers its drive and DOS path, so that every read and write
// passes the drive's gate (medium, protection, faults) at the time it is
// made. A handle without a host file stands for an operation whose
// critical error was ignored: it reads nothing and takes every write. A
// write whose own critical error was ignored moves the position all the
// same.
// A change through a handle whose host file has links outside the drive
// goes to a private copy of the file, made first.
//
// A file that a call creates or truncates is written to a private host
// file beside it and renamed into place at its last close, or when the
// program ends (dos_program_end), so that a kill at any moment leaves each
// file with its old contents or with those of its last close. Meanwhile
// DOS sees it under its own name, with the private file's size, date and
// attributes (staged_names, staged_look).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/internal/disk_image.h"
#include "dos/internal/dos_state.h"

namespace pc {

using namespace dosi;

namespace {

constexpr int kHandles = 20;                                 // the DOS default of FILES=20
constexpr int kFirstHandle = 5;                              // 0 to 4 are the standard devices
constexpr unsigned kModeRead = 0x0100, kModeWrite = 0x0080;  // open()'s mode bits

struct Handle {
  bool used = false;
  int fd = -1;     // -1: no host file
  int drive = -1;  // -1: a host file of a tool, outside every drive
  std::string path;
  std::string host;  // the host file's path, symlinks resolved (a staged file's private file)
  bool can_read = false, can_write = false, append = false;
};

Handle handles[kHandles];

// A file being written in place of another: the private host file and the
// host path it goes to, with the number of handles open on it.
struct Staged {
  std::string temp, final;
  bool fresh = false;  // no file of that name before: none may come meanwhile
  int users = 0;
};
std::vector<Staged> staged;

Staged* staged_temp(const std::string& temp) {
  for (Staged& st : staged)
    if (st.temp == temp) return &st;
  return nullptr;
}

Staged* staged_final(const std::string& final) {
  for (Staged& st : staged)
    if (st.final == final) return &st;
  return nullptr;
}

void unstage(const Staged* st) { staged.erase(staged.begin() + (st - staged.data())); }

// A handle closes: the last one on a staged file puts it in place.
int release(const Handle& h) {
  Staged* st = h.fd >= 0 ? staged_temp(h.host) : nullptr;
  if (!st || --st->users > 0) return 0;
  int r = hostfs::commit_staged(st->temp, st->final, st->fresh);
  // The name was there for DOS all along; the folder's names take its new stamp.
  std::size_t slash = st->final.rfind('/');
  folder_added(st->final.substr(0, slash), st->final.substr(slash + 1));
  unstage(st);
  return r;
}

Handle* get(int h) {
  if (h < 0 || h >= kHandles || !handles[h].used) {
    fail(kErrBadHandle);
    return nullptr;
  }
  return &handles[h];
}

int new_handle(const Handle& proto) {
  for (int h = kFirstHandle; h < kHandles; ++h) {
    if (handles[h].used) continue;
    handles[h] = proto;
    handles[h].used = true;
    return h;
  }
  if (proto.fd >= 0) hostfs::close_file(proto.fd);
  return fail(kErrTooManyFiles);
}

// Bytes given back to a free= drive when a file shrinks or goes.
void give_back(int drive, long long bytes) {
  Drive& d = state().drives[drive];
  if (d.quota >= 0 && bytes > 0) d.room = std::min(d.quota, d.room + bytes);
}

// Before a change through the handle: a host file linked elsewhere too is
// replaced in the drive by a private copy. False (access denied) when the
// file is not the drive's entry any more or the copy cannot be made.
bool own(Handle* h) {
  hostfs::Link link = h->drive < 0 ? hostfs::Link::Own : hostfs::link_state(h->fd, h->host);
  if (link == hostfs::Link::Own) return true;
  long long at = hostfs::seek_fd(h->fd, 0, 1);
  int fresh = -1;
  bool ok = link == hostfs::Link::Shared && at >= 0 && hostfs::make_private(h->host) == 0 &&
            (fresh = hostfs::open_file(h->host, h->can_write)) >= 0 && hostfs::replace_fd(h->fd, fresh) == 0 &&
            hostfs::seek_fd(h->fd, at, 0) == at;
  if (!ok) fail(kErrAccessDenied);
  return ok;
}

struct How {
  bool read = false, write = false, create = false, truncate = false, excl = false, append = false;
  int attrib = 0;  // DOS attributes of a new file
};

int open_dos(const char* path, const How& how) {
  DosPath p;
  if (int e = parse_path(path, &p)) return fail(e);
  std::string name = p.text();
  Handle h;
  h.drive = p.drive;
  h.path = name;
  h.can_read = how.read;
  h.can_write = how.write;
  h.append = how.append;
  Go go = gate(p.drive, Op::Query, name);
  if (go == Go::Fail) return -1;
  if (go == Go::Skip) return new_handle(h);
  Place place;
  if (int e = locate(p, &place)) return fail(e);
  bool exists = place.node.kind != hostfs::Node::Absent;
  if (place.node.kind == hostfs::Node::Dir) return fail(kErrAccessDenied);
  if (!exists && !how.create) return fail(kErrFileNotFound);
  if (exists && how.excl) return fail(kErrFileExists);
  bool creating = how.create && (!exists || how.truncate);
  go = gate(p.drive, creating ? Op::Create : Op::Open, name);
  if (go == Go::Fail) return -1;
  if (go == Go::Skip) return new_handle(h);
  if (exists && (how.write || how.truncate) && !place.node.writable) return fail(kErrAccessDenied);
  std::string host = exists ? place.node.path : place.dir + "/" + place.host_name;
  Staged* st = exists ? staged_temp(host) : nullptr;
  int fd;
  if (st || !(creating || how.truncate)) {
    // An open file in place, or a staged one again (truncated in place: it
    // is private).
    fd = hostfs::open_file(host, how.write || how.truncate);
    if (fd >= 0 && st && how.truncate) hostfs::truncate_file(fd);
  } else {
    std::string temp;
    // A host entry that DOS does not see (a link out of the drive, say)
    // is never replaced by a new file.
    fd = !exists && hostfs::entry_exists(host) ? -EEXIST : hostfs::stage_file(host, &temp);
    if (fd >= 0) {
      staged.push_back({temp, host, !exists});
      st = &staged.back();
      host = temp;
    }
  }
  if (fd < 0) return fail(hostfs::dos_error(fd));
  if (st) ++st->users;
  if (!exists) folder_added(place.dir, place.host_name);
  h.fd = fd;
  h.host = host;
  if (exists && how.truncate) give_back(p.drive, place.node.size);
  if (creating) {
    hostfs::set_dos_attr_bits(host, (how.attrib & (FA_HIDDEN | FA_SYSTEM)) | FA_ARCH);
    if (how.attrib & FA_RDONLY) hostfs::set_writable(host, false);
  }
  return new_handle(h);
}

// Checks a handle for reading or writing; nullptr (with the error) when the
// call cannot go on, with skip set when it is to report success unchanged.
Handle* use(int handle, bool writing, bool* skip) {
  Handle* h = get(handle);
  *skip = false;
  if (!h) return nullptr;
  if (!(writing ? h->can_write : h->can_read)) {
    fail(kErrAccessDenied);
    return nullptr;
  }
  Go go = h->fd < 0 || h->drive < 0 ? Go::On : gate(h->drive, writing ? Op::Write : Op::Read, h->path);
  if (go == Go::Fail) return nullptr;
  *skip = go == Go::Skip || h->fd < 0;
  return h;
}

}  // namespace

int open(const char* path, int access, unsigned mode) {
  How how;
  how.write = (access & (O_WRONLY | O_RDWR)) != 0;
  how.read = !how.write || (access & O_RDWR) != 0;
  how.create = (access & O_CREAT) != 0;
  how.truncate = (access & O_TRUNC) != 0;
  how.excl = how.create && (access & O_EXCL) != 0;
  how.append = (access & O_APPEND) != 0;
  if ((mode & kModeRead) && !(mode & kModeWrite)) how.attrib = FA_RDONLY;
  return open_dos(path, how);
}

int _open(const char* path, int oflags) { return open(path, oflags & (O_RDONLY | O_WRONLY | O_RDWR)); }

int _creat(const char* path, int attrib) {
  if (attrib & (FA_DIREC | FA_LABEL)) return fail(kErrAccessDenied);
  How how;
  how.read = how.write = how.create = how.truncate = true;
  how.attrib = attrib;
  return open_dos(path, how);
}

int read(int handle, void* buf, unsigned len) {
  bool skip;
  Handle* h = use(handle, false, &skip);
  if (!h) return -1;
  if (skip) return 0;
  long long n = hostfs::read_fd(h->fd, buf, len);
  return n < 0 ? fail(hostfs::dos_error(static_cast<int>(n))) : static_cast<int>(n);
}

int _read(int handle, void* buf, unsigned len) { return read(handle, buf, len); }

int write(int handle, const void* buf, unsigned len) {
  bool skip;
  Handle* h = use(handle, true, &skip);
  if (!h) return -1;
  // Ignored, the bytes count as written: the position moves past them, as
  // in DOS, and a cut at the position after it keeps what the file held.
  if (skip && h->fd >= 0) hostfs::seek_fd(h->fd, len, 1);
  if (skip || len == 0) return static_cast<int>(len);
  if (!own(h)) return -1;
  if (h->append) hostfs::seek_fd(h->fd, 0, 2);
  long long take = len;
  Drive* d = h->drive >= 0 ? &state().drives[h->drive] : nullptr;
  long long size = hostfs::size_fd(h->fd);
  if (d && d->quota >= 0) {
    long long end = hostfs::seek_fd(h->fd, 0, 1) + take;
    take -= std::max(0LL, end - std::max(size, 0LL) - d->room);
    if (take <= 0) return 0;  // the disk is full
  }
  long long n = hostfs::write_fd(h->fd, buf, static_cast<std::size_t>(take));
  if (n < 0) return fail(hostfs::dos_error(static_cast<int>(n)));
  if (d && d->quota >= 0) d->room -= std::max(0LL, hostfs::size_fd(h->fd) - size);
  return static_cast<int>(n);
}

// As DOS function 40h: no bytes to write cut the file at its position.
int _write(int handle, const void* buf, unsigned len) {
  if (len > 0) return write(handle, buf, len);
  bool skip;
  Handle* h = use(handle, true, &skip);
  if (!h) return -1;
  if (skip) return 0;
  if (!own(h)) return -1;
  long long at = hostfs::seek_fd(h->fd, 0, 1), size = hostfs::size_fd(h->fd);
  // A position beyond the end grows the file, within the room of a free= drive.
  Drive* d = h->drive >= 0 ? &state().drives[h->drive] : nullptr;
  if (d && d->quota >= 0 && at - size > d->room) return 0;
  if (int r = hostfs::truncate_at(h->fd, at); r < 0) return fail(hostfs::dos_error(r));
  if (d && d->quota >= 0) d->room = std::min(d->quota, d->room + size - at);
  return 0;
}

long lseek(int handle, long offset, int whence) {
  Handle* h = get(handle);
  if (!h) return -1;
  if (whence < SEEK_SET_ || whence > SEEK_END_) return fail(kErrInvalidFunction);
  if (h->fd < 0) return 0;
  long long r = hostfs::seek_fd(h->fd, offset, whence);
  return r < 0 ? fail(kErrInvalidFunction) : static_cast<long>(r);
}

int close(int handle) {
  Handle* h = get(handle);
  if (!h) return -1;
  Go go = h->fd < 0 || h->drive < 0 ? Go::On : gate(h->drive, Op::Close, h->path);
  int r = 0;
  if (h->fd >= 0) {
    hostfs::close_file(h->fd);
    r = release(*h);
  }
  *h = Handle{};
  if (r < 0) return fail(hostfs::dos_error(r));
  return go == Go::Fail ? -1 : 0;
}

int _close(int handle) { return close(handle); }

long filelength(int handle) {
  Handle* h = get(handle);
  if (!h) return -1;
  return h->fd < 0 ? 0 : static_cast<long>(hostfs::size_fd(h->fd));
}

int getftime(int handle, ftime* stamp) {
  Handle* h = get(handle);
  if (!h) return -1;
  std::uint32_t s = hostfs::dos_stamp(h->fd < 0 ? 0 : hostfs::mtime_fd(h->fd));
  stamp->ft_tsec = s & 0x1F;
  stamp->ft_min = (s >> 5) & 0x3F;
  stamp->ft_hour = (s >> 11) & 0x1F;
  stamp->ft_day = (s >> 16) & 0x1F;
  stamp->ft_month = (s >> 21) & 0x0F;
  stamp->ft_year = (s >> 25) & 0x7F;
  return 0;
}

int setftime(int handle, ftime* stamp) {
  Handle* h = get(handle);
  if (!h) return -1;
  Go go = h->fd < 0 || h->drive < 0 ? Go::On : gate(h->drive, Op::Change, h->path);
  if (go == Go::Fail) return -1;
  if (go == Go::Skip || h->fd < 0) return 0;
  if (!own(h)) return -1;
  std::uint32_t s = stamp->ft_tsec | stamp->ft_min << 5 | stamp->ft_hour << 11 | stamp->ft_day << 16 |
                    stamp->ft_month << 21 | static_cast<std::uint32_t>(stamp->ft_year) << 25;
  int r = hostfs::set_mtime_fd(h->fd, hostfs::from_dos_stamp(s));
  return r < 0 ? fail(hostfs::dos_error(r)) : 0;
}

// ---- Streams ---------------------------------------------------------------

struct FILE {
  int handle = -1;
  bool used = false, error = false, eof = false;
  enum { Idle, Reading, Writing } mode = Idle;
  unsigned char buf[512];
  std::size_t pos = 0, len = 0;
};

namespace {

FILE streams[kHandles];

FILE* new_stream(int handle) {
  if (handle < 0) return nullptr;
  for (FILE& f : streams) {
    if (f.used) continue;
    f = FILE{};
    f.used = true;
    f.handle = handle;
    return &f;
  }
  close(handle);
  fail(kErrTooManyFiles);
  return nullptr;
}

struct StreamMode {
  char kind;  // 'r', 'w', 'a'
  bool plus;
};

bool stream_mode(const char* mode, StreamMode* out) {
  if (!mode || !std::strchr("rwa", mode[0]) || mode[0] == '\0') return false;
  out->kind = mode[0];
  out->plus = false;
  for (const char* c = mode + 1; *c; ++c) {
    if (*c == '+')
      out->plus = true;
    else if (*c != 'b' && *c != 't')
      return false;
  }
  return true;
}

int flush(FILE* f) {
  int r = 0;
  if (f->mode == FILE::Writing && f->len > 0 &&
      write(f->handle, f->buf, static_cast<unsigned>(f->len)) != static_cast<int>(f->len)) {
    f->error = true;
    r = -1;
  }
  if (f->mode == FILE::Reading && f->pos < f->len) lseek(f->handle, -static_cast<long>(f->len - f->pos), SEEK_CUR_);
  f->mode = FILE::Idle;
  f->pos = f->len = 0;
  return r;
}

// Refills the read buffer: false at the end or on an error.
bool fill(FILE* f) {
  if (f->mode != FILE::Reading && flush(f) != 0) return false;
  f->mode = FILE::Reading;
  int n = read(f->handle, f->buf, sizeof f->buf);
  f->pos = 0;
  f->len = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n < 0) f->error = true;
  if (n == 0) f->eof = true;
  return n > 0;
}

}  // namespace

FILE* fopen(const char* path, const char* mode) {
  StreamMode m;
  if (!stream_mode(mode, &m)) {
    fail(kErrInvalidFunction);
    return nullptr;
  }
  How how;
  how.read = m.kind == 'r' || m.plus;
  how.write = m.kind != 'r' || m.plus;
  how.create = m.kind != 'r';
  how.truncate = m.kind == 'w';
  how.append = m.kind == 'a';
  return new_stream(open_dos(path, how));
}

std::size_t fread(void* buf, std::size_t size, std::size_t n, FILE* f) {
  if (!f || size == 0) return 0;
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t want = size * n, got = 0;
  while (got < want) {
    if (f->mode != FILE::Reading || f->pos == f->len) {
      // Whole buffers' worth go straight into the caller's memory.
      if (want - got >= sizeof f->buf && (f->mode == FILE::Reading || flush(f) == 0)) {
        f->mode = FILE::Reading;
        f->pos = f->len = 0;
        int r = read(f->handle, out + got, static_cast<unsigned>(std::min<std::size_t>(want - got, 0xFFF0)));
        if (r < 0) f->error = true;
        if (r == 0) f->eof = true;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
        continue;
      }
      if (!fill(f)) break;
    }
    std::size_t take = std::min(want - got, f->len - f->pos);
    std::memcpy(out + got, f->buf + f->pos, take);
    f->pos += take;
    got += take;
  }
  return got / size;
}

std::size_t fwrite(const void* buf, std::size_t size, std::size_t n, FILE* f) {
  if (!f || size == 0) return 0;
  const auto* in = static_cast<const unsigned char*>(buf);
  std::size_t want = size * n, put = 0;
  if (f->mode != FILE::Writing && flush(f) != 0) return 0;
  f->mode = FILE::Writing;
  while (put < want) {
    if (f->len == 0 && want - put >= sizeof f->buf) {
      // Whole buffers' worth go straight to the file.
      unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(want - put, 0xFFF0));
      int r = write(f->handle, in + put, chunk);
      if (r > 0) put += static_cast<std::size_t>(r);
      if (r != static_cast<int>(chunk)) {
        f->error = true;
        return put / size;
      }
      continue;
    }
    std::size_t take = std::min(want - put, sizeof f->buf - f->len);
    std::memcpy(f->buf + f->len, in + put, take);
    f->len += take;
    put += take;
    if (f->len == sizeof f->buf) {
      if (flush(f) != 0) return (put - take) / size;
      f->mode = FILE::Writing;
    }
  }
  return put / size;
}

int fgetc(FILE* f) {
  unsigned char c;
  return fread(&c, 1, 1, f) == 1 ? c : -1;
}

int fputc(int c, FILE* f) {
  unsigned char b = static_cast<unsigned char>(c);
  return fwrite(&b, 1, 1, f) == 1 ? b : -1;
}

int fclose(FILE* f) {
  if (!f || !f->used) return -1;
  int r = flush(f);
  if (close(f->handle) != 0) r = -1;
  *f = FILE{};
  return r;
}

int ferror(FILE* f) { return f && f->error ? 1 : 0; }
int feof(FILE* f) { return f && f->eof ? 1 : 0; }

// ---- DOS-level calls ---------------------------------------------------------

unsigned _dos_open(const char* path, unsigned mode, int* handle) {
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if ((mode & 3) == 3) {
    fail(kErrInvalidFunction);
    return kErrInvalidFunction;
  }
  int h = open(path, kAccess[mode & 3]);
  if (h < 0) return static_cast<unsigned>(_doserrno);
  *handle = h;
  return 0;
}

unsigned _dos_read(int handle, void* buf, unsigned len, unsigned* nread) {
  int n = read(handle, buf, len);
  if (n < 0) return static_cast<unsigned>(_doserrno);
  *nread = static_cast<unsigned>(n);
  return 0;
}

unsigned _dos_close(int handle) { return close(handle) == 0 ? 0 : static_cast<unsigned>(_doserrno); }

bool dos_program_end(std::string* error) {
  for (FILE& f : streams)
    if (f.used) fclose(&f);
  for (int h = kFirstHandle; h < kHandles; ++h)
    if (handles[h].used) close(h);
  return disk_images_write_back(error);
}

namespace dosi {

// Closes every handle and stream (their host files included); what staged
// files held is dropped, as by a PC switched off.
void files_reset() {
  for (Handle& h : handles) {
    if (h.used && h.fd >= 0) hostfs::close_file(h.fd);
    h = Handle{};
  }
  for (FILE& f : streams) f = FILE{};
  for (const Staged& st : staged) hostfs::drop_staged(st.temp);
  staged.clear();
}

void staged_names(const std::string& dir, std::vector<std::string>* names) {
  bool added = false;
  for (const Staged& st : staged) {
    std::size_t slash = st.final.rfind('/');
    if (st.final.compare(0, slash, dir) != 0 || slash != dir.size()) continue;
    std::string name = st.final.substr(slash + 1);
    if (std::find(names->begin(), names->end(), name) != names->end()) continue;
    names->push_back(name);
    added = true;
  }
  if (added) std::sort(names->begin(), names->end());
}

hostfs::Node staged_look(const std::string& root, const std::string& dir, const std::string& name) {
  hostfs::Node node = hostfs::look(root, dir, name);
  if (staged.empty()) return node;  // the common case, without building the path
  const Staged* st = staged_final(node.kind == hostfs::Node::Absent ? dir + "/" + name : node.path);
  if (!st) return node;
  std::size_t slash = st->temp.rfind('/');
  return hostfs::look(root, st->temp.substr(0, slash), st->temp.substr(slash + 1));
}

int staged_remove(const std::string& host_path) {
  const Staged* st = staged_temp(host_path);
  const std::string gone = st ? st->final : host_path;
  int r = hostfs::remove_file(gone);
  if (r < 0 && (!st || r != -ENOENT)) return r;
  if (st) {
    hostfs::drop_staged(st->temp);
    // The handles still open on it write into the removed file, as DOS's do.
    unstage(st);
  }
  std::size_t slash = gone.rfind('/');
  folder_removed(gone.substr(0, slash), gone.substr(slash + 1));
  return 0;
}

}  // namespace dosi

}  // namespace pc
