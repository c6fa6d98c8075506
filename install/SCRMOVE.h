// Moves a block of display memory by dy pixel rows (whole byte columns).
#pragma once

void ScrScl(int x1, int y1, int x2, int y2, int dy);
