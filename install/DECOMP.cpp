// Packed-file decoder: adaptive Huffman code over an LZSS window.
#include "DECOMP.h"

#include <cstring>

#include "MAUS.h"
#include "RESOURCE.h"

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

// Counts node n once and keeps the frequencies in order: a node that now
// outweighs the next changes places with the last node of lower frequency,
// subtree and all. Gives the place where n's subtree now is.
inline int Increment(HuffTree& tree, int n) {
  const unsigned k = ++tree.freq[n];
  if (k <= tree.freq[n + 1]) return n;
  // The sentinel stops the search. Frequencies never fall along the nodes,
  // so a node seven on that is still lower vouches for those between.
  int l = n + 1;
  while (k > tree.freq[l + 7]) l += 7;
  while (k > tree.freq[l + 1]) ++l;
  tree.freq[n] = tree.freq[l];
  tree.freq[l] = static_cast<std::uint16_t>(k);
  const int i = tree.son[n];
  tree.prnt[i] = static_cast<std::int16_t>(l);
  if (i < T) tree.prnt[i + 1] = static_cast<std::int16_t>(l);
  const int j = tree.son[l];
  tree.son[l] = static_cast<std::int16_t>(i);
  tree.prnt[j] = static_cast<std::int16_t>(n);
  if (j < T) tree.prnt[j + 1] = static_cast<std::int16_t>(n);
  tree.son[n] = static_cast<std::int16_t>(j);
  return l;
}

// Counts node n and every node above it, up to the root.
void CountUpFrom(HuffTree& tree, int n) {
  do n = tree.prnt[Increment(tree, n)]; while (n != 0);
}

}  // namespace

const std::array<std::uint8_t, 256> d_code = MakeTable(false);
const std::array<std::uint8_t, 256> d_len = MakeTable(true);

void StartHuff(HuffTree& tree) {
  for (int i = 0; i < N_CHAR; ++i) {
    tree.freq[i] = 1;
    tree.son[i] = static_cast<std::int16_t>(i + T);
    tree.prnt[i + T] = static_cast<std::int16_t>(i);
  }
  for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
    tree.freq[j] = static_cast<std::uint16_t>(tree.freq[i] + tree.freq[i + 1]);
    tree.son[j] = static_cast<std::int16_t>(i);
    tree.prnt[i] = tree.prnt[i + 1] = static_cast<std::int16_t>(j);
  }
  for (int i = T; i < T + 8; ++i) tree.freq[i] = 0xFFFF;
  tree.prnt[R] = 0;
}

void reconst(HuffTree& tree) {
  // The leaves, halved, into the first slots in their order.
  for (int i = 0, j = 0; i < T; ++i) {
    if (tree.son[i] >= T) {
      tree.freq[j] = static_cast<std::uint16_t>((tree.freq[i] + 1u) / 2);
      tree.son[j] = tree.son[i];
      ++j;
    }
  }
  // The inner nodes, each behind the nodes of equal frequency.
  for (int i = 0, j = N_CHAR; j < T; i += 2, ++j) {
    const std::uint16_t f = static_cast<std::uint16_t>(tree.freq[i] + tree.freq[i + 1]);
    tree.freq[j] = f;
    int k = j - 1;
    while (f < tree.freq[k]) --k;
    ++k;
    std::memmove(&tree.freq[k + 1], &tree.freq[k], (j - k) * sizeof tree.freq[0]);
    tree.freq[k] = f;
    std::memmove(&tree.son[k + 1], &tree.son[k], (j - k) * sizeof tree.son[0]);
    tree.son[k] = static_cast<std::int16_t>(i);
  }
  for (int i = 0; i < T; ++i) {
    const int k = tree.son[i];
    tree.prnt[k] = static_cast<std::int16_t>(i);
    if (k < T) tree.prnt[k + 1] = static_cast<std::int16_t>(i);
  }
}

void update(HuffTree& tree, int symbol) {
  if (tree.freq[R] == MAX_FREQ) reconst(tree);
  CountUpFrom(tree, tree.prnt[symbol + T]);
}

}  // namespace decomp

using namespace decomp;

namespace {

constexpr std::uint32_t kProgressStep = 1024;

// One decode at a time: the module's state.
HuffTree tree;
std::uint8_t text_buf[N];  // positions START_POS to N - 1 carry over between files
std::uint64_t getbuf;      // bit reader, left-aligned: the next bit is bit 63
unsigned getlen;           // valid bits in getbuf
unsigned padlen;           // of those, the zero bits put in beyond the end of the source
std::uint32_t textsize;
std::uint64_t printcount;  // 64 bits, like the count, so that neither wraps near 4 GiB
pc::FILE* infile;
pc::FILE* outfile;

// The source is read and the target written in blocks.
std::uint8_t inbuf[4096];
std::size_t inpos, inend;
bool in_done;      // the end of the source was met, or reading failed
bool read_failed;  // reading failed: no further reads
std::uint8_t outbuf[8192];
std::size_t outlen;
bool write_failed;

bool ReadBlock() {
  if (in_done) return false;
  const std::size_t n = pc::fread(inbuf, 1, sizeof inbuf, infile);
  if (n < sizeof inbuf) {
    in_done = true;
    if (pc::ferror(infile)) {
      read_failed = true;
      return false;
    }
  }
  inpos = 0;
  inend = n;
  return n > 0;
}

void FillBits() {
  while (getlen <= 56) {
    std::uint64_t byte = 0;
    if (inpos < inend || ReadBlock()) {
      byte = inbuf[inpos++];
    } else {
      padlen += 8;
    }
    getbuf |= byte << (56 - getlen);
    getlen += 8;
  }
}

unsigned GetBit() {
  if (getlen == 0) FillBits();
  const unsigned bit = static_cast<unsigned>(getbuf >> 63);
  getbuf <<= 1;
  --getlen;
  return bit;
}

unsigned GetByte() {
  if (getlen < 8) FillBits();
  const unsigned byte = static_cast<unsigned>(getbuf >> 56);
  getbuf <<= 8;
  getlen -= 8;
  return byte;
}

// A fault of the source: it failed, or the decode took bits beyond its end.
bool SourceFault() { return read_failed || getlen < padlen; }

// Room for the nodes of a walk from the root. Walks pass at most 21 (a
// deeper leaf would need a root frequency beyond MAX_FREQ); a longer one
// would be counted through the parent links.
constexpr int kMaxDepth = 32;

// Counts the symbol whose walk passed the nodes path[1] to path[depth] (the
// leaf's node), path[0] being the root: while no node moves, the path stands
// in for the parent links.
void CountAlong(const std::int16_t* path, int depth) {
  for (; depth >= 0; --depth) {
    const int n = path[depth];
    const int moved = Increment(tree, n);
    if (moved != n) {
      CountUpFrom(tree, tree.prnt[moved]);
      return;
    }
  }
}

int DecodeChar() {
  std::int16_t path[kMaxDepth + 1];
  path[0] = R;
  int depth = 0;
  int n = tree.son[R];
  do {
    n += GetBit();
    if (depth < kMaxDepth) path[++depth] = static_cast<std::int16_t>(n);
    n = tree.son[n];
  } while (n < T);
  n -= T;
  if (tree.freq[R] == MAX_FREQ || tree.prnt[n + T] != path[depth]) {
    update(tree, n);
  } else {
    CountAlong(path, depth);
  }
  return n;
}

unsigned DecodePosition() {
  unsigned i = GetByte();
  const unsigned upper = d_code[i];
  for (int j = d_len[i] - 2; j > 0; --j) i = i * 2 + GetBit();
  return upper << 6 | (i & 63);
}

void Flush() {
  if (outlen > 0 && !write_failed && pc::fwrite(outbuf, 1, outlen, outfile) != outlen) {
    write_failed = true;
  }
  outlen = 0;
}

void PutByte(std::uint8_t c) {
  outbuf[outlen++] = c;
  if (outlen == sizeof outbuf) Flush();
}

int Decode(DecompProgress progress, void* context) {
  printcount = 0;
  getbuf = 0;
  getlen = 0;
  padlen = 0;
  inpos = inend = 0;
  in_done = read_failed = write_failed = false;
  outlen = 0;

  std::uint8_t length[4];
  if (pc::fread(length, 1, 4, infile) != 4) return pc::ferror(infile) ? DECOMP_READ_ERROR : DECOMP_NO_LENGTH;
  textsize = length[0] | length[1] << 8 | length[2] << 16 | static_cast<std::uint32_t>(length[3]) << 24;
  if (textsize == 0) return DECOMP_OK;

  StartHuff(tree);
  std::memset(text_buf, ' ', START_POS);
  unsigned r = START_POS;
  std::uint64_t count = 0;
  while (count < textsize) {
    const int c = DecodeChar();
    if (c < 256) {
      if (SourceFault()) break;
      PutByte(static_cast<std::uint8_t>(c));
      text_buf[r] = static_cast<std::uint8_t>(c);
      r = (r + 1) & (N - 1);
      ++count;
    } else {
      const unsigned start = (r - DecodePosition() - 1) & (N - 1);
      if (SourceFault()) break;
      const int len = c - 255 + THRESHOLD;
      for (int k = 0; k < len; ++k) {
        const std::uint8_t b = text_buf[(start + k) & (N - 1)];
        PutByte(b);
        text_buf[r] = b;
        r = (r + 1) & (N - 1);
      }
      count += len;
    }
    if (write_failed) break;
    if (count > printcount) {
      if (progress) progress(context, static_cast<std::uint32_t>(count), textsize);
      printcount += kProgressStep;
    }
  }
  Flush();
  if (read_failed) return DECOMP_READ_ERROR;
  if (getlen < padlen) return DECOMP_TRUNCATED;
  if (write_failed) return DECOMP_WRITE_ERROR;
  if (progress) progress(context, static_cast<std::uint32_t>(count), textsize);
  return DECOMP_OK;
}

// Decomp's bar: its place and the pixels drawn so far.
struct Bar {
  int x, y, width, height;
  std::int16_t progress;
};

void DrawBar(void* context, std::uint32_t count, std::uint32_t total) {
  Bar* bar = static_cast<Bar*>(context);
  ShowMouse(0);
  Balken(bar->x, bar->y, bar->width, bar->height, static_cast<std::int32_t>(count),
         static_cast<std::int32_t>(total), &bar->progress);
  ShowMouse(1);
}

}  // namespace

int DecompStreams(pc::FILE* in, pc::FILE* out, DecompProgress progress, void* context) {
  infile = in;
  outfile = out;
  const int result = Decode(progress, context);
  infile = outfile = nullptr;
  return result;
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
