// Host side of the DOS services: the drive map and faults taken from the
// host command line and the script, defaults, and what goes into the state.
// DOS paths in options and script lines are UTF-8; the DOS gets their code
// page 437 bytes.
#pragma once
#include <string>
#include <vector>

namespace pc {

// One host option. Returns 0 when the option is not a DOS option, 1 when it
// was taken (value used), -1 when it is bad (error says why).
int dos_host_option(const std::string& name, const std::string& value, std::string* error);
bool dos_option_takes_value(const std::string& name);  // true for a DOS option with a value
std::string dos_host_help();                           // lines for --help

// One script line, split at blanks. Returns 0 when it is no DOS line, 1 when
// good (and carried out with apply), -1 when bad (error says why). The
// drive map must be set up.
int dos_script_line(const std::vector<std::string>& words, std::string* error, bool apply = true);

// Before the program starts: default drives when none were given, the
// start directory, interrupt services 13h, 21h, 2Fh. False, with the reason
// in error, when the default drives cannot be set up (no folder for C:), a
// fault cannot be armed, or the start directory's drive or directory does
// not exist; the program must not start then.
bool dos_start(std::string* error);

// "C:\PLV3": the DOS current drive and directory (code page 437 bytes).
std::string dos_cwd();

// Back to no drives, handles, faults, handler, environment and heap (tests).
void dos_reset();

// The program has ended: its streams and handles are closed as DOS closes
// them at a program's end, the files it was writing are put in place, and
// the hard-disk images get what the run changed. False when an image could
// not take it (error says why; that image is left as it was).
bool dos_program_end(std::string* error);

}  // namespace pc
