// The state the DOS services share, the DOS error of the last failing
// call, and what the state answers directly: the environment and the
// current directory.
#include "dos/dos_host.h"
#include "dos/internal/dos_state.h"

namespace pc {

int _doserrno = 0;

namespace {

dosi::State the_state;

}  // namespace

namespace dosi {

State& state() { return the_state; }

int fail(int error) {
  _doserrno = error;
  return -1;
}

}  // namespace dosi

using namespace dosi;

char* getenv(const char* name) {
  auto it = state().env.find(name ? name : "");
  return it == state().env.end() ? nullptr : it->second.data();
}

std::string dos_cwd() {
  const Drive& d = state().drives[state().current];
  if (!d.mapped) return {};
  return std::string(1, static_cast<char>('A' + state().current)) + ":" + (d.cwd.empty() ? "\\" : d.cwd);
}

}  // namespace pc
