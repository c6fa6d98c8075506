// Helpers of the toolkit tests: a machine in graphics mode with the
// program's palette and pointer, scripted input, screen copies that leave
// pictures behind on failure, and what the status line said.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/headless.h"
#include "installer_screen.h"
#include "run_end.h"

namespace tk {

// Colour indices of the visible screen, row by row.
struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480);
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * 640 + x)]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * 640 + x)]; }
  void fill(int x1, int y1, int x2, int y2, int colour);
  // A horizontal or vertical line, its ends in either order.
  void line(int x1, int y1, int x2, int y2, int colour);
};
Screen screen();  // what display memory holds now

// Equal screens; else both are written as NAME_actual.png and NAME_expected.png
// and the first difference is named.
::testing::AssertionResult same_screen(const Screen& actual, const Screen& expected, const std::string& name);

// Every text drawn at the status line's text origin since the log was cleared.
using testsupport::status_texts;

// The script line of a click at (x, y).
std::string click(int x, int y);

// The pointer hidden for as long as it lives (for primitives whose callers hide it).
struct Hidden {
  Hidden();
  ~Hidden();
};

class Toolkit : public ::testing::Test {
 protected:
  // Power-on with the pointer check, 640 x 480 x 16, the palette, the mouse
  // driver with the program's arrow, pointer shown at (320, 240).
  void SetUp() override;
  // No drawing happened while the pointer was shown.
  void TearDown() override;
  // Scripted input from now on (a fresh virtual clock); with shots, the
  // screen is copied into it at the first poll at or after each time (ms).
  void script(const std::string& text, std::vector<std::pair<std::uint64_t, Screen>>* shots = nullptr);

  testsupport::ThrowOnEnd on_end_;
  std::unique_ptr<pc::Headless> fe;
};

}  // namespace tk
