// The host around the emulated PC: the front end (window or headless) that
// presents the screen and feeds input, the console, and the end of a run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/text_screen.h"

namespace pc {

// A front end. The devices call it; it never reaches into them beyond their
// host-facing headers (pc/keyboard_host.h, pc/mouse_host.h, ...).
struct Frontend {
  virtual ~Frontend() = default;
  // A poll of keyboard or mouse by the program: bring in new input.
  virtual void poll() = 0;
  // Let ms of machine time pass (delay).
  virtual void wait(unsigned ms) = 0;
  virtual std::uint64_t now_ms() = 0;  // the machine clock in ms (timer.h)
  // The speaker: hz 0 is off.
  virtual void speaker(unsigned hz) { (void)hz; }
  // The screen changed (the front end decides when to show it).
  virtual void screen_changed() {}
  // Whether every scripted input was carried out (no script: true).
  virtual bool script_done() { return true; }
  // A host file is about to be opened: a front end that brings a file's
  // bytes in only then (the page reads a picked folder's files so) has them
  // there on return. 0, or -errno when they cannot be (EIO: the file
  // changed or vanished since it was picked); DOS then fails the open.
  virtual int bring_in(const std::string& host_path) {
    (void)host_path;
    return 0;
  }
  // Host work that takes long goes on (a folder of many thousand names
  // listed): a front end that shares its thread with others may let them
  // run now and then.
  virtual void working() {}
  // The run has ended and its results are written; the host process ends
  // when this returns.
  virtual void run_ended() {}
};

Frontend& frontend();             // the front end set, or the plain one
void set_frontend(Frontend* fe);  // nullptr: a plain front end with no input

// Who the program is: the name it answers under, the folder under the
// user's data folder that holds its persistent drive C: (also the prefix of
// its temporary folders), and its window's title.
struct ProgramIdentity {
  std::string name;
  std::string data_folder;
  std::string title;
};
// The program defines it; the host entry hands it to the platform.
ProgramIdentity program_identity();
// The identity the platform uses: all empty until set.
const ProgramIdentity& identity();
void set_identity(const ProgramIdentity& id);

// The name for the host process's messages: the identity's name, or the
// name the process was started under (argv[0] without its folders).
const std::string& program_name();
void set_program_name(const char* argv0);

// Writes text on host stdout and flushes it (help and version texts of the
// host programs): false when that failed (a full disk, a closed pipe),
// with *error the system's reason.
bool write_stdout(const std::string& text, std::string* error);
// The same for a host tool that ends after it: 0, or 1 after the message
// "NAME: cannot write standard output: REASON" on stderr.
int print_stdout(const std::string& name, const std::string& text);

// Console output of the program (text mode): one line on host stdout;
// returns 0.
int puts(const char* text);
const std::vector<std::string>& console_lines();  // every line since console_clear
void console_clear();
// The PC's text screen as the DOS prompt shows it after the program: what
// it printed after leaving graphics, then the prompt of its directory.
TextScreen screen_after_run();

// The program's end with an exit code (through end_run).
[[noreturn]] void exit(int code);

// How a run ends, for the state file and the host exit code.
struct RunEnd {
  bool script_done;
  bool has_exit_code;
  int exit_code;
  std::string message = {};  // why the run ended when the program did not end it
};

// What end_run throws: it unwinds the program to whoever started it (the
// host's main, a test, a fuzz target), which writes the run's results.
struct RunEnded {
  RunEnd end;
};

// The one way a run ends (exit, the script running out, the window closed,
// a bad script line): the hook, when set, sees it first with the context it
// was set with (tests replace the end by one of their own), then RunEnded is
// thrown.
using EndHook = void (*)(void* context, const RunEnd& end);
void set_end_hook(EndHook hook, void* context = nullptr);
[[noreturn]] void end_run(const RunEnd& end);

// The program's entry: the installer defines it (its main); returns the
// program's exit code.
int program_main();

// The files and folders of an installation medium, as the program names
// them in its start directory; started without drives in a folder that
// lacks one of them, the host warns before the program runs (empty: no
// check). The program defines it.
std::vector<std::string> medium_files();

}  // namespace pc
