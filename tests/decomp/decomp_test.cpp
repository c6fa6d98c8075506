// The decoder: the length field, streams that end early or fail, window
// contents, the position code, the adaptive tree and the progress reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DECOMP.h"
#include "decomp_fixture.h"
#include "dos/dos.h"
#include "dos/dos_host.h"
#include "krmpack_core.h"

using namespace decomptest;

namespace {

constexpr const char* kSource = "C:\\SRC.KR~";
constexpr const char* kTarget = "C:\\DST.KRX";

// One step of a hand-made code stream: length 1 is the literal `value`,
// otherwise a match of that length at distance `value`.
struct Step {
  int length;
  int value;
};

Bytes encode(std::uint32_t size, const std::vector<Step>& steps) {
  KrmCoder coder;
  krm_coder_init(coder, size);
  for (const Step& s : steps) {
    if (s.length == 1) {
      krm_put_literal(coder, static_cast<std::uint8_t>(s.value));
    } else {
      krm_put_match(coder, s.length, s.value);
    }
  }
  return krm_coder_finish(coder);
}

class DecompTest : public DriveTest {
 protected:
  // Decomp of packed bytes from C:; the target's bytes in *out when it exists.
  int unpack(const Bytes& packed, Bytes* out) {
    write_file(host("SRC.KR~"), packed);
    const int result = Decomp(25, 364, 112, 5, kSource, kTarget);
    exists_ = file_exists(host("DST.KRX"));
    if (exists_) *out = read_file(host("DST.KRX"));
    return result;
  }
  bool exists_ = false;
};

struct Case {
  const char* name;
  Bytes packed;
  int result;
  bool target_stays;
  std::string expected = "";  // what was unpacked
};

TEST_F(DecompTest, LengthFieldAndShortStreams) {
  const Case cases[] = {
      {.name = "length 0", .packed = {0, 0, 0, 0}, .result = DECOMP_OK, .target_stays = true},
      {.name = "length 0, bytes behind it",
       .packed = {0, 0, 0, 0, 0xFF, 0x12},
       .result = DECOMP_OK,
       .target_stays = true},
      {.name = "no byte", .packed = {}, .result = DECOMP_NO_LENGTH, .target_stays = true},
      {.name = "3 bytes", .packed = {1, 0, 0}, .result = DECOMP_NO_LENGTH, .target_stays = true},
      {.name = "4 bytes, length 1: no bits", .packed = {1, 0, 0, 0}, .result = DECOMP_TRUNCATED, .target_stays = false},
      // All-zero bits lead from the root of the first tree to the leaf 't'.
      {.name = "one zero byte holds the first symbol",
       .packed = {1, 0, 0, 0, 0},
       .result = DECOMP_OK,
       .target_stays = true,
       .expected = "t"},
      {.name = "the second symbol has no bits",
       .packed = {2, 0, 0, 0, 0},
       .result = DECOMP_TRUNCATED,
       .target_stays = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(unpack(c.packed, &out), c.result);
    EXPECT_EQ(exists_, c.target_stays);
    if (exists_) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
  }
}

TEST_F(DecompTest, MissingSourceOrUncreatableTarget) {
  EXPECT_EQ(Decomp(0, 0, 112, 5, "C:\\NONE.KR~", kTarget), DECOMP_CANNOT_OPEN);
  EXPECT_FALSE(file_exists(host("DST.KRX")));
  write_file(host("SRC.KR~"), {0, 0, 0, 0});
  EXPECT_EQ(Decomp(0, 0, 112, 5, kSource, "C:\\NODIR\\DST.KRX"), DECOMP_CANNOT_OPEN);
}

TEST_F(DecompTest, StreamCutShortFailsAndRemovesTarget) {
  const Bytes data = text_bytes(20000, 1);
  const Bytes packed = krm_pack(data.data(), data.size());
  for (std::size_t cut : {std::size_t{1}, std::size_t{9}, packed.size() / 2, packed.size() - 5}) {
    SCOPED_TRACE(cut);
    Bytes out;
    EXPECT_EQ(unpack(Bytes(packed.begin(), packed.end() - static_cast<long>(cut)), &out), DECOMP_TRUNCATED);
    EXPECT_FALSE(exists_);
  }
}

TEST_F(DecompTest, WindowStartsAsBlanksAndLongMatchesAreWrittenWhole) {
  const Case cases[] = {
      {"first match at the nearest blank", encode(5, {{5, 1}}), DECOMP_OK, true, "     "},
      {"first match at window position 0", encode(62, {{60, 4036}, {1, 'x'}, {1, 'y'}}), DECOMP_OK, true,
       std::string(60, ' ') + "xy"},
      {"match behind literals", encode(6, {{1, 'a'}, {1, 'b'}, {4, 3}}), DECOMP_OK, true, "ab ab "},
      {"overlapping match repeats", encode(7, {{1, 'a'}, {1, 'b'}, {5, 2}}), DECOMP_OK, true, "abababa"},
      {"match past the stated length", encode(2, {{5, 1}}), DECOMP_OK, true, "     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(unpack(c.packed, &out), c.result);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
  }
}

TEST_F(DecompTest, WindowTailCarriesOverToTheNextFile) {
  std::vector<Step> steps;
  std::string first;
  for (int k = 0; k < 60; ++k) {
    steps.push_back({1, 'A' + k % 26});
    first += static_cast<char>('A' + k % 26);
  }
  Bytes out;
  ASSERT_EQ(unpack(encode(60, steps), &out), DECOMP_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), first);
  // Distance 4096 from the first write position is window position 4036,
  // which the previous file filled with its first byte.
  ASSERT_EQ(unpack(encode(3, {{3, 4096}}), &out), DECOMP_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABC");
}

TEST_F(DecompTest, EveryPositionCodeDecodesToItsDistance) {
  // 60 literals fill the window's unknown tail, then one match per distance.
  std::vector<Step> steps;
  Bytes history(decomp::START_POS, ' ');
  for (int k = 0; k < 60; ++k) {
    steps.push_back({1, k * 7 % 256});
    history.push_back(static_cast<std::uint8_t>(k * 7 % 256));
  }
  for (int d = 1; d <= decomp::N; ++d) {
    steps.push_back({3, d});
    for (int k = 0; k < 3; ++k) history.push_back(history[history.size() - d]);
  }
  const Bytes expected(history.begin() + decomp::START_POS, history.end());
  Bytes out;
  ASSERT_EQ(unpack(encode(static_cast<std::uint32_t>(expected.size()), steps), &out), DECOMP_OK);
  EXPECT_EQ(out, expected);
}

// (value, count) runs of a table in index order.
std::vector<std::pair<int, int>> runs_in(const std::array<std::uint8_t, 256>& table) {
  std::vector<std::pair<int, int>> runs;
  for (std::uint8_t v : table) {
    if (runs.empty() || runs.back().first != v) runs.push_back({v, 0});
    ++runs.back().second;
  }
  return runs;
}

TEST(DecompTables, PositionTablesHoldTheirRuns) {
  std::vector<std::pair<int, int>> code;
  const int groups[][3] = {{32, 0, 1}, {16, 1, 3}, {8, 4, 8}, {4, 12, 12}, {2, 24, 24}, {1, 48, 16}};
  for (const auto& g : groups) {
    for (int v = g[1]; v < g[1] + g[2]; ++v) code.push_back({v, g[0]});
  }
  EXPECT_EQ(runs_in(decomp::d_code), code);
  const std::vector<std::pair<int, int>> len = {{3, 32}, {4, 48}, {5, 64}, {6, 48}, {7, 48}, {8, 16}};
  EXPECT_EQ(runs_in(decomp::d_len), len);
}

int leaf_freq(const decomp::HuffTree& tree, int symbol) { return tree.freq[tree.prnt[symbol + decomp::T] / 2]; }

// Each inner node counts its two children, frequencies never fall with the
// index, and parents and sons agree.
void expect_consistent(const decomp::HuffTree& tree) {
  using namespace decomp;
  int leaves = 0;
  for (int n = 0; n < T; ++n) {
    if (n + 1 < T) {
      EXPECT_LE(tree.freq[n], tree.freq[n + 1]) << n;
    }
    const int s = tree.son[n];
    if (s >= T) {
      ++leaves;
      EXPECT_EQ(tree.prnt[s], 2 * n);
    } else {
      EXPECT_EQ(tree.freq[n], tree.freq[s] + tree.freq[s + 1]) << n;
      EXPECT_EQ(tree.prnt[s], 2 * n);
      EXPECT_EQ(tree.prnt[s + 1], 2 * n);
    }
  }
  EXPECT_EQ(leaves, N_CHAR);
  EXPECT_EQ(tree.freq[T], 0xFFFF);
}

TEST(DecompTree, ReconstHalvesRoundingUp) {
  decomp::HuffTree tree;
  decomp::StartHuff(tree);
  expect_consistent(tree);
  decomp::update(tree, 'a');
  decomp::update(tree, 'a');
  decomp::update(tree, 'b');
  ASSERT_EQ(leaf_freq(tree, 'a'), 3);
  ASSERT_EQ(leaf_freq(tree, 'b'), 2);
  decomp::reconst(tree);
  expect_consistent(tree);
  EXPECT_EQ(leaf_freq(tree, 'a'), 2);
  EXPECT_EQ(leaf_freq(tree, 'b'), 1);
  EXPECT_EQ(leaf_freq(tree, 'c'), 1);
  EXPECT_EQ(tree.freq[decomp::R], 2 + 313);
}

TEST(DecompTree, RebuildsExactlyWhenTheRootReachesTheLimit) {
  decomp::HuffTree tree;
  decomp::StartHuff(tree);
  const int updates = static_cast<int>(decomp::MAX_FREQ) - decomp::N_CHAR;
  for (int k = 0; k < updates - 1; ++k) decomp::update(tree, 0);
  decomp::update(tree, 1);  // the root now stands at the limit, not yet rebuilt
  ASSERT_EQ(tree.freq[decomp::R], decomp::MAX_FREQ);
  EXPECT_EQ(leaf_freq(tree, 0), updates);
  decomp::update(tree, 2);  // rebuilds first
  expect_consistent(tree);
  EXPECT_EQ(leaf_freq(tree, 0), (updates + 1) / 2);
  EXPECT_EQ(leaf_freq(tree, 1), 1);
  EXPECT_EQ(leaf_freq(tree, 2), 2);
  EXPECT_EQ(tree.freq[decomp::R], (updates + 1) / 2 + 313 + 1);
}

// A rebuild keeps the leaves in their order, halved; makes each inner node
// of the next two nodes of the order, in turn; and puts it behind every node
// of its frequency. With the order of frequencies that fixes the whole tree.
TEST(DecompTree, ReconstPutsEachInnerNodeBehindItsEquals) {
  using namespace decomp;
  static HuffTree tree;
  StartHuff(tree);
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const int spread = 2 + round * 8;
    for (int k = 0; k < 3000; ++k) update(tree, static_cast<int>(rng() % spread * (rng() % spread) % N_CHAR));
    std::vector<std::pair<int, int>> leaves;  // son and halved frequency, in order
    for (int n = 0; n < T; ++n) {
      if (tree.son[n] >= T) leaves.emplace_back(tree.son[n], (tree.freq[n] + 1) / 2);
    }
    reconst(tree);
    expect_consistent(tree);
    std::vector<std::pair<int, int>> rebuilt;
    int inner = 0;  // inner nodes met so far: the next one's left son is 2 * inner
    for (int n = 0; n < T; ++n) {
      if (tree.son[n] >= T) {
        rebuilt.emplace_back(tree.son[n], tree.freq[n]);
        if (n > 0 && tree.son[n - 1] < T) {
          ASSERT_LT(tree.freq[n - 1], tree.freq[n]) << round << " " << n;
        }
      } else {
        ASSERT_EQ(tree.son[n], 2 * inner++) << round << " " << n;
      }
    }
    ASSERT_EQ(rebuilt, leaves) << round;
  }
}

bool same_tree(const decomp::HuffTree& a, const decomp::HuffTree& b) {
  return std::equal(std::begin(a.freq), std::end(a.freq), std::begin(b.freq)) &&
         std::equal(std::begin(a.son), std::end(a.son), std::begin(b.son)) &&
         std::equal(std::begin(a.prnt), std::end(a.prnt), std::begin(b.prnt));
}

// The decoder's and the encoder's ways of counting a symbol move the tree
// exactly as update does, through rebuilds, and the encoder's code is the
// walk from the root to the symbol's leaf.
TEST(DecompTree, EveryWayOfCountingMovesTheTreeAlike) {
  using namespace decomp;
  static HuffTree plain, along, coded;
  StartHuff(plain);
  StartHuff(along);
  StartHuff(coded);
  std::mt19937 rng(7);
  // Skewed, and drifting, so that nodes move at every level; the root passes
  // the rebuild limit several times.
  for (int k = 0; k < 120000; ++k) {
    const int spread = 4 + k / 2000 % 300;
    const int symbol = static_cast<int>(rng() % spread * (rng() % spread) % N_CHAR);
    std::int16_t path[64];
    int depth = 0;
    path[0] = R;
    std::uint64_t walked = 0;
    // The path from the root to the leaf, read upward from the leaf.
    std::int16_t up[64];
    int m = 0;
    for (int n = along.prnt[symbol + T] / 2; n != R; n = along.prnt[n] / 2) up[m++] = static_cast<std::int16_t>(n);
    for (int j = m - 1; j >= 0; --j) {
      path[++depth] = up[j];
      walked = walked << 1 | static_cast<unsigned>(up[j] - along.son[path[depth - 1]]);
    }
    update(plain, symbol);
    update_along(along, symbol, path, depth);
    std::uint64_t code = 0;
    const int length = update_coded(coded, symbol, &code);
    ASSERT_EQ(length, depth) << k;
    ASSERT_EQ(code, walked) << k;
    ASSERT_TRUE(same_tree(plain, along)) << k;
    ASSERT_TRUE(same_tree(plain, coded)) << k;
  }
}

void record_progress(void* context, std::uint32_t count, std::uint32_t total) {
  auto* counts = static_cast<std::vector<std::uint32_t>*>(context);
  counts->push_back(count);
  EXPECT_GT(total, 0u);
}

bool refuse_bytes(void*, const std::uint8_t*, std::size_t) { return false; }

// The decoder on bytes in memory: the packed bytes come from a source, the
// unpacked ones go to a sink that appends them (or, full, takes none).
class DecompStreamTest : public ::testing::Test {
 protected:
  int unpack(const Bytes& packed, Bytes* out, std::vector<std::uint32_t>* counts, bool full = false) {
    KrmMemory memory{packed.data(), packed.size()};
    const DecompSink sink = full ? DecompSink{refuse_bytes, nullptr} : krm_vector_sink(*out);
    return DecompStreams(krm_memory_source(memory), sink, record_progress, counts);
  }
};

TEST_F(DecompStreamTest, ProgressAfterFirstSymbolEachKilobyteAndAtTheEnd) {
  struct ProgressCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::uint32_t> counts;
  };
  std::vector<Step> literals_1024(1024, Step{1, 'x'});
  std::vector<Step> literals_5000(5000, Step{1, 'y'});
  std::vector<Step> matches(100, Step{60, 1});
  const ProgressCase cases[] = {
      {"1024 literals", literals_1024, {1, 1024}},
      {"5000 literals", literals_5000, {1, 1025, 2049, 3073, 4097, 5000}},
      {"100 matches of 60", matches, {60, 1080, 2100, 3120, 4140, 5160, 6000}},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t size = 0;
    for (const Step& s : c.steps) size += s.length;
    std::vector<std::uint32_t> counts;
    Bytes out;
    EXPECT_EQ(unpack(encode(size, c.steps), &out, &counts), DECOMP_OK);
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(out.size(), size);
  }
  std::vector<std::uint32_t> counts;
  Bytes out;
  EXPECT_EQ(unpack({0, 0, 0, 0}, &out, &counts), DECOMP_OK);
  EXPECT_TRUE(counts.empty());
}

// Tens of megabytes, cheap to code: a literal and a long match in turns,
// each step a different length and distance.
TEST_F(DecompStreamTest, TensOfMegabytesComeOutWhole) {
  std::vector<Step> steps;
  Bytes expected(decomp::START_POS, ' ');
  std::uint32_t k = 0;
  while (expected.size() < decomp::START_POS + (24u << 20)) {
    const int literal = 'a' + static_cast<int>(k % 26);
    const int length = 3 + static_cast<int>(k * 7 % 58), distance = 1 + static_cast<int>(k * 13 % 4000);
    steps.push_back({1, literal});
    steps.push_back({length, distance});
    expected.push_back(static_cast<std::uint8_t>(literal));
    for (int j = 0; j < length; ++j) expected.push_back(expected[expected.size() - distance]);
    ++k;
  }
  expected.erase(expected.begin(), expected.begin() + decomp::START_POS);
  std::vector<std::uint32_t> counts;
  Bytes out;
  ASSERT_EQ(unpack(encode(static_cast<std::uint32_t>(expected.size()), steps), &out, &counts), DECOMP_OK);
  EXPECT_TRUE(out == expected);
}

// One symbol far more often than all others: its code stays a bit or two
// long through many rebuilds, so most of a lookup of the top levels lies
// beyond its leaf.
TEST_F(DecompStreamTest, OneSymbolThroughManyRebuilds) {
  std::vector<Step> steps;
  Bytes expected;
  for (int k = 0; k < 400000; ++k) {
    const int literal = k % 97 == 0 ? 'a' + k % 26 : 'e';
    steps.push_back({1, literal});
    expected.push_back(static_cast<std::uint8_t>(literal));
  }
  std::vector<std::uint32_t> counts;
  Bytes out;
  ASSERT_EQ(unpack(encode(static_cast<std::uint32_t>(expected.size()), steps), &out, &counts), DECOMP_OK);
  EXPECT_TRUE(out == expected);
}

TEST_F(DecompStreamTest, FullDiskIsAWriteError) {
  const Bytes data = random_bytes(100000, 2);
  std::vector<std::uint32_t> counts;
  Bytes out;
  EXPECT_EQ(unpack(krm_pack(data.data(), data.size()), &out, &counts, true), DECOMP_WRITE_ERROR);
}

}  // namespace

namespace {

// The source turns unreadable once the first symbol is out (a medium that
// fails, the error not retried); the decoder ends at its next read.
void break_source(void* context, std::uint32_t count, std::uint32_t) {
  auto* counts = static_cast<std::vector<std::uint32_t>*>(context);
  counts->push_back(count);
  if (counts->size() > 1) return;
  std::string error;
  EXPECT_EQ(pc::dos_script_line({"drive", "C", "readerror", kSource}, &error), 1) << error;
}

TEST_F(DecompTest, ReadErrorEndsTheDecode) {
  const Bytes data = random_bytes(200000, 10);
  write_file(host("SRC.KR~"), krm_pack(data.data(), data.size()));
  pc::FILE* in = pc::fopen(kSource, "rb");
  pc::FILE* out = pc::fopen(kTarget, "wb");
  ASSERT_TRUE(in && out);
  std::vector<std::uint32_t> counts;
  EXPECT_EQ(DecompStreams(in, out, break_source, &counts), DECOMP_READ_ERROR);
  // Only what was read before the failure (one block of 32 KiB) was
  // decoded; no final bar.
  ASSERT_FALSE(counts.empty());
  EXPECT_LT(counts.back(), 4 * 32768u);
  pc::fclose(out);
  pc::fclose(in);
}

class FullDiskTest : public DecompTest {
 protected:
  std::string drive_options() const override { return ",free=20000"; }
};

TEST_F(FullDiskTest, WriteErrorRemovesTarget) {
  const Bytes data = text_bytes(100000, 11);
  Bytes out;
  EXPECT_EQ(unpack(krm_pack(data.data(), data.size()), &out), DECOMP_WRITE_ERROR);
  EXPECT_FALSE(exists_);
}

}  // namespace
