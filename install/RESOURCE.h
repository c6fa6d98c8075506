// Frames, shadows, progress bars, sounds and the paper panel.
#pragma once
#include <cstdint>

// Rectangles are (x1, y1) to (x2, y2), both corners inclusive. None of these
// hides the mouse pointer; the caller does.

// XORs the shadow of the window in colour 8, three pixels wide, to its right
// and below; drawn twice, the screen is as before.
void Fensterschatten(int x1, int y1, int x2, int y2);
// Draws the bar up to current / total; *progress holds the pixels drawn so far
// (0 before the first call).
void Balken(int x, int y, int width, int height, std::int32_t current, std::int32_t total, std::int16_t* progress);
// A one-pixel 3D frame on the rectangle's edges: raised when raised is
// non-zero, else sunken (top and left mid grey, bottom and right white).
void Draw_Tal_Berg(int x1, int y1, int x2, int y2, std::uint8_t raised);
void DrawTal(int x1, int y1, int x2, int y2);  // the sunken frame
void OkSound();                                // silent, returns at once
void ErrorSound();                             // the error signal, 90 ms
void HinweisSound();                           // the hint signal, the same tones
// The panel on the rectangle (its shadow 3 pixels beyond): a bevelled frame
// with a light-grey border and a face in colour face. A title bar only when
// title_flag is exactly 1, with the text title centred in a sunken box (none
// when title starts with '#'), and the close button at its left end only
// when close_flag is exactly 1 too. Text uses the caller's justification.
// The current colour is kept; the fill is left solid in light grey (title
// bar) or in face.
void PutPaper(int x1, int y1, int x2, int y2, int face, int title_flag, int close_flag, const char* title);
