// The program: switches, the notice, opening the two files and the report around the
// compilation.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "skincomp.h"

namespace skincomp {

namespace {

constexpr std::array<std::string_view, 18> kNotice = {
    "(* ************************************************************ *)",
    "(* SKINCOMP - the skin compiler                                 *)",
    "(* ************************************************************ *)",
    "(* Compiles a skin description, a text file of four sections    *)",
    "(* closed by the lines <Bitmap>, <Button>, <Mouse> and <Icon>,  *)",
    "(* into a compiled skin file of raw bytes, in one forward pass. *)",
    "(* Items: [Spacing], [BGColor], [Coor], [HRBG], [Command];      *)",
    "(* an image map is rows of 0 and 1 up to the line <HRBG>.       *)",
    "(* Each section is reported on the console as it is compiled.   *)",
    "(*                                                              *)",
    "(* Usage:   skincomp [/n | /vn] input [output]                  *)",
    "(*          output defaults to vantel.skn                       *)",
    "(* /n, /vn  report every item; with no input name the           *)",
    "(*          description is read from standard input             *)",
    "(* -l, /l   show this notice                                    *)",
    "(* Exit code 0 after a complete compilation, otherwise the      *)",
    "(* number of the run-time error reported.                       *)",
    "(* ************************************************************ *)",
};

constexpr std::string_view kDefaultOutput = "vantel.skn";

// The error number for a failed open or create of `path`.
int OpenError(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      // A missing folder on the way is a missing path, a missing last name a missing file.
      std::size_t slash = path.find_last_of('/');
      std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      struct stat st;
      return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return kWriteFailed;
    default:  // EACCES, EPERM, EROFS, EISDIR and the like
      return kAccessDenied;
  }
}

// Closes a descriptor of ours when it goes out of scope.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
};

int OpenInput(const std::string& name, int stdin_fd, OwnedFd& owned, int& fd, std::string& what) {
  fd = stdin_fd;
  if (!name.empty()) {
    owned.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (owned.fd < 0) {
      what = name;
      return OpenError(errno, name);
    }
    fd = owned.fd;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      what = name + " is a folder";
      return kAccessDenied;
    }
  }
  return 0;
}

int CreateOutput(const std::string& name, int in_fd, OwnedFd& owned, std::string& what) {
  // Creating the compiled file over the description would empty the description.
  struct stat in_st, out_st;
  if (fstat(in_fd, &in_st) == 0 && stat(name.c_str(), &out_st) == 0 && in_st.st_dev == out_st.st_dev &&
      in_st.st_ino == out_st.st_ino) {
    what = name + " is the description itself";
    return kAccessDenied;
  }
  owned.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (owned.fd < 0) {
    what = name;
    return OpenError(errno, name);
  }
  return 0;
}

// A file name as it is typed into a shell.
std::string ShellWord(const std::string& name) {
  bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("._/+-,:@%=").find(c) != std::string_view::npos;
  });
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How to mend a description whose lines end with LF alone: none of them ever ends.
std::string LineEndHint(const std::string& input) {
  std::string file = input.empty() ? "FILE" : ShellWord(input);
  return "No line of the description ended with CR (its lines end with LF alone); "
         "convert it with \"unix2dos " +
         file + "\" or \"sed -i 's/$/\\r/' " + file + "\".";
}

bool IsFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int PrintNotice(Console& con) {
  if (int rc = SayLine(con, "")) return rc;
  for (std::string_view line : kNotice) {
    if (int rc = SayLine(con, line)) return rc;
  }
  return 0;
}

int Compile(const std::string& input, const std::string& output, bool detailed, Console& con, int stdin_fd,
            std::string& what, std::string& hint) {
  OwnedFd in_file, out_file;
  int in_fd;
  if (int rc = OpenInput(input, stdin_fd, in_file, in_fd, what)) return rc;
  if (int rc = SayLine(con, "Opened " + input + " for input...")) return rc;
  if (int rc = CreateOutput(output, in_fd, out_file, what)) return rc;

  Job job;
  job.in = FileReader(in_fd);
  job.out.fd = out_file.fd;
  job.console = &con;
  job.detailed = detailed;
  // Held back, the report costs no write per text. Only a named file is read without
  // waiting on the user, and only a file can be cut back after a failed console write;
  // a console that is the compiled file itself takes every text where it falls.
  job.held = !input.empty() && IsFile(in_fd) && IsFile(out_file.fd) && !SameFile(con.sink.fd, out_file.fd);
  int rc = CompileSections(job);
  what = job.what;
  if (rc == kDescriptionEnds && !job.in.cr_seen && job.in.lf_seen) hint = LineEndHint(input);
  if (rc) return rc;
  int fd = out_file.fd;
  out_file.fd = -1;
  if (close(fd) != 0) return kWriteFailed;
  return SayLine(con, "Closed " + input + " for skinning.");
}

}  // namespace

std::span<const std::string_view> NoticeBlock() { return kNotice; }

int RunSkincomp(std::string_view program, std::span<const std::string> arguments, Console& console, int stdin_fd) {
  // The command line is split at blanks and control characters, so an argument made of
  // nothing else is no parameter; one with a blank inside stays one parameter.
  std::vector<std::string> args;
  for (const std::string& a : arguments) {
    if (std::any_of(a.begin(), a.end(), [](unsigned char c) { return c > ' '; })) {
      args.push_back(a);
    }
  }
  // "--" as parameter 1 ends the switches: the parameters behind it are the
  // input and output names whatever they look like.
  const bool switches = args.empty() || args[0] != "--";
  if (!switches) args.erase(args.begin());
  if (args.empty()) return 0;
  const std::string& first = args[0];
  if (switches && (first == "-h" || first == "/?" || first == "--help")) return 0;
  if (switches && first == "--version") {
    // One line as every host tool gives it, for scripts: LF alone, unlike the report.
    int rc = Say(console, std::string(program) + " " + PLV3_VERSION "\n");
    if (rc) ReportError(console, rc, "");
    return rc;
  }
  if (switches && (first == "-l" || first == "/l")) {
    int rc = PrintNotice(console);
    if (rc) ReportError(console, rc, "");
    return rc;
  }
  bool detailed = switches && (first == "/n" || first == "/vn");
  std::size_t in_par = detailed ? 1 : 0;
  std::string input = in_par < args.size() ? args[in_par] : "";
  std::string output = in_par + 1 < args.size() ? args[in_par + 1] : "";
  if (output.empty()) output = kDefaultOutput;

  std::string what, hint;
  int rc = Compile(input, output, detailed, console, stdin_fd, what, hint);
  if (rc) ReportError(console, rc, what, hint);
  return rc;
}

}  // namespace skincomp
