// The host process around the program: its command line, the run, and what
// the run leaves behind (host_main.cpp).
#pragma once
#include <string>
#include <vector>

#include "host.h"

namespace pc {

struct ScriptEvent;

// The host command line (without the program name) read, the machine set
// up for it and its script read into events: 1 to run, 0 when there is
// nothing to run (--help or --version printed; error is "" or why printing
// failed, and the host then ends with exit code 1), -1 when refused (error
// says why; the host then ends with exit code 2). Nothing else is written.
int host_prepare(const std::vector<std::string>& args, std::vector<ScriptEvent>* events, std::string* error);
// After a run and its results: the options, the console and text logs, and
// DOS's files and memory given back, so that a process running one session
// after another (a fuzz target) holds nothing of the last between runs.
void host_finish();

// Runs the program on the machine as it is set up, to the end of the run;
// how it ended.
RunEnd run_to_end();

// The whole host process (main() hands over to it): the program's exit
// code, 3 when the run ended without one, 2 for a refused command line, 0
// after --help.
int host_main(int argc, char** argv);

}  // namespace pc
