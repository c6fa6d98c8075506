// Host programs run as child processes (Debian's mtools for floppy images).
#pragma once
#include <string>
#include <vector>

namespace pc {

// The path under which PATH finds program, "" when it finds none.
std::string find_program(const std::string& program);

// Runs argv[0], found in PATH, with the other arguments; its standard input
// is /dev/null and both of its output streams go to our standard error (to
// /dev/null when quiet). True when it exited with 0; otherwise error says
// how it ended.
bool run_program(const std::vector<std::string>& argv, std::string* error, bool quiet = false);

}  // namespace pc
