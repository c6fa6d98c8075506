/*
 * Lets a FAT12 or FAT16 disk image serve as a host folder: its files are unpacked into a temporary
 * folder, and what changed there goes back into a new copy of the image. disk_image_folder checks
 * and unpacks an image, takes a snapshot of the folder and adds a record to the mounted list.
 * disk_images_write_back compares each folder with its snapshot, changes a copy of the image and
 * renames it over the old one. disk_images_reset deletes the folders, so a write-back has to come
 * first if changes are to be kept. External programs make the changes and check the file system.
 */
#include "dos/internal/disk_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "dos/dos.h"
#include "dos/host_process.h"
#include "dos/host_temp.h"
#include "dos/internal/dos_hostfs.h"
#include "dos/internal/fat_image.h"
#include "host.h"

namespace pc::dosi {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kSector = 512;

// Bytes 00 08 00 00 give 8 << 8 = 2048. The upper two bytes are widened to unsigned first, since
// shifting a byte of 0x80 or more by 24 would overflow an int.
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The layout of a FAT12 or FAT16 boot sector: true with *l filled in;
// false with why.
bool fat12_or_16(const std::uint8_t* s, FatLayout* l, std::string* why) {
  if (!fat_layout(s, kSector, l, why)) return false;
  if (l->bits == 32) {
    *why = "a FAT32 file system (only FAT12 and FAT16 are taken)";
    return false;
  }
  return true;
}

// A short read counts as a failure, so callers never work on a partly filled buffer.
bool read_at(int fd, long long at, void* buf, std::size_t n) {
  return ::pread(fd, buf, n, at) == static_cast<ssize_t>(n);
}

// Where the FAT partition starts: a bare FAT image, or the first entry of
// an MBR partition table of a FAT12 or FAT16 type.
bool find_partition(int fd, long long* offset, FatLayout* l, std::string* why) {
  std::uint8_t s[kSector];
  if (!read_at(fd, 0, s, kSector)) {
    *why = "shorter than one sector";
    return false;
  }
  *offset = 0;
  // Kept apart from *why: failing as a bare image is normal for a partitioned one, and the
  // emptiness of *why is tested further down.
  std::string bare_why;
  if (fat12_or_16(s, l, &bare_why)) return true;
  // The signature is tested only after the bare image, because a FAT boot sector commonly ends in
  // the same two bytes.
  if (s[510] != 0x55 || s[511] != 0xAA) {
    *why = "not a FAT image: neither a FAT boot sector nor a partition table";
    return false;
  }
  // The first 16-byte entry of the table: byte 4 is its type, bytes 8 to 11 its first sector. A
  // first sector of 2048 gives the offset 2048 * 512 = 1048576.
  const std::uint8_t* entry = s + 446;
  static constexpr std::uint8_t kFatTypes[] = {0x01, 0x04, 0x06, 0x0E};
  if (std::find(std::begin(kFatTypes), std::end(kFatTypes), entry[4]) == std::end(kFatTypes)) {
    *why = entry[4] == 0 ? "no partition found in its partition table"
                         : "its first partition is no FAT12 or FAT16 partition (type " + std::to_string(entry[4]) + ")";
    return false;
  }
  *offset = static_cast<long long>(le32(entry + 8)) * kSector;
  if (!read_at(fd, *offset, s, kSector) || !fat12_or_16(s, l, why)) {
    if (why->empty()) *why = "its first partition lies beyond the image's end";
    *why = "first partition: " + *why;
    return false;
  }
  return true;
}

// The free clusters the first FAT lists.
long long free_clusters(int fd, long long offset, const FatLayout& l) {
  std::vector<std::uint8_t> fat(static_cast<std::size_t>(l.root_at - l.fat_at));
  // An unreadable FAT is reported as no free space; it does not refuse the image.
  if (!read_at(fd, offset + static_cast<long long>(l.fat_at), fat.data(), fat.size())) return 0;
  long long free = 0;
  // Cluster numbers start at 2, so 100 clusters are entries 2 to 101.
  for (std::uint32_t c = 2; c < l.clusters + 2; ++c)
    if (fat_entry(fat.data(), l, c) == 0) ++free;
  return free;
}

std::string prefix() { return identity().data_folder + "-disk"; }
// The new image in the making, beside the image (hidden).
std::string copy_prefix(const std::string& image) { return "." + fs::path(image).filename().string() + ".plv3"; }

// Copies length bytes from in at from into out at to; false on an error.
bool copy_bytes(int in, long long from, int out, long long to, long long length) {
  std::vector<char> buf(1 << 20);
  while (length > 0) {
    ssize_t n = ::pread(in, buf.data(), static_cast<std::size_t>(std::min<long long>(length, buf.size())), from);
    // The source ending before length bytes is an error too, as is a short write.
    if (n <= 0 || ::pwrite(out, buf.data(), static_cast<std::size_t>(n), to) != n) return false;
    from += n;
    to += n;
    length -= n;
  }
  return true;
}

// fsck.fat -n on the partition (copied out on its own, since fsck.fat
// takes no offset): true when it finds nothing wrong.
bool partition_clean(int fd, long long offset, const FatLayout& l, std::string* why) {
  std::string part;
  int out = temp_make(temp_folder(), prefix(), false, &part);
  if (out < 0) {
    *why = "cannot make a temporary file in " + temp_folder() + ": " + std::strerror(errno);
    return false;
  }
  // Copies just the bytes the file system claims, so whatever follows it in the image is not
  // checked.
  bool copied = copy_bytes(fd, offset, out, 0, static_cast<long long>(l.total));
  ::close(out);
  std::string fsck_why;
  // A failed copy skips the check and leaves clean false; the temporary file is removed either
  // way.
  bool clean = copied && run_program({"fsck.fat", "-n", part}, &fsck_why, true);
  temp_remove(part);
  if (!copied) *why = "cannot read its partition";
  if (copied && !clean) *why = "its FAT file system is damaged (fsck.fat -n: " + fsck_why + ")";
  return clean;
}

// What a file or folder of the copy was when the program started.
struct Entry {
  bool dir = false;
  long long size = 0;
  std::int64_t mtime_ns = 0;
  // Shows a file replaced by another of the same size and time.
  std::uint64_t ino = 0;
  unsigned mode = 0;
  int attrs = -1;  // the DOS attribute bits the DOS layer keeps, -1 for none
};
using Snapshot = std::map<std::string, Entry>;  // by path from the folder, '/'-separated

Snapshot snapshot(const std::string& folder) {
  Snapshot s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st;
    // lstat does not follow symlinks, so links and special files are left out and never reach the
    // image.
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) continue;
    if (it->path().filename().string()[0] == '.') {  // the DOS layer's private files
      if (S_ISDIR(st.st_mode)) it.disable_recursion_pending();
      continue;
    }
    // The key drops the folder and its slash: /tmp/x/GAMES/A.TXT in /tmp/x becomes GAMES/A.TXT.
    // The folder must therefore come without a trailing slash.
    s[path.substr(folder.size() + 1)] = {
        S_ISDIR(st.st_mode), st.st_size,         st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
        st.st_ino,           st.st_mode & 07777, hostfs::dos_attr_bits(path)};
  }
  return s;
}

struct Mounted {
  std::string image, folder;
  long long offset = 0;
  FatLayout layout;
  Snapshot start;
};
std::vector<Mounted> mounted;

// The mtools notation for a file system inside a larger file: disk.img at 1048576 becomes
// disk.img@@1048576.
std::string on_image(const std::string& image, long long offset) {
  return offset == 0 ? image : image + "@@" + std::to_string(offset);
}

// mattrib's arguments for a file's DOS attributes as the DOS layer keeps
// them (archive alone when the file has no bits of its own).
std::vector<std::string> attribute_args(const Entry& e) {
  // Each attribute is named with + or -, so the result does not depend on what the image held.
  // Read-only comes from the owner's write permission, not from the bits: mode 0444 without bits
  // gives +r -h -s +a.
  int bits = e.attrs < 0 ? FA_ARCH : e.attrs;
  return {(e.mode & 0200) ? "-r" : "+r", (bits & FA_HIDDEN) ? "+h" : "-h", (bits & FA_SYSTEM) ? "+s" : "-s",
          (bits & FA_ARCH) ? "+a" : "-a"};
}

// The changes of m's folder since the start, made in the image copy.
bool apply_changes(const Mounted& m, const std::string& copy, std::string* why) {
  const std::string img = on_image(copy, m.offset);
  const Snapshot now = snapshot(m.folder);
  auto run = [&](std::vector<std::string> argv) {
    std::string failed;
    if (run_program(argv, &failed)) return true;
    *why = argv[0] + " could not change the image (" + failed + ")";
    return false;
  };
  // Gone first, deepest first, so that their room is free again.
  for (auto it = m.start.rbegin(); it != m.start.rend(); ++it) {
    auto there = now.find(it->first);
    // A name that changed between file and folder is removed here as well, and made anew below.
    if (there != now.end() && there->second.dir == it->second.dir) continue;
    if (!run({it->second.dir ? "mrd" : "mdel", "-i", img, "::/" + it->first})) return false;
  }
  // The map sorts a folder before its contents (A before A/B), so mmd has made it before mcopy
  // fills it.
  for (const auto& [path, e] : now) {
    auto was = m.start.find(path);
    bool same_kind = was != m.start.end() && was->second.dir == e.dir;
    if (e.dir) {
      if (!same_kind && !run({"mmd", "-i", img, "::/" + path})) return false;
      continue;
    }
    bool written =
        !same_kind || was->second.size != e.size || was->second.mtime_ns != e.mtime_ns || was->second.ino != e.ino;
    if (written && !run({"mcopy", "-o", "-m", "-i", img, m.folder + "/" + path, "::/" + path})) return false;
    // A written file gets its attributes set again; one with only its mode or bits changed gets
    // this step without its data being copied.
    if (written || was->second.mode != e.mode || was->second.attrs != e.attrs) {
      std::vector<std::string> argv = {"mattrib", "-i", img};
      for (const std::string& a : attribute_args(e)) argv.push_back(a);
      argv.push_back("::/" + path);
      if (!run(argv)) return false;
    }
  }
  return true;
}

bool write_back(const Mounted& m, std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = "the disk image " + m.image + " is left as it was: " + why;
    return false;
  };
  // The copy is made in the image's own folder, since rename cannot move a file to another file
  // system.
  std::string dir = fs::path(m.image).parent_path().string(), copy;
  int out = temp_make(dir, copy_prefix(m.image), false, &copy);
  if (out < 0) return refuse(std::string("cannot make its new copy: ") + std::strerror(errno));
  int in = hostfs::open_file(m.image, false);
  struct stat st;
  bool ok = in >= 0 && ::fstat(in, &st) == 0 && copy_bytes(in, 0, out, 0, st.st_size) &&
            ::fchmod(out, st.st_mode & 07777) == 0;
  if (in >= 0) ::close(in);
  std::string why = ok ? "" : std::string("cannot copy it: ") + std::strerror(errno);
  ok = ok && apply_changes(m, copy, &why);
  if (ok) {
    FatLayout l;
    long long offset;
    // The changed copy must pass the same checks as an image being opened before it may replace
    // the old one.
    ok = find_partition(out, &offset, &l, &why) && partition_clean(out, offset, l, &why);
  }
  // The data must be on disk before the rename, or a crash could leave the image's name on an
  // incomplete file.
  ok = ok && ::fsync(out) == 0;
  ::close(out);
  if (ok && ::rename(copy.c_str(), m.image.c_str()) != 0) {
    why = std::string("cannot replace it: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    temp_remove(copy);
    return refuse(why);
  }
  temp_forget(copy);
  return true;
}

}  // namespace

// Returns 1 when unpacked, 0 when path is no regular file, and -1 with *error set when the image
// is refused. *folder and *space are set only with 1.
int disk_image_folder(const std::string& path, std::string* folder, DiskSpace* space, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  auto refuse = [&](const std::string& why) {
    *error = "the disk image " + path + " is refused: " + why;
    return -1;
  };
  for (const char* tool : {"mcopy", "fsck.fat"})
    if (find_program(tool).empty())
      return refuse(std::string("it needs ") + tool + " (Debian packages mtools and dosfstools), which is not in PATH");
  int fd = hostfs::open_file(path, false);
  if (fd < 0) return refuse(std::strerror(-fd));
  Mounted m;
  // Made absolute so that the write-back finds the image even if the working directory has
  // changed.
  m.image = fs::absolute(path, ec).string();
  std::string why;
  struct stat st;
  bool ok = find_partition(fd, &m.offset, &m.layout, &why);
  if (ok && (::fstat(fd, &st) != 0 || st.st_size < m.offset + static_cast<long long>(m.layout.total))) {
    why = "it is shorter than its partition";
    ok = false;
  }
  ok = ok && partition_clean(fd, m.offset, m.layout, &why);
  long long free = ok ? free_clusters(fd, m.offset, m.layout) : 0;
  ::close(fd);
  if (!ok) return refuse(why);
  // What killed runs left: copies of the partition's files, new images.
  temp_sweep(temp_folder(), prefix());
  temp_sweep(fs::path(m.image).parent_path().string(), copy_prefix(m.image));
  if (temp_make(temp_folder(), prefix(), true, &m.folder) < 0)
    return refuse("cannot make a temporary folder in " + temp_folder() + ": " + std::strerror(errno));
  if (!run_program({"mcopy", "-s", "-m", "-n", "-i", on_image(m.image, m.offset), "::/", m.folder + "/"}, &why)) {
    temp_remove(m.folder);
    return refuse("cannot read its files (" + why + ")");
  }
  // Taken before the folder is handed out, so that every later change shows as a difference.
  m.start = snapshot(m.folder);
  *folder = m.folder;
  const long long cluster = static_cast<long long>(m.layout.cluster);
  *space = {m.layout.clusters * cluster, free * cluster, static_cast<int>(m.layout.cluster / m.layout.sector)};
  mounted.push_back(std::move(m));
  return 1;
}

// Stops at the first failure: images before it are already replaced, those after it are not
// touched.
bool disk_images_write_back(std::string* error) {
  for (const Mounted& m : mounted)
    if (!write_back(m, error)) return false;
  return true;
}

void disk_images_reset() {
  for (const Mounted& m : mounted) temp_remove(m.folder);
  mounted.clear();
}

}  // namespace pc::dosi
