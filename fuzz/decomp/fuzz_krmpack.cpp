// krm_pack and Decomp's decoder: every input comes back byte for byte.
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DECOMP.h"
#include "fuzz_machine.h"
#include "krmpack_core.h"
#include "machine.h"

using fuzzsupport::Check;

namespace {

std::string packed_path, unpacked_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_krmpack_XXXXXX";
  Check(mkdtemp(pattern) != nullptr);
  packed_path = std::string(pattern) + "/packed";
  unpacked_path = std::string(pattern) + "/unpacked";
  pc::machine_reset(pc::MachineConfig{});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> packed = krm_pack(data, size);
  pc::FILE* out = pc::fopen_host(packed_path.c_str(), "wb");
  Check(out && pc::fwrite(packed.data(), 1, packed.size(), out) == packed.size() && pc::fclose(out) == 0);

  pc::FILE* in = pc::fopen_host(packed_path.c_str(), "rb");
  out = pc::fopen_host(unpacked_path.c_str(), "wb");
  Check(in && out && DecompStreams(in, out, nullptr, nullptr) == DECOMP_OK);
  Check(pc::fclose(out) == 0 && pc::fclose(in) == 0);

  in = pc::fopen_host(unpacked_path.c_str(), "rb");
  Check(in != nullptr);
  std::vector<std::uint8_t> back(size + 1);
  Check(pc::fread(back.data(), 1, back.size(), in) == size);
  pc::fclose(in);
  for (std::size_t k = 0; k < size; ++k) Check(back[k] == data[k]);
  return 0;
}
