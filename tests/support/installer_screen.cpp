/*
 * Puts the machine into the state the installer starts from, and picks the status line's texts out
 * of the text log.
 */
#include "installer_screen.h"

#include <gtest/gtest.h>

#include "COLOR.h"
#include "INSTALL.h"
#include "MAUS.h"
#include "graphics/graphics.h"
#include "graphics/graphics_host.h"

namespace testsupport {

void start_installer_screen(pc::MachineConfig config) {
  config.pointer_check = true;
  pc::machine_reset(config);
  int driver = pc::DETECT, mode = 0;
  pc::registerbgidriver(pc::EGAVGA_driver);
  pc::initgraph(&driver, &mode, "");
  // DETECT left the choice to initgraph, so the mode it picked is checked.
  EXPECT_EQ(pc::getgraphmode(), pc::VGAHI);
  SetPal();
  ResetStatusLatch();
  globalmaus = InitMouse() != 0 ? 1 : 0;
  MouseArt(&maus_pfeil);
  MSpeed(8);
  ShowMouse(1);
}

std::vector<std::string> status_texts() {
  std::vector<std::string> texts;
  // Position alone marks a status text.
  for (const auto& t : pc::text_log())
    if (t.x == 15 && t.y == 463) texts.push_back(t.text);
  return texts;
}

}  // namespace testsupport
