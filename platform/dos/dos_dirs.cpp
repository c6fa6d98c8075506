// Directories, searches and file attributes.
#include <algorithm>
#include <cstring>
#include <set>

#include "dos/dos_host.h"
#include "dos/internal/dos_state.h"

namespace pc {

using namespace dosi;

namespace {

// Parses a path, passes the drive's gate for reading its directories and
// looks the path up: 0 looked up (place tells what is there), 1 when an
// ignored critical error asks the call to report success, -1 on failure.
int find_path(const char* path, DosPath* p, Place* place, bool wild = false) {
  if (int e = parse_path(path, p, wild)) return fail(e);
  Go go = gate(p->drive, Op::Query, p->text());
  if (go == Go::Fail) return -1;
  if (go == Go::Skip) return 1;
  if (int e = locate(*p, place)) return fail(e);
  return 0;
}

bool absent(const Place& place) { return place.node.kind == hostfs::Node::Absent; }

}  // namespace

int mkdir(const char* path) {
  DosPath p;
  Place place;
  if (int r = find_path(path, &p, &place)) return r < 0 ? -1 : 0;
  if (p.parts.empty() || !absent(place)) return fail(kErrAccessDenied);
  Go go = gate(p.drive, Op::Mkdir, p.text());
  if (go != Go::On) return go == Go::Fail ? -1 : 0;
  int r = hostfs::make_dir(place.dir + "/" + place.host_name);
  if (r < 0) return fail(hostfs::dos_error(r));
  folder_added(place.dir, place.host_name);
  return 0;
}

int chdir(const char* path) {
  DosPath p;
  Place place;
  if (int r = find_path(path, &p, &place)) return r < 0 ? -1 : 0;
  if (place.node.kind != hostfs::Node::Dir) return fail(kErrPathNotFound);
  std::string cwd;
  for (const std::string& part : p.parts) cwd += "\\" + part;
  state().drives[p.drive].cwd = cwd;
  return 0;
}

char* getcwd(char* buf, int buflen) {
  std::string text = dos_cwd();
  // The folder stays where it was; only a folder on the way that the host
  // refuses to search, failed through its data error, fails the call.
  DosPath p;
  Place place;
  if (int e = parse_path(text.c_str(), &p); e == 0 && (e = locate(p, &place)) != 0 && e != kErrPathNotFound) {
    fail(e);
    return nullptr;
  }
  if (buflen <= 0 || text.size() + 1 > static_cast<std::size_t>(buflen)) {
    fail(kErrInvalidFunction);
    return nullptr;
  }
  if (!buf) buf = static_cast<char*>(malloc(static_cast<std::size_t>(buflen)));
  if (!buf) {
    fail(kErrNoMemory);
    return nullptr;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return buf;
}

int setdisk(int drive) {
  if (drive >= 0 && drive < kDrives && state().drives[drive].mapped) state().current = drive;
  return kDrives;
}

int getdisk() { return state().current; }

int access(const char* path, int amode) {
  DosPath p;
  Place place;
  if (int r = find_path(path, &p, &place)) return r < 0 ? -1 : 0;
  if (absent(place)) return fail(kErrFileNotFound);
  if ((amode & 2) && place.node.kind == hostfs::Node::File && !place.node.writable) return fail(kErrAccessDenied);
  return 0;
}

unsigned _dos_samefile(const char* path1, const char* path2, int* same) {
  *same = 0;
  hostfs::Node nodes[2];
  const char* paths[2] = {path1, path2};
  for (int i = 0; i < 2; ++i) {
    DosPath p;
    Place place;
    int r = find_path(paths[i], &p, &place);
    if (r < 0) return static_cast<unsigned>(_doserrno);
    if (r > 0 || place.node.kind != hostfs::Node::File) return 0;
    nodes[i] = place.node;
  }
  *same = nodes[0].dev == nodes[1].dev && nodes[0].ino == nodes[1].ino ? 1 : 0;
  return 0;
}

int unlink(const char* path) {
  DosPath p;
  Place place;
  if (int r = find_path(path, &p, &place)) return r < 0 ? -1 : 0;
  if (absent(place)) return fail(kErrFileNotFound);
  if (place.node.kind != hostfs::Node::File || !place.node.writable) return fail(kErrAccessDenied);
  Go go = gate(p.drive, Op::Change, p.text());
  if (go != Go::On) return go == Go::Fail ? -1 : 0;
  // Removes the entry (a symlink's target for a link, a staged file's
  // private file and what it replaces) and takes it out of the name map.
  int r = staged_remove(place.node.path);
  if (r < 0) return fail(hostfs::dos_error(r));
  Drive& d = state().drives[p.drive];
  if (d.quota >= 0) d.room = std::min(d.quota, d.room + place.node.size);
  return 0;
}

int _chmod(const char* path, int func, int attrib) {
  DosPath p;
  Place place;
  if (func != 0 && func != 1) return fail(kErrInvalidFunction);
  if (int r = find_path(path, &p, &place)) return r < 0 ? -1 : 0;
  if (absent(place) || p.parts.empty()) return fail(kErrFileNotFound);
  if (func == 0) return attributes(place.node);
  if (attrib & (FA_DIREC | FA_LABEL)) return fail(kErrAccessDenied);
  Go go = gate(p.drive, Op::Change, p.text());
  if (go != Go::On) return go == Go::Fail ? -1 : attrib;
  if (place.node.links > 1 && hostfs::make_private(place.node.path) != 0) return fail(kErrAccessDenied);
  // The host keeps what does not change as it is.
  int bits = attrib & (FA_HIDDEN | FA_SYSTEM | FA_ARCH);
  if (bits != (attributes(place.node) & (FA_HIDDEN | FA_SYSTEM | FA_ARCH)))
    hostfs::set_dos_attr_bits(place.node.path, bits);
  int r = hostfs::set_writable(place.node.path, (attrib & FA_RDONLY) == 0);
  return r < 0 ? fail(hostfs::dos_error(r)) : attrib;
}

// ---- Searches ----------------------------------------------------------------

namespace {

struct Found {
  std::string name;
  int attrib;
  std::uint32_t stamp;
  long size;
};

// DOS keeps a search in the caller's record; here the record holds the
// number of one of the latest searches.
struct Search {
  unsigned id = 0;
  std::vector<Found> found;
  std::size_t next = 0;
};

constexpr std::size_t kSearches = 16;
Search searches[kSearches];
unsigned last_search = 0;

// A name in the 11-character form of a directory entry; * fills its part
// with ?.
void fcb_form(const std::string& name, char out[11]) {
  std::memset(out, ' ', 11);
  std::size_t dot = name.find('.');
  auto put = [&](const std::string& part, int at, int width) {
    for (int i = 0; i < width && i < static_cast<int>(part.size()); ++i) {
      if (part[static_cast<std::size_t>(i)] == '*') {
        std::fill(out + at + i, out + at + width, '?');
        return;
      }
      out[at + i] = part[static_cast<std::size_t>(i)];
    }
  };
  put(name.substr(0, dot), 0, 8);
  if (dot != std::string::npos) put(name.substr(dot + 1), 8, 3);
}

bool matches(const char pattern[11], const std::string& name) {
  char form[11];
  fcb_form(name, form);
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  return true;
}

int next_found(ffblk* blk) {
  unsigned id;
  std::memcpy(&id, blk->ff_reserved, sizeof id);
  Search& s = searches[id % kSearches];
  if (id == 0 || s.id != id || s.next >= s.found.size()) return fail(kErrNoMoreFiles);
  const Found& f = s.found[s.next++];
  blk->ff_attrib = static_cast<char>(f.attrib);
  blk->ff_ftime = static_cast<std::uint16_t>(f.stamp);
  blk->ff_fdate = static_cast<std::uint16_t>(f.stamp >> 16);
  blk->ff_fsize = f.size;
  std::memset(blk->ff_name, 0, sizeof blk->ff_name);
  std::memcpy(blk->ff_name, f.name.c_str(), std::min(f.name.size(), sizeof blk->ff_name - 1));
  return 0;
}

// The entries of dir that match form and attrib, into *found; the host's
// refusal to list dir or to look at an entry, else 0.
int collect(int drive, const std::string& dir, const char form[11], int attrib, std::vector<Found>* found) {
  found->clear();
  Entries entries;
  int refusal = dos_entries(dir, &entries);
  if (!hostfs::refused(refusal)) refusal = 0;
  std::set<std::string> seen;
  const std::string& root = state().drives[drive].root;
  for (const auto& [dos, host] : entries) {
    if (seen.count(dos) || !matches(form, dos)) continue;
    hostfs::Node node = staged_look(root, dir, host);
    if (node.error) refusal = node.error;
    if (node.kind == hostfs::Node::Absent) continue;
    seen.insert(dos);
    int a = attributes(node);
    if (attrib == FA_LABEL || (a & (FA_HIDDEN | FA_SYSTEM | FA_DIREC) & ~attrib)) continue;
    found->push_back(
        {dos, a, hostfs::dos_stamp(node.mtime), node.kind == hostfs::Node::File ? static_cast<long>(node.size) : 0});
  }
  return refusal;
}

}  // namespace

int findfirst(const char* pattern, ffblk* blk, int attrib) {
  std::memset(blk->ff_reserved, 0, sizeof blk->ff_reserved);
  DosPath p;
  Place place;
  if (int r = parse_path(pattern, &p, true)) return fail(r);
  if (p.parts.empty()) return fail(kErrNoMoreFiles);
  std::string last = p.parts.back();
  p.parts.pop_back();
  std::string text = p.text();
  if (int r = find_path(text.c_str(), &p, &place)) return r < 0 ? -1 : fail(kErrNoMoreFiles);
  if (place.node.kind != hostfs::Node::Dir) return fail(kErrPathNotFound);
  char form[11];
  fcb_form(last, form);
  Search& s = searches[++last_search % kSearches];
  if (last_search % kSearches == 0) ++last_search;  // 0 marks no search
  s = Search{};
  s.id = last_search;
  for (int error = 0; collect(p.drive, place.node.path, form, attrib, &s.found);) {
    if (!retry_refusal(p.drive, &error)) {
      if (error) return fail(error);
      break;  // ignored: what could be read
    }
  }
  std::memcpy(blk->ff_reserved, &s.id, sizeof s.id);
  return next_found(blk);
}

int findnext(ffblk* blk) { return next_found(blk); }

void dosi::searches_reset() {
  for (Search& s : searches) s = Search{};
  last_search = 0;
}

}  // namespace pc
