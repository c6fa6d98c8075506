#include "dos/internal/image_drive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host.h"
#include "dos/host_process.h"
#include "dos/host_temp.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

int fail(std::string* error, const std::string& why) {
  *error = why;
  return -1;
}

// The image's files into a new temporary folder under TMPDIR; the copies
// that earlier runs' kills left there go first.
int copy_out(const std::string& path, std::string* folder, std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  const std::string prefix = identity().data_folder + "-image";
  temp_sweep(dir, prefix);
  std::string made;
  if (temp_make(dir, prefix, true, &made) < 0)
    return fail(error, "cannot make a temporary folder in " + dir + ": " + std::strerror(errno));
  std::string why;
  if (!run_program({"mcopy", "-s", "-m", "-n", "-i", path, "::/", made + "/"}, &why)) {
    temp_remove(made);
    return fail(error, "cannot read the floppy image (" + why + ")");
  }
  *folder = made;
  return 1;
}

}  // namespace

int image_drive_folder(const std::string& path, std::string* folder, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  if (find_program("mcopy").empty())
    return fail(error, "a floppy image needs mcopy from mtools, which is not in PATH (Debian package mtools)");
  return copy_out(path, folder, error);
}

}  // namespace pc
