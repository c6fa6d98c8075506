// The program's 16-colour palette.
#include "COLOR.h"

#include "INSTALL.h"
#include "graphics/graphics.h"
#include "pc/intr.h"

namespace {

constexpr int kVideoBios = 0x10;
constexpr std::uint16_t kSetColourRegister = 0x1010;

// Video BIOS 1010h: one colour register set to 6-bit red, green, blue.
void set_colour_register(int reg, int red, int green, int blue) {
  RP.r_ax = kSetColourRegister;
  RP.r_bx = static_cast<std::uint16_t>(reg);
  RP.r_cx = static_cast<std::uint16_t>(green << 8 | blue);
  RP.r_dx = static_cast<std::uint16_t>(red << 8);
  pc::intr(kVideoBios, &RP);
}

}  // namespace

void SetPal() {
  // Index k + 8 is the bright partner of index k; 7 and 8 are two greys.
  const pc::palettetype palette = {16, {0, 4, 2, 14, 1, 5, 3, 56, 7, 36, 58, 62, 57, 61, 59, 63}};
  pc::setallpalette(&palette);
  set_colour_register(56, 37, 37, 37);  // mid grey
  set_colour_register(7, 48, 48, 48);   // light grey
}
