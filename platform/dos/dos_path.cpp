// DOS paths and names, and where they lead inside a drive's host folder.
//
// A path is first taken apart lexically (drive, ".", "..", separators,
// 8.3 names), so ".." can never climb above the drive's root. Then each
// component is looked up among the folder's entries, without regard to
// case; the host names that are no valid 8.3 names stay invisible, and a
// symlink counts only when it stays inside the drive's folder.
#include <cstring>

#include "dos/internal/dos_state.h"

namespace pc::dosi {

namespace {

bool allowed(unsigned char c, bool wild) {
  if (c <= 0x20 || c >= 0x7F) return false;
  if (wild && (c == '*' || c == '?')) return true;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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
  std::string name = dos_name(host_name);
  std::string whole = upper(host_name);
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

int dos_entries(const std::string& dir, Entries* out) {
  std::vector<std::string> names;
  out->clear();
  int r = hostfs::list(dir, &names);
  staged_names(dir, &names);
  for (const std::string& n : names) {
    std::string name = visible_name(n);
    if (!name.empty()) out->emplace_back(name, n);
  }
  return r;
}

namespace {

// The first entry of dir that shows as name and is there. When there is
// none and the host refused to list dir or to look at such an entry, the
// refusal goes to *refusal.
bool find(const std::string& root, const std::string& dir, const std::string& name, Place* place, int* refusal) {
  Entries entries;
  int r = dos_entries(dir, &entries);
  int refused = hostfs::refused(r) ? r : 0;
  for (const auto& [dos, host] : entries) {
    if (dos != name) continue;
    hostfs::Node node = staged_look(root, dir, host);
    if (node.kind == hostfs::Node::Absent) {
      if (node.error) refused = node.error;
      continue;
    }
    place->host_name = host;
    place->node = node;
    return true;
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
  if (!find(root, out->dir, path.parts.back(), out, refusal)) out->host_name = path.parts.back();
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
