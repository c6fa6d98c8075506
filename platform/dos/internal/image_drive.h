// A floppy image file as a DOS drive: checked against its boot sector and
// directory (dos/internal/fat_image.h), its files are copied out with
// mtools into a private temporary folder, which the drive then serves, and
// the copy is checked against the directory again. The folder is removed
// when the host process ends (exit, or SIGINT, SIGTERM, SIGHUP), or by the
// next run when a kill left it (dos/host_temp.h).
#pragma once
#include <string>

namespace pc {

// 0 when path names a folder or nothing (so no image), 1 with *folder set
// to the copy of the image's files, -1 when it cannot be made or path is
// neither a folder nor a regular file (error says why; a named pipe or a
// device is refused at once, never opened to wait).
int image_drive_folder(const std::string& path, std::string* folder, std::string* error);

}  // namespace pc
