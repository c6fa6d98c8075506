// Moves a block of display memory by whole pixel rows, hidden rows included.
#include "SCRMOVE.h"

#include <cstdint>

#include "pc/memory.h"
#include "pc/vga.h"

void ScrScl(int x1, int y1, int x2, int y2, int dy) {
  // Write mode 1 stores the latches loaded by the last read, so one read and
  // one write copy all four planes of 8 pixels; plane 0 is read.
  pc::outport(pc::kGraphicsIndex, 1 << 8 | pc::kGcMode);
  pc::outport(pc::kGraphicsIndex, 0 << 8 | pc::kGcReadMap);
  const int left = static_cast<std::uint16_t>(x1) / 8;
  const int span = static_cast<std::uint16_t>(x2) / 8 - left;
  const int rows = y2 - y1 + 1;
  if (span < 0 || rows <= 0) return;
  const auto first = static_cast<std::uint16_t>(y1 * pc::kBytesPerRow + left);
  const auto last = static_cast<std::uint16_t>(y2 * pc::kBytesPerRow + left);
  const auto delta = static_cast<std::uint16_t>(dy * pc::kBytesPerRow);
  // Moving down copies the bottom row first, moving up the top row first,
  // so an overlapping move never reads a row it has already overwritten.
  const int step = dy > 0 ? -pc::kBytesPerRow : pc::kBytesPerRow;
  std::uint16_t row = dy > 0 ? last : first;
  for (int r = 0; r < rows; ++r, row = static_cast<std::uint16_t>(row + step))
    for (int i = 0; i <= span; ++i) {
      const auto p = static_cast<std::uint16_t>(row + i);
      const std::uint8_t latched = pc::peekb(pc::kVideoSeg, p);
      pc::pokeb(pc::kVideoSeg, static_cast<std::uint16_t>(p + delta), latched);
    }
}
