// A floppy image file as a DOS drive: its files are copied out with mtools
// into a private temporary folder, which the drive then serves. The folder
// is removed when the host process ends (exit, or SIGINT, SIGTERM, SIGHUP),
// or by the next run when a kill left it (dos/host_temp.h).
#pragma once
#include <string>

namespace pc {

// 0 when path names no regular file (so no image), 1 with *folder set to
// the copy of the image's files, -1 when it cannot be made (error says why).
int image_drive_folder(const std::string& path, std::string* folder, std::string* error);

}  // namespace pc
