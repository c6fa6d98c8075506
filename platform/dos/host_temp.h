// Temporary host files and folders of this process, that nothing can leave
// behind: a floppy image's copy, a file being written before it is renamed
// into place, a tool's output in the making.
//
// Each is named DIR/PREFIX-PID-XXXXXX (PID this process, XXXXXX random) and
// holds an exclusive flock for as long as the process lives. It is removed
// (a folder with all it holds) at exit, and on SIGINT, SIGTERM and SIGHUP
// before the signal takes its default course. One that a kill left behind
// is removed by temp_sweep at a later start: the name proves whose it is,
// and the process of its pid is gone or does not hold its lock (the pid was
// reused). Nothing that does not carry the prefix and this form is touched.
// The sweep holds the lock while it removes one, and temp_make returns a
// temporary only once it holds the lock of the name still in place, so a
// sweep by another process never takes a temporary that is being made.
//
// The table the signal handler walks is plain static storage that is never
// destroyed, holding absolute paths; the handler uses only async-signal-safe
// calls. At most kMaxTemps temporaries exist at once.
#pragma once
#include <string>

namespace pc {

constexpr int kMaxTemps = 128;

// The host's folder for temporaries: $TMPDIR, or /tmp when it is unset or
// empty.
std::string temp_folder();

// Makes DIR/PREFIX-PID-XXXXXX, a folder when folder is true, else an empty
// file with mode 0600, and registers it for removal (the first one installs
// the end-signal handlers, unless a signal is ignored). *path is its
// absolute path. For a file the result is a new read-write descriptor
// (O_CLOEXEC) that is the caller's to close; for a folder it is 0. -1 with
// errno set when it cannot be made (EMFILE: kMaxTemps in use).
int temp_make(const std::string& dir, const std::string& prefix, bool folder, std::string* path);

// The temporary at path is no longer one (renamed into place, or removed
// by the caller): it is dropped from the table and its lock released. A
// path not in the table is ignored.
void temp_forget(const std::string& path);

// Removes the temporary at path now (a folder with all it holds) and drops
// it from the table; 0, or -1 with errno when the host refused.
int temp_remove(const std::string& path);

// Removes every DIR/PREFIX-PID-XXXXXX whose owner is gone (above), folders
// with all they hold. The number removed; -1 with errno when DIR cannot be
// listed.
int temp_sweep(const std::string& dir, const std::string& prefix);
// The same for the one entry dir/name: true when it was such a temporary
// and is removed.
bool temp_sweep_entry(const std::string& dir, const std::string& name, const std::string& prefix);

}  // namespace pc
