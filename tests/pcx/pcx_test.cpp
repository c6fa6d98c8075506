/*
 * Checks PCX_Window by giving it files and comparing the whole display memory with a picture
 * worked out beforehand. Most tests store a file as PIC.PCX, copy the noisy screen with display(),
 * call draw() and expect that copy with the picture pasted in, or the bare copy if the file is
 * refused. The copy has to be taken before drawing, since it is what proves that nothing outside
 * the picture changed. Files come from ppmtopcx, from encode() or from bytes written by hand, the
 * last for headers and run codes that encode() never produces.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "BMP.h"
#include "display_memory.h"
#include "dos/dos.h"
#include "dos/dos_host.h"
#include "INSTALL.h"
#include "graphics/graphics.h"
#include "MAUS.h"
#include "pc/mouse.h"
#include "pcx_picture.h"
#include "process.h"
#include "rows.h"
#include "pc/vga.h"
#include "pc/vga_host.h"

namespace pcxtest {
namespace {

// x goes in by pointer because the loader writes the position it used back to it; y is a copy, so
// a change to it would not reach the test.
int draw(std::int16_t* x, std::int16_t y, const char* name = "C:\\PIC.PCX") { return PCX_Window(x, &y, name); }

// ---- A picture written by netpbm --------------------------------------------

struct Rgb {
  // The three bytes are written to the PPM file straight from memory, so their order must stay
  // red, green, blue with nothing between.
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Sixteen colours no palette of the installer holds.
constexpr Rgb kSourceColours[16] = {{250, 10, 10},   {10, 250, 10},   {10, 10, 250},   {200, 200, 0},
                                    {0, 200, 200},   {200, 0, 200},   {90, 90, 90},    {30, 60, 90},
                                    {255, 255, 255}, {5, 5, 5},       {128, 64, 0},    {0, 128, 64},
                                    {64, 0, 128},    {250, 160, 120}, {120, 250, 160}, {160, 120, 250}};

// 77 x 29: an odd width, so that a plane row is ten bytes and its last byte
// holds the right edge. Bands give runs, the noise in them literals.
constexpr int kSourceWidth = 77, kSourceHeight = 29;

// Hashes the position, so every call gives the same colour for the same pixel. About 5 of 16
// pixels take a noise colour from the next four bits of the hash; the others lie in bands 20
// columns wide and 3 rows high. The bands reach at most 28 / 3 + 76 / 20 = 12, so colours 13 to 15
// can only come from the noise.
int source_colour(int x, int y) {
  unsigned h = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
  return (h >> 28) < 5 ? static_cast<int>(h >> 24 & 15) : (y / 3 + x / 20) % 16;
}

class NetpbmPicture : public PcxTest, public ::testing::WithParamInterface<int> {
 protected:
  // Writes the source as a PPM, has ppmtopcx turn it into PIC.PCX and gives
  // the indices the file's header palette assigns to its pixels.
  Picture convert() {
    std::ofstream ppm(folder + "/source.ppm", std::ios::binary);
    ppm << "P6 " << kSourceWidth << " " << kSourceHeight << " 255\n";
    for (int y = 0; y < kSourceHeight; ++y)
      for (int x = 0; x < kSourceWidth; ++x)
        ppm.write(reinterpret_cast<const char*>(&kSourceColours[source_colour(x, y)]), 3);
    // The file must be closed here, or ppmtopcx could read it before the last bytes are written.
    ppm.close();
    testsupport::Command ppmtopcx;
    ppmtopcx.argv = {PPMTOPCX, "-planes=4", folder + "/source.ppm"};
    ppmtopcx.stdout_path = folder + "/PIC.PCX";
    // ASSERT cannot be used in a function that returns a value, so failures are only recorded here
    // and the test looks at HasFailure() after the call.
    EXPECT_EQ(testsupport::run(ppmtopcx).exit_code, 0) << "ppmtopcx";
    std::ifstream in(folder + "/PIC.PCX", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(file.size(), 128u);
    // After a failed size check the function goes on; the padding keeps the header reads below
    // inside the vector.
    file.resize(std::max<std::size_t>(file.size(), 128));
    EXPECT_EQ(file[66], 10) << "bytes per plane row";

    int index_of[16];
    // The converter may order its palette as it likes, so each source colour is looked up among
    // the 16 entries from byte 16 of the file.
    for (int k = 0; k < 16; ++k) {
      index_of[k] = -1;
      for (int i = 0; i < 16 && index_of[k] < 0; ++i)
        if (Rgb{file[16 + 3 * i], file[17 + 3 * i], file[18 + 3 * i]} == kSourceColours[k]) index_of[k] = i;
      EXPECT_GE(index_of[k], 0) << "source colour " << k << " not in the header palette";
    }
    Picture p{kSourceWidth, kSourceHeight, {}};
    // A colour that was not found has index -1, which the mask turns into 15; the test has already
    // failed by then.
    for (int y = 0; y < kSourceHeight; ++y)
      for (int x = 0; x < kSourceWidth; ++x)
        p.index.push_back(static_cast<std::uint8_t>(index_of[source_colour(x, y)] & 15));
    return p;
  }
};

TEST_P(NetpbmPicture, ShowsTheHeaderPaletteIndexOfEverySourcePixel) {
  Picture expected = convert();
  ASSERT_FALSE(HasFailure());
  Picture before = display();
  std::int16_t x = static_cast<std::int16_t>(GetParam());
  ASSERT_EQ(draw(&x, 37), 0);
  // The position is rounded down to a whole byte of eight pixels: 13 becomes 8, and 0 stays.
  EXPECT_EQ(x, GetParam() & ~7);
  EXPECT_TRUE(same_picture(display(), pasted(before, expected, x, 37), "netpbm_at_" + std::to_string(GetParam())));
  // The registers stay at the last plane drawn.
  EXPECT_EQ(pc::vga_state().map_mask, 8);
  // The map mask has one bit per plane, so plane 3 is 8 there, while the read map holds the
  // plane's number.
  EXPECT_EQ(pc::vga_state().read_map, 3);
}

INSTANTIATE_TEST_SUITE_P(Pcx, NetpbmPicture, ::testing::Values(0, 13),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

// ---- Placement ----------------------------------------------------------------

struct PlaceCase {
  const char* name;
  int width;
  std::int16_t x, drawn_at;
};

class Placement : public PcxTest, public ::testing::WithParamInterface<PlaceCase> {};

// x is rounded down to a multiple of 8, and a picture that would pass column 640 moves left until
// it fits. With width 321 the last fitting column is 640 - 321 = 319, which rounds down to 312;
// with width 320 it is 320 exactly. A picture wider than the screen stays at 0 and is cut off at
// the right.
TEST_P(Placement, AlignsMovesAwayFromTheRightEdgeAndWritesXBack) {
  const PlaceCase& c = GetParam();
  Picture p{c.width, 2, {}};
  // Neighbouring pixels differ (3, 10, 1, 8 and so on), and a shift by one byte changes every
  // index by 8 * 7 = 56, which is 8 modulo 16. A misplaced picture therefore cannot match.
  for (int i = 0; i < 2 * c.width; ++i) p.index.push_back(static_cast<std::uint8_t>((i * 7 + 3) % 16));
  put_file("PIC.PCX", encode(p));
  Picture before = display();
  std::int16_t x = c.x;
  ASSERT_EQ(draw(&x, 3), 0);
  EXPECT_EQ(x, c.drawn_at);
  // Only the picture's own columns are pasted. For width 13 the three padding pixels of the last
  // byte must still show the noise.
  EXPECT_TRUE(same_picture(display(), pasted(before, p, c.drawn_at, 3), std::string("place_") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Pcx, Placement,
                         ::testing::Values(PlaceCase{.name = "x5_to_0", .width = 8, .x = 5, .drawn_at = 0},
                                           PlaceCase{.name = "w640_x16", .width = 640, .x = 16, .drawn_at = 0},
                                           PlaceCase{.name = "w320_x400", .width = 320, .x = 400, .drawn_at = 320},
                                           PlaceCase{.name = "w321_x400", .width = 321, .x = 400, .drawn_at = 312},
                                           PlaceCase{
                                               .name = "w13_unpadded_edge", .width = 13, .x = 100, .drawn_at = 96},
                                           PlaceCase{.name = "w700_at_left_edge", .width = 700, .x = 0, .drawn_at = 0}),
                         testsupport::RowName());

// ---- Refused files --------------------------------------------------------------

struct RefuseCase {
  const char* name;
  Bytes file;  // empty: no file at all
  int result;
};

// Without with_bits or with_magic this carries the right magic and one bit per plane, so a refused
// case can spoil a single thing.
Header header(std::uint16_t xmin, std::uint16_t xmax, std::uint16_t row_bytes) {
  Header h;
  h.xmin = xmin;
  h.xmax = xmax;
  h.row_bytes = row_bytes;
  return h;
}

Header with_bits(Header h, std::uint8_t bits) {
  h.bits = bits;
  return h;
}

Header with_magic(Header h, std::uint8_t magic) {
  h.magic = magic;
  return h;
}

// One row of four planes, two bytes each. All values are below 0xC0, so they are plain bytes and
// would leave a mark on the screen if the file were accepted.
const Bytes kRow = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x11, 0x22};

class Refused : public PcxTest, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(Refused, LeavesScreenAndPositionAsTheyWere) {
  const RefuseCase& c = GetParam();
  if (!c.file.empty()) put_file("PIC.PCX", c.file);
  Picture before = display();
  // 5 is no multiple of 8, so a loader that aligned the position before refusing the file would be
  // caught writing back 0.
  std::int16_t x = 5;
  EXPECT_EQ(draw(&x, 0), c.result);
  EXPECT_EQ(x, 5);
  EXPECT_TRUE(same_picture(display(), before, std::string("refused_") + c.name));
}

// -2 is for a header the loader does not accept, -1 for a file too short to hold one and -3 for a
// file that is not there. The 100 bytes start with the right magic, so it is their number that is
// wrong.
INSTANTIATE_TEST_SUITE_P(
    Pcx, Refused,
    ::testing::Values(RefuseCase{"eight_bits_per_pixel", pcx_file(with_bits(header(0, 15, 2), 8), kRow), -2},
                      RefuseCase{"not_a_pcx", pcx_file(with_magic(header(0, 15, 2), 0x0B), kRow), -2},
                      RefuseCase{"xmax_below_xmin", pcx_file(header(8, 7, 2), kRow), -2},
                      RefuseCase{"no_row_bytes", pcx_file(header(0, 15, 0), kRow), -2},
                      RefuseCase{"shorter_than_header", Bytes(100, 0x0A), -1}, RefuseCase{"missing", {}, -3}),
    testsupport::RowName());

// ---- Codes that draw the same -------------------------------------------------------

struct SameCase {
  const char* name;
  Bytes odd, plain;         // data of a picture two bytes per plane row wide
  std::uint16_t xmax = 15;  // 16 pixels wide, or fewer: an edge byte
  std::int16_t y = 10;      // where it lands
};

// n bytes of value, then tail.
Bytes repeated(std::size_t n, std::uint8_t value, const Bytes& tail) {
  Bytes bytes = tail;
  bytes.insert(bytes.begin(), n, value);
  return bytes;
}

class SameDrawing : public PcxTest, public ::testing::WithParamInterface<SameCase> {
 protected:
  // Both codings are drawn over the same noise and at the same place, so the results can differ
  // only through the data. The second call replaces the PIC.PCX of the first.
  Picture drawn(const Bytes& data) {
    testsupport::fill_display_noise(5);
    put_file("PIC.PCX", pcx_file(header(0, GetParam().xmax, 2), data));
    std::int16_t x = 24;
    EXPECT_EQ(draw(&x, GetParam().y), 0);
    return display();
  }
};

TEST_P(SameDrawing, AsItsPlainCoding) {
  const SameCase& c = GetParam();
  testsupport::fill_display_noise(5);
  Picture noise = display();
  Picture plain = drawn(c.plain);
  // Without this check a loader that drew nothing would pass, as both drawings would be equal.
  ASSERT_NE(plain.index, noise.index);
  EXPECT_TRUE(same_picture(drawn(c.odd), plain, std::string("same_") + c.name));
}

// Each plane row is two bytes, so one picture row takes eight. In the second case 0xC3 0x5A fills
// plane 0 and the first byte of plane 1; later 0xC4 0x77 gives the last byte of plane 3 and three
// bytes of the next row. 0xFA is a run of 0x3A = 58 bytes: seven rows of eight, then the two bytes
// of plane 0. A run of count 0 draws nothing, but its value byte is still consumed.
INSTANTIATE_TEST_SUITE_P(
    Pcx, SameDrawing,
    ::testing::Values(SameCase{"count_0_run", {0x11, 0xC0, 0xEE, 0x22, 0x33}, {0x11, 0x22, 0x33}},
                      // A run from plane 0 into plane 1, and one from plane 3 into the next row.
                      SameCase{"run_across_plane_rows",
                               {0xC3, 0x5A, 0x01, 0x02, 0x03, 0x04, 0xC4, 0x77, 0x09},
                               {0xC2, 0x5A, 0x5A, 0x01, 0x02, 0x03, 0x04, 0x77, 0x77, 0x77, 0x77, 0x09}},
                      SameCase{"run_code_without_value", {0x11, 0x22, 0x33, 0xC5}, {0x11, 0x22, 0x33}},
                      // 58 bytes over seven rows and a plane, each plane row's last byte under
                      // the edge mask of a 13 pixel wide picture; then from above the screen.
                      SameCase{"long_run_over_edge_bytes", {0xFA, 0x5A, 0x21}, repeated(58, 0x5A, {0x21}), 12},
                      SameCase{
                          "long_run_from_above_the_screen", {0xFA, 0x5A, 0x21}, repeated(58, 0x5A, {0x21}), 12, -3}),
    testsupport::RowName());

// ---- Data that end early or reach too far ----------------------------------------------

TEST_F(PcxTest, TruncatedDataDrawOnlyTheBytesThatWereRead) {
  put_file("PIC.PCX", pcx_file(header(0, 15, 2), {0x12, 0x34, 0x56}));
  const pc::VgaState& vga = pc::vga_state();
  // vga refers to the live state, so these bytes are copied before drawing. Row 1 starts at byte
  // 80: the three data bytes fill plane 0 at 80 and 81 and plane 1 at 80, and the bytes saved here
  // are the next ones in plane 1, plane 2 and row 2.
  std::uint8_t untouched[3] = {vga.planes[1][81], vga.planes[2][80], vga.planes[0][160]};
  std::int16_t x = 0;
  ASSERT_EQ(draw(&x, 1), 0);
  EXPECT_EQ(vga.planes[0][80], 0x12);
  EXPECT_EQ(vga.planes[0][81], 0x34);
  EXPECT_EQ(vga.planes[1][80], 0x56);
  EXPECT_EQ(vga.planes[1][81], untouched[0]);
  EXPECT_EQ(vga.planes[2][80], untouched[1]);
  EXPECT_EQ(vga.planes[0][160], untouched[2]);
}

class TallPicture : public PcxTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Rows below the last row of display memory are dropped; none wraps to the top.
TEST_P(TallPicture, StopsAtTheEndOfDisplayMemory) {
  auto [y, rows] = GetParam();
  Picture p{8, rows, {}};
  // Colours run from 1 to 15 and change with every row, so a row that wrapped to the top would
  // stand out.
  for (int r = 0; r < rows; ++r) p.index.insert(p.index.end(), 8, static_cast<std::uint8_t>(r % 15 + 1));
  put_file("PIC.PCX", encode(p));
  Picture before = display();
  std::int16_t x = 0;
  ASSERT_EQ(draw(&x, static_cast<std::int16_t>(y)), 0);
  EXPECT_TRUE(same_picture(display(), pasted(before, p, 0, y), "tall_at_" + std::to_string(y)));
}

// With 819 rows of display memory, the first case loses 11 rows and the second shows 9 of its 30.
// The third starts just below the end, shows nothing and still returns 0.
INSTANTIATE_TEST_SUITE_P(Pcx, TallPicture, ::testing::Values(std::pair{0, 830}, std::pair{810, 30}, std::pair{819, 4}),
                         [](const auto& info) {
                           return "y" + std::to_string(info.param.first) + "_rows" + std::to_string(info.param.second);
                         });

TEST_F(PcxTest, FileOf64KiBOrMoreIsDrawnWhole) {
  Picture p{640, 480, {}};
  std::uint32_t seed = 99;
  for (int i = 0; i < 640 * 480; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p.index.push_back(static_cast<std::uint8_t>(seed >> 28));
  }
  Bytes file = encode(p);
  // Makes sure the file passes the 64 KiB mark twice. The picture has 480 * 4 * 80 = 153600 bytes
  // before coding, and noise gives hardly any runs to shorten it.
  ASSERT_GT(file.size(), 2 * 65536u);
  put_file("PIC.PCX", file);
  Picture before = display();
  std::int16_t x = 0;
  ASSERT_EQ(draw(&x, 0), 0);
  EXPECT_TRUE(same_picture(display(), pasted(before, p, 0, 0), "large_file"));
}

// ---- Little far heap ---------------------------------------------------------

// Rows of one colour each: every plane row codes as one run (two bytes).
Picture banded(int rows) {
  // 64 pixels are 8 equal bytes per plane row, coded as one run; four planes make 8 bytes of data
  // for each row.
  Picture p{64, rows, {}};
  for (int r = 0; r < rows; ++r) p.index.insert(p.index.end(), 64, static_cast<std::uint8_t>(r % 15 + 1));
  return p;
}

TEST_F(PcxTest, FarHeapSmallerThanTheFileDrawsTheRowsThatFitted) {
  put_file("PIC.PCX", encode(banded(700)));  // 8 bytes a row: 5600 bytes of data
  std::string error;
  ASSERT_EQ(pc::dos_host_option("--heap", "4096", &error), 1) << error;
  // With 4096 bytes free, 4096 / 8 = 512 of the 700 rows fit. The check below makes sure that the
  // file really is too large for the heap.
  const int rows = static_cast<int>(pc::farcoreleft() / 8);
  ASSERT_LT(rows, 700);
  Picture before = display();
  std::int16_t x = 0;
  ASSERT_EQ(draw(&x, 0), 0);
  Picture fitted = banded(rows);
  EXPECT_TRUE(same_picture(display(), pasted(before, fitted, 0, 0), "little_heap"));
  EXPECT_EQ(pc::farcoreleft(), 4096u);  // the buffer is given back
}

TEST_F(PcxTest, LessThan2048BytesOfFarHeapIsRefused) {
  // 20 rows are only 160 bytes of data and would fit into 2047, so the refusal comes from the
  // lower limit and not from the size of the file. The result is the same -3 as for a missing
  // file.
  put_file("PIC.PCX", encode(banded(20)));
  std::string error;
  ASSERT_EQ(pc::dos_host_option("--heap", "2047", &error), 1) << error;
  Picture before = display();
  std::int16_t x = 0;
  EXPECT_EQ(draw(&x, 0), -3);
  EXPECT_TRUE(same_picture(display(), before, "no_heap"));
}

// ---- The mouse pointer -----------------------------------------------------------------

TEST_F(PcxTest, HidesThePointerWhileDrawingAndShowsItAgain) {
  Picture p{64, 16, std::vector<std::uint8_t>(64 * 16, 9)};
  put_file("PIC.PCX", encode(p));
  ASSERT_GE(pc::registerbgidriver(pc::EGAVGA_driver), 0);
  int driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  globalmaus = InitMouse() == 0xFFFF ? 1 : 0;
  ASSERT_EQ(globalmaus, 1);
  // The pointer has to be visible before drawing, or a loader that never touched it would pass.
  ShowMouse(1);
  ASSERT_TRUE(pc::mouse_visible());
  // The check starts after the pointer is shown, so that it watches the drawing alone. No
  // violations and a pointer visible at the end together prove both the hiding and the showing.
  pc::vga_start_pointer_check(true);
  std::int16_t x = 0;
  ASSERT_EQ(draw(&x, 0), 0);
  EXPECT_EQ(pc::pointer_check_state().violations, 0);
  EXPECT_TRUE(pc::mouse_visible());
}

}  // namespace
}  // namespace pcxtest
