// Draws a 16-colour four-plane PCX picture straight into display memory.
//
// The file is read whole into one far-heap buffer and decoded from there,
// one plane row at a time, into the plane the map mask selects. The code
// stream is decoded as one stream: a run that crosses the end of a plane row
// goes on in the next one, as some encoders write them. Nothing is read past
// the bytes that were read, and nothing is written outside the 64 KiB of a
// display plane, whatever the header and the data say.
#include "BMP.h"

#include <algorithm>
#include <cstring>

#include "MAUS.h"
#include "dos/dos.h"
#include "pc/memory.h"
#include "pc/vga.h"

namespace {

constexpr unsigned kHeaderSize = 128;
constexpr unsigned long kMinFarHeap = 2048;
constexpr unsigned kPiece = 65535;   // the largest single DOS read
constexpr long kPlaneBytes = 65536;  // display memory of one plane
constexpr long kRowBytes = 80;       // bytes per screen row and plane
constexpr int kRightEdge = 639;

std::uint16_t word_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Reads up to size bytes in as few DOS reads as possible: whole pieces until
// the buffer is full or the file ends. The bytes read, or -1 on a failed read.
long read_data(int handle, std::uint8_t* buf, unsigned long size) {
  unsigned long got = 0;
  while (got < size) {
    unsigned want = size - got < kPiece ? static_cast<unsigned>(size - got) : kPiece;
    unsigned n = 0;
    if (pc::_dos_read(handle, buf + got, want, &n) != 0) return -1;
    got += n;
    if (n != want) break;
  }
  return static_cast<long>(got);
}

// Where and how the picture lands in display memory.
struct Placement {
  long first;              // offset of the top-left byte (may lie above row 0)
  long last;               // index of the last byte of a plane row
  long columns;            // bytes of a plane row left of the screen's right edge
  std::uint8_t edge_mask;  // bits of that last byte that belong to the picture
};

void select_plane(int plane) {
  pc::outportb(pc::kSequencerData, static_cast<std::uint8_t>(1 << plane));
  pc::outport(pc::kGraphicsIndex, static_cast<std::uint16_t>(plane << 8 | pc::kGcReadMap));
}

// Stores one byte of the current plane; under a partial mask the bits outside
// it keep what the screen shows. Offsets outside display memory store nothing.
void store(long off, std::uint8_t value, std::uint8_t mask) {
  if (off < 0 || off >= kPlaneBytes) return;
  auto o = static_cast<std::uint16_t>(off);
  if (mask != 0xFF) value = static_cast<std::uint8_t>((value & mask) | (pc::peekb(pc::kVideoSeg, o) & ~mask));
  pc::pokeb(pc::kVideoSeg, o, value);
}

// Stores the first bytes of a plane row from line into the plane, at row
// (selected first), as store does each of them in turn: bytes right of the
// screen's edge are dropped, the row's last byte takes the edge mask.
void store_row(long row, int plane, const std::uint8_t* line, long bytes, const Placement& at) {
  select_plane(plane);
  const long kept = std::min(bytes, at.columns);  // left of the screen's edge
  const long whole = std::min(kept, at.last);     // before the row's last byte
  const long from = std::max(row, 0L), to = std::min(row + whole, kPlaneBytes);
  if (from < to)
    pc::pokeb_copy(pc::kVideoSeg, static_cast<std::uint16_t>(from), line + (from - row),
                   static_cast<unsigned>(to - from));
  if (whole < kept) store(row + whole, line[whole], at.edge_mask);
}

// A run of one byte whose bytes are not all stored yet.
struct Run {
  long count = 0;
  std::uint8_t value = 0;
};

// Decodes the data from *pos on into one plane row in line (only the bytes
// left of the screen's edge are kept), starting with what is left of *run,
// until the row is full or the data end; the bytes of the row there are
// then (at.last + 1 for a full row). What a run leaves over is left in *run
// for the next row.
long decode_row(const std::uint8_t* data, unsigned long n, unsigned long* pos, Run* run, std::uint8_t* line,
                const Placement& at) {
  const long end = at.last + 1;
  long col = 0;
  for (;;) {
    if (run->count == 0) {
      if (*pos == n) return col;
      const std::uint8_t code = data[(*pos)++];
      *run = {1, code};
      if (code >= 0xC0) {
        if (*pos == n) return col;  // a run whose value byte is missing
        *run = {code & 0x3F, data[(*pos)++]};
      }
    }
    const long part = std::min(run->count, end - col);   // what the plane row takes
    const long kept = std::min(part, at.columns - col);  // left of the screen's edge
    if (kept == 1)
      line[col] = run->value;  // a byte of its own: most codes
    else if (kept > 1)
      std::memset(line + col, run->value, static_cast<std::size_t>(kept));
    run->count -= part;
    col += part;
    if (col == end) return col;
  }
}

// Decodes the run-length data into the planes, row after row, until the data
// end or the next row would start below display memory. Bytes right of the
// screen's edge are dropped rather than wrapped into the next row. The code
// stream is one stream: a run goes on in the next plane row. A plane row is
// decoded and then stored; its plane is selected then, so that the registers
// are left at the last plane drawn.
void decode(const std::uint8_t* data, unsigned long n, const Placement& at) {
  std::uint8_t line[kRowBytes];  // a plane row's bytes left of the screen's edge
  Run run;
  unsigned long pos = 0;
  long row = at.first;  // screen offset of the current row's first byte
  do {
    for (int plane = 0; plane < 4; ++plane) {
      const long bytes = decode_row(data, n, &pos, &run, line, at);
      if (bytes > 0) store_row(row, plane, line, bytes, at);
      if (bytes <= at.last) return;  // the data end in this row
    }
    row += kRowBytes;
  } while (row < kPlaneBytes);
}

// Aligns *x to whole bytes, moves the picture away from the right edge (but
// not past the left one) and writes the position back.
Placement place(std::int16_t* x, std::int16_t y, long width, long row_bytes) {
  long left = *x < 0 ? 0 : *x & ~7L;
  long right = left + width - 1;
  if (right > kRightEdge) {
    left = (left - (right - kRightEdge)) & ~7L;
    if (left < 0) left = 0;
    right = left + width - 1;
  }
  *x = static_cast<std::int16_t>(left);
  int used = static_cast<int>((right + 1) % 8);
  auto mask = static_cast<std::uint8_t>(used == 0 ? 0xFF : 0xFF << (8 - used));
  return {y * kRowBytes + left / 8, row_bytes - 1, kRowBytes - left / 8, mask};
}

// Draws an open file; the result as PCX_Window gives it.
int draw_file(int handle, std::int16_t* x, std::int16_t y) {
  unsigned long free_bytes = pc::farcoreleft();
  if (free_bytes < kMinFarHeap) return -3;
  long length = pc::filelength(handle);
  if (length < 0) return -1;
  unsigned long size =
      static_cast<unsigned long>(length) <= free_bytes ? static_cast<unsigned long>(length) : free_bytes;
  auto* buf = static_cast<std::uint8_t*>(pc::farmalloc(size));
  if (!buf) return 0;

  int result = 0;
  pc::outportb(pc::kSequencerIndex, pc::kSeqMapMask);
  std::uint8_t header[kHeaderSize];
  unsigned n = 0;
  if (pc::_dos_read(handle, header, kHeaderSize, &n) != 0 || n != kHeaderSize) {
    result = -1;
  } else {
    // Xmin and Xmax are signed: a picture may start left of column 0.
    auto xmin = static_cast<std::int16_t>(word_at(header + 4)), xmax = static_cast<std::int16_t>(word_at(header + 8));
    std::uint16_t row_bytes = word_at(header + 66);
    // A picture without columns or without row bytes cannot be laid out.
    if (header[0] != 0x0A || header[3] != 1 || xmax < xmin || row_bytes == 0) {
      result = -2;
    } else {
      Placement at = place(x, y, long{xmax} - xmin + 1, row_bytes);
      long got = read_data(handle, buf, size);
      if (got < 0)
        result = -1;
      else
        decode(buf, static_cast<unsigned long>(got), at);
    }
  }
  pc::farfree(buf);
  return result;
}

}  // namespace

int PCX_Window(std::int16_t* x, std::int16_t* y, const char* name) {
  ShowMouse(0);
  int handle = -1;
  int result = -3;
  if (pc::_dos_open(name, 0, &handle) == 0) {
    result = draw_file(handle, x, *y);
    pc::_dos_close(handle);
  }
  ShowMouse(1);
  return result;
}
