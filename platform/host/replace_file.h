// Host files written whole: a temporary beside the file (dos/host_temp.h,
// removed on SIGINT, SIGTERM and SIGHUP, swept at the next start) is
// renamed over it at the end, so that a kill leaves the file old or whole.
#pragma once
#include <string>

namespace pc {

// Starts the replacement of path: sweeps what killed runs left beside it and
// makes the temporary (*temp its path). Its descriptor, the caller's to
// close, or -1 with errno set.
int replace_begin(const std::string& path, std::string* temp);
// Renames the written temporary over path; false (errno set, the temporary
// removed) when the host refused.
bool replace_commit(const std::string& temp, const std::string& path);
// Writes bytes to the temporary's descriptor fd, closes it and renames the
// temporary over path; false (path unchanged, the temporary removed) when
// the host refused.
bool replace_write(int fd, const std::string& temp, const std::string& path, const std::string& bytes);

}  // namespace pc
