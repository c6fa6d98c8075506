// Starting a program for the tests.
#include "process.h"
#include "support.h"

namespace it {

int Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
  const int code = testsupport::run_process(argv, out, err, 600);
  return code < 0 ? -1 : code;
}

}  // namespace it
