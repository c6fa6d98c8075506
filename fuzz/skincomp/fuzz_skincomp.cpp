// Feeds arbitrary descriptions to the compiler: it must end, without crash and without
// reading past the text, with success or one of the content failures.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "skincomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the report mode, the rest is the description.
  bool detailed = (data[0] & 1) != 0;
  std::vector<unsigned char> compiled;
  skincomp::Console con;
  int rc = skincomp::CompileText({data + 1, size - 1}, detailed, compiled, con);
  std::string_view report(reinterpret_cast<const char*>(con.sink.bytes.data()), con.sink.bytes.size());
  bool known = rc == 0 || rc == skincomp::kDescriptionEnds || rc == skincomp::kImageMapTooLarge;
  // A complete compilation ends its report with "done" and its file with the end record.
  bool complete = rc != 0 || (report.ends_with("done\r\n") && compiled.size() >= 29);
  if (!known || !complete) __builtin_trap();
  return 0;
}
