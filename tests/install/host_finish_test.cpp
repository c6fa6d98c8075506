// A run in process through the host's entry points, as a fuzz target runs
// one after another: host_finish leaves nothing of the run behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "graphics/graphics.h"
#include "graphics/graphics_host.h"
#include "host.h"
#include "host/headless.h"
#include "host/host_main.h"
#include "host_files.h"

namespace {

TEST(HostFinish, GivesBackTheLogsOfTheRun) {
  const testsupport::TempDir c("host_finish");
  ASSERT_FALSE(c.path().empty());
  std::vector<pc::ScriptEvent> events;
  std::string error;
  // Esc ends the program on its first screen, with its closing line.
  const std::string script = c.path() + "/script";
  ASSERT_TRUE(testsupport::write_file(script, "key Esc\n"));
  ASSERT_EQ(pc::host_prepare({"--headless", "--script", script, "--drive=C=" + c.path(), "--cd=C:\\"}, &events, &error),
            1)
      << error;
  pc::Headless fe(std::move(events));
  pc::set_frontend(&fe);
  pc::run_to_end();
  pc::set_frontend(nullptr);
  ASSERT_FALSE(pc::console_lines().empty());
  ASSERT_FALSE(pc::text_log().empty());
  pc::host_finish();
  EXPECT_TRUE(pc::console_lines().empty());
  EXPECT_TRUE(pc::text_log().empty());
  EXPECT_EQ(pc::fopen("C:\\ANY", "rb"), nullptr);  // the drives are gone
}

}  // namespace
