// The medium mkmedium writes: packed product files that unpack, icon files
// that another tool reads, and a background picture that the loader and
// netpbm decode alike and that shows the form where the installer expects it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "BMP.h"
#include "MAUS.h"
#include "pcx_picture.h"

namespace pcxtest {
namespace {

namespace fs = std::filesystem;

// Runs a shell command, its error output dropped; its exit code.
int run(const std::string& cmd) {
  // The redirection goes after the caller's own text, so a command holding its own "> file" still
  // writes its standard output there. A command that did not exit normally gives -1, which no test
  // here expects.
  int status = std::system((cmd + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty, so callers check the size or compare the contents.
Bytes slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each pair is the packed name on the medium and the name it unpacks to. The second name also
// serves for the files of a product folder.
constexpr const char* kNames[6][2] = {{"KRM.BA~", "KRM.BAT"},           {"PLAVORK3.EX~", "PLAVORK3.EXE"},
                                      {"RESOURCE.KR~", "RESOURCE.KRX"}, {"WAIT.CO~", "WAIT.COM"},
                                      {"PLAVORK3.DO~", "PLAVORK3.DOC"}, {"EINSTELL.KR~", "EINSTELL.KRX"}};

// Unpacks the six packed files of the medium in folder into folder/out.
void unpack_all(const std::string& folder) {
  fs::create_directories(folder + "/out");
  // A failed ASSERT leaves only this helper, not the test that called it, so a caller that must
  // stop has to look at HasFailure().
  for (const auto& n : kNames)
    ASSERT_EQ(run(std::string(KRMPACK) + " unpack '" + folder + "/" + n[0] + "' '" + folder + "/out/" + n[1] + "'"), 0)
        << n[0];
}

class Medium : public PcxTest {
 protected:
  void SetUp() override {
    PcxTest::SetUp();
    // The medium goes into the folder mounted as drive C:, so the file IOVL.RES written here is
    // "C:\\IOVL.RES" to the loader.
    ASSERT_EQ(run(std::string(MKMEDIUM) + " '" + folder + "'"), 0);
  }
};

TEST_F(Medium, PackedFilesUnpackToAPlausibleProduct) {
  unpack_all(folder);
  ASSERT_FALSE(HasFailure());
  Bytes settings = slurp(folder + "/out/EINSTELL.KRX");
  // The string is read in place from byte 21, so the size has to be known first: at least 21 + 66
  // = 87 bytes.
  ASSERT_GE(settings.size(), 21u + 66u);
  EXPECT_STREQ(reinterpret_cast<const char*>(settings.data() + 21), "C:\\PLV3\\KRM_AICO");
  struct Start { const char* file; std::string_view head; };
  for (Start s : {Start{"KRM.BAT", "@ECHO OFF\r\n"}, Start{"PLAVORK3.EXE", "MZ"}, Start{"PLAVORK3.DOC", "PLV3"}}) {
    Bytes b = slurp(folder + "/out/" + s.file);
    // The view is cut to the shorter of the file and the expected head, so an empty or short file
    // fails the comparison instead of being read past its end.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b.data()), std::min(b.size(), s.head.size())), s.head)
        << s.file;
  }
}

TEST_F(Medium, IconsAreReadByNetpbm) {
  int icons = 0;
  for (const auto& e : fs::directory_iterator(folder + "/KRM_AICO")) {
    ASSERT_EQ(e.path().extension(), ".ICO");
    std::string pam = folder + "/icon.pam";
    ASSERT_EQ(run(std::string(WINICONTOPAM) + " '" + e.path().string() + "' > '" + pam + "'"), 0) << e.path();
    std::ifstream in(pam, std::ios::binary);
    // The start of a PAM header is words parted by white space, so >> reads it across the line
    // ends: "P7", then "WIDTH 32", then "HEIGHT 32".
    std::string magic, w, width, h, height;
    in >> magic >> w >> width >> h >> height;
    EXPECT_EQ(magic + " " + w + " " + width + " " + h + " " + height, "P7 WIDTH 32 HEIGHT 32") << e.path();
    ++icons;
  }
  // An empty folder would pass the loop without a single check; the count rules that out.
  EXPECT_GE(icons, 3);
}

// Every pixel the loader draws has, in the file's header palette, the colour
// that netpbm's decoder gives it.
TEST_F(Medium, PictureDecodesAlikeInTheLoaderAndInNetpbm) {
  Bytes pcx = slurp(folder + "/IOVL.RES");
  ASSERT_GT(pcx.size(), 128u);
  EXPECT_EQ(pcx[1], 5);   // version
  EXPECT_EQ(pcx[2], 1);   // run-length coded
  EXPECT_EQ(pcx[3], 1);   // one bit per plane
  EXPECT_EQ(pcx[65], 4);  // planes
  // The word is stored low byte first. 80 bytes per plane row hold 80 * 8 = 640 pixels.
  EXPECT_EQ(pcx[66] | pcx[67] << 8, 80);
  std::int16_t x = 0, y = 0;
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\IOVL.RES"), 0);
  Picture drawn = display();

  ASSERT_EQ(run(std::string(PCXTOPPM) + " '" + folder + "/IOVL.RES' > '" + folder + "/iovl.ppm'"), 0);
  Bytes ppm = slurp(folder + "/iovl.ppm");
  // The PPM header takes 3 + 8 + 4 = 15 bytes: "P6", "640 480" and "255", each with its line end.
  // Three bytes per pixel follow, without padding.
  ASSERT_EQ(ppm.size(), 15u + 640 * 480 * 3);
  std::string head(ppm.begin(), ppm.begin() + 15);
  ASSERT_EQ(head, "P6\n640 480\n255\n");
  Picture netpbm{640, 480, {}};
  // netpbm gives colours, the display gives indices. Each RGB triple is therefore looked up in the
  // 16 palette entries from byte 16 of the PCX header; if two entries are equal, the lower index
  // wins.
  for (int i = 0; i < 640 * 480; ++i) {
    int index = -1;
    for (int k = 0; k < 16 && index < 0; ++k)
      if (std::equal(ppm.begin() + 15 + 3 * i, ppm.begin() + 18 + 3 * i, pcx.begin() + 16 + 3 * k)) index = k;
    netpbm.index.push_back(static_cast<std::uint8_t>(index & 15));
  }
  // display() returns more rows than the picture has. Rows are stored from the top down, so
  // cutting the vector to 640 * 480 entries drops just the noise below the picture, and the sizes
  // match for same_picture.
  drawn.height = 480;
  drawn.index.resize(640 * 480);
  EXPECT_TRUE(same_picture(drawn, netpbm, "medium_netpbm"));
}

// Pixels of the form's elements at the places the installer's table gives.
TEST_F(Medium, PictureShowsTheFormWhereTheInstallerExpectsIt) {
  std::int16_t x = 0, y = 0;
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\IOVL.RES"), 0);
  Picture p = display();
  // A spot is one pixel and the colour index it must have; the text only names it in a failure
  // message.
  struct Spot { const char* what; int x, y, colour; };
  const Spot spots[] = {
      {"install button unfocused edge", 450, 28, 7}, {"install button unfocused edge", 519, 80, 15},
      {"install button face", 453, 77, 8},     {"install hot letter S underline", 466, 73, 0},
      {"abort button unfocused edge", 523, 28, 7}, {"abort button unfocused edge", 592, 80, 15},
      {"abort button face", 526, 77, 8},       {"left scroll arrow", 35, 123, 0},
      {"left scroll arrow face", 40, 136, 8},  {"right scroll arrow", 434, 139, 0},
      {"right scroll arrow face", 424, 136, 8}, {"program directory field", 240, 131, 15},
      {"icon directory field", 240, 167, 15},  {"field groove", 200, 122, 7},
      {"check box place", 42, 193, 8},         {"bar place", 80, 366, 15},
      {"bar place", 400, 406, 15},             {"icon bar place", 430, 426, 15},
      {"status line", 300, 467, 8},            {"status line frame", 300, 459, 7}};
  for (const Spot& s : spots)
    EXPECT_EQ(p.at(s.x, s.y), s.colour) << s.what << " at " << s.x << ", " << s.y;
}

// The event loop draws the focus frame over the picture's buttons and takes
// it away again with the unfocused look; the picture itself shows that look.
TEST_F(Medium, PictureShowsBothButtonsUnfocused) {
  std::int16_t x = 0, y = 0;
  ASSERT_EQ(PCX_Window(&x, &y, "C:\\IOVL.RES"), 0);
  // This copy has to be taken before the two frames are drawn. The whole display is compared
  // afterwards, so ButtonRahmen with 0 as its last argument may not change a single pixel, inside
  // the buttons or around them.
  Picture loaded = display();
  ButtonRahmen(450, 28, 519, 80, 0);
  ButtonRahmen(523, 28, 592, 80, 0);
  EXPECT_TRUE(same_picture(loaded, display(), "medium_unfocused"));
}

// This uses the plain fixture because the SetUp of Medium would already have run mkmedium without
// a product folder.
TEST_F(PcxTest, MediumPacksAProductFolderByteForByte) {
  std::string product = folder + "/product";
  fs::create_directories(product);
  std::uint32_t seed = 7;
  for (const auto& n : kNames) {
    // The first file gets 300 + 7 = 307 bytes. The later sizes follow from where the generator
    // stands after the file before, and stay between 300 and 1199.
    Bytes b(300 + (seed % 900));
    // The top five bits of the generator give byte values from 0 to 31.
    for (auto& c : b) c = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 27);
    // The temporary stream is closed at the end of the statement, so each file is complete before
    // mkmedium reads it.
    std::ofstream(product + "/" + n[1], std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ASSERT_EQ(run(std::string(MKMEDIUM) + " '" + folder + "' --product '" + product + "'"), 0);
  unpack_all(folder);
  // A file that was not unpacked reads as empty and cannot equal its source, which has at least
  // 300 bytes.
  for (const auto& n : kNames) EXPECT_EQ(slurp(folder + "/out/" + n[1]), slurp(product + "/" + n[1])) << n[1];
}

struct BadUse {
  const char* name;
  std::string args;  // after the program; %F is the test's folder
  int exit_code;
};

class MediumCommandLine : public PcxTest, public ::testing::WithParamInterface<BadUse> {};

TEST_P(MediumCommandLine, FailsWithItsExitCode) {
  fs::create_directories(folder + "/short");
  // Every product file is there but holds one byte, for the case where the folder is complete and
  // the settings file too short.
  for (const auto& n : kNames) std::ofstream(folder + "/short/" + n[1]) << "x";
  std::string args = GetParam().args;
  // Each search starts again at the front, so the loop ends only if the folder's own path holds no
  // "%F".
  for (std::size_t at; (at = args.find("%F")) != std::string::npos;) args.replace(at, 2, folder);
  EXPECT_EQ(run(std::string(MKMEDIUM) + " " + args), GetParam().exit_code);
}

// Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed one whose
// product folder cannot be used.
INSTANTIATE_TEST_SUITE_P(Pcx, MediumCommandLine,
                         ::testing::Values(BadUse{"no_folder", "", 2}, BadUse{"unknown_option", "%F/m --fast", 2},
                                           BadUse{"product_without_value", "%F/m --product", 2},
                                           BadUse{"missing_product", "%F/m --product %F/none", 1},
                                           BadUse{"short_settings_file", "%F/m --product %F/short", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pcxtest
