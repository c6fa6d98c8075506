// Unpacks one packed product file into its target, with a progress bar.
//
// A packed file is a 4-byte little-endian unpacked length followed by the
// code stream: LZSS over a 4096-byte window (which starts as 4036 blanks),
// literals and match lengths coded with one adaptive Huffman tree of 314
// symbols, match positions with a fixed prefix code for their upper 6 bits
// followed by the lower 6 bits as they are.
//
// Only the window's first 4036 positions are blanked for each file: its last
// 60 bytes (positions 4036 to 4095, the longest match) carry over from the
// file decoded before (zero bytes before the first), so a match that reaches
// back before a file's start reads them. The decoder is one instance (the
// window and the decoding state are this module's): no call of Decomp or
// DecompStreams may begin before the one running has returned, neither from
// its progress callback nor from another thread.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {
struct FILE;  // a DOS stream (dos.h)
}

// Results of Decomp and DecompStreams.
constexpr int DECOMP_OK = 0;            // decoded (also for a stated length of 0: empty target)
constexpr int DECOMP_CANNOT_OPEN = -1;  // source not opened or target not created (Decomp only)
constexpr int DECOMP_NO_LENGTH = -2;    // the source is shorter than the 4-byte length field; target left empty
constexpr int DECOMP_TRUNCATED = -3;    // the decode needed bits beyond the end of the source
constexpr int DECOMP_READ_ERROR = -4;   // reading the source failed (not its end); no further reads
constexpr int DECOMP_WRITE_ERROR = -5;  // writing or closing the target failed (full disk)
// Decomp removes the target after -3, -4 and -5, so no incomplete file
// stays. Bits read ahead of need past the last symbol are no fault.

// Unpacks the packed file source into target: DECOMP_OK, or one of the
// failures above. Draws the bar at (x, y), width x height, after the first
// symbol, each time the byte count first exceeds the next multiple of 1024,
// and at the end.
int Decomp(int x, int y, int width, int height, const char* source, const char* target);

// The decoder on a byte source and a byte sink, shared by Decomp and the
// host-side tool. Both move whole buffers.
struct DecompSource {
  // Up to n bytes into buf: their count, fewer than n only at the end (0
  // there), or -1 when reading failed. Not called again after -1 or a short
  // count.
  long (*read)(void* context, std::uint8_t* buf, std::size_t n);
  void* context;
};
struct DecompSink {
  // All n bytes of buf: false when writing failed. Not called again after
  // false.
  bool (*write)(void* context, const std::uint8_t* buf, std::size_t n);
  void* context;
};
// DECOMP_OK, or one of the failures above but DECOMP_CANNOT_OPEN. progress
// (may be null) gets the byte count and the stated length at the moments
// Decomp draws its bar. The caller removes the target after a failure.
using DecompProgress = void (*)(void* context, std::uint32_t count, std::uint32_t total);
int DecompStreams(const DecompSource& in, const DecompSink& out, DecompProgress progress, void* context);
// The same on two open DOS streams; leaves both open, the caller closes them.
int DecompStreams(pc::FILE* in, pc::FILE* out, DecompProgress progress, void* context);

// ---- For the packer --------------------------------------------------------
// The adaptive code of the literal/length alphabet and the position tables,
// shared with the encoder so that its tree moves exactly as the decoder's.
namespace decomp {

constexpr int N = 4096;                      // window size
constexpr int F = 60;                        // longest match
constexpr int THRESHOLD = 2;                 // a match is at least THRESHOLD + 1 bytes
constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314 symbols: literals, then lengths 3 to 60
constexpr int T = N_CHAR * 2 - 1;            // 627 tree nodes
constexpr int R = T - 1;                     // the root
constexpr unsigned MAX_FREQ = 0x8000;        // the root's frequency that forces a rebuild
constexpr int START_POS = N - F;             // 4036: where the first output byte goes
// The decoder's spare nodes, every other one from SPARE on: each a count
// below a sentinel. It counts them in place of the levels that a lookup of
// the top of the tree finds beyond a leaf, so that counting those levels is
// a loop of fixed length. Never part of the tree.
constexpr int SPARE = T + 8;
constexpr int N_SPARE = 6;

// The nodes of moves that the top levels' lookup has read, kept until it
// reads them again: two swaps (a symbol's count seldom makes more); more
// make it read all anew.
constexpr int TOP_MOVES = 4;

// son[n] >= T is a leaf (symbol + T), otherwise the left child (right = +1);
// prnt[n] is the place of node n's parent, prnt[symbol + T] that of the node
// of its leaf: a node's place is twice its index, where its entries lie in
// bytes from the start of each of these 16-bit arrays.
struct HuffTree {
  // freq[T] is the sentinel FFFFh; the further sentinels let update's
  // search step over eight nodes at a time. The spare nodes follow them.
  std::uint16_t freq[SPARE + 2 * N_SPARE];
  std::int16_t son[T];
  std::int16_t prnt[T + N_CHAR];
  // Marks of the nodes whose sons a reader of the top levels has used (their
  // levels, and the bits that lead to them), and the nodes of the moves of
  // marked nodes since (a swap's two): top_moves of them while there are at
  // most TOP_MOVES, else (or once the tree is built) top_moves is past it;
  // 0 while nothing the reader used has moved.
  std::uint8_t top[T];
  std::uint8_t top_prefix[T];
  std::uint8_t top_moves;
  std::int16_t top_moved_at[TOP_MOVES];
};

void StartHuff(HuffTree& tree);
void reconst(HuffTree& tree);
void update(HuffTree& tree, int symbol);  // counts one symbol (rebuilds first at MAX_FREQ)
// The same for a symbol whose leaf hangs at node path[depth], path[0] being
// the root and each node a child of the one before: faster, as it climbs the
// parent links only from the first node that moves.
void update_along(HuffTree& tree, int symbol, const std::int16_t* path, int depth);
// The same for the encoder: gives the symbol's code as it was before the
// count in *code, its last bit lowest, and returns its length.
int update_coded(HuffTree& tree, int symbol, std::uint64_t* code);

// Indexed by the first 8 bits of a position code: d_code gives the upper 6
// bits of the position, d_len the length of their prefix code. The whole
// position code is d_len + 6 bits: a byte, then d_len - 2 single bits.
extern const std::array<std::uint8_t, 256> d_code;
extern const std::array<std::uint8_t, 256> d_len;

}  // namespace decomp
