// Draws a 16-colour four-plane PCX picture straight into display memory.
#pragma once
#include <cstdint>

// *x is aligned to whole bytes and moved away from the right edge, and
// written back. 0 drawn (or no buffer); -1 read failed; -2 bad header;
// -3 file not opened or too little far heap. A header is bad when its byte 0
// is not 0Ah, its bits per pixel and plane are not 1, or it describes no
// columns (Xmax below Xmin) or no bytes per plane row.
int PCX_Window(std::int16_t* x, std::int16_t* y, const char* name);
