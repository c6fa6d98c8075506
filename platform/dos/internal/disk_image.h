// A hard-disk image as a writable DOS drive: an MBR whose first partition
// is FAT12 or FAT16 (as mpartition and mformat make it), or a bare FAT12 or
// FAT16 image. The partition is checked with fsck.fat -n and its files are
// copied out with mtools into a private temporary folder, which the drive
// serves. At the program's own end the folder's changes go into a copy of
// the image (mtools again), the copy's partition is checked, and the copy
// is renamed over the image. Any other end (a kill, the window closed, a
// failure) leaves the image byte for byte as it was.
#pragma once
#include <string>

namespace pc::dosi {

// What the drive reports of the partition.
struct DiskSpace {
  long long total = 0, free = 0;  // bytes of the data area, and of its free clusters
  int spc = 0;                    // sectors per cluster
};

// 0 when path names no regular file; 1 with *folder set to the copy of the
// partition's files and *space filled in; -1 when the image is refused
// (error says why: not FAT, no FAT partition, damaged, cannot be read).
int disk_image_folder(const std::string& path, std::string* folder, DiskSpace* space, std::string* error);

// Writes the changes of every disk image drive back into its image: true
// when all are written (or there are none), false with error saying why
// (the image is then unchanged, for example when its partition is too
// small for what the run wrote).
bool disk_images_write_back(std::string* error);

// Forgets the disk image drives (their folders are removed).
void disk_images_reset();

}  // namespace pc::dosi
