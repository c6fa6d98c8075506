// DOS paths and names, and where they lead inside a drive's host folder.
//
// A path is first taken apart lexically (drive, ".", "..", separators,
// 8.3 names), so ".." can never climb above the drive's root. Then each
// component is looked up among the folder's entries, without regard to
// case; the host names that are no valid 8.3 names stay invisible, and a
// symlink counts only when it stays inside the drive's folder.
//
// DOS names are code page 437 bytes; on the host a name is the UTF-8 of
// its characters. A folder's names are listed once and kept (Folder) while
// the folder's stamp stays, so a lookup costs the same however full the
// folder is.
#include <algorithm>
#include <cstring>

#include "dos/internal/dos_state.h"
#include "host.h"
#include "pc/cp437.h"

namespace pc::dosi {

namespace {

bool allowed(unsigned char c, bool wild) {
  if (c <= 0x20 || c == 0x7F) return false;
  if (wild && (c == '*' || c == '?')) return true;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(cp437_upper(static_cast<unsigned char>(c)));
  return s;
}

void split(const std::string& text, std::size_t from, std::vector<std::string>* pieces) {
  std::string piece;
  for (std::size_t i = from; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\\' || text[i] == '/') {
      if (!piece.empty()) pieces->push_back(piece);
      piece.clear();
    } else {
      piece += text[i];
    }
  }
}

}  // namespace

std::string DosPath::text() const {
  std::string t = std::string(1, static_cast<char>('A' + drive)) + ":";
  if (parts.empty()) return t + "\\";
  for (const std::string& p : parts) t += "\\" + p;
  return t;
}

std::string dos_name(const std::string& name, bool wild) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty()) return {};
  for (char c : base + ext)
    if (!allowed(static_cast<unsigned char>(c), wild)) return {};
  base = upper(base.substr(0, 8));
  ext = upper(ext.substr(0, 3));
  return ext.empty() ? base : base + "." + ext;
}

std::string visible_name(const std::string& host_name) {
  std::string bytes;
  if (utf8_to_cp437(host_name, &bytes) != 0) return {};
  std::string name = dos_name(bytes);
  std::string whole = upper(bytes);
  if (!whole.empty() && whole.back() == '.') return {};
  return name == whole ? name : std::string();
}

int parse_path(const char* path, DosPath* out, bool wild) {
  State& s = state();
  std::string text = path ? path : "";
  int drive = s.current;
  std::size_t from = 0;
  if (text.size() >= 2 && text[1] == ':') {
    char letter = upper(text.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return kErrInvalidDrive;
    drive = letter - 'A';
    from = 2;
  }
  if (!s.drives[drive].mapped) return kErrInvalidDrive;
  std::vector<std::string> pieces;
  if (from >= text.size() || (text[from] != '\\' && text[from] != '/')) split(s.drives[drive].cwd, 0, &pieces);
  std::size_t given = pieces.size();
  split(text, from, &pieces);
  out->drive = drive;
  out->parts.clear();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (piece == ".") continue;
    if (piece == "..") {
      if (!out->parts.empty()) out->parts.pop_back();
      continue;
    }
    std::string name = dos_name(piece, wild && i + 1 == pieces.size() && i >= given);
    if (name.empty()) return kErrPathNotFound;
    out->parts.push_back(name);
  }
  return 0;
}

std::string host_name_of(const std::string& dos) { return cp437_to_utf8(dos); }

namespace {

void add_name(Folder* f, const std::string& host) {
  std::string dos = visible_name(host);
  if (dos.empty() || !f->dos_of.emplace(host, dos).second) return;
  std::vector<std::string>& hosts = f->hosts[dos];
  hosts.insert(std::lower_bound(hosts.begin(), hosts.end(), host), host);
}

// The names of the folder dir as they are now, listed again only when its
// stamp changed since; 0 or the host's -errno (then what could be listed,
// to be listed again next time).
int folder_names(const std::string& dir, const Folder** out) {
  auto& folders = state().folders;
  hostfs::Stamp stamp;
  int r = hostfs::folder_stamp(dir, &stamp);
  auto it = folders.find(dir);
  if (r == 0 && it != folders.end() && it->second.whole && it->second.stamp == stamp) {
    *out = &it->second;
    return 0;
  }
  Folder& f = folders[dir];
  f = Folder{};
  std::vector<std::string> names;
  if (r == 0) r = hostfs::list(dir, &names);
  staged_names(dir, &names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    add_name(&f, names[i]);
    if (i % 1024 == 1023) frontend().working();
  }
  f.stamp = stamp;
  f.whole = r == 0;
  *out = &f;
  return r;
}

// After a change the DOS made to dir: the folder's new stamp, when its
// names were right before the change.
void restamp(Folder* f, const std::string& dir) {
  if (f->whole && hostfs::folder_stamp(dir, &f->stamp) != 0) f->whole = false;
}

}  // namespace

void folder_added(const std::string& dir, const std::string& host_name) {
  auto it = state().folders.find(dir);
  if (it == state().folders.end()) return;
  add_name(&it->second, host_name);
  restamp(&it->second, dir);
}

void folder_removed(const std::string& dir, const std::string& host_name) {
  auto it = state().folders.find(dir);
  if (it == state().folders.end()) return;
  Folder& f = it->second;
  auto named = f.dos_of.find(host_name);
  if (named != f.dos_of.end()) {
    std::vector<std::string>& hosts = f.hosts[named->second];
    hosts.erase(std::remove(hosts.begin(), hosts.end(), host_name), hosts.end());
    if (hosts.empty()) f.hosts.erase(named->second);
    f.dos_of.erase(named);
  }
  restamp(&f, dir);
}

int dos_entries(const std::string& dir, Entries* out) {
  const Folder* f;
  int r = folder_names(dir, &f);
  out->clear();
  out->reserve(f->dos_of.size());
  for (const auto& [host, dos] : f->dos_of) out->emplace_back(dos, host);
  return r;
}

namespace {

// The first entry of dir that shows as name and is there. When there is
// none and the host refused to list dir or to look at such an entry, the
// refusal goes to *refusal.
bool find(const std::string& root, const std::string& dir, const std::string& name, Place* place, int* refusal) {
  const Folder* f;
  int r = folder_names(dir, &f);
  int refused = hostfs::refused(r) ? r : 0;
  auto named = f->hosts.find(name);
  if (named != f->hosts.end()) {
    for (const std::string& host : named->second) {
      hostfs::Node node = staged_look(root, dir, host);
      if (node.kind == hostfs::Node::Absent) {
        if (node.error) refused = node.error;
        continue;
      }
      place->host_name = host;
      place->node = node;
      return true;
    }
  }
  if (refused) *refusal = refused;
  return false;
}

// One walk from the root; what the host refused goes to *refusal, and
// counts as not there.
int walk(const DosPath& path, Place* out, int* refusal) {
  const std::string& root = state().drives[path.drive].root;
  *out = Place{};
  out->dir = root;
  if (path.parts.empty()) {
    out->node = hostfs::look(root, root, ".");
    out->node.path = root;
    *refusal = out->node.error;
    return out->node.kind == hostfs::Node::Dir ? 0 : kErrPathNotFound;
  }
  for (std::size_t i = 0; i + 1 < path.parts.size(); ++i) {
    Place step;
    if (!find(root, out->dir, path.parts[i], &step, refusal) || step.node.kind != hostfs::Node::Dir)
      return kErrPathNotFound;
    out->dir = step.node.path;
  }
  if (!find(root, out->dir, path.parts.back(), out, refusal)) out->host_name = host_name_of(path.parts.back());
  return 0;
}

}  // namespace

int locate(const DosPath& path, Place* out) {
  for (;;) {
    int refusal = 0;
    int r = walk(path, out, &refusal);
    int error = 0;
    if (refusal == 0) return r;
    if (retry_refusal(path.drive, &error)) continue;
    return error ? error : r;
  }
}

int attributes(const hostfs::Node& node) {
  int bits = hostfs::dos_attr_bits(node.path);
  if (node.kind == hostfs::Node::Dir) return FA_DIREC | (bits < 0 ? 0 : bits & (FA_HIDDEN | FA_SYSTEM | FA_ARCH));
  int attr = bits < 0 ? FA_ARCH : bits & (FA_HIDDEN | FA_SYSTEM | FA_ARCH);
  return node.writable ? attr : attr | FA_RDONLY;
}

}  // namespace pc::dosi
