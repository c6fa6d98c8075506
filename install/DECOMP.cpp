// Packed-file decoder: adaptive Huffman code over an LZSS window.
#include "DECOMP.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "MAUS.h"
#include "RESOURCE.h"
#include "dos/dos.h"

namespace decomp {

namespace {

// Both position tables come in the same six groups; in group g every value
// of d_code is repeated `run` times and its code is 3 + g bits long.
struct Group {
  int run;
  int first;
  int values;
};
constexpr Group kGroups[] = {{32, 0, 1}, {16, 1, 3}, {8, 4, 8}, {4, 12, 12}, {2, 24, 24}, {1, 48, 16}};

constexpr std::array<std::uint8_t, 256> MakeTable(bool lengths) {
  std::array<std::uint8_t, 256> table{};
  int index = 0;
  for (int g = 0; g < 6; ++g) {
    for (int v = 0; v < kGroups[g].values; ++v) {
      for (int k = 0; k < kGroups[g].run; ++k) {
        table[index++] = static_cast<std::uint8_t>(lengths ? 3 + g : kGroups[g].first + v);
      }
    }
  }
  return table;
}

// Notes a swap of nodes n and l, one of them read by the top levels' lookup.
inline void NoteTopMove(HuffTree& tree, std::intptr_t n, std::intptr_t l) {
  if (tree.top_moves + 2 <= TOP_MOVES) {
    tree.top_moved_at[tree.top_moves] = static_cast<std::int16_t>(n);
    tree.top_moved_at[tree.top_moves + 1] = static_cast<std::int16_t>(l);
    tree.top_moves += 2;
  } else {
    tree.top_moves = TOP_MOVES + 1;
  }
}

// The entry of one of the tree's 16-bit arrays at place `at`, in bytes (the
// parent links hold places): the climb's loads take a place as it is, where
// an index would be scaled first, a cycle more on its chain of loads.
template <typename Entry>
inline Entry& At(Entry* array, std::intptr_t at) {
  return *reinterpret_cast<Entry*>(reinterpret_cast<char*>(array) + at);
}

// The node at place at, counted to k, outweighs the next: it changes places
// with the last node of lower frequency, subtree and all. Gives that place.
inline std::intptr_t Move(HuffTree& tree, std::intptr_t at, unsigned k) {
  // The first node from the second after this one on that is not lower than
  // k (the sentinels stop the search): l is the one before it.
#if defined(__SSE2__)
  // Eight nodes at a time.
  const __m128i limit = _mm_set1_epi16(static_cast<short>(k - 1));
  std::intptr_t l = at + 4;
  for (;;) {
    __m128i v;
    std::memcpy(&v, &At(tree.freq, l), sizeof v);
    // Lanes above k - 1 stay nonzero after the saturating subtraction.
    const __m128i above = _mm_subs_epu16(v, limit);
    const unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())));
    if (low != 0xFFFF) {
      l += std::countr_one(low) - 2;
      break;
    }
    l += 16;
  }
#else
  std::intptr_t l = at + 4;
  while (At(tree.freq, l) < k) l += 2;
  l -= 2;
#endif
  if ((tree.top[at >> 1] | tree.top[l >> 1]) != 0) NoteTopMove(tree, at >> 1, l >> 1);
  At(tree.freq, at) = At(tree.freq, l);
  At(tree.freq, l) = static_cast<std::uint16_t>(k);
  // The children's parent links, both of an inner node's (a leaf's twice).
  const std::intptr_t i = At(tree.son, at);
  tree.prnt[i] = static_cast<std::int16_t>(l);
  tree.prnt[i + (i < T)] = static_cast<std::int16_t>(l);
  const std::intptr_t j = At(tree.son, l);
  At(tree.son, l) = static_cast<std::int16_t>(i);
  tree.prnt[j] = static_cast<std::int16_t>(at);
  tree.prnt[j + (j < T)] = static_cast<std::int16_t>(at);
  At(tree.son, at) = static_cast<std::int16_t>(j);
  return l;
}

// Counts the node at place at once and keeps the frequencies in order: a
// node that now outweighs the next moves. Gives the place where its subtree
// now is.
inline std::intptr_t Increment(HuffTree& tree, std::intptr_t at) {
  const unsigned k = ++At(tree.freq, at);
  // Most counts move nothing: the move is laid out off the straight path.
  if (k <= At(tree.freq, at + 2)) [[likely]]
    return at;
  return Move(tree, at, k);
}

// Counts the node at place at and every node above it, up to the root.
// level is the node's distance from the root (any value gives the same
// counts): a move nearly always keeps a node's level, so the climb mostly
// runs in a counted loop as long as the walk, whose end the branch predictor
// foresees, and its rest follows the parent links to their end.
inline void Climb(HuffTree& tree, std::intptr_t at, int level) {
  for (; level > 0 && at != 2 * R; --level) at = At(tree.prnt, Increment(tree, at));
  do at = At(tree.prnt, Increment(tree, at));
  while (at != 0);
}

// The same where the node's level is not known.
[[gnu::noinline]] void CountUpFrom(HuffTree& tree, std::intptr_t at) { Climb(tree, at, 0); }

// The same for node n at the given level, which its count moves, as the
// caller has found: the test is not made a second time, where the branch
// predictor could miss it again. k is its count after this one, which the
// caller has in hand: the move's search need not wait for a load of it.
[[gnu::noinline]] void MoveUpFrom(HuffTree& tree, std::intptr_t n, int level, unsigned k) {
  Climb(tree, At(tree.prnt, Move(tree, 2 * n, k)), level - 1);
}

// The spare nodes, each a count of 0 below a sentinel: counted at most once
// a symbol, and the root's count rebuilds the tree after at most 8000h
// symbols, so they stay below it.
void SpareNodes(HuffTree& tree) {
  for (int i = SPARE; i < SPARE + 2 * N_SPARE; i += 2) {
    tree.freq[i] = 0;
    tree.freq[i + 1] = 0xFFFF;
  }
}

}  // namespace

const std::array<std::uint8_t, 256> d_code = MakeTable(false);
const std::array<std::uint8_t, 256> d_len = MakeTable(true);

void StartHuff(HuffTree& tree) {
  for (int i = 0; i < N_CHAR; ++i) {
    tree.freq[i] = 1;
    tree.son[i] = static_cast<std::int16_t>(i + T);
    tree.prnt[i + T] = static_cast<std::int16_t>(2 * i);
  }
  for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
    tree.freq[j] = static_cast<std::uint16_t>(tree.freq[i] + tree.freq[i + 1]);
    tree.son[j] = static_cast<std::int16_t>(i);
    tree.prnt[i] = tree.prnt[i + 1] = static_cast<std::int16_t>(2 * j);
  }
  for (int i = T; i < T + 8; ++i) tree.freq[i] = 0xFFFF;
  SpareNodes(tree);
  tree.prnt[R] = 0;
  std::memset(tree.top, 0, sizeof tree.top);
  tree.top_moves = TOP_MOVES + 1;
}

void reconst(HuffTree& tree) {
  // The leaves, halved, in their order (which is that of their frequencies).
  std::uint16_t leaf_freq[N_CHAR];
  std::int16_t leaf_son[N_CHAR];
  for (int i = 0, j = 0; i < T; ++i) {
    if (tree.son[i] >= T) {
      leaf_freq[j] = static_cast<std::uint16_t>((tree.freq[i] + 1u) / 2);
      leaf_son[j] = tree.son[i];
      ++j;
    }
  }
  // The tree anew, in order of frequency: a merge of the leaves and the
  // inner nodes, whose sums never fall as each joins the next two nodes of
  // the order. An inner node goes behind the nodes of equal frequency, as
  // it would if each were put into place as it is made.
  std::uint16_t inner_freq[N_CHAR - 1];
  int leaves = 0, placed = 0, made = 0;  // leaves and inner nodes taken, inner nodes made
  for (int p = 0; p < T; ++p) {
    if (made < N_CHAR - 1 && 2 * made + 1 < p) {
      inner_freq[made] = static_cast<std::uint16_t>(tree.freq[2 * made] + tree.freq[2 * made + 1]);
      ++made;
    }
    if (leaves < N_CHAR && (placed == made || leaf_freq[leaves] <= inner_freq[placed])) {
      tree.freq[p] = leaf_freq[leaves];
      tree.son[p] = leaf_son[leaves++];
    } else {
      tree.freq[p] = inner_freq[placed];
      tree.son[p] = static_cast<std::int16_t>(2 * placed++);
    }
  }
  for (int i = 0; i < T; ++i) {
    const int k = tree.son[i];
    tree.prnt[k] = static_cast<std::int16_t>(2 * i);
    if (k < T) tree.prnt[k + 1] = static_cast<std::int16_t>(2 * i);
  }
  SpareNodes(tree);
  tree.top_moves = TOP_MOVES + 1;
}

void update(HuffTree& tree, int symbol) {
  if (tree.freq[R] == MAX_FREQ) reconst(tree);
  CountUpFrom(tree, tree.prnt[symbol + T]);
}

int update_coded(HuffTree& tree, int symbol, std::uint64_t* code) {
  std::intptr_t k = tree.prnt[symbol + T];  // the place the code is read from, up to the root
  std::uint64_t bits = 0;
  int length = 0;
  const auto step = [&] {
    const std::intptr_t parent = At(tree.prnt, k);
    bits |= static_cast<std::uint64_t>((k >> 1) - At(tree.son, parent)) << length++;
    k = parent;
  };
  if (tree.freq[R] == MAX_FREQ) {
    while (k != 2 * R) step();
    update(tree, symbol);
    *code = bits;
    return length;
  }
  // The leaf's node is counted first: its move leaves the nodes above it,
  // which the code is read from, as they are. Then both climbs go on side
  // by side while the count moves nothing (it changes frequencies only).
  std::intptr_t at = At(tree.prnt, Increment(tree, k));
  bool moving = false;
  while (k != 2 * R) {
    step();
    if (at != 0 && !moving) {
      moving = At(tree.freq, at) + 1u > At(tree.freq, at + 2);
      if (!moving) {
        ++At(tree.freq, at);
        at = At(tree.prnt, at);
      }
    }
  }
  if (at != 0) CountUpFrom(tree, at);
  *code = bits;
  return length;
}

namespace {

// Counts node n of a symbol's path (its leaf's node or above) unless it
// moves; then counts it and all above it out of line, and gives false.
// Inlined into the decoder's loop: a call there costs more than the count
// of a symbol that moves nothing.
[[gnu::always_inline]] inline bool CountStill(HuffTree& tree, std::intptr_t n, int level) {
  // The call is laid out off the straight path, as most counts move nothing.
  if (tree.freq[n] >= tree.freq[n + 1]) [[unlikely]] {
    MoveUpFrom(tree, n, level, tree.freq[n] + 1u);
    return false;
  }
  ++tree.freq[n];
  return true;
}

}  // namespace

void update_along(HuffTree& tree, int symbol, const std::int16_t* path, int depth) {
  if (tree.freq[R] == MAX_FREQ) {
    update(tree, symbol);
    return;
  }
  // While no node moves, the path stands in for the parent links.
  while (depth >= 0 && CountStill(tree, path[depth], depth)) --depth;
}

}  // namespace decomp

using namespace decomp;

namespace {

constexpr std::uint32_t kProgressStep = 1024;
constexpr std::size_t kInBlock = 32 * 1024;   // bytes per read of the source
constexpr std::size_t kOutBlock = 64 * 1024;  // bytes per write of the target
// The output is decoded into one flat buffer whose first N bytes before the
// write position are the window, so a match is a plain copy. It slides back
// once this many bytes follow the window.
constexpr std::size_t kOutRoom = 256 * 1024;  // more than kOutBlock + F
constexpr std::size_t kCopySlack = 64;        // a match writes up to 64 bytes from its start

// The window positions START_POS to N - 1 carry over from file to file; the
// rest of the window is blanks at the start of every file.
std::uint8_t text_buf[N];

// The bit reader, left-aligned: the next bit is bit 63, and the unread
// bytes of inbuf. The decode loop keeps it in a local, so that it stays in
// registers (the output's byte stores could alias a global).
struct Bits {
  std::uint64_t buf = 0;
  unsigned n = 0;  // valid bits in buf
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  // Zero bits put in beyond the end of the source; a failed read makes it
  // larger than any fill, so that one test tells both faults.
  unsigned padbits = 0;
};
constexpr unsigned kReadFailedPad = 1u << 30;

// The first bits of a code, looked up at once: the nodes the walk passes
// (path), how many bits that takes, and the son of the last node.
constexpr int kTopBits = 6;
static_assert(kTopBits <= N_SPARE);
struct alignas(16) TopEntry {   // a power of two in size: the lookup shifts once
  std::int16_t path[kTopBits];  // past used, spare nodes
  std::int16_t next;
  std::uint8_t used;
};

// The rest of the decoding state, set up afresh for every file.
struct Decoder {
  HuffTree tree{};
  DecompSource in;
  DecompSink out;
  bool in_done = false;      // the end of the source was met, or reading failed
  bool read_failed = false;  // reading failed: no further reads
  bool write_failed = false;
  std::size_t unwritten = N;  // the first byte in outbuf not yet given to the sink
};
Decoder d;
// The tables and buffers, apart from d so that setting d up copies no more
// than it must: a decode writes each part of them before it reads it.
TopEntry top_table[1 << kTopBits];
std::uint8_t inbuf[kInBlock];
std::uint8_t outbuf[N + kOutRoom + F + kCopySlack];

bool ReadBlock(Bits& b) {
  if (d.in_done) return false;
  const long n = d.in.read(d.in.context, inbuf, kInBlock);
  if (n < 0) {
    d.in_done = d.read_failed = true;
    b.padbits = kReadFailedPad;
    return false;
  }
  if (static_cast<std::size_t>(n) < kInBlock) d.in_done = true;
  b.next = inbuf;
  b.end = inbuf + n;
  return n > 0;
}

// The reader filled byte by byte: at the end of a block or of the source.
// It stops short of 64 bits, which the shifts of Refill cannot take.
[[gnu::noinline]] Bits RefillSlowly(Bits b) {
  while (b.n < 56) {
    std::uint64_t byte = 0;
    if (b.next < b.end || ReadBlock(b)) {
      byte = *b.next++;
    } else {
      b.padbits += 8;
    }
    b.buf |= byte << (56 - b.n);
    b.n += 8;
  }
  return b;
}

// Fills the reader to 56 bits or more: room for the longest symbol code and
// a position code. It must hold fewer than 64 before.
inline void Refill(Bits& b) {
  if (b.end - b.next < 8) {
    b = RefillSlowly(b);
    return;
  }
  std::uint64_t word;
  std::memcpy(&word, b.next, 8);
  b.buf |= __builtin_bswap64(word) >> b.n;
  b.next += (63 - b.n) >> 3;
  b.n |= 56;
}

inline unsigned TakeBits(Bits& b, unsigned n) {
  const unsigned value = static_cast<unsigned>(b.buf >> (64 - n));
  b.buf <<= n;
  b.n -= n;
  return value;
}

// A fault of the source: it failed, or the decode took bits beyond its end.
inline bool SourceFault(const Bits& b) { return b.n < b.padbits; }

// Walks one prefix of the table's width into its entry, from the node at
// its level used (the root at 0), and marks the nodes whose sons it reads
// with their levels and prefixes, so that a swap of one of them tells.
void ReadTopEntry(HuffTree& tree, unsigned prefix, int used) {
  TopEntry& e = top_table[prefix];
  std::intptr_t n = tree.son[used == 0 ? R : e.path[used - 1]];
  while (n < T && used < kTopBits) {
    n += (prefix >> (kTopBits - 1 - used)) & 1;
    e.path[used++] = static_cast<std::int16_t>(n);
    tree.top[n] = static_cast<std::uint8_t>(used);
    tree.top_prefix[n] = static_cast<std::uint8_t>(prefix >> (kTopBits - used));
    n = tree.son[n];
  }
  e.used = static_cast<std::uint8_t>(used);
  for (int k = used; k < kTopBits; ++k) e.path[k] = static_cast<std::int16_t>(SPARE + 2 * k);
  e.next = static_cast<std::int16_t>(n);
}

// Reads the entries below node m again, from m down, if m is still where
// its mark says; else it has moved with an ancestor, whose entries are read
// again, and loses its mark. The moved nodes may come in any order: each
// changed entry is read right by the highest moved node on its way, whose
// way down from the root still stands, and a node taken after that one
// finds the entry as it now is.
void ReadTopEntries(HuffTree& tree, std::intptr_t m) {
  const int level = tree.top[m];
  const int below = kTopBits - level;
  const unsigned first = static_cast<unsigned>(tree.top_prefix[m]) << below;
  if (top_table[first].path[level - 1] != m) {
    tree.top[m] = 0;
    return;
  }
  for (unsigned k = 0; k < 1u << below; ++k) ReadTopEntry(tree, first | k, level);
}

// Brings the table up to date with the tree: the entries under the nodes
// that moved, or all of them.
[[gnu::noinline]] void ReadTopLevels(HuffTree& tree) {
  if (tree.top_moves > TOP_MOVES) {
    std::memset(tree.top, 0, sizeof tree.top);
    for (unsigned prefix = 0; prefix < 1u << kTopBits; ++prefix) ReadTopEntry(tree, prefix, 0);
  } else {
    for (int k = 0; k < tree.top_moves; ++k) {
      const std::intptr_t m = tree.top_moved_at[k];
      if (tree.top[m] != 0) ReadTopEntries(tree, m);
    }
  }
  tree.top_moves = 0;
}

// A walk's end: the symbol, the table's entry, how deep the leaf hangs, and
// the last node walked, kept in a register: the count begins with it, and
// its test, the one that most often finds a move, need not wait for the
// path's store and reload.
struct Walk {
  int symbol;
  int depth;
  const TopEntry* top;
  std::intptr_t last;
};

// Walks from the root to a leaf, one bit per level after those the table
// gives. A walk passes at most 22 nodes (a deeper leaf would need a root
// frequency beyond MAX_FREQ), so the 56 bits of a filled reader always
// suffice. ahead is the reader before its last fill, which already held the
// table's bits: looked up there, they need not wait for the fill's load.
// path gets the nodes walked past the table's, at their levels (the root and
// the table's levels are counted from the table).
inline Walk WalkDown(Bits& b, std::uint64_t ahead, std::int16_t* path) {
  HuffTree& tree = d.tree;
  std::uint64_t code = b.buf;
  if (tree.top_moves != 0) ReadTopLevels(tree);
  const TopEntry& top = top_table[ahead >> (64 - kTopBits)];
  int depth = top.used;
  code <<= depth;
  // Wide indices, and the bit added to the table rather than to the node,
  // keep each level's step one load.
  std::intptr_t n = top.next;
  std::intptr_t last = 0;
  while (n < T) {
    const std::intptr_t bit = static_cast<std::intptr_t>(code >> 63);
    code <<= 1;
    last = n + bit;
    path[++depth] = static_cast<std::int16_t>(last);
    const std::int16_t* row = tree.son + bit;
    asm("" : "+r"(row));  // kept apart from n, so the load takes both as its address
    n = row[n];
  }
  b.buf = code;
  b.n -= static_cast<unsigned>(depth);
  return {static_cast<int>(n - T), depth, &top, last};
}

// Counts the symbol walked to.
inline void CountWalk(const Walk& w, const std::int16_t* path) {
  HuffTree& tree = d.tree;
  if (tree.freq[R] == MAX_FREQ) {
    update(tree, w.symbol);
    return;
  }
  // The levels walked, in a loop as long as the walk's (whose way the
  // branch predictor then knows), then the table's in a loop of fixed
  // length (its places past a leaf name spare nodes, which never move),
  // then the root, which never moves.
  const int used = w.top->used;
  if (w.depth > used) {
    if (!CountStill(tree, w.last, w.depth)) return;
    for (int level = w.depth - 1; level > used; --level) {
      if (!CountStill(tree, path[level], level)) return;
    }
  }
  // Unrolled: the end of even a loop of fixed length is sometimes mispredicted.
#pragma GCC unroll 8
  for (int k = kTopBits - 1; k >= 0; --k) {
    if (!CountStill(tree, w.top->path[k], k + 1)) return;
  }
  ++tree.freq[R];
}

// Takes at most 14 bits, which the reader still holds after the symbol
// (filled to 56 bits before it, a symbol code takes at most 22).
inline unsigned DecodePosition(Bits& b) {
  const unsigned upper = d_code[b.buf >> 56];
  return upper << 6 | (TakeBits(b, d_len[b.buf >> 56] + 6) & 63);
}

// Copies a match of len bytes from distance back to to; it may overlap the
// bytes it makes. Writes up to 64 bytes whatever len is.
inline void CopyMatch(std::uint8_t* to, std::size_t distance, int len) {
  const std::uint8_t* from = to - distance;
  if (distance >= 16) {
    // Four steps of 16 bytes, each read before it is written, cover the
    // longest match without a loop to mispredict.
    for (int k = 0; k < 64; k += 16) std::memcpy(to + k, from + k, 16);
    return;
  }
  if (distance >= 8) {
    for (int k = 0; k < len; k += 8) std::memcpy(to + k, from + k, 8);
    return;
  }
  // Nearer than 8 bytes the match repeats its first `distance` bytes: eight
  // of them, written a whole number of periods apart.
  std::uint8_t pattern[8];
  for (std::size_t k = 0; k < 8; ++k) pattern[k] = from[k % distance];
  const int step = static_cast<int>(8 / distance * distance);
  for (int k = 0; k < len; k += step) std::memcpy(to + k, pattern, 8);
}

// Where the write position next calls for Drain.
std::size_t DrainAt() { return std::min(d.unwritten + kOutBlock, N + kOutRoom); }

// Gives the sink a whole block when one is ready, and slides the window back
// to the buffer's start once the room behind it is used up. Gives the write
// position after the slide.
[[gnu::noinline]] std::size_t Drain(std::size_t put) {
  if (put - d.unwritten >= kOutBlock) {
    if (!d.out.write(d.out.context, outbuf + d.unwritten, kOutBlock)) d.write_failed = true;
    d.unwritten += kOutBlock;
  }
  if (put >= N + kOutRoom) {
    // Kept: the window, and the bytes not yet written (which may be more).
    const std::size_t shift = std::min(put - N, d.unwritten);
    std::memmove(outbuf, outbuf + shift, put - shift);
    put -= shift;
    d.unwritten -= shift;
  }
  return put;
}

// The window as it stands after count bytes: the N bytes before the write
// position, back into the ring.
void SaveWindow(std::size_t put, std::uint64_t count) {
  const std::uint8_t* last = outbuf + put - N;
  const std::size_t at = (START_POS + count) & (N - 1);
  std::memcpy(text_buf + at, last, N - at);
  std::memcpy(text_buf, last + (N - at), at);
}

int Decode(std::uint32_t textsize, DecompProgress progress, void* context) {
  StartHuff(d.tree);
  std::memcpy(outbuf, text_buf + START_POS, F);
  std::memset(outbuf + F, ' ', START_POS);
  std::uint64_t printcount = 0;  // 64 bits, like the count, so that neither wraps near 4 GiB
  std::size_t put = N;           // write position in outbuf
  std::uint64_t slid = 0;        // bytes the buffer has slid back: the byte count is put + slid - N
  std::size_t drain_at = DrainAt();
  // The next write position where the buffer drains, the bar is drawn or
  // the end is reached: one test a symbol for the three.
  std::size_t stop = N + 1;
  Bits b;
  Refill(b);  // the reader holds at least 20 bits at every symbol's start from here on
  for (;;) {
    const std::uint64_t ahead = b.buf;
    Refill(b);
    std::int16_t path[64];
    const Walk w = WalkDown(b, ahead, path);
    const int c = w.symbol;
    // Literals outnumber matches in all kinds of data: theirs is the straight
    // path. Both come before the count, right after the walk, whose way
    // foretells theirs (on binary data a short code is mostly a match).
    if (c < 256) [[likely]] {
      if (SourceFault(b)) break;
      outbuf[put++] = static_cast<std::uint8_t>(c);
    } else {
      const unsigned distance = DecodePosition(b) + 1;
      if (SourceFault(b)) break;
      const int len = c - 255 + THRESHOLD;
      CopyMatch(outbuf + put, distance, len);
      put += static_cast<std::size_t>(len);
    }
    CountWalk(w, path);
    if (put < stop) [[likely]] {
      continue;
    }
    if (put >= drain_at) {
      const std::size_t before = put;
      put = Drain(put);
      slid += before - put;
      if (d.write_failed) break;
      drain_at = DrainAt();
    }
    const std::uint64_t count = put + slid - N;
    if (count > printcount) {
      if (progress) progress(context, static_cast<std::uint32_t>(count), textsize);
      printcount += kProgressStep;
    }
    if (count >= textsize) break;
    stop =
        static_cast<std::size_t>(std::min<std::uint64_t>({drain_at, printcount + 1 + N - slid, textsize + N - slid}));
  }
  const std::uint64_t count = put + slid - N;
  SaveWindow(put, count);
  if (!d.write_failed && put > d.unwritten && !d.out.write(d.out.context, outbuf + d.unwritten, put - d.unwritten)) {
    d.write_failed = true;
  }
  if (d.read_failed) return DECOMP_READ_ERROR;
  if (b.n < b.padbits) return DECOMP_TRUNCATED;
  if (d.write_failed) return DECOMP_WRITE_ERROR;
  if (progress) progress(context, static_cast<std::uint32_t>(count), textsize);
  return DECOMP_OK;
}

long ReadStream(void* context, std::uint8_t* buf, std::size_t n) {
  pc::FILE* f = static_cast<pc::FILE*>(context);
  const std::size_t got = pc::fread(buf, 1, n, f);
  return pc::ferror(f) ? -1 : static_cast<long>(got);
}

bool WriteStream(void* context, const std::uint8_t* buf, std::size_t n) {
  return pc::fwrite(buf, 1, n, static_cast<pc::FILE*>(context)) == n;
}

// Decomp's bar: its place and the pixels drawn so far.
struct Bar {
  int x, y, width, height;
  std::int16_t progress;
};

void DrawBar(void* context, std::uint32_t count, std::uint32_t total) {
  Bar* bar = static_cast<Bar*>(context);
  ShowMouse(0);
  Balken(bar->x, bar->y, bar->width, bar->height, static_cast<std::int32_t>(count), static_cast<std::int32_t>(total),
         &bar->progress);
  ShowMouse(1);
}

}  // namespace

int DecompStreams(const DecompSource& in, const DecompSink& out, DecompProgress progress, void* context) {
  d = Decoder{.in = in, .out = out};
  std::uint8_t length[4];
  const long got = in.read(in.context, length, 4);
  if (got < 0) return DECOMP_READ_ERROR;
  if (got != 4) return DECOMP_NO_LENGTH;
  const std::uint32_t textsize =
      length[0] | length[1] << 8 | length[2] << 16 | static_cast<std::uint32_t>(length[3]) << 24;
  if (textsize == 0) return DECOMP_OK;
  return Decode(textsize, progress, context);
}

int DecompStreams(pc::FILE* in, pc::FILE* out, DecompProgress progress, void* context) {
  return DecompStreams(DecompSource{ReadStream, in}, DecompSink{WriteStream, out}, progress, context);
}

int Decomp(int x, int y, int width, int height, const char* source, const char* target) {
  pc::FILE* in = pc::fopen(source, "rb");
  if (!in) return DECOMP_CANNOT_OPEN;
  pc::FILE* out = pc::fopen(target, "wb");
  if (!out) {
    pc::fclose(in);
    return DECOMP_CANNOT_OPEN;
  }
  Bar bar{x, y, width, height, 0};
  int result = DecompStreams(in, out, DrawBar, &bar);
  if (pc::fclose(out) != 0 && result == DECOMP_OK) result = DECOMP_WRITE_ERROR;
  pc::fclose(in);
  if (result <= DECOMP_TRUNCATED) pc::unlink(target);
  return result;
}
