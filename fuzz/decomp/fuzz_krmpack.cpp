// krm_pack and Decomp's decoder: every input comes back byte for byte.
#include <cstdint>
#include <vector>

#include "DECOMP.h"
#include "fuzz_machine.h"
#include "krmpack_core.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> packed = krm_pack(data, size);
  std::vector<std::uint8_t> back;
  check(krm_unpack(packed.data(), packed.size(), &back) == DECOMP_OK);
  check(back == std::vector<std::uint8_t>(data, data + size));
  return 0;
}
