// Line reader of the description, byte sinks for the compiled file and the console, and
// the run-time error report.
#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "skincomp.h"

namespace skincomp {

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr unsigned char kCtrlZ = 26;

// Makes sure a byte waits at in.next unless the text has ended.
int Fill(Reader& in) {
  if (in.next != in.end || in.ended) return 0;
  if (in.fd < 0) {
    in.ended = true;
    return 0;
  }
  in.chunk.resize(kReadChunk);
  ssize_t n;
  do {
    n = read(in.fd, in.chunk.data(), in.chunk.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return kReadFailed;
  in.next = in.chunk.data();
  in.end = in.next + n;
  in.ended = n == 0;
  return 0;
}

// Writes n bytes to the sink's descriptor, or keeps them without one; `taken` counts the
// bytes that went out before a failure.
int WriteOut(Sink& sink, const unsigned char* p, std::size_t n, std::size_t& taken) {
  taken = 0;
  if (sink.fd < 0) {
    sink.bytes.insert(sink.bytes.end(), p, p + n);
    taken = n;
    return 0;
  }
  while (taken < n) {
    ssize_t done = write(sink.fd, p + taken, n - taken);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    taken += static_cast<std::size_t>(done);
  }
  sink.written += taken;
  return taken == n ? 0 : kWriteFailed;
}

std::string_view Reason(int code) {
  switch (code) {
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kReadFailed:
      return "the description could not be read";
    case kWriteFailed:
      return "a write failed (disk full?)";
    case kDescriptionEnds:
      return "the description ends too early";
    case kImageMapTooLarge:
      return "an image map is too large for its block";
    default:
      return "unexpected failure";
  }
}

}  // namespace

Reader MemoryReader(std::span<const unsigned char> text) {
  Reader in;
  in.next = text.data();
  in.end = text.data() + text.size();
  return in;
}

Reader FileReader(int fd) {
  Reader in;
  in.fd = fd;
  return in;
}

int ReadLine(Reader& in, std::string& line) {
  if (int rc = Fill(in)) return rc;
  if (in.ended || *in.next == kCtrlZ) {
    in.ended = true;
    return kDescriptionEnds;
  }
  line.clear();
  for (;;) {
    if (int rc = Fill(in)) return rc;
    if (in.ended) break;
    const unsigned char* stop = std::find_if(in.next, in.end, [](unsigned char c) { return c == kCR || c == kCtrlZ; });
    // Text saved with LF line ends never ends a line; this is noted for the error report.
    if (!in.cr_seen && !in.lf_seen) in.lf_seen = std::find(in.next, stop, kLF) != stop;
    std::size_t keep = std::min<std::size_t>(stop - in.next, kMaxLine - line.size());
    line.append(reinterpret_cast<const char*>(in.next), keep);
    in.next = stop;
    if (stop == in.end) continue;
    if (*stop == kCtrlZ) {
      in.ended = true;
      break;
    }
    ++in.next;  // the CR
    in.cr_seen = true;
    if (int rc = Fill(in)) return rc;
    if (!in.ended && *in.next == kLF) ++in.next;
    break;
  }
  ++in.line_no;
  return 0;
}

int Put(Sink& sink, const void* data, std::size_t n) {
  std::size_t taken;
  return WriteOut(sink, static_cast<const unsigned char*>(data), n, taken);
}

int Flush(Sink& sink) {
  if (sink.fd < 0) return 0;
  std::size_t taken;
  int rc = WriteOut(sink, sink.bytes.data(), sink.bytes.size(), taken);
  sink.bytes.clear();
  return rc;
}

void Hold(Console& con, std::string_view text, bool end_line, std::uint64_t compiled) {
  con.held += text;
  if (end_line) con.held += "\r\n";
  con.due.push_back({con.held.size(), compiled});
}

int Settle(Sink& out, Console& con) {
  int out_rc = Flush(out);
  std::size_t count = con.due.size();
  if (out_rc) {
    // Only the texts due before the compiled file failed would have been written.
    auto after = std::upper_bound(con.due.begin(), con.due.end(), out.written,
                                  [](std::uint64_t n, const Due& d) { return n < d.compiled; });
    count = static_cast<std::size_t>(after - con.due.begin());
  }
  std::size_t taken = 0;
  int con_rc = count == 0 ? 0
                          : WriteOut(con.sink, reinterpret_cast<const unsigned char*>(con.held.data()),
                                     con.due[count - 1].end, taken);
  if (con_rc) {
    // The failed text is the first one not taken whole; the compiled bytes behind its
    // mark would not have been written.
    auto failed = std::upper_bound(con.due.begin(), con.due.begin() + count, taken,
                                   [](std::size_t n, const Due& d) { return n < d.end; });
    count = static_cast<std::size_t>(failed - con.due.begin()) + 1;
    if (failed->compiled < out.written && ftruncate(out.fd, failed->compiled) == 0) {
      out.written = failed->compiled;
    }
  }
  if (count > 0) con.mid_line = con.held[con.due[count - 1].end - 1] != '\n';
  con.held.clear();
  con.due.clear();
  return con_rc ? con_rc : out_rc;
}

int Say(Console& con, std::string_view text) {
  if (text.empty()) return 0;
  con.mid_line = text.back() != '\n';
  return Put(con.sink, text.data(), text.size());
}

int SayLine(Console& con, std::string_view text) {
  std::string full(text);
  full += "\r\n";
  return Say(con, full);
}

void ReportError(Console& con, int code, std::string_view what, std::string_view hint) {
  std::string text = con.mid_line ? "\r\n" : "";
  text += "Run-time error " + std::to_string(code) + ": ";
  text += Reason(code);
  if (!what.empty()) text += " (" + std::string(what) + ")";
  // The report is the last word; a console that refuses it has nothing better to take.
  if (!hint.empty()) text += "\r\n" + std::string(hint);
  (void)SayLine(con, text);
}

}  // namespace skincomp
