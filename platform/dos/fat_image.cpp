/*
 * Reads a FAT disk image held in memory and judges whether a host folder holds the same tree. The
 * boot sector is first turned into byte offsets and a FAT width; then the tree is read from the
 * root folder down, along the cluster chains in the FAT. A cluster may have only one user, which
 * exposes cycles and cross-links and keeps the walk finite. The comparison goes level by level,
 * pairing the host's entries with the image's by kind, name and size; the bytes inside files are
 * not compared. A failed check ends the work with its reason in *error.
 */
#include "dos/internal/fat_image.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace pc::dosi {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

bool fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Zero needs its own test, since 0 & (0 - 1) is 0 too; fat_layout divides by the sizes that pass
// here.
bool power_of_two(std::uint32_t n) { return n && !(n & (n - 1)); }

}  // namespace

// Reads only the first 512 bytes, so the layout can be had before the whole image is. *l is partly
// filled before the last checks and counts only when the result is true.
bool fat_layout(const std::uint8_t* b, std::size_t size, FatLayout* l, std::string* error) {
  if (size < 512) return fail(error, "it is " + std::to_string(size) + " bytes, too short for a boot sector");
  const std::uint32_t sector = le16(b + 11), per_cluster = b[13], reserved = le16(b + 14), fats = b[16];
  // A 16-bit count of 0 means that the value stands in the 32-bit field; the total below works
  // alike.
  const std::uint32_t root_entries = le16(b + 17), fat_sectors = le16(b + 22) ? le16(b + 22) : le32(b + 36);
  const std::uint32_t total = le16(b + 19) ? le16(b + 19) : le32(b + 32);
  if (sector < 512 || sector > 4096 || !power_of_two(sector) || !power_of_two(per_cluster) || reserved == 0 ||
      fats == 0 || fat_sectors == 0 || total == 0)
    return fail(error, "its first sector is no FAT boot sector");
  l->sector = sector;
  // Sizes are 64-bit from here on: 8388608 sectors of 512 bytes already make 2^32 bytes.
  l->cluster = std::uint64_t{sector} * per_cluster;
  l->fat_at = std::uint64_t{reserved} * sector;
  l->root_at = l->fat_at + std::uint64_t{fats} * fat_sectors * sector;
  // Rounded up to whole sectors: 100 entries take 3200 bytes, which become 3584, or 7 sectors of
  // 512.
  l->root_bytes = (std::uint64_t{root_entries} * 32 + sector - 1) / sector * sector;
  l->data_at = l->root_at + l->root_bytes;
  l->total = std::uint64_t{total} * sector;
  if (l->data_at >= l->total) return fail(error, "its boot sector leaves no room for data");
  const std::uint64_t clusters = (l->total - l->data_at) / l->cluster;
  // The width follows from the cluster count alone: 2880 sectors, 33 of them before the data, with
  // one sector per cluster give 2847 clusters, hence 12 bits.
  l->bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  // Only a 32-bit FAT keeps its root folder in a cluster chain, so the fixed root area must be
  // empty there and nowhere else.
  if ((l->bits == 32) != (root_entries == 0)) return fail(error, "its boot sector's root folder is damaged");
  // The FAT must have an entry for every cluster.
  if (std::uint64_t{fat_sectors} * sector * 8 / l->bits < clusters + 2)
    return fail(error, "its boot sector's FAT is too small for its clusters");
  l->clusters = static_cast<std::uint32_t>(clusters);
  l->root_cluster = l->bits == 32 ? le32(b + 44) : 0;
  return true;
}

std::uint32_t fat_entry(const std::uint8_t* fat, const FatLayout& l, std::uint32_t c) {
  if (l.bits == 12) {
    // Two 12-bit entries share three bytes: entry 2 starts at byte 3 and is the low 12 bits read,
    // entry 3 starts at byte 4 and is the high 12.
    std::uint32_t v = le16(fat + c + c / 2);
    return c & 1 ? v >> 4 : v & 0xFFF;
  }
  return l.bits == 16 ? le16(fat + 2 * c) : le32(fat + 4 * c) & 0x0FFFFFFF;
}

namespace {

// Walks the directory tree, marking each cluster with its user.
class Walk {
 public:
  // Cluster numbers index owner_ directly, and data clusters count from 2, hence the two extra
  // places. Both arguments are kept by reference and must outlive the walk.
  Walk(const Bytes& image, const FatLayout& l) : image_(image), l_(l), owner_(l.clusters + 2, 0) {}

  bool folder(std::uint32_t first, bool root, const std::string& path, int depth, std::vector<FatEntry>* out,
              std::string* error) {
    // Folders nested without a cycle would pass the owner check, so this limit is what bounds the
    // recursion.
    if (depth > kMaxFolderDepth)
      return fail(error, path + " nests folders deeper than " + std::to_string(kMaxFolderDepth) + " levels");
    Bytes dir;
    if (root && l_.bits != 32) {
      dir.assign(image_.begin() + static_cast<long>(l_.root_at),
                 image_.begin() + static_cast<long>(l_.root_at + l_.root_bytes));
    } else {
      // Cluster 0 in a folder's entry stands for the root, and following it would start the walk
      // over.
      if (first == 0) return fail(error, "the folder " + path + " is the root folder again (a folder cycle)");
      std::vector<std::uint32_t> chain;
      if (!follow(first, 0, kFolder, path.empty() ? "the root folder" : path, &chain, error)) return false;
      for (std::uint32_t c : chain) {
        // The data area begins with cluster 2. follow() admits only numbers from 2 to clusters +
        // 1, so the copied range stays inside the image.
        auto at = image_.begin() + static_cast<long>(l_.data_at + (c - 2) * l_.cluster);
        dir.insert(dir.end(), at, at + static_cast<long>(l_.cluster));
      }
    }
    return entries(dir, path, depth, out, error);
  }

 private:
  enum Owner : std::uint8_t { kFree, kFile, kFolder };

  std::uint32_t next(std::uint32_t c) const { return fat_entry(image_.data() + l_.fat_at, l_, c); }
  bool end_mark(std::uint32_t v) const { return v >= (l_.bits == 12 ? 0xFF8u : l_.bits == 16 ? 0xFFF8u : 0x0FFFFFF8u); }

  // The clusters from first on, each unused so far and then marked as the
  // owner's: a folder's to its end mark, a file's until need of them or
  // its chain ends (*chain shorter then).
  bool follow(std::uint32_t first, std::uint64_t need, Owner owner, const std::string& path,
              std::vector<std::uint32_t>* chain, std::string* error) {
    // For a folder need is ignored. A chain that loops back on itself ends as well, because its
    // cluster is no longer kFree the second time.
    for (std::uint32_t c = first; owner == kFolder || chain->size() < need; c = next(c)) {
      if (c < 2 || c >= l_.clusters + 2) {
        // A folder must have at least one cluster before its end mark. A file may stop early or
        // have none (0); entries() then holds the chain against the size.
        if (owner == kFolder ? !chain->empty() && end_mark(c) : c == 0 || end_mark(c)) return true;
        return fail(error, path + " leads to cluster " + std::to_string(c) + ", outside the data area");
      }
      if (owner_[c] != kFree) {
        if (owner == kFolder && owner_[c] == kFolder)
          return fail(error, "the folder " + path + " contains itself or another folder (a folder cycle)");
        return fail(error, path + " shares its clusters with another entry (cross-linked)");
      }
      owner_[c] = owner;
      chain->push_back(c);
    }
    return true;
  }

  bool entries(const Bytes& dir, const std::string& path, int depth, std::vector<FatEntry>* out, std::string* error) {
    std::u16string lfn;
    int lfn_sum = -1;
    // A first byte of 0 ends the folder, whatever follows it.
    for (std::size_t at = 0; at + 32 <= dir.size() && dir[at] != 0; at += 32) {
      const std::uint8_t* e = dir.data() + at;
      if (e[0] == 0xE5) {
        lfn.clear();
        continue;
      }
      if ((e[11] & 0x3F) == 0x0F) {  // a part of a long name, the last part first
        int seq = e[0] & 0x1F;
        // The part flagged 0x40 comes first and sets the length: number 2 makes room for 26
        // characters, of which part 2 fills 13 to 25 and part 1 fills 0 to 12.
        if (e[0] & 0x40) lfn.assign(static_cast<std::size_t>(seq) * 13, u'\0');
        // Skips a part that has no room, as when the flagged one is missing; the write below would
        // otherwise leave lfn.
        if (seq == 0 || static_cast<std::size_t>(seq) * 13 > lfn.size()) continue;
        static constexpr int kChars[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; ++i)
          lfn[static_cast<std::size_t>(seq - 1) * 13 + i] = static_cast<char16_t>(le16(e + kChars[i]));
        lfn_sum = e[13];
        continue;
      }
      std::string lfn_text = long_name(lfn, lfn_sum, e);
      // Cleared before any skip below, so that a long name cannot pass to a later entry.
      lfn.clear();
      if (e[11] & 0x08) continue;  // the volume label
      FatEntry f;
      f.short_name = short_name(e);
      // These lead back to this folder and its parent, which the owner check would report as a
      // cycle.
      if (f.short_name == "." || f.short_name == "..") continue;
      f.long_name = lfn_text;
      f.folder = e[11] & 0x10;
      f.size = le32(e + 28);
      // Only a 32-bit FAT has the upper half of the cluster number at byte 20.
      const std::uint32_t first = le16(e + 26) | (l_.bits == 32 ? le16(e + 20) << 16 : 0);
      const std::string name = path + (path.empty() ? "" : "\\") + f.short_name;
      if (f.folder) {
        if (!folder(first, false, name, depth + 1, &f.children, error)) return false;
      } else if (f.size > 0) {
        std::vector<std::uint32_t> chain;
        // Rounds up: 1025 bytes in clusters of 512 need 3. An empty file never gets here, so its
        // first cluster goes unchecked.
        if (!follow(first, (f.size + l_.cluster - 1) / l_.cluster, kFile, name, &chain, error)) return false;
        if (chain.size() * l_.cluster < f.size)
          return fail(error, name + " is " + std::to_string(f.size) +
                                 " bytes by its directory entry, but its clusters hold " +
                                 std::to_string(chain.size() * l_.cluster));
      }
      out->push_back(std::move(f));
    }
    return true;
  }

  static std::string short_name(const std::uint8_t* e) {
    std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
    // 0xE5 in the first place marks a deleted entry, so a name that really begins with that byte
    // is stored with 0x05.
    if (base[0] == 0x05) base[0] = static_cast<char>(0xE5);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
  }

  // The long name collected before the entry e, when its checksum is e's.
  static std::string long_name(const std::u16string& lfn, int sum, const std::uint8_t* e) {
    if (lfn.empty()) return {};
    std::uint8_t s = 0;
    // Rotates the sum right by one bit, then adds the next of the 11 raw name bytes, padding
    // included.
    for (int i = 0; i < 11; ++i) s = static_cast<std::uint8_t>(((s & 1) << 7) + (s >> 1) + e[i]);
    if (s != sum) return {};
    std::string out;
    for (char16_t c : lfn) {
      // A part that never came is still zeros, so the name ends there.
      if (c == 0 || c == 0xFFFF) break;
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        // For example 0xE9 becomes the bytes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  const Bytes& image_;
  const FatLayout& l_;
  std::vector<std::uint8_t> owner_;
};

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  // The sizes must be compared first, as std::equal would read past a shorter b. Only ASCII
  // letters are folded.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return up(x) == up(y);
         });
}

// match points into the tree being compared, which must not change meanwhile.
struct HostEntry {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  const FatEntry* match = nullptr;
};

}  // namespace

std::uint64_t fat_image_size(const std::uint8_t* boot, std::size_t size, std::string* error) {
  FatLayout l;
  return fat_layout(boot, size, &l, error) ? l.total : 0;
}

bool fat_read_tree(const Bytes& image, std::vector<FatEntry>* root, std::string* error) {
  FatLayout l;
  if (!fat_layout(image.data(), image.size(), &l, error)) return false;
  // The walk relies on this: the FAT, the root area and the clusters all lie below l.total.
  if (image.size() < l.total) return fail(error, "the image is shorter than its boot sector says");
  Walk walk(image, l);
  root->clear();
  return walk.folder(l.root_cluster, true, "", 0, root, error);
}

bool fat_copy_matches(const std::string& dir, const std::vector<FatEntry>& tree, std::string* error) {
  std::vector<HostEntry> host;
  if (DIR* d = ::opendir(dir.c_str())) {
    for (dirent* e; (e = ::readdir(d));) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      // lstat does not follow symlinks, so a symlink in the copy is refused here.
      if (::lstat((dir + "/" + name).c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::closedir(d);
        return fail(error, "the copy holds " + name + ", which is no file or folder");
      }
      host.push_back({name, S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
    }
    ::closedir(d);
  } else {
    return fail(error, "the copy's folder " + dir + " cannot be read: " + std::strerror(errno));
  }
  std::vector<bool> taken(tree.size(), false);
  // Gives each host entry at most one free tree entry of its kind; a pair once made is kept in
  // later passes.
  auto pair = [&](auto fits) {
    for (HostEntry& h : host)
      for (std::size_t i = 0; i < tree.size() && !h.match; ++i)
        if (!taken[i] && tree[i].folder == h.folder && fits(h, tree[i])) {
          h.match = &tree[i];
          taken[i] = true;
        }
  };
  pair([](const HostEntry& h, const FatEntry& f) {
    return h.name == f.long_name || same_name_ignoring_case(h.name, f.short_name);
  });
  // Names go first; what is left is paired by kind and, for files, size, so a file may have a host
  // name unlike both of its own.
  pair([](const HostEntry& h, const FatEntry& f) { return h.folder || h.size == f.size; });
  for (std::size_t i = 0; i < tree.size(); ++i)
    if (!taken[i])
      return fail(error, "the copy lacks " + tree[i].short_name + " or has it with " +
                             (tree[i].folder ? "other contents"
                                             : "another size than " + std::to_string(tree[i].size) + " bytes"));
  for (const HostEntry& h : host) {
    if (!h.match) return fail(error, "the copy holds " + h.name + ", which the image does not list");
    // Only pairs made by name can differ in size here.
    if (!h.folder && h.size != h.match->size)
      return fail(error, "the copy of " + h.match->short_name + " is " + std::to_string(h.size) +
                             " bytes, its directory entry says " + std::to_string(h.match->size));
    if (h.folder && !fat_copy_matches(dir + "/" + h.name, h.match->children, error)) return false;
  }
  return true;
}

}  // namespace pc::dosi
