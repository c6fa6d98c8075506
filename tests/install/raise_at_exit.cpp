// Preloaded into a program, raises SIGTERM in the last moments of its exit:
// an ELF destructor of a library that was loaded first runs after the
// program's own static objects are gone. The programs it starts do not
// inherit it.
#include <csignal>
#include <cstdlib>

__attribute__((constructor)) static void only_this_process() { unsetenv("LD_PRELOAD"); }

__attribute__((destructor)) static void raise_at_exit() { std::raise(SIGTERM); }
