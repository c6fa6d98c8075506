// Helpers of the decoder and packer tests: a machine with drive C: over a
// fresh host folder, host file access, and test data.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_files.h"

namespace decomptest {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& data);
bool file_exists(const std::string& path);

Bytes random_bytes(std::size_t size, std::uint32_t seed);
// Words and numbers in lines, like a product's documentation.
Bytes text_bytes(std::size_t size, std::uint32_t seed);

// A machine at power-on with drive C: over an empty host folder.
class DriveTest : public ::testing::Test {
 protected:
  virtual std::string drive_options() const { return ""; }  // ",free=N" and the like
  void SetUp() override;
  void TearDown() override;
  std::string host(const std::string& name) const { return dir_ + "/" + name; }

  testsupport::TempDir folder_{"decomp_test"};
  std::string dir_ = folder_.path();
};

}  // namespace decomptest
