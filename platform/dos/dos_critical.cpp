// Critical errors: DOS calls the program's handler in the middle of a
// failing disk operation and obeys its answer (0 ignore, 1 retry, 3 fail).
//
// The handler answers by returning or through hardresume, which unwinds
// back to the waiting operation. A failed call leaves error 83 ("fail on
// INT 24") in _doserrno; without a handler the call fails at once with the
// error the critical error stands for (19 + its code: 19 write protected,
// 21 not ready, 23 data error).
#include <cstdio>
#include <cstdlib>

#include "dos/internal/dos_state.h"
#include "host.h"

namespace pc {

namespace {

struct Resume {
  int answer;
};

bool writes(dosi::Op op) {
  using dosi::Op;
  return op == Op::Create || op == Op::Write || op == Op::Mkdir || op == Op::Change;
}

// The area DOS names in AH bits 1-2: 2 directory, 3 data.
int area(dosi::Op op) {
  using dosi::Op;
  return op == Op::Read || op == Op::Write || op == Op::Close ? 3 : 2;
}

// The handler's answer, -1 when there is none to ask (none installed, or a
// critical error inside the handler itself).
int ask(int code, int drive, dosi::Op op) {
  dosi::State& s = dosi::state();
  if (!s.handler || s.in_handler) return -1;
  // AH: fail, retry and ignore allowed (bits 3-5), the area, bit 0 writing.
  int ax = (0x38 | area(op) << 1 | (writes(op) ? 1 : 0)) << 8 | drive;
  struct Inside {
    bool& flag;
    explicit Inside(bool& f) : flag(f) { flag = true; }
    ~Inside() { flag = false; }
  } inside(s.in_handler);
  try {
    return s.handler(code, ax, 0, 0);
  } catch (const Resume& r) {
    return r.answer;
  }
}

}  // namespace

void harderr(HardErrorHandler handler) { dosi::state().handler = handler; }

void hardresume(int axret) {
  if (!dosi::state().in_handler) {
    std::fprintf(stderr, "%s: hardresume outside a critical-error handler\n", program_name().c_str());
    std::abort();
  }
  throw Resume{axret};
}

namespace dosi {

Go gate(int drive, Op op, const std::string& dos_path) {
  State& s = state();
  const Drive& d = s.drives[drive];
  int fault = -2;  // none armed
  auto armed = s.faults.find({dos_path, op});
  if (armed != s.faults.end()) {
    fault = armed->second;
    s.faults.erase(armed);
    if (fault < 0) {
      fail(kErrAccessDenied);
      return Go::Fail;
    }
  }
  for (;;) {
    int code;
    bool medium = true;  // the medium's state, not a fault of the file
    if (d.empty && op != Op::Close) {
      code = 2;
    } else if (d.ro && writes(op)) {
      code = 0;
    } else if (fault >= 0) {
      code = fault;
      fault = -2;
      medium = false;
    } else if (op == Op::Read && d.bad_reads.count(dos_path)) {
      code = 4;
      medium = false;
    } else {
      return Go::On;
    }
    Answer answer = raise(code, drive, op);
    if (answer == Answer::Retry) continue;  // the condition is tested again
    // Ignoring a missing or protected medium skips the operation; ignoring
    // a fault of the file lets it go on with the data as they are.
    if (answer == Answer::Ignore) return medium ? Go::Skip : Go::On;
    return Go::Fail;
  }
}

Answer raise(int code, int drive, Op op) {
  int answer = ask(code, drive, op);
  if (answer == kHardRetry) return Answer::Retry;
  if (answer == kHardIgnore) return Answer::Ignore;
  fail(answer < 0 ? kErrFirstCritical + code : kErrFailOnInt24);
  return Answer::Fail;
}

bool retry_refusal(int drive, int* error) {
  constexpr int kDataError = 4;
  Answer answer = raise(kDataError, drive, Op::Query);
  *error = answer == Answer::Fail ? _doserrno : 0;
  return answer == Answer::Retry;
}

}  // namespace dosi

}  // namespace pc
