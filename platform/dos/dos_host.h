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
bool dos_option_takes_value(const std::string& name);
std::string dos_host_help();  // lines for --help

// One script line, split at blanks. Returns 0 when it is no DOS line, 1 when
// good (and carried out with apply), -1 when bad (error says why). The
// drive map must be set up.
int dos_script_line(const std::vector<std::string>& words, std::string* error, bool apply = true);

// Before the program starts: default drives when none were given, the
// start directory, interrupt services 13h, 21h, 2Fh.
bool dos_start(std::string* error);

// "C:\PLV3": the DOS current drive and directory (code page 437 bytes).
std::string dos_cwd();

// Back to no drives, handles, faults, handler, environment and heap (tests).
void dos_reset();

}  // namespace pc
