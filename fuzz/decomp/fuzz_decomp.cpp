// Decomp on arbitrary packed files: no crash, no undefined behaviour, and
// its result and target agree with what the file holds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "DECOMP.h"
#include "fuzz_machine.h"

using fuzzsupport::check;

namespace {

std::string dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = fuzzsupport::start_machine_with_drive_c("decomp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen((dir + "/SRC.KR~").c_str(), "wb");
  check(f != nullptr);
  check(std::fwrite(data, 1, size, f) == size);
  check(std::fclose(f) == 0);

  const int result = Decomp(25, 364, 112, 5, "C:\\SRC.KR~", "C:\\DST.KRX");
  const std::string target = dir + "/DST.KRX";
  std::error_code error;
  const bool exists = std::filesystem::exists(target, error);
  if (size < 4) {
    check(result == DECOMP_NO_LENGTH && exists && std::filesystem::file_size(target) == 0);
  } else if (result == DECOMP_OK) {
    // The whole stated length, and at most the rest of a last match beyond.
    const std::uint64_t stated = data[0] | data[1] << 8 | data[2] << 16 | std::uint64_t{data[3]} << 24;
    const std::uint64_t written = std::filesystem::file_size(target);
    check(written >= stated && written < stated + decomp::F);
  } else {
    check(result == DECOMP_TRUNCATED && !exists);
  }
  std::filesystem::remove(target, error);
  return 0;
}
