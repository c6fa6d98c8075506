#include "dos/internal/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "dos/host_process.h"
#include "dos/host_temp.h"
#include "dos/internal/dos_hostfs.h"
#include "dos/internal/fat_image.h"

namespace pc {

namespace {

using Bytes = std::vector<std::uint8_t>;

int fail(std::string* error, const std::string& why) {
  *error = why;
  return -1;
}

std::string kind(mode_t mode) {
  return S_ISFIFO(mode) ? "a named pipe" : S_ISCHR(mode) || S_ISBLK(mode) ? "a device" : "a socket";
}

// What is wrong with the image whose first got bytes (of size in all) are
// boot; "" when nothing is, with *bytes what its boot sector describes.
std::string boot_problem(const Bytes& boot, long long got, std::uint64_t size, std::uint64_t* bytes) {
  std::string why;
  if (got < 0) return "cannot read it: " + std::string(std::strerror(static_cast<int>(-got)));
  *bytes = dosi::fat_image_size(boot.data(), static_cast<std::size_t>(got), &why);
  if (*bytes == 0) return why;
  if (*bytes > dosi::kMaxImageBytes)
    return "its boot sector describes " + std::to_string(*bytes) + " bytes; at most " +
           std::to_string(dosi::kMaxImageBytes) + " are taken";
  if (size < *bytes)
    return "it is " + std::to_string(size) + " bytes, but its boot sector describes " + std::to_string(*bytes) +
           " (cut short)";
  return {};
}

// The bytes that the image's boot sector describes. Opened without waiting
// (a named pipe put in its place is refused, not waited on).
int read_image(const std::string& path, Bytes* image, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    int saved = errno;
    if (fd >= 0) ::close(fd);
    return fail(error, "cannot open the floppy image: " + std::string(std::strerror(saved)));
  }
  std::string why;
  std::uint64_t size = 0;
  image->assign(512, 0);
  if (!S_ISREG(st.st_mode))
    why = "it is " + kind(st.st_mode) + ", not a floppy image";
  else
    why = boot_problem(*image, hostfs::read_fd(fd, image->data(), 512), static_cast<std::uint64_t>(st.st_size), &size);
  if (why.empty()) {
    image->resize(size);
    long long more = hostfs::read_fd(fd, image->data() + 512, size - 512);
    if (more != static_cast<long long>(size - 512))
      why = more < 0 ? "cannot read it: " + std::string(std::strerror(static_cast<int>(-more)))
                     : "it became shorter while it was read";
  }
  ::close(fd);
  return why.empty() ? 1 : fail(error, "the floppy image cannot be used: " + why);
}

// The image's files, checked against its directory, into a new temporary
// folder under TMPDIR; the copies that earlier runs' kills left there go
// first. mcopy reads a private copy of the checked bytes, so that what it
// copies is what was checked.
int copy_out(const std::string& path, std::string* folder, std::string* error) {
  Bytes image;
  if (read_image(path, &image, error) < 0) return -1;
  std::vector<dosi::FatEntry> tree;
  std::string why;
  if (!dosi::fat_read_tree(image, &tree, &why)) return fail(error, "the floppy image cannot be used: " + why);
  const std::string dir = temp_folder();
  const std::string prefix = identity().data_folder + "-image";
  temp_sweep(dir, prefix);
  std::string bytes, made;
  int fd = temp_make(dir, prefix, false, &bytes);
  bool written = fd >= 0 && hostfs::write_fd(fd, image.data(), image.size()) == static_cast<long long>(image.size());
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written || temp_make(dir, prefix, true, &made) < 0) {
    int saved = errno;
    if (fd >= 0) temp_remove(bytes);
    return fail(error, "cannot make a temporary copy in " + dir + ": " + std::strerror(saved));
  }
  bool copied = run_program({"mcopy", "-s", "-m", "-n", "-i", bytes, "::/", made + "/"}, &why);
  temp_remove(bytes);
  if (!copied) {
    temp_remove(made);
    return fail(error, "cannot read the floppy image (" + why + ")");
  }
  if (!dosi::fat_copy_matches(made, tree, &why)) {
    temp_remove(made);
    return fail(error, "the floppy image's copy is not what its directory lists: " + why);
  }
  *folder = made;
  return 1;
}

}  // namespace

int image_drive_folder(const std::string& path, std::string* folder, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  if (!S_ISREG(st.st_mode))
    return fail(error, path + " is " + kind(st.st_mode) + ", neither a folder nor a floppy image");
  if (find_program("mcopy").empty())
    return fail(error, "a floppy image needs mcopy from mtools, which is not in PATH (Debian package mtools)");
  return copy_out(path, folder, error);
}

}  // namespace pc
