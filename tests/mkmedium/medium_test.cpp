// The medium mkmedium writes: packed product files that unpack, icon files
// that another tool reads, and a background picture that the loader and
// netpbm decode alike and that shows the form where the installer expects it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "BMP.h"
#include "MAUS.h"
#include "pc/display.h"
#include "display_memory.h"
#include "pcx_picture.h"
#include "process.h"
#include "rows.h"

namespace pcxtest {
namespace {

namespace fs = std::filesystem;

// Runs a program, its standard output into out when given, its error
// output dropped; its exit code.
int run(const std::vector<std::string>& argv, const std::string& out = "") {
  testsupport::Command command;
  command.argv = argv;
  command.stdout_path = out;
  return testsupport::run(command).exit_code;
}

// A file that can't be opened yields an empty vector, not an error, so a caller that reads at
// fixed offsets asserts the size first.
Bytes slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Packed name on the medium first, then the product's own name. The packed name has ~ in place of
// the last letter, so KRM.BAT is stored as KRM.BA~ and the full name must be handed to the
// unpacker.
constexpr const char* kNames[6][2] = {{"KRM.BA~", "KRM.BAT"},           {"PLAVORK3.EX~", "PLAVORK3.EXE"},
                                      {"RESOURCE.KR~", "RESOURCE.KRX"}, {"WAIT.CO~", "WAIT.COM"},
                                      {"PLAVORK3.DO~", "PLAVORK3.DOC"}, {"EINSTELL.KR~", "EINSTELL.KRX"}};

// Unpacks the six packed files of the medium in folder into folder/out.
void unpack_all(const std::string& folder) {
  fs::create_directories(folder + "/out");
  // ASSERT_EQ leaves only this helper when a file fails to unpack. A caller that must stop as well
  // asks HasFailure() afterwards.
  for (const auto& n : kNames)
    ASSERT_EQ(run({KRMPACK, "unpack", folder + "/" + n[0], folder + "/out/" + n[1]}), 0) << n[0];
}

// The demo medium in the folder M of drive C:.
class Medium : public PcxTest {
 protected:
  // The base fixture is set up before its folder is used for the path. When the ASSERT_EQ below
  // fails, gtest skips the test body, so the tests of this class don't run on a half-made medium.
  void SetUp() override {
    PcxTest::SetUp();
    medium = folder + "/M";
    ASSERT_EQ(run({MKMEDIUM, medium}), 0);
  }
  // The host's path of the medium. The loader reads the same files as C:\M\..., so the two
  // spellings in the tests below must stay in step.
  std::string medium;
};

TEST_F(Medium, PackedFilesUnpackToAPlausibleProduct) {
  unpack_all(medium);
  ASSERT_FALSE(HasFailure());
  Bytes settings = slurp(medium + "/out/EINSTELL.KRX");
  // At least 87 bytes, which guards the read at offset 21 in the next check.
  ASSERT_GE(settings.size(), 21u + 66u);
  // Compared as a C string, up to its zero byte: the 16 characters stand at offsets 21 to 36 and
  // the zero at 37.
  EXPECT_STREQ(reinterpret_cast<const char*>(settings.data() + 21), "C:\\PLV3\\KRM_AICO");
  struct Start {
    const char* file;
    std::string_view head;
  };
  for (Start s : {Start{"KRM.BAT", "@ECHO OFF\r\n"}, Start{"PLAVORK3.EXE", "MZ"}, Start{"PLAVORK3.DOC", "PLV3"}}) {
    Bytes b = slurp(medium + "/out/" + s.file);
    // The shorter of the two lengths bounds the view, so a file of one byte fails the comparison
    // instead of being read past its end.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b.data()), std::min(b.size(), s.head.size())), s.head)
        << s.file;
  }
}

TEST_F(Medium, IconsAreReadByNetpbm) {
  int icons = 0;
  for (const auto& e : fs::directory_iterator(medium + "/KRM_AICO")) {
    // The comparison is case-sensitive, so .ico would fail here: the names must be upper case.
    ASSERT_EQ(e.path().extension(), ".ICO");
    std::string pam = folder + "/icon.pam";
    ASSERT_EQ(run({WINICONTOPAM, e.path().string()}, pam), 0) << e.path();
    std::ifstream in(pam, std::ios::binary);
    // The start of the PAM header is read as five blank-separated words, so it makes no difference
    // whether a blank or a line end stands between them. The header's remaining fields and the
    // pixels aren't looked at.
    std::string magic, w, width, h, height;
    in >> magic >> w >> width >> h >> height;
    EXPECT_EQ(magic + " " + w + " " + width + " " + h + " " + height, "P7 WIDTH 32 HEIGHT 32") << e.path();
    ++icons;
  }
  // An empty icon folder would pass the loop without a single check; the count rules that out.
  EXPECT_GE(icons, 3);
}

// Every pixel the loader draws has, in the file's header palette, the colour
// that netpbm's decoder gives it.
TEST_F(Medium, PictureDecodesAlikeInTheLoaderAndInNetpbm) {
  // The raw file serves twice: its header is checked field by field, and its palette later turns
  // netpbm's colours back into indexes. The header is 128 bytes long, so a file with picture data
  // must be longer.
  Bytes pcx = slurp(medium + "/IOVL.RES");
  ASSERT_GT(pcx.size(), 128u);
  EXPECT_EQ(pcx[1], 5);   // version
  EXPECT_EQ(pcx[2], 1);   // run-length coded
  EXPECT_EQ(pcx[3], 1);   // one bit per plane
  EXPECT_EQ(pcx[65], 4);  // planes
  // Bytes per line of one plane, low byte first: 80 bytes of 8 pixels make the 640 pixels of a
  // screen line.
  EXPECT_EQ(pcx[66] | pcx[67] << 8, 80);
  std::int16_t x = 0, y = 0;
  // This opens the file that slurp has just read, through the program's drive C:. A result other
  // than 0 ends the test, since the display would then say nothing about the file.
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\M\\IOVL.RES"), 0);
  Picture drawn = display();

  ASSERT_EQ(run({PCXTOPPM, medium + "/IOVL.RES"}, folder + "/iovl.ppm"), 0);
  Bytes ppm = slurp(folder + "/iovl.ppm");
  // The PPM header takes 3 + 8 + 4 = 15 bytes, and three bytes for each of the 307200 pixels
  // follow, 921615 in all. Both the size and the header are asserted because the loop below relies
  // on these offsets.
  ASSERT_EQ(ppm.size(), 15u + 640 * 480 * 3);
  std::string head(ppm.begin(), ppm.begin() + 15);
  ASSERT_EQ(head, "P6\n640 480\n255\n");
  Picture netpbm{640, 480, {}};
  for (int i = 0; i < 640 * 480; ++i) {
    // netpbm gives colours and the display gives indexes, so each colour is looked up in the 16
    // entries of three bytes that start at byte 16 of the PCX file. Pixel 2 is bytes 21 to 23 of
    // the PPM file, and entry 5 is bytes 31 to 33 of the PCX file. If two entries are equal, the
    // lower index wins.
    int index = -1;
    for (int k = 0; k < 16 && index < 0; ++k)
      if (std::equal(ppm.begin() + 15 + 3 * i, ppm.begin() + 18 + 3 * i, pcx.begin() + 16 + 3 * k)) index = k;
    netpbm.index.push_back(static_cast<std::uint8_t>(index & 15));
  }
  // The copy of the display is cut to the picture's 480 rows, its first 640 * 480 = 307200 pixels,
  // so that both pictures have the same size when compared.
  drawn.height = 480;
  drawn.index.resize(640 * 480);
  EXPECT_TRUE(same_picture(drawn, netpbm, "medium_netpbm"));
}

// Pixels of the form's elements at the places the installer's table gives.
TEST_F(Medium, PictureShowsTheFormWhereTheInstallerExpectsIt) {
  std::int16_t x = 0, y = 0;
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\M\\IOVL.RES"), 0);
  Picture p = display();
  // One pixel stands for a whole element: x and y are screen positions, colour is a palette index,
  // and what names the element in a failure message.
  struct Spot {
    const char* what;
    int x, y, colour;
  };
  // A button's edge is probed at two opposite corners, 7 at the upper left and 15 at the lower
  // right, so a swapped light and shadow or a button one pixel off shows. The abort button repeats
  // the install button 73 pixels to the right: 450 + 73 = 523 and 519 + 73 = 592. If the layout in
  // the picture moves, these places must move with it.
  const Spot spots[] = {{.what = "install button unfocused edge", .x = 450, .y = 28, .colour = 7},
                        {.what = "install button unfocused edge", .x = 519, .y = 80, .colour = 15},
                        {.what = "install button face", .x = 453, .y = 77, .colour = 8},
                        {.what = "install hot letter S underline", .x = 466, .y = 73, .colour = 0},
                        {.what = "abort button unfocused edge", .x = 523, .y = 28, .colour = 7},
                        {.what = "abort button unfocused edge", .x = 592, .y = 80, .colour = 15},
                        {.what = "abort button face", .x = 526, .y = 77, .colour = 8},
                        {.what = "left scroll arrow", .x = 35, .y = 123, .colour = 0},
                        {.what = "left scroll arrow face", .x = 40, .y = 136, .colour = 8},
                        {.what = "right scroll arrow", .x = 434, .y = 139, .colour = 0},
                        {.what = "right scroll arrow face", .x = 424, .y = 136, .colour = 8},
                        {.what = "program directory field", .x = 240, .y = 131, .colour = 15},
                        {.what = "icon directory field", .x = 240, .y = 167, .colour = 15},
                        {.what = "field groove", .x = 200, .y = 122, .colour = 7},
                        {.what = "check box place", .x = 42, .y = 193, .colour = 8},
                        {.what = "bar place", .x = 80, .y = 366, .colour = 15},
                        {.what = "bar place", .x = 400, .y = 406, .colour = 15},
                        {.what = "icon bar place", .x = 430, .y = 426, .colour = 15},
                        {.what = "status line", .x = 300, .y = 467, .colour = 8},
                        {.what = "status line frame", .x = 300, .y = 459, .colour = 7}};
  for (const Spot& s : spots) EXPECT_EQ(p.at(s.x, s.y), s.colour) << s.what << " at " << s.x << ", " << s.y;
}

// The event loop draws the focus frame over the picture's buttons and takes
// it away again with the unfocused look; the picture itself shows that look.
TEST_F(Medium, PictureShowsBothButtonsUnfocused) {
  std::int16_t x = 0, y = 0;
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\M\\IOVL.RES"), 0);
  // The screen is kept before anything is drawn on it. The two calls below then paint the
  // unfocused frames, selected by the final 0, over the same rectangles. If the picture already
  // shows that look, they change no pixel.
  Picture loaded = display();
  ButtonRahmen(450, 28, 519, 80, 0);
  ButtonRahmen(523, 28, 592, 80, 0);
  EXPECT_TRUE(same_picture(loaded, display(), "medium_unfocused"));
}

// Built on PcxTest and not on Medium, because Medium has already made the folder M and mkmedium
// refuses an existing medium without -f.
TEST_F(PcxTest, MediumPacksAProductFolderByteForByte) {
  std::string product = folder + "/product";
  fs::create_directories(product);
  // A fixed start value gives the same six files on each run, so a failure can be repeated.
  std::uint32_t seed = 7;
  for (const auto& n : kNames) {
    // The size lies between 300 and 1199 bytes; the first file gets 300 + 7 % 900 = 307. The lower
    // bound also keeps EINSTELL.KRX well above the length at which mkmedium refuses it as too
    // short.
    Bytes b(300 + (seed % 900));
    // The product wraps modulo 2^32, and its top five bits give byte values from 0 to 31. The seed
    // runs on from file to file, so the files differ in content and, as a rule, in size.
    for (auto& c : b) c = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 27);
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // mkmedium reads them.
    std::ofstream(product + "/" + n[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ASSERT_EQ(run({MKMEDIUM, folder + "/M", "--product", product}), 0);
  unpack_all(folder + "/M");
  for (const auto& n : kNames) EXPECT_EQ(slurp(folder + "/M/out/" + n[1]), slurp(product + "/" + n[1])) << n[1];
}

// ---- The user's picture -------------------------------------------------------

// The palette index of each pixel of a test pattern: stripes of odd widths
// in both directions, so that a shift or a wrong scale shows.
int pattern(int x, int y) { return (x / 7 + y / 5 * 3) % 16; }

// Plain ints, so that an offset can be added before the value is clamped. What reaches write_png
// must be 0 to 255, as it is cast to a byte there.
struct Rgba {
  int r, g, b, a;
};

// The offset moves the three channels alike, to make a colour near the palette's but not equal to
// it. Clamping keeps it a valid level: 0 with offset -9 stays 0, and 250 with offset 9 becomes
// 255.
Rgba colour_of(int index, int offset = 0) {
  auto c = palette_rgb(index);
  auto level = [&](int v) { return std::clamp(v + offset, 0, 255); };
  return {level(c[0]), level(c[1]), level(c[2]), 255};
}

// The two functions use different coordinates: pixel takes a place in the PNG file, expected a
// place on the 640 x 480 screen. The scaling and cutting under test is the relation between them.
// They are plain function pointers, so the lambdas below can't capture anything.
struct PictureCase {
  const char* name;
  int width, height;
  Rgba (*pixel)(int x, int y);    // of the PNG file
  int (*expected)(int x, int y);  // palette index on the screen, outside the form
  bool alpha = false, dither = false, interlaced = false;
};

// The form's fixed parts, each on its plate: the buttons, the two input
// lines with their labels, the check box with its label, the progress bar
// places of both columns and of the icons, and the status line.
struct Plate {
  // Both corners belong to the plate, so loops over it run with <=.
  int x1, y1, x2, y2;
};
// A button's plate reaches one pixel beyond the button on each side: the install button spans 450
// to 519 by 28 to 80, its plate 449 to 520 by 27 to 81. A form part drawn outside these rectangles
// makes the comparison with the user's picture fail.
constexpr Plate kPlates[] = {{449, 27, 520, 81},   {522, 27, 593, 81},  {34, 109, 435, 140},
                             {34, 145, 435, 176},  {35, 186, 209, 201}, {23, 362, 246, 411},
                             {321, 362, 544, 411}, {23, 422, 488, 431}, {9, 459, 560, 475}};

void write_png(const std::string& path, const PictureCase& c) {
  // libpng's simplified interface wants the structure zeroed and its version set before use.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(c.width);
  image.height = static_cast<png_uint_32>(c.height);
  image.format = c.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  int channels = c.alpha ? 4 : 3;
  Bytes pixels;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      Rgba p = c.pixel(x, y);
      // The order of the channels in the file. For a picture without alpha the loop below stops
      // after three, and p.a is left out.
      const int levels[4] = {p.r, p.g, p.b, p.a};
      for (int k = 0; k < channels; ++k) pixels.push_back(static_cast<std::uint8_t>(levels[k]));
    }
  // The simplified interface writes no interlaced files, so those take the longer way below. A row
  // stride of 0 means that the rows follow each other without padding, as pixels was filled.
  if (!c.interlaced) {
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, image.width, image.height, 8, c.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // libpng gets a pointer to each row within pixels, so pixels must not grow from here on. In a
  // 640-pixel RGB picture row 1 starts at byte 1920. From these whole rows png_write_png makes the
  // seven Adam7 passes itself.
  std::vector<png_bytep> rows;
  for (int y = 0; y < c.height; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * c.width * channels);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// gtest prints a failing parameter through this function; without it the message would show the
// raw bytes of the structure.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class UserPicture : public PcxTest, public ::testing::WithParamInterface<PictureCase> {};

// The whole decoded picture: the user's picture in the installer's colours,
// and on the plates exactly what the built-in picture shows there.
TEST_P(UserPicture, IsFittedAndTheFormDrawnOverIt) {
  const PictureCase& c = GetParam();
  // A medium without --picture supplies the reference for the plates. It goes into its own folder
  // B so that both media exist side by side.
  ASSERT_EQ(run({MKMEDIUM, folder + "/B"}), 0);
  std::int16_t x = 0, y = 0;
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\B\\IOVL.RES"), 0);
  Picture builtin = display();

  write_png(folder + "/user.png", c);
  std::vector<std::string> argv = {MKMEDIUM, folder + "/M", "--picture", folder + "/user.png"};
  if (c.dither) argv.push_back("--dither");
  ASSERT_EQ(run(argv), 0);
  // The display still holds the built-in picture. Noise over it makes sure that a pixel the second
  // load leaves undrawn can't pass as a correct plate.
  testsupport::fill_display_noise(5);
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\M\\IOVL.RES"), 0);
  Picture drawn = display();
  drawn.height = 480;
  drawn.index.resize(640 * 480);

  // The expected screen is built in two layers: first the user's picture everywhere, then the
  // plates copied over it from the built-in picture. The index is row by row, so pixel (449, 27)
  // is entry 27 * 640 + 449 = 17729.
  Picture expected{640, 480, {}};
  for (int py = 0; py < 480; ++py)
    for (int px = 0; px < 640; ++px) expected.index.push_back(static_cast<std::uint8_t>(c.expected(px, py)));
  for (const Plate& p : kPlates)
    for (int py = p.y1; py <= p.y2; ++py)
      for (int px = p.x1; px <= p.x2; ++px) expected.index[py * 640 + px] = builtin.at(px, py);
  EXPECT_TRUE(same_picture(drawn, expected, std::string("user_picture_") + c.name));
}

// The picture is scaled until it covers the screen, and the surplus is cut evenly from both sides.
// At 1280 x 480 nothing is scaled and 320 columns go on each side, so screen column 0 shows
// picture column 320. At 2560 x 960 the picture is halved to 1280 x 480 first and then cut the
// same way. Enlarged twice, screen pixel (5, 3) shows picture pixel (2, 1). An offset of 9 must
// still find its own palette entry, and dithering must leave exact palette colours alone.
INSTANTIATE_TEST_SUITE_P(
    Pcx, UserPicture,
    ::testing::Values(PictureCase{.name = "screen_sized",
                                  .width = 640,
                                  .height = 480,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x, y)); },
                                  .expected = pattern},
                      PictureCase{
                          .name = "near_colours",
                          .width = 640,
                          .height = 480,
                          .pixel = [](int x, int y) { return colour_of(pattern(x, y), (x + y) % 3 == 0 ? 9 : -9); },
                          .expected = pattern},
                      PictureCase{.name = "enlarged",
                                  .width = 320,
                                  .height = 240,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x, y)); },
                                  .expected = [](int x, int y) { return pattern(x / 2, y / 2); }},
                      PictureCase{.name = "reduced",
                                  .width = 1280,
                                  .height = 960,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x / 2, y / 2)); },
                                  .expected = pattern},
                      PictureCase{.name = "wide_cut_left_and_right",
                                  .width = 1280,
                                  .height = 480,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x, y)); },
                                  .expected = [](int x, int y) { return pattern(x + 320, y); }},
                      PictureCase{.name = "tall_cut_above_and_below",
                                  .width = 640,
                                  .height = 960,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x, y)); },
                                  .expected = [](int x, int y) { return pattern(x, y + 240); }},
                      // Of an interlaced picture too only the rows shown are held.
                      PictureCase{.name = "interlaced_tall_cut_above_and_below",
                                  .width = 640,
                                  .height = 960,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x, y)); },
                                  .expected = [](int x, int y) { return pattern(x, y + 240); },
                                  .interlaced = true},
                      PictureCase{.name = "interlaced_wide_reduced",
                                  .width = 2560,
                                  .height = 960,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x / 2, y / 2)); },
                                  .expected = [](int x, int y) { return pattern(x + 320, y); },
                                  .interlaced = true},
                      PictureCase{.name = "transparent_is_light_grey",
                                  .width = 640,
                                  .height = 480,
                                  .pixel =
                                      [](int, int) {
                                        // Fully transparent, yet with a strong red beneath: if
                                        // alpha were ignored, the red would show instead of index
                                        // 8.
                                        return Rgba{200, 0, 0, 0};
                                      },
                                  .expected = [](int, int) { return 8; },
                                  .alpha = true},
                      PictureCase{.name = "dither_keeps_palette_colours",
                                  .width = 640,
                                  .height = 480,
                                  .pixel = [](int x, int y) { return colour_of(pattern(x, y)); },
                                  .expected = pattern,
                                  .dither = true}),
    testsupport::RowName());

// Halfway between mid grey (7) and light grey (8), dithering mixes the two
// about half and half; without it every pixel is the nearer light grey.
TEST_F(PcxTest, DitheringMixesTheTwoNearestColours) {
  // The 64 x 48 picture has the screen's proportions, so it fills the screen at ten times its
  // size. write_png calls pixel alone, which is why expected may be null.
  PictureCase c{"grey", 64, 48, [](int, int) { return Rgba{172, 172, 172, 255}; }, nullptr};
  write_png(folder + "/grey.png", c);
  for (bool dither : {false, true}) {
    std::string out = folder + (dither ? "/D" : "/N");
    std::vector<std::string> argv = {MKMEDIUM, out, "--picture", folder + "/grey.png"};
    if (dither) argv.push_back("--dither");
    ASSERT_EQ(run(argv), 0);
    std::int16_t x = 0, y = 0;
    ASSERT_EQ(PCX_Window(&x, &y, dither ? "C:\\D\\IOVL.RES" : "C:\\N\\IOVL.RES"), 0);
    Picture p = display();
    int count[16] = {};
    // Rows 85 to 99 lie between the button plates, which end at row 81, and the first input line's
    // plate, which starts at row 109. They give 15 * 640 = 9600 pixels.
    for (int py = 85; py < 100; ++py)  // a band with no part of the form
      for (int px = 0; px < 640; ++px) ++count[p.at(px, py)];
    SCOPED_TRACE(dither ? "dithered" : "nearest");
    // No third colour may appear in either mode, so the two counts must add up to the whole band.
    EXPECT_EQ(count[7] + count[8], 640 * 15);
    if (dither) {
      // More than 3840 of the 9600 pixels for each of the two greys: "about half" with room for
      // the pattern the dithering happens to make.
      EXPECT_GT(count[7], 640 * 15 * 4 / 10);
      EXPECT_GT(count[8], 640 * 15 * 4 / 10);
    } else {
      EXPECT_EQ(count[8], 640 * 15);
    }
  }
}

}  // namespace
}  // namespace pcxtest
