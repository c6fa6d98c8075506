// Helpers of the graphics tests: a machine in graphics mode, copies of the
// display memory and pixel comparisons that leave pictures behind on failure.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display_memory.h"

namespace gfxtest {

// Colour indices of the visible screen.
using Screen = std::vector<std::uint8_t>;
Screen screen();

// Number of visible pixels that differ between the two.
int changed_pixels(const Screen& a, const Screen& b);

// The display memory equals the expected copy; on failure the visible
// screen of both is written as NAME_actual.png and NAME_expected.png.
::testing::AssertionResult same_memory(const testsupport::Planes& expected, const std::string& name);

// A clean start in the 640 x 480 x 16 mode, drawing state at its defaults.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace gfxtest
