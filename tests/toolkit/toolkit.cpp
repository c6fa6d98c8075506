/*
 * Gives tests a running screen and ways to look at it. Each test starts with an empty script and
 * the installer screen, and ends with a check that nothing was drawn while the pointer was shown.
 * The screen is copied pixel by pixel into a Screen and compared with an expected one, and a
 * mismatch leaves two PNG pictures. A test can swap in a new script, with a list of times at which
 * the polling front end stores copies of the screen.
 */
#include "toolkit.h"

#include <algorithm>

#include "COLOR.h"
#include "INSTALL.h"
#include "MAUS.h"
#include "pc/display.h"
#include "graphics/graphics.h"
#include "host.h"
#include "machine.h"
#include "pc/mouse.h"
#include "pc/vga.h"
#include "host/png.h"
#include "pc/vga_host.h"

namespace tk {

namespace {

void write_screen(const Screen& s, const std::string& path) {
  std::vector<std::uint8_t> rgb(640 * 480 * 3);
  for (std::size_t i = 0; i < s.pixels.size(); ++i) {
    std::uint8_t c[3];
    pc::vga_colour_rgb6(s.pixels[i], c);
    // Widens 6-bit components to 8 bits, multiplying before dividing so that the fraction is not
    // lost: 63 becomes 255, 42 becomes 170 and 21 becomes 85.
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = static_cast<std::uint8_t>(c[k] * 255 / 63);
  }
  pc::write_png(path, rgb.data(), 640, 480);
}

}  // namespace

void Screen::fill(int x1, int y1, int x2, int y2, int colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) at(x, y) = static_cast<std::uint8_t>(colour);
}

void Screen::line(int x1, int y1, int x2, int y2, int colour) {
  EXPECT_TRUE(x1 == x2 || y1 == y2) << "only straight lines";
  fill(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), colour);
}

Screen screen() {
  Screen s;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) s.at(x, y) = static_cast<std::uint8_t>(pc::vga_get_pixel(x, y));
  return s;
}

::testing::AssertionResult same_screen(const Screen& actual, const Screen& expected, const std::string& name) {
  int differ = 0;
  std::size_t first = 0;
  // The count rises at each difference, but only the first one finds it at 0 and stores its index.
  for (std::size_t i = 0; i < actual.pixels.size(); ++i)
    if (actual.pixels[i] != expected.pixels[i] && differ++ == 0) first = i;
  if (differ == 0) return ::testing::AssertionSuccess();
  write_screen(actual, name + "_actual.png");
  write_screen(expected, name + "_expected.png");
  return ::testing::AssertionFailure() << differ << " pixels differ, first at (" << first % 640 << ", " << first / 640
                                       << "): " << int(actual.pixels[first]) << " instead of "
                                       << int(expected.pixels[first]) << "; see " << name << "_actual.png";
}

std::string click(int x, int y) { return "click " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

Hidden::Hidden() { ShowMouse(0); }
Hidden::~Hidden() { ShowMouse(1); }

void Toolkit::SetUp() {
  script("");
  testsupport::start_installer_screen({});
  ASSERT_TRUE(pc::mouse_visible());
}

void Toolkit::TearDown() {
  EXPECT_EQ(pc::pointer_check_state().violations, 0)
      << "drawn with the pointer shown, first at (" << pc::pointer_check_state().first_x << ", "
      << pc::pointer_check_state().first_y << ")";
  // The front end is unset here, while fe still owns it; the member is destroyed only after
  // TearDown.
  pc::set_frontend(nullptr);
}

namespace {

// The headless front end, copying the screen when a poll comes at or after
// each time asked for.
class Recorder : public pc::Headless {
 public:
  Recorder(std::vector<pc::ScriptEvent> events, std::vector<std::pair<std::uint64_t, Screen>>* shots)
      : Headless(std::move(events)), shots_(shots) {}
  void poll() override {
    Headless::poll();
    // One poll may serve several times: with 10 and 20 asked for and a poll at 25, both get the
    // same picture. The times have to ascend, since a later one in front holds back those behind
    // it.
    for (; next_ < shots_->size() && now_ms() >= (*shots_)[next_].first; ++next_) (*shots_)[next_].second = screen();
  }

 private:
  std::vector<std::pair<std::uint64_t, Screen>>* shots_;
  std::size_t next_ = 0;
};

}  // namespace

void Toolkit::script(const std::string& text, std::vector<std::pair<std::uint64_t, Screen>>* shots) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(pc::parse_script(text, &events, &error)) << error;
  if (shots)
    fe = std::make_unique<Recorder>(std::move(events), shots);
  else
    fe = std::make_unique<pc::Headless>(std::move(events));
  pc::set_frontend(fe.get());
}

}  // namespace tk
