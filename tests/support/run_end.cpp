/*
 * Turns the end of a run into a RanOut exception while a ThrowOnEnd lives.
 */
#include "run_end.h"

namespace testsupport {

namespace {

[[noreturn]] void throw_ran_out(void*, const pc::RunEnd& end) { throw RanOut{end}; }

}  // namespace

ThrowOnEnd::ThrowOnEnd() { pc::set_end_hook(throw_ran_out); }
ThrowOnEnd::~ThrowOnEnd() { pc::set_end_hook(nullptr); }

}  // namespace testsupport
