// The program's 16-colour palette.
#pragma once

// The colour indices as SetPal colours them. Index k + 8 is the bright
// partner of index k (XOR with 8 swaps them), and light grey (8) is lighter
// than mid grey (7).
enum Colour : int {
  kBlack = 0,  // text, outlines, focus frames, glyphs
  kDarkRed = 1,
  kDarkGreen = 2,
  kDarkYellow = 3,
  kDarkBlue = 4,
  kDarkMagenta = 5,
  kDarkCyan = 6,   // progress-bar body, face of the critical-error panel
  kMidGrey = 7,    // dark edge of 3D frames
  kLightGrey = 8,  // button faces, panels, status line; the shadow's XOR value
  kBrightRed = 9,
  kBrightGreen = 10,
  kYellow = 11,
  kBrightBlue = 12,
  kBrightMagenta = 13,
  kBrightCyan = 14,  // progress-bar highlight
  kWhite = 15,       // light edge of 3D frames, input line background, highlight
};

void SetPal();
