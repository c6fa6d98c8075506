/*
 * Supplies repeatable test data, host file access and a per-test machine whose drive C: lies over
 * a host folder. Tests reach the same files by two routes, the host path here and C: in the
 * emulated DOS.
 */
#include "decomp_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "dos/dos_host.h"
#include "machine.h"

namespace decomptest {

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, just like an empty one; file_exists tells them
  // apart.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  return data;
}

Bytes text_bytes(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"the ",    "install ", "program ", "directory ", "file ",     "PLAVORK3 ",
                                       "copies ", "and ",     "of ",      "icons ",     "C:\\PLV3 ", "into ",
                                       "a ",      "drive ",   "to ",      "is "};
  std::mt19937 rng(seed);
  Bytes data;
  while (data.size() < size) {
    // About one word in nine is a number from 0 to 9999.
    const std::string word = rng() % 9 == 0 ? std::to_string(rng() % 10000) + " " : kWords[rng() % 16];
    data.insert(data.end(), word.begin(), word.end());
    if (rng() % 12 == 0) {
      data.push_back('\r');
      data.push_back('\n');
    }
  }
  // Whole words overshoot the size, so the cut may split a word or a CR LF pair.
  data.resize(size);
  return data;
}

void DriveTest::SetUp() {
  ASSERT_NE(dir_, "");
  pc::machine_reset(pc::MachineConfig{});
  std::string error;
  // With drive_options() returning ",free=20000" the value reads "C=<dir_>,free=20000".
  ASSERT_EQ(pc::dos_host_option("--drive", "C=" + dir_ + drive_options(), &error), 1) << error;
  ASSERT_TRUE(pc::dos_start(&error)) << error;
}

// GoogleTest runs this even after a fatal failure in SetUp.
void DriveTest::TearDown() { pc::machine_reset(pc::MachineConfig{}); }

}  // namespace decomptest
