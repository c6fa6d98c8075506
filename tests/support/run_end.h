// The end of a run inside a test: the platform's end hook throws RanOut,
// so that a script that ran out, or a program that ended itself, unwinds
// to the test instead of ending the test program.
#pragma once
#include "host.h"

namespace testsupport {

// The run ended: the script ran out while the program still waited for
// input, or the program ended itself (the exit code is in end).
struct RanOut {
  pc::RunEnd end;
};

// The throwing end hook, installed for as long as the object lives.
class ThrowOnEnd {
 public:
  ThrowOnEnd();
  ~ThrowOnEnd();
  ThrowOnEnd(const ThrowOnEnd&) = delete;
  ThrowOnEnd& operator=(const ThrowOnEnd&) = delete;
};

}  // namespace testsupport
