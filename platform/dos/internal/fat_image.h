// The FAT file system of a floppy image (FAT12, FAT16 or FAT32) as its
// boot sector and directories describe it, read from the image's bytes so
// that a damaged or hostile image is refused before mtools copies it out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::dosi {

// A file or folder an image's directory lists.
struct FatEntry {
  std::string short_name;  // "NAME.EXT" as stored (the first byte 05h read as E5h)
  std::string long_name;   // the VFAT long name in UTF-8, "" when it has none
  bool folder = false;
  std::uint32_t size = 0;          // a file's size in its directory entry
  std::vector<FatEntry> children;  // a folder's entries
};

// The largest image taken: the bytes its boot sector describes are read
// into memory.
constexpr std::uint64_t kMaxImageBytes = 64ull << 20;
// The deepest folder nesting taken: deeper than a 64-character DOS path.
constexpr int kMaxFolderDepth = 32;

// The layout a FAT boot sector gives, in bytes from the file system's start.
struct FatLayout {
  std::uint64_t sector = 0, cluster = 0;
  std::uint64_t fat_at = 0, root_at = 0, root_bytes = 0, data_at = 0, total = 0;
  std::uint32_t clusters = 0;  // data clusters, numbered 2 .. clusters + 1
  std::uint32_t root_cluster = 0;
  int bits = 12;  // of a FAT entry: 12, 16 or 32
};
// The layout of the boot sector in the first size bytes at boot: true with
// *l filled in, false when they hold no FAT boot sector (*error says why).
bool fat_layout(const std::uint8_t* boot, std::size_t size, FatLayout* l, std::string* error);
// The entry of cluster c in the FAT whose bytes start at fat (c at most
// l.clusters + 1; the FAT holds that many entries).
std::uint32_t fat_entry(const std::uint8_t* fat, const FatLayout& l, std::uint32_t c);

// The number of bytes the boot sector of the image's first 512 bytes
// describes (sectors times sector size), 0 when they hold no FAT boot
// sector; *error says why then.
std::uint64_t fat_image_size(const std::uint8_t* boot, std::size_t size, std::string* error);

// Reads the directory tree of the image (bytes, size at least what
// fat_image_size gives) into *root and checks it: every file's clusters
// hold its size, no cluster belongs to two files or folders (so the files
// together fit the data area), no folder contains itself, none nests
// deeper than kMaxFolderDepth. True when it holds; otherwise *error names
// the entry and what is wrong.
bool fat_read_tree(const std::vector<std::uint8_t>& image, std::vector<FatEntry>* root, std::string* error);

// Compares the host folder dir, the copy of an image's files, with the
// image's tree: the same files and folders, each file of its entry's size.
// A host name matches an entry's long name, or its short name in any case;
// entries left over are paired by size. True when they agree; otherwise
// *error names what differs.
bool fat_copy_matches(const std::string& dir, const std::vector<FatEntry>& tree, std::string* error);

}  // namespace pc::dosi
