// Frames, shadows, progress bars, sounds and the paper panel.
#pragma once
#include <cstdint>

void Fensterschatten(int x1, int y1, int x2, int y2);
// Draws the bar up to current / total; *progress holds the pixels drawn so far
// (0 before the first call).
void Balken(int x, int y, int width, int height, std::int32_t current, std::int32_t total, std::int16_t* progress);
void Draw_Tal_Berg(int x1, int y1, int x2, int y2, std::uint8_t raised);
void DrawTal(int x1, int y1, int x2, int y2);
void OkSound();
void ErrorSound();
void HinweisSound();
void PutPaper(int x1, int y1, int x2, int y2, int face, int title_flag, int close_flag, const char* title);
