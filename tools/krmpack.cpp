// krmpack: packs a file into the installer's packed format, unpacks one with
// the installer's own decoder, and checks one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "DECOMP.h"
#include "dos/host_temp.h"
#include "host.h"
#include "krmpack_core.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: %s [-fqv] pack IN OUT     pack the file IN into the packed file OUT\n"
    "       %s [-fqv] unpack IN OUT   unpack the packed file IN into OUT\n"
    "       %s -c [-fqv] pack|unpack IN   the same onto standard output\n"
    "       %s [-qv] test FILE        check that FILE unpacks, writing nothing\n"
    "       %s --version | --help\n"
    "- for IN or FILE is standard input, for OUT standard output; -- ends the\n"
    "options. An existing OUT is replaced only with -f; packed data goes to a\n"
    "terminal only with -f. -v reports the sizes, -q shows no progress line.\n"
    "Exit code 0 on success, 1 on any failure, 2 on a wrong command line.\n";

std::string program = "krmpack";

// The prefixes of the temporaries (dos/host_temp.h): the output in the
// making beside it, and standard input spooled under $TMPDIR.
constexpr char kOutputPrefix[] = ".krmpack";
constexpr char kSpoolPrefix[] = "krmpack";

// 0 with -q (errors only), 1 by default (a progress line on a terminal),
// 2 with -v (also the sizes of each file).
int verbosity = 1;

// Inputs from this size on show a progress line.
constexpr std::uint64_t kLargeInput = 1 << 20;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  return 1;
}

std::string shown(const std::string& path) { return path == "-" ? "standard input" : path; }
std::string shown_out(const std::string& path) { return path == "-" ? "standard output" : path; }

// A line on standard error, rewritten in place, that shows how far the work
// on a large input is: shown only on a terminal and not with -q.
struct Progress {
  std::string what;         // "packing IN"
  bool on = false;          // standard error is a terminal, no -q
  std::uint64_t total = 0;  // the bytes of the whole work
  int shown = -1;           // the percentage last shown
};

Progress progress_for(const std::string& what, std::uint64_t total) {
  return Progress{what, verbosity > 0 && ::isatty(STDERR_FILENO) == 1, total};
}

void show_progress(Progress* p, std::uint64_t done) {
  if (!p->on || p->total < kLargeInput) return;
  const int percent = static_cast<int>(std::min(done, p->total) * 100 / p->total);
  if (percent == p->shown) return;
  p->shown = percent;
  std::fprintf(stderr, "\r%s: %s: %3d%%", program.c_str(), p->what.c_str(), percent);
}

// Blanks the line out again, so that what follows starts on a clean line.
void end_progress(const Progress& p) {
  if (p.shown < 0) return;
  const std::string blank(program.size() + p.what.size() + 8, ' ');
  std::fprintf(stderr, "\r%s\r", blank.c_str());
}

// The decoder's progress: the bytes unpacked of the stated length.
void progress_of_decoder(void* context, std::uint32_t count, std::uint32_t total) {
  Progress* p = static_cast<Progress*>(context);
  p->total = total;
  show_progress(p, count);
}

// A host file descriptor as a byte source or sink; errno of its failure.
struct HostFile {
  int fd = -1;
  int error = 0;
  std::uint64_t count = 0;       // bytes moved
  Progress* progress = nullptr;  // moved on by the bytes read
};

long read_host(void* context, std::uint8_t* buf, std::size_t n) {
  HostFile& f = *static_cast<HostFile*>(context);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(f.fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      f.error = errno;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  f.count += got;
  if (f.progress) show_progress(f.progress, f.count);
  return static_cast<long>(got);
}

bool write_host(void* context, const std::uint8_t* buf, std::size_t n) {
  HostFile& f = *static_cast<HostFile*>(context);
  for (std::size_t done = 0; done < n;) {
    const ssize_t r = ::write(f.fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      f.error = r < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  f.count += n;
  return true;
}

// Counts the bytes into a HostFile and drops them.
bool count_bytes(void* context, const std::uint8_t*, std::size_t n) {
  static_cast<HostFile*>(context)->count += n;
  return true;
}

std::string reason(int error) { return std::strerror(error); }

// The input: standard input or the named file, not a folder.
bool open_input(const std::string& path, HostFile* in, std::string* error) {
  in->fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in->fd < 0 || ::fstat(in->fd, &st) != 0) {
    *error = "cannot open " + path + ": " + reason(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = shown(path) + " is a folder";
    return false;
  }
  return true;
}

// The output: standard output, a device written in place, or a file made
// beside the named one and renamed over it once complete, so that a failure
// leaves neither a part nor a lost original.
struct Output {
  std::string path;
  std::string temporary;  // empty when written in place
  HostFile file;
};

bool open_output(const std::string& path, bool force, Output* out, std::string* error) {
  out->path = path;
  if (path == "-") {
    out->file.fd = STDOUT_FILENO;
    return true;
  }
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = path + " is a folder";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    out->file.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out->file.fd < 0) *error = "cannot write " + path + ": " + reason(errno);
    return out->file.fd >= 0;
  }
  if (exists && !force) {
    *error = path + " already exists (-f replaces it)";
    return false;
  }
  // The output in the making is a temporary .krmpack-PID-XXXXXX beside it,
  // removed on a failure or an end signal; those of killed runs go first.
  const fs::path parent = fs::path(path).parent_path();
  const std::string dir = parent.empty() ? "." : parent.string();
  pc::temp_sweep(dir, kOutputPrefix);
  out->file.fd = pc::temp_make(dir, kOutputPrefix, false, &out->temporary);
  if (out->file.fd < 0) {
    *error = "cannot create " + path + ": " + reason(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(out->file.fd, 0666 & ~mask);
  return true;
}

// Ends the output: complete (renamed into place) or failed (removed, except
// on standard output and devices, which keep what was written). False when
// completing it failed.
bool close_output(Output& out, bool complete, std::string* error) {
  if (out.file.fd == STDOUT_FILENO) return true;
  bool closed = ::close(out.file.fd) == 0;
  if (!closed) out.file.error = errno;
  if (out.temporary.empty()) return closed;
  if (complete && closed && ::rename(out.temporary.c_str(), out.path.c_str()) == 0) {
    pc::temp_forget(out.temporary);
    return true;
  }
  if (complete) *error = "cannot write " + out.path + ": " + reason(closed ? errno : out.file.error);
  pc::temp_remove(out.temporary);
  return false;
}

// Standard input or a pipe, copied into an unnamed file under $TMPDIR so that
// its length is known before anything is written. Refuses 4 GiB or more.
bool spool_input(HostFile* in, const std::string& name, std::string* error) {
  const std::string dir = pc::temp_folder();
  pc::temp_sweep(dir, kSpoolPrefix);
  std::string pattern;
  HostFile spool;
  spool.fd = pc::temp_make(dir, kSpoolPrefix, false, &pattern);
  if (spool.fd < 0) {
    *error = "cannot spool " + shown(name) + " in " + dir + ": " + reason(errno);
    return false;
  }
  pc::temp_remove(pattern);  // unnamed from now on
  std::vector<std::uint8_t> block(1 << 16);
  long n;
  while ((n = read_host(in, block.data(), block.size())) > 0) {
    if (in->count > krm_max_size) {
      *error = shown(name) + " is too large: 4 GiB or more cannot be packed";
      break;
    }
    if (!write_host(&spool, block.data(), static_cast<std::size_t>(n))) {
      *error = "cannot spool " + shown(name) + " in " + pattern + ": " + reason(spool.error);
      break;
    }
  }
  if (n < 0) *error = "cannot read " + shown(name) + ": " + reason(in->error);
  if (!error->empty() || ::lseek(spool.fd, 0, SEEK_SET) != 0) {
    ::close(spool.fd);
    if (error->empty()) *error = "cannot spool " + shown(name) + ": " + reason(errno);
    return false;
  }
  if (in->fd != STDIN_FILENO) ::close(in->fd);
  in->fd = spool.fd;
  in->count = spool.count;
  return true;
}

std::string pack_message(int result, const std::string& in, const Output& out) {
  switch (result) {
    case KRM_PACK_TOO_LARGE:
      return shown(in) + " is too large: 4 GiB or more cannot be packed";
    case KRM_PACK_SHORTER:
      return shown(in) + " ended before the size it had when packing began";
    case KRM_PACK_LONGER:
      return shown(in) + " grew while it was packed";
    case KRM_PACK_WRITE_ERROR:
      return "cannot write " + shown_out(out.path) + ": " + reason(out.file.error);
    default:
      return "";
  }
}

// With -v, one line on standard error: the file, what it held and what it
// became ("IN: 170000 -> 62410 bytes"), for pack also how much smaller (or
// larger) it got.
void report(const std::string& in_path, const char* outcome, std::uint64_t from, std::uint64_t to, bool ratio) {
  if (verbosity < 2) return;
  std::string text = shown(in_path) + ": " + outcome + std::to_string(from) + " -> " + std::to_string(to) + " bytes";
  if (ratio && from > 0) {
    const double change = 100.0 * (static_cast<double>(from) - static_cast<double>(to)) / static_cast<double>(from);
    char percent[48];
    std::snprintf(percent, sizeof percent, ", %.1f%% %s", change < 0 ? -change : change,
                  change < 0 ? "larger" : "smaller");
    text += percent;
  }
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

int pack(const std::string& in_path, const std::string& out_path, bool force) {
  HostFile in;
  std::string error;
  if (!open_input(in_path, &in, &error)) return fail(error);
  struct stat st;
  ::fstat(in.fd, &st);
  // From where the input stands (standard input may be a file read in part).
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size - std::max<off_t>(0, ::lseek(in.fd, 0, SEEK_CUR)));
  if (!S_ISREG(st.st_mode)) {
    if (!spool_input(&in, in_path, &error)) return fail(error);
    size = in.count;
    in.count = 0;
  }
  if (size > krm_max_size) return fail(pack_message(KRM_PACK_TOO_LARGE, in_path, Output{}));
  if (out_path == "-" && !force && ::isatty(STDOUT_FILENO) == 1)
    return fail("packed data is not written to a terminal (-f writes it anyway)");
  Output out;
  if (!open_output(out_path, force, &out, &error)) return fail(error);
  Progress progress = progress_for("packing " + shown(in_path), size);
  in.progress = &progress;
  int result = krm_pack_stream(DecompSource{read_host, &in}, size, DecompSink{write_host, &out.file});
  end_progress(progress);
  if (result == KRM_PACK_READ_ERROR) error = "cannot read " + shown(in_path) + ": " + reason(in.error);
  if (result != KRM_PACK_OK && error.empty()) error = pack_message(result, in_path, out);
  if (!close_output(out, result == KRM_PACK_OK, &error) && result == KRM_PACK_OK) result = KRM_PACK_WRITE_ERROR;
  if (result != KRM_PACK_OK) return fail(error);
  report(in_path, "", size, out.file.count, true);
  return 0;
}

std::string decomp_message(int result, const std::string& in, const HostFile& source, const Output& out) {
  switch (result) {
    case DECOMP_NO_LENGTH:
      return shown(in) + " is not a packed file: it ends within its 4-byte length field";
    case DECOMP_TRUNCATED:
      return shown(in) + " ends before its stated length is unpacked (truncated or damaged)";
    case DECOMP_READ_ERROR:
      return "cannot read " + shown(in) + ": " + reason(source.error);
    case DECOMP_WRITE_ERROR:
      return "cannot write " + shown_out(out.path) + ": " + reason(out.file.error);
    default:
      return shown(in) + " could not be unpacked";
  }
}

int unpack(const std::string& in_path, const std::string& out_path, bool force) {
  HostFile in;
  std::string error;
  if (!open_input(in_path, &in, &error)) return fail(error);
  Output out;
  if (!open_output(out_path, force, &out, &error)) return fail(error);
  Progress progress = progress_for("unpacking " + shown(in_path), 0);
  int result =
      DecompStreams(DecompSource{read_host, &in}, DecompSink{write_host, &out.file}, progress_of_decoder, &progress);
  end_progress(progress);
  if (result != DECOMP_OK) error = decomp_message(result, in_path, in, out);
  if (!close_output(out, result == DECOMP_OK, &error) && result == DECOMP_OK) result = DECOMP_WRITE_ERROR;
  if (result != DECOMP_OK) return fail(error);
  report(in_path, "", in.count, out.file.count, false);
  return 0;
}

int test(const std::string& path) {
  HostFile in;
  std::string error;
  if (!open_input(path, &in, &error)) return fail(error);
  Progress progress = progress_for("testing " + shown(path), 0);
  HostFile unpacked;
  const int result =
      DecompStreams(DecompSource{read_host, &in}, DecompSink{count_bytes, &unpacked}, progress_of_decoder, &progress);
  end_progress(progress);
  if (result != DECOMP_OK) return fail(decomp_message(result, path, in, Output{}));
  report(path, "OK, ", in.count, unpacked.count, false);
  return 0;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return a != "-" && b != "-" && fs::equivalent(a, b, error);
}

// The usage on standard error for a wrong command line (exit code 2), or
// as the help on standard output (0; 1 when it cannot be written).
int usage(bool help) {
  const char* p = program.c_str();
  char text[2048];
  std::snprintf(text, sizeof text, kUsage, p, p, p, p, p);
  if (!help) {
    std::fputs(text, stderr);
    return 2;
  }
  return pc::print_stdout(program, text);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write; a message that cannot be written
  // never changes the exit code.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 0 && argv[0][0] != '\0') program = fs::path(argv[0]).filename().string();
  bool force = false, to_stdout = false;
  bool options_end = false;
  std::vector<std::string> words;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      words.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      return usage(true);
    } else if (arg == "--version") {
      return pc::print_stdout(program, program + " " + PLV3_VERSION + "\n");
    } else if (arg.size() > 1 && arg[1] != '-' && arg.find_first_not_of("fcqv", 1) == std::string::npos) {
      for (char c : arg.substr(1)) {
        force = force || c == 'f';
        to_stdout = to_stdout || c == 'c';
        if (c == 'q' || c == 'v') verbosity = c == 'q' ? 0 : 2;
      }
    } else if (arg == "--force" || arg == "--stdout" || arg == "--quiet" || arg == "--verbose") {
      force = force || arg == "--force";
      to_stdout = to_stdout || arg == "--stdout";
      if (arg == "--quiet" || arg == "--verbose") verbosity = arg == "--quiet" ? 0 : 2;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", program.c_str(), arg.c_str());
      return usage(false);
    }
  }
  const std::string command = words.empty() ? "" : words[0];
  if (command == "test" && words.size() == 2) return test(words[1]);
  if (to_stdout && words.size() == 2) words.push_back("-");
  if ((command != "pack" && command != "unpack") || words.size() != 3 || (to_stdout && words[2] != "-"))
    return usage(false);
  if (same_file(words[1], words[2])) return fail("IN and OUT are the same file");
  return command == "pack" ? pack(words[1], words[2], force) : unpack(words[1], words[2], force);
}
