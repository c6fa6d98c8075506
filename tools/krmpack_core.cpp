// Packer: binary-tree match finder, adaptive code and a parse that chooses,
// block by block, the cheapest sequence of literals and matches priced with
// the code lengths the adaptive tree has at the block's start.
#include "krmpack_core.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

using namespace decomp;

namespace {

constexpr int kSlots = 2 * N;  // tree slots; a node is dropped once N bytes old
constexpr int kHashBits = 12;
constexpr int kDepth = 24;     // search depth of the packer
constexpr int kBlock = 16384;  // positions per parse block
constexpr int kNice = F;       // no search inside a match this long
constexpr int kMaxMatches = F - THRESHOLD;
constexpr int kMissRun = 256;    // searches without a match before they thin out
constexpr int kSparseStep = 16;  // then one position in this many is searched

std::uint32_t Hash3(const std::uint8_t* p) {
  const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

// How far a and b agree from len on, up to limit; eight bytes at a time.
int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int len, int limit) {
  static_assert(std::endian::native == std::endian::little);
  while (len + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + std::countr_zero(x ^ y) / 8;
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// Inserts pos; fills matches when given.
int Search(KrmMatchFinder& f, std::int64_t pos, KrmMatch* matches) {
  const int limit = static_cast<int>(std::min<std::int64_t>(F, f.size - pos));
  if (limit <= THRESHOLD) return 0;  // too near the end for any match
  const std::uint8_t* s = f.window + (pos - f.base);
  std::int64_t& head = f.head[Hash3(s)];
  std::int64_t cur = head;
  head = pos;
  std::int64_t* lt = &f.left[pos % kSlots];
  std::int64_t* gt = &f.right[pos % kSlots];
  int len_lt = 0, len_gt = 0, best = THRESHOLD, found = 0;
  for (int depth = f.depth; cur >= 0 && pos - cur <= N && depth > 0; --depth) {
    const std::uint8_t* c = f.window + (cur - f.base);
    const int len = MatchLength(c, s, std::min(len_lt, len_gt), limit);
    if (len > best) {
      best = len;
      if (matches) matches[found++] = {len, static_cast<int>(pos - cur)};
    }
    const std::int64_t slot = cur % kSlots;
    if (len == limit) {  // the older equal string leaves the tree
      *lt = f.left[slot];
      *gt = f.right[slot];
      return found;
    }
    // cur hangs on the smaller or the greater side; chosen without a branch,
    // as the way is as good as random.
    const bool smaller = c[len] < s[len];
    *(smaller ? lt : gt) = cur;
    std::int64_t* const link = smaller ? &f.right[slot] : &f.left[slot];
    lt = smaller ? link : lt;
    gt = smaller ? gt : link;
    len_lt = smaller ? len : len_lt;
    len_gt = smaller ? len_gt : len;
    cur = *link;
  }
  *lt = *gt = -1;
  return found;
}

struct PositionCode {
  std::array<std::uint8_t, 64> code;  // prefix code of the upper 6 bits
  std::array<std::uint8_t, 64> bits;  // its length
};

// The inverse of d_code / d_len.
PositionCode MakePositionCode() {
  PositionCode p{};
  for (int i = 255; i >= 0; --i) {
    p.bits[d_code[i]] = d_len[i];
    p.code[d_code[i]] = static_cast<std::uint8_t>(i >> (8 - d_len[i]));
  }
  return p;
}
const PositionCode kPositionCode = MakePositionCode();

void PutBits(KrmCoder& c, std::uint64_t value, int n) {
  c.bits = c.bits << n | value;
  c.nbits += n;
  while (c.nbits >= 8) {
    c.nbits -= 8;
    c.out.push_back(static_cast<std::uint8_t>(c.bits >> c.nbits));
  }
}

void PutSymbol(KrmCoder& c, int symbol) {
  std::uint64_t code;
  const int length = update_coded(c.tree, symbol, &code);
  PutBits(c, code, length);
}

}  // namespace

std::vector<std::uint8_t> krm_history(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> history(START_POS + size, ' ');
  std::copy(data, data + size, history.begin() + START_POS);
  return history;
}

void krm_finder_init(KrmMatchFinder& finder, const std::uint8_t* window, std::int64_t size, int depth) {
  finder.window = window;
  finder.base = 0;
  finder.size = size;
  finder.depth = depth;
  finder.head.assign(std::size_t{1} << kHashBits, -1);
  finder.left.assign(kSlots, -1);
  finder.right.assign(kSlots, -1);
  finder.misses = 0;
}

int krm_find_matches(KrmMatchFinder& finder, std::int64_t pos, KrmMatch* matches) {
  return Search(finder, pos, matches);
}

void krm_skip(KrmMatchFinder& finder, std::int64_t pos) { Search(finder, pos, nullptr); }

void krm_coder_init(KrmCoder& coder, std::uint32_t size) {
  StartHuff(coder.tree);
  coder.out.clear();
  for (int k = 0; k < 4; ++k) coder.out.push_back(static_cast<std::uint8_t>(size >> (8 * k)));
  coder.bits = 0;
  coder.nbits = 0;
}

void krm_put_literal(KrmCoder& coder, std::uint8_t c) { PutSymbol(coder, c); }

void krm_put_match(KrmCoder& coder, int length, int distance) {
  PutSymbol(coder, length - THRESHOLD - 1 + 256);
  const int p = distance - 1;
  const int upper = p >> 6;
  PutBits(coder, static_cast<std::uint64_t>(kPositionCode.code[upper]) << 6 | (p & 63), kPositionCode.bits[upper] + 6);
}

std::vector<std::uint8_t> krm_coder_finish(KrmCoder& coder) {
  if (coder.nbits > 0) PutBits(coder, 0, 8 - coder.nbits);
  return std::move(coder.out);
}

void krm_symbol_bits(const HuffTree& tree, std::uint32_t* bits) {
  // Every node's depth, from the root's down: a parent's index is above its
  // sons', as its frequency is their sum.
  std::uint32_t depth[T];
  depth[R] = 0;
  for (int n = R; n >= 0; --n) {
    const int s = tree.son[n];
    if (s >= T) {
      bits[s - T] = depth[n];
    } else {
      depth[s] = depth[s + 1] = depth[n] + 1;
    }
  }
}

int krm_position_bits(int distance) { return kPositionCode.bits[(distance - 1) >> 6] + 6; }

namespace {

// One parse block: the matches of each of its positions, and per node (the
// bytes from the block's start) the cheapest cost to reach it with the last
// step there (length 1 = literal).
struct Block {
  std::int64_t start = 0, end = 0;
  std::vector<KrmMatch> matches;
  std::vector<std::uint32_t> first;  // per position: its first match in matches
  std::vector<std::uint32_t> cost;
  std::vector<std::uint16_t> step_len, step_dist;
  std::vector<std::int64_t> path;  // the chosen nodes, last first
};

void Collect(KrmMatchFinder& finder, std::int64_t pos, Block& b) {
  b.start = pos;
  b.matches.clear();
  b.first.clear();
  KrmMatch found[kMaxMatches];
  while (pos < finder.size && pos - b.start < kBlock) {
    // Where searches keep failing (data packed already), only every
    // kSparseStep-th position is searched; the others stay literals.
    const bool sparse = finder.misses >= kMissRun;
    const int n = sparse && pos % kSparseStep != 0 ? 0 : krm_find_matches(finder, pos, found);
    ++pos;
    finder.misses = n > 0 ? 0 : finder.misses + 1;
    b.first.push_back(static_cast<std::uint32_t>(b.matches.size()));
    b.matches.insert(b.matches.end(), found, found + n);
    if (n > 0 && found[n - 1].length >= kNice) {
      // Not searched inside a long match: there only its own tail is offered.
      const KrmMatch m = found[n - 1];
      for (int j = 1; j < m.length; ++j) {
        krm_skip(finder, pos++);
        b.first.push_back(static_cast<std::uint32_t>(b.matches.size()));
        if (m.length - j > THRESHOLD) b.matches.push_back({m.length - j, m.distance});
      }
    }
  }
  b.first.push_back(static_cast<std::uint32_t>(b.matches.size()));
  b.end = pos;
}

// bytes: the block's own, from its start.
void Solve(const std::uint8_t* bytes, const std::uint32_t* symbol_bits, const int* position_bits, Block& b) {
  const std::size_t nodes = static_cast<std::size_t>(b.end - b.start);
  b.cost.assign(nodes + F + 1, std::numeric_limits<std::uint32_t>::max());
  b.step_len.resize(nodes + F + 1);
  b.step_dist.resize(nodes + F + 1);
  b.cost[0] = 0;
  for (std::size_t at = 0; at < nodes; ++at) {
    const std::uint32_t base = b.cost[at];
    const std::uint32_t literal = base + symbol_bits[bytes[at]];
    if (literal < b.cost[at + 1]) {
      b.cost[at + 1] = literal;
      b.step_len[at + 1] = 1;
    }
    int len = THRESHOLD + 1;
    for (std::uint32_t k = b.first[at]; k < b.first[at + 1]; ++k) {
      const KrmMatch m = b.matches[k];
      const std::uint32_t with_position = base + position_bits[m.distance - 1];
      for (; len <= m.length; ++len) {
        const std::uint32_t c = with_position + symbol_bits[len - THRESHOLD - 1 + 256];
        if (c < b.cost[at + len]) {
          b.cost[at + len] = c;
          b.step_len[at + len] = static_cast<std::uint16_t>(len);
          b.step_dist[at + len] = static_cast<std::uint16_t>(m.distance);
        }
      }
    }
  }
  // Matches that run past the block's end are not taken: the path ends there.
  b.path.clear();
  for (std::int64_t at = b.end - b.start; at > 0; at -= b.step_len[at]) b.path.push_back(at);
}

}  // namespace

namespace {

// The history of a source, held from 4096 bytes before the block being
// parsed to the furthest byte its searches may compare.
constexpr std::int64_t kKeep = N;
constexpr std::int64_t kAhead = kBlock + 2 * F;  // a block ends at most a match past kBlock
constexpr std::int64_t kRead = 65536;
constexpr std::size_t kOutFlush = 65536;

struct Stream {
  const DecompSource& in;
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kKeep + kAhead + kRead);
  std::int64_t filled = 0;  // history positions below this are read
  bool end_checked = false;
  int result = KRM_PACK_OK;
};

// Reads on until the history up to `upto` (or its end) is there; drops what
// lies more than kKeep before `from`.
void Fill(Stream& s, KrmMatchFinder& f, std::int64_t from, std::int64_t upto) {
  if (from - kKeep > f.base) {
    const std::int64_t drop = from - kKeep - f.base;
    std::memmove(s.buf.data(), s.buf.data() + drop, static_cast<std::size_t>(s.filled - f.base - drop));
    f.base += drop;
  }
  upto = std::min(upto, f.size);
  while (s.result == KRM_PACK_OK && s.filled < upto) {
    const std::int64_t room = static_cast<std::int64_t>(s.buf.size()) - (s.filled - f.base);
    const std::size_t want = static_cast<std::size_t>(std::min(room, f.size - s.filled));
    const long got = s.in.read(s.in.context, s.buf.data() + (s.filled - f.base), want);
    if (got < 0) s.result = KRM_PACK_READ_ERROR;
    if (got >= 0 && static_cast<std::size_t>(got) < want) s.result = KRM_PACK_SHORTER;
    if (got > 0) s.filled += got;
  }
  if (s.result == KRM_PACK_OK && s.filled == f.size && !s.end_checked) {
    std::uint8_t extra;
    const long got = s.in.read(s.in.context, &extra, 1);
    if (got != 0) s.result = got < 0 ? KRM_PACK_READ_ERROR : KRM_PACK_LONGER;
    s.end_checked = true;
  }
}

bool Put(const DecompSink& out, std::vector<std::uint8_t>& bytes) {
  const bool written = out.write(out.context, bytes.data(), bytes.size());
  bytes.clear();
  return written;
}

}  // namespace

int krm_pack_stream(const DecompSource& in, std::uint64_t size, const DecompSink& out) {
  if (size > krm_max_size) return KRM_PACK_TOO_LARGE;
  Stream s{in};
  std::fill(s.buf.begin(), s.buf.begin() + START_POS, ' ');
  s.filled = START_POS;
  KrmMatchFinder finder;
  krm_finder_init(finder, s.buf.data(), START_POS + static_cast<std::int64_t>(size), kDepth);
  Fill(s, finder, 0, START_POS + kAhead);
  for (std::int64_t p = 0; p < START_POS; ++p) krm_skip(finder, p);
  KrmCoder coder;
  krm_coder_init(coder, static_cast<std::uint32_t>(size));

  std::array<int, N> position_bits;
  for (int d = 1; d <= N; ++d) position_bits[d - 1] = krm_position_bits(d);
  std::uint32_t symbol_bits[N_CHAR];
  Block block;

  for (std::int64_t pos = START_POS; pos < finder.size && s.result == KRM_PACK_OK;) {
    Fill(s, finder, pos, pos + kAhead);
    if (s.result != KRM_PACK_OK) break;
    Collect(finder, pos, block);
    krm_symbol_bits(coder.tree, symbol_bits);
    const std::uint8_t* bytes = finder.window + (block.start - finder.base);
    Solve(bytes, symbol_bits, position_bits.data(), block);
    for (auto it = block.path.rbegin(); it != block.path.rend(); ++it) {
      if (block.step_len[*it] == 1) {
        krm_put_literal(coder, bytes[*it - 1]);
      } else {
        krm_put_match(coder, block.step_len[*it], block.step_dist[*it]);
      }
    }
    pos = block.end;
    if (coder.out.size() >= kOutFlush && !Put(out, coder.out)) return KRM_PACK_WRITE_ERROR;
  }
  if (s.result != KRM_PACK_OK) return s.result;
  std::vector<std::uint8_t> rest = krm_coder_finish(coder);
  return Put(out, rest) ? KRM_PACK_OK : KRM_PACK_WRITE_ERROR;
}

namespace {

long ReadMemory(void* context, std::uint8_t* buf, std::size_t n) {
  KrmMemory& m = *static_cast<KrmMemory*>(context);
  n = std::min(n, m.left);
  std::copy(m.next, m.next + n, buf);
  m.next += n;
  m.left -= n;
  return static_cast<long>(n);
}

bool AppendBytes(void* context, const std::uint8_t* buf, std::size_t n) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
  bytes->insert(bytes->end(), buf, buf + n);
  return true;
}

}  // namespace

DecompSource krm_memory_source(KrmMemory& memory) { return {ReadMemory, &memory}; }
DecompSink krm_vector_sink(std::vector<std::uint8_t>& bytes) { return {AppendBytes, &bytes}; }

std::vector<std::uint8_t> krm_pack(const std::uint8_t* data, std::size_t size) {
  KrmMemory memory{data, size};
  std::vector<std::uint8_t> packed;
  packed.reserve(size / 2 + 16);
  if (krm_pack_stream(krm_memory_source(memory), size, krm_vector_sink(packed)) != KRM_PACK_OK) return {};
  return packed;
}

int krm_unpack(const std::uint8_t* packed, std::size_t size, std::vector<std::uint8_t>* out) {
  KrmMemory memory{packed, size};
  out->clear();
  return DecompStreams(krm_memory_source(memory), krm_vector_sink(*out), nullptr, nullptr);
}
