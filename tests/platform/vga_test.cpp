#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "bios_calls.h"
#include "display_memory.h"
#include "pc/intr.h"
#include "machine.h"
#include "pc/memory.h"
#include "pc/vga.h"
#include "pc/vga_host.h"
#include "rows.h"

namespace {

class Vga : public ::testing::Test {
 protected:
  void SetUp() override { pc::machine_reset({}); }
};

// The machine in graphics mode with the pointer shown and its check on.
void start_with_the_pointer_shown() {
  pc::MachineConfig config;
  config.pointer_check = true;
  pc::machine_reset(config);
  pc::vga_set_graphics_mode();
  pc::REGPACK r{};
  r.r_ax = 1;  // show the pointer
  pc::intr(0x33, &r);
}

// Display memory with the four bytes at off, plane 0 first, and the rest as
// it was; written as a program writes it.
void put_plane_bytes(int off, const std::uint8_t (&bytes)[4]) {
  testsupport::Planes memory = testsupport::display_memory();
  for (int p = 0; p < 4; ++p) memory[static_cast<std::size_t>(p) * pc::kPlaneSize + off] = bytes[p];
  testsupport::load_display_memory(memory);
}

TEST_F(Vga, WriteModeOneCopiesAllFourPlanesThroughTheLatches) {
  put_plane_bytes(100, {0x11, 0x22, 0x33, 0x44});
  pc::outport(0x3CE, 0x0105);  // write mode 1
  pc::outport(0x3CE, 0x0004);  // read map 0
  std::uint8_t seen = pc::peekb(pc::kVideoSeg, 100);
  pc::pokeb(pc::kVideoSeg, 50000, 0x00);  // the value written does not matter
  EXPECT_EQ(seen, 0x11);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::vga_state().planes[p][50000], 0x11 * (p + 1)) << "plane " << p;
}

TEST_F(Vga, ReadsComeFromTheReadMapPlane) {
  put_plane_bytes(7, {1, 2, 4, 8});
  for (int p = 0; p < 4; ++p) {
    pc::outport(0x3CE, static_cast<std::uint16_t>(p << 8 | 4));
    EXPECT_EQ(pc::peekb(pc::kVideoSeg, 7), 1 << p);
  }
}

TEST_F(Vga, WriteModeZeroStoresIntoTheMapMaskPlanesOnly) {
  pc::outportb(0x3C4, 2);
  pc::outportb(0x3C5, 0x05);  // planes 0 and 2
  pc::pokeb(pc::kVideoSeg, 80, 0xA5);
  EXPECT_EQ(pc::vga_state().planes[0][80], 0xA5);
  EXPECT_EQ(pc::vga_state().planes[1][80], 0x00);
  EXPECT_EQ(pc::vga_state().planes[2][80], 0xA5);
  EXPECT_EQ(pc::vga_state().planes[3][80], 0x00);
}

TEST_F(Vga, HiddenRowsExistUpToTheEndOfThePlane) {
  pc::vga_put_pixel(639, 818, 9);
  EXPECT_EQ(pc::vga_get_pixel(639, 818), 9);
  pc::pokeb(pc::kVideoSeg, 0xFFFF, 0xFF);  // beyond row 818, still plane memory
  EXPECT_EQ(pc::vga_state().planes[0][0xFFFF], 0xFF);
}

TEST_F(Vga, VideoBiosSetsOneDacRegister) {
  platformtest::set_dac(56, 37, 37, 37);
  EXPECT_EQ(pc::vga_state().dac[56][0], 37);
  EXPECT_EQ(pc::vga_state().dac[56][1], 37);
  EXPECT_EQ(pc::vga_state().dac[56][2], 37);
  // Red from DH, green from CH, blue from CL; nothing else changes.
  std::uint8_t expected[256][3];
  std::memcpy(expected, pc::vga_state().dac, sizeof expected);
  platformtest::set_dac(20, 11, 33, 52);
  expected[20][0] = 11;
  expected[20][1] = 33;
  expected[20][2] = 52;
  EXPECT_EQ(std::memcmp(pc::vga_state().dac, expected, sizeof expected), 0);
}

std::vector<std::uint8_t> palette() {
  const pc::VgaState& vga = pc::vga_state();
  return {std::begin(vga.palette), std::end(vga.palette)};
}

TEST_F(Vga, VideoBiosSetsOnePaletteRegister) {
  std::vector<std::uint8_t> expected = palette();
  std::uint32_t generation = pc::vga_state().generation;
  platformtest::set_palette(6, 0x47);  // six bits: DAC entry 7
  expected[6] = 7;
  EXPECT_EQ(palette(), expected);
  EXPECT_NE(pc::vga_state().generation, generation);
  std::uint8_t shown[3], entry[3] = {42, 42, 42};
  pc::vga_colour_rgb6(6, shown);
  EXPECT_TRUE(std::equal(shown, shown + 3, entry));
  // Beyond the sixteen registers nothing changes, not even the screen.
  generation = pc::vga_state().generation;
  platformtest::set_palette(16, 1);
  EXPECT_EQ(palette(), expected);
  EXPECT_EQ(pc::vga_state().generation, generation);
}

// Loading a whole display memory writes every byte and leaves the adapter's
// registers as the program set them.
TEST_F(Vga, DisplayMemoryLoadsThroughTheCpuAndKeepsTheRegisters) {
  pc::outport(0x3C4, 0x0502);  // map mask 5
  pc::outport(0x3CE, 0x0A00);  // set/reset
  pc::outport(0x3CE, 0x0301);  // enable set/reset
  pc::outport(0x3CE, 0x1B03);  // rotate 3, function xor
  pc::outport(0x3CE, 0x0104);  // read map 1
  pc::outport(0x3CE, 0x0A05);  // write mode 2, read mode 1
  pc::outport(0x3CE, 0x3C08);  // bit mask
  pc::outportb(0x3C4, 1);      // indices left elsewhere
  pc::outportb(0x3CE, 7);
  auto registers = [] {
    std::vector<std::uint8_t> r{pc::inportb(0x3C4), pc::inportb(0x3CE)};
    pc::outportb(0x3C4, 2);
    r.push_back(pc::inportb(0x3C5));
    for (std::uint8_t index : {0, 1, 3, 4, 5, 8}) {
      pc::outportb(0x3CE, index);
      r.push_back(pc::inportb(0x3CF));
    }
    pc::outportb(0x3C4, r[0]);
    pc::outportb(0x3CE, r[1]);
    return r;
  };
  const std::vector<std::uint8_t> before = registers();
  testsupport::Planes noise(pc::kPlaneSize * 4);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  testsupport::load_display_memory(noise);
  EXPECT_EQ(testsupport::display_memory(), noise);
  EXPECT_EQ(registers(), before);
}

TEST_F(Vga, DefaultDacIsTheSixtyFourColourSet) {
  struct Case {
    int number, r, g, b;
  };
  for (Case c : {Case{0, 0, 0, 0}, Case{7, 42, 42, 42}, Case{56, 21, 21, 21}, Case{62, 63, 63, 21}, Case{20, 42, 21, 0},
                 Case{63, 63, 63, 63}}) {
    EXPECT_EQ(pc::vga_state().dac[c.number][0], c.r) << c.number;
    EXPECT_EQ(pc::vga_state().dac[c.number][1], c.g) << c.number;
    EXPECT_EQ(pc::vga_state().dac[c.number][2], c.b) << c.number;
  }
}

}  // namespace

namespace {

// A row filled at once is the row drawn pixel by pixel: the same planes
// (the bits of the edge bytes outside the row kept) and, with the pointer
// shown and the check on, the same count of pixels drawn under it.
struct FillRow {
  const char* name;
  int y, left, right, colour;
};

class VgaFillRow : public ::testing::TestWithParam<FillRow> {};

TEST_P(VgaFillRow, IsTheRowDrawnPixelByPixel) {
  const FillRow& row = GetParam();
  const auto draw = [&](bool at_once) {
    start_with_the_pointer_shown();
    for (int y = 0; y < 3; ++y)  // a pattern for the fill to keep or clear
      for (int x = 0; x < pc::kScreenWidth; ++x) pc::vga_put_pixel(x, row.y + y - 1, (x * 7 + y) % 16);
    const long before = pc::pointer_check_state().violations;
    if (at_once) {
      pc::vga_fill_row(row.y, row.left, row.right, row.colour);
    } else {
      for (int x = row.left; x <= row.right; ++x) pc::vga_put_pixel(x, row.y, row.colour);
    }
    return std::make_pair(testsupport::display_memory(), pc::pointer_check_state().violations - before);
  };
  const auto pixels = draw(false);
  const auto at_once = draw(true);
  EXPECT_TRUE(pixels.first == at_once.first);
  EXPECT_EQ(at_once.second, pixels.second);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VgaFillRow,
    ::testing::Values(FillRow{"within_one_byte", 10, 3, 5, 9}, FillRow{"one_whole_byte", 10, 8, 15, 6},
                      FillRow{"across_bytes", 11, 5, 30, 15}, FillRow{"black_over_the_pattern", 12, 0, 639, 0},
                      FillRow{"clipped_at_both_sides", 13, -20, 700, 10},
                      FillRow{"middle_of_the_screen", 240, 300, 340, 12}, FillRow{"hidden_row", 818, 600, 639, 3},
                      FillRow{"below_the_plane", 819, 0, 10, 5}, FillRow{"empty", 20, 9, 8, 7}),
    [](const testing::TestParamInfo<FillRow>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Bytes copied into display memory at once are the bytes written one by
// one, in every write mode and function: the same planes and latches and, with the
// pointer shown and the check on, the same count and first place of the
// bytes written under it.
struct CpuCopy {
  const char* name;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> ports;  // index port, index | value << 8
  std::uint16_t off;
  unsigned count;
};

class VgaCpuCopy : public ::testing::TestWithParam<CpuCopy> {};

TEST_P(VgaCpuCopy, IsTheBytesWrittenOneByOne) {
  const CpuCopy& copy = GetParam();
  std::vector<std::uint8_t> bytes(copy.count);
  for (unsigned i = 0; i < copy.count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 256 + 5);
  const auto write = [&](bool at_once) {
    start_with_the_pointer_shown();
    testsupport::fill_display_noise(3);
    pc::peekb(pc::kVideoSeg, 1234);  // latches to combine with
    for (const auto& [port, word] : copy.ports) pc::outport(port, word);
    if (at_once) {
      pc::pokeb_copy(pc::kVideoSeg, copy.off, bytes.data(), copy.count);
    } else {
      for (unsigned i = 0; i < copy.count; ++i)
        pc::pokeb(pc::kVideoSeg, static_cast<std::uint16_t>(copy.off + i), bytes[i]);
    }
    const pc::PointerCheck check = pc::pointer_check_state();
    const pc::VgaState& vga = pc::vga_state();
    return std::make_tuple(testsupport::display_memory(), std::vector<std::uint8_t>(vga.latch, vga.latch + 4),
                           check.violations, check.first_x, check.first_y);
  };
  const auto one_by_one = write(false);
  const auto at_once = write(true);
  EXPECT_TRUE(std::get<0>(at_once) == std::get<0>(one_by_one));
  EXPECT_EQ(std::get<1>(at_once), std::get<1>(one_by_one));
  EXPECT_EQ(std::get<2>(at_once), std::get<2>(one_by_one));
  EXPECT_EQ(std::get<3>(at_once), std::get<3>(one_by_one));
  EXPECT_EQ(std::get<4>(at_once), std::get<4>(one_by_one));
}

constexpr std::uint16_t kSeq = 0x3C4, kGc = 0x3CE;

INSTANTIATE_TEST_SUITE_P(
    Runs, VgaCpuCopy,
    ::testing::Values(
        CpuCopy{"plain_write_mode_0", {}, 100, 300}, CpuCopy{"two_planes", {{kSeq, 0x0902}}, 1000, 200},
        CpuCopy{"set_reset_only_on_planes_not_written", {{kSeq, 0x0302}, {kGc, 0x0C01}, {kGc, 0x0F00}}, 3000, 60},
        CpuCopy{"map_mask_and_bit_mask", {{kSeq, 0x0502}, {kGc, 0x3C08}}, 2000, 90},
        CpuCopy{"rotated_xor", {{kGc, 0x1B03}}, 7000, 50},
        CpuCopy{"set_reset", {{kGc, 0x0A00}, {kGc, 0x0E01}}, 300, 40},
        CpuCopy{"write_mode_1_copies_the_latches", {{kGc, 0x0105}}, 9000, 70},
        CpuCopy{"write_mode_2_or", {{kGc, 0x0205}, {kGc, 0x1003}}, 10, 30},
        CpuCopy{"write_mode_3_and", {{kGc, 0x0305}, {kGc, 0x0803}, {kGc, 0x0700}}, 500, 25},
        CpuCopy{"across_the_end_of_the_visible_rows", {}, 38390, 20}, CpuCopy{"hidden_rows_only", {}, 40000, 20},
        CpuCopy{"wrapping_at_the_end_of_the_plane", {}, 65530, 20},
        CpuCopy{"more_than_a_plane", {{kGc, 0x1803}}, 5, 70000}, CpuCopy{"none", {}, 600, 0}),
    testsupport::RowName());

}  // namespace
