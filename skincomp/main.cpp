// skincomp [switch] input [output]: compiles a skin description into a compiled skin file.
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "skincomp.h"

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit must show up as a failed write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string_view program = argc > 0 ? argv[0] : "skincomp";
  program = program.substr(program.find_last_of('/') + 1);
  skincomp::Console console;
  console.sink.fd = 1;
  return skincomp::RunSkincomp(program, args, console, 0);
}
