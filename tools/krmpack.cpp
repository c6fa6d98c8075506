// krmpack: packs a file into the installer's packed format, and unpacks one
// with the installer's own decoder.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "DECOMP.h"
#include "krmpack_core.h"
#include "machine.h"

namespace {

constexpr const char* kUsage =
    "Usage: krmpack pack IN OUT     pack the file IN into the packed file OUT\n"
    "       krmpack unpack IN OUT   unpack the packed file IN into OUT\n"
    "       krmpack --help          show this text\n"
    "Exit code 0 on success, 1 on any failure, 2 on a wrong command line.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "krmpack: %s\n", message.c_str());
  return 1;
}

std::string SystemError(const std::string& what, const char* path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool SameFile(const char* a, const char* b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Removes an incomplete output; a device such as /dev/full stays.
void RemoveOutput(const char* path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
}

int Pack(const char* in_path, const char* out_path) {
  std::FILE* in = std::fopen(in_path, "rb");
  if (!in) return Fail(SystemError("cannot open", in_path));
  std::vector<std::uint8_t> data;
  std::uint8_t block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) data.insert(data.end(), block, block + n);
  const bool read_failed = std::ferror(in);
  std::fclose(in);
  if (read_failed) return Fail(SystemError("cannot read", in_path));

  const std::vector<std::uint8_t> packed = krm_pack(data.data(), data.size());
  if (packed.empty()) return Fail(std::string(in_path) + " is too large (4 GiB at most)");

  std::FILE* out = std::fopen(out_path, "wb");
  if (!out) return Fail(SystemError("cannot create", out_path));
  const bool written = std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
  if (std::fclose(out) != 0 || !written) {
    const std::string message = SystemError("cannot write", out_path);
    RemoveOutput(out_path);
    return Fail(message);
  }
  return 0;
}

const char* DecompMessage(int result) {
  switch (result) {
    case DECOMP_NO_LENGTH: return "is not a packed file (shorter than its 4-byte length field)";
    case DECOMP_TRUNCATED: return "ends before its stated length is unpacked (truncated or damaged)";
    case DECOMP_READ_ERROR: return "could not be read";
    default: return "could not be unpacked";
  }
}

int Unpack(const char* in_path, const char* out_path) {
  pc::machine_reset(pc::MachineConfig{});
  pc::FILE* in = pc::fopen_host(in_path, "rb");
  if (!in) return Fail(std::string("cannot open ") + in_path);
  pc::FILE* out = pc::fopen_host(out_path, "wb");
  if (!out) {
    pc::fclose(in);
    return Fail(std::string("cannot create ") + out_path);
  }
  int result = DecompStreams(in, out, nullptr, nullptr);
  if (pc::fclose(out) != 0 && result == DECOMP_OK) result = DECOMP_WRITE_ERROR;
  pc::fclose(in);
  if (result == DECOMP_OK) return 0;
  RemoveOutput(out_path);
  if (result == DECOMP_WRITE_ERROR) return Fail(std::string("cannot write ") + out_path);
  return Fail(std::string(in_path) + " " + DecompMessage(result));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool pack = argc == 4 && std::strcmp(argv[1], "pack") == 0;
  const bool unpack = argc == 4 && std::strcmp(argv[1], "unpack") == 0;
  if (!pack && !unpack) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (SameFile(argv[2], argv[3])) return Fail("IN and OUT are the same file");
  return pack ? Pack(argv[2], argv[3]) : Unpack(argv[2], argv[3]);
}
