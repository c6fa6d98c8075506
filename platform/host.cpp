/*
 * Holds the process-wide state between the emulated PC and its host: the front end in use, the
 * program's identity and message name, the console log and the end hook. Lines printed by the
 * program go to the log, to host stdout and to the emulated text screen. A run ends in end_run,
 * which calls the hook and then throws, so exit does not return to its caller.
 */
#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/dos_host.h"
#include "pc/text_screen.h"

namespace pc {

namespace {

// Without a front end: no input, and a clock that only delay moves.
struct Quiet : Frontend {
  std::uint64_t clock = 0;
  void poll() override {}
  void wait(unsigned ms) override { clock += ms; }
  std::uint64_t now_ms() override { return clock; }
};

Quiet quiet;
Frontend* current = &quiet;
EndHook end_hook;
void* end_context;
ProgramIdentity current_identity;
std::string name;
std::vector<std::string> console;

}  // namespace

Frontend& frontend() { return *current; }
void set_frontend(Frontend* fe) { current = fe ? fe : &quiet; }

const ProgramIdentity& identity() { return current_identity; }

// Also replaces the message name, so a name from set_program_name lasts only if that is called
// afterwards.
void set_identity(const ProgramIdentity& id) {
  current_identity = id;
  name = id.name;
}

const std::string& program_name() { return name; }

void set_program_name(const char* argv0) {
  std::string base = argv0 ? argv0 : "";
  base.erase(0, base.rfind('/') + 1);  // npos + 1 is 0: no folder part
  if (!base.empty()) name = base;
}

bool write_stdout(const std::string& text, std::string* error) {
  // Cleared first so that an old errno is not reported; a failure that sets none gives "write
  // error".
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) *error = errno != 0 ? std::strerror(errno) : "write error";
  return written;
}

int print_stdout(const std::string& name, const std::string& text) {
  std::string why;
  if (write_stdout(text, &why)) return 0;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", name.c_str(), why.c_str());
  return 1;
}

int puts(const char* text) {
  console.emplace_back(text);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  text_write(console_screen(), text);
  text_write(console_screen(), "\r\n");
  return 0;
}

const std::vector<std::string>& console_lines() { return console; }

void console_clear() { console.clear(); }

TextScreen screen_after_run() {
  // A copy, so the prompt is not added to the console screen itself.
  TextScreen screen = console_screen();
  text_write(screen, "\r\n" + dos_cwd() + ">");
  return screen;
}

void set_end_hook(EndHook hook, void* context) {
  end_hook = hook;
  end_context = context;
}

void end_run(const RunEnd& end) {
  std::fflush(stdout);
  // The hook may leave by an exception of its own; if it returns, RunEnded is thrown.
  if (end_hook) end_hook(end_context, end);
  throw RunEnded{end};
}

void exit(int code) {
  std::string error;
  // When dos_program_end fails, exit code 2 and its error replace the program's own code; end_run
  // does not return, so the next line is skipped.
  if (!dos_program_end(&error)) end_run({frontend().script_done(), true, 2, error});
  end_run({frontend().script_done(), true, code});
}

}  // namespace pc
