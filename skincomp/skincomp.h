// skincomp: compiles a skin description (text) into a compiled skin file (raw bytes).
//
// The compiler is a library so that the program, the tests and the fuzz target drive the
// same code. Nothing here ends the process: every operation returns 0 or the error number
// that the program ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skincomp {

// Error numbers; each is also the program's exit code.
enum : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadFailed = 100,
  kWriteFailed = 101,
  kDescriptionEnds = 110,   // the text ends before an end line or before "<HRBG>"
  kImageMapTooLarge = 111,  // more than 251 data bytes or more than 255 rows
};

inline constexpr std::size_t kMaxLine = 255;       // characters kept of a line
inline constexpr std::size_t kReadChunk = 65536;   // bytes asked of the host per read
inline constexpr std::size_t kOutputHold = 65536;  // bytes held back before writing, per file

// Reads the description line by line, from a file descriptor or from bytes in memory.
struct Reader {
  int fd = -1;  // < 0: the bytes from next to end are all there is
  const unsigned char* next = nullptr;
  const unsigned char* end = nullptr;
  std::vector<unsigned char> chunk;  // the last bytes read from fd
  bool ended = false;                // Ctrl-Z or the end of the file has been reached
  long line_no = 0;                  // lines handed out so far
  bool cr_seen = false;              // a line has ended with CR
  bool lf_seen = false;              // an LF stood in the text before the first CR
};

// A reader at the first line of text held in memory, or of the open file fd
// (read in chunks; the caller keeps fd open and closes it).
Reader MemoryReader(std::span<const unsigned char> text);
Reader FileReader(int fd);

// Reads the next line into `line` (at most kMaxLine characters, the rest of the line is
// skipped). A line ends at CR; an LF right after the CR belongs to it. Ctrl-Z or the end of
// the file ends the text. Returns 0, kReadFailed, or kDescriptionEnds when no line is left.
int ReadLine(Reader& in, std::string& line);

// Takes bytes; with a file descriptor it writes them out, else it keeps them in `bytes`.
struct Sink {
  int fd = -1;                       // < 0: everything put stays in `bytes`
  std::vector<unsigned char> bytes;  // kept bytes, or with fd the bytes not yet written
  std::uint64_t written = 0;         // with fd: bytes the descriptor has taken
};

int Put(Sink& sink, const void* data, std::size_t n);  // writes at once; 0 or kWriteFailed
int Flush(Sink& sink);                                 // 0 or kWriteFailed

// A console text held back: where it ends in Console::held, and the length the compiled
// file had when the text was due.
struct Due {
  std::size_t end;
  std::uint64_t compiled;
};

// The console: lines end with CR LF. Say writes at once; Hold keeps texts back for Settle.
struct Console {
  Sink sink;
  bool mid_line = false;  // a text without line end was the last thing written
  std::string held;       // texts held back, in order
  std::vector<Due> due;   // one entry per held text
};

int Say(Console& con, std::string_view text);      // 0 or kWriteFailed
int SayLine(Console& con, std::string_view text);  // text and CR LF; 0 or kWriteFailed

// Holds `text` (and CR LF with `end_line`) back, due when the compiled file has `compiled`
// bytes.
void Hold(Console& con, std::string_view text, bool end_line, std::uint64_t compiled);

// Writes the compiled bytes waiting in `out`, then the held console texts, so that both
// files end as if each text had been written when it was due, after the compiled bytes
// before it: when `out` fails, the texts due after its last byte are dropped; when the
// console fails, `out` is cut back to the length it had when the failed text was due.
int Settle(Sink& out, Console& con);  // 0 or kWriteFailed

// Writes the run-time error report for `code`, on a line of its own. `what` names the
// failure more closely (a file name, a missing end line); empty for the plain report.
// A `hint` on how to mend the input follows on a line of its own.
void ReportError(Console& con, int code, std::string_view what, std::string_view hint = {});

// The number rule: leading blanks, an optional sign, decimal digits or "$" and hexadecimal
// digits, nothing after. Invalid text counts as 0; the result is the low 16 bits.
int16_t NumberValue(std::string_view text);

// Returns the field of `line` that starts at 1-based position `pos` and runs to the next
// comma, as a number; moves `pos` behind that comma.
int16_t NextField(std::string_view line, int& pos);

// One compilation in progress.
struct Job {
  Reader in;
  Sink out;
  Console* console = nullptr;
  bool detailed = false;  // one report line per item
  bool held = false;      // the report is held back with the compiled bytes (see Settle)
  std::string line;       // the current line
  std::string row;        // the current row of an image map
  std::string what;       // closer description of a failure, for the error report
};

// Reads the rows of an "[HRBG]" item up to "<HRBG>" and writes its image map block;
// 0 or the error number.
int PackImageMap(Job& job);

// Reads the first line, compiles the four sections and writes out every compiled byte;
// 0 or the error number.
int CompileSections(Job& job);

// Compiles a description held in memory: the compiled bytes go to `compiled`, the report
// (error report included) to `console`. Returns 0 or the error number.
int CompileText(std::span<const unsigned char> text, bool detailed, std::vector<unsigned char>& compiled,
                Console& console);

// The whole program: `program` is the name it was started under, `args` the command-line
// arguments behind it. Returns the exit code.
int RunSkincomp(std::string_view program, std::span<const std::string> args, Console& console, int stdin_fd);

// The 18 lines of the notice block, 66 characters each.
std::span<const std::string_view> NoticeBlock();

}  // namespace skincomp
