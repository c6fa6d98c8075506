// Drives over fresh temporary folders, and a clean DOS around every test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_host.h"
#include "host_files.h"

namespace dostest {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh host folder, removed after the test.
  std::string folder();
  // Maps drive letter to a fresh folder (or to dir) with ",OPTIONS"; returns the folder.
  std::string map(char letter, const std::string& options = "", std::string dir = "");
  void start();
  // A host option or script line that must be taken.
  void option(const std::string& name, const std::string& value);
  void script(const std::string& line);

  std::vector<std::unique_ptr<testsupport::TempDir>> folders_;
};

bool host_exists(const std::string& path);
// Every path and content below dir, as "path=content" lines in order.
std::string snapshot(const std::string& dir);

}  // namespace dostest
