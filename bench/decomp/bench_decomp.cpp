// Decomp and krm_pack beside gzip -dc and gzip -9 on the same data, and the
// packed size beside a plain greedy longest-match encoder of the format.
//
// Data: text is the first 8 MiB of /usr/include/**/*.h, sorted by path and
// joined; binary is /usr/bin/cmake; compressed is the first 4 MiB of the
// distinct /usr/share/doc/**/*.gz files (equal contents once), joined.
// KRM_BENCH_TEXT, KRM_BENCH_BINARY and KRM_BENCH_COMPRESSED name other files.
//
// After the in-process runs a summary gives each figure as the median of 11
// alternating runs of the krmpack program against gzip, both pinned to one
// core with taskset, and the decoder's cycles per output byte and per symbol
// beside a model of their floor.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "DECOMP.h"
#include "dos/dos_host.h"
#include "krmpack_core.h"
#include "machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path, std::size_t most = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  Bytes data(std::istreambuf_iterator<char>(in), {});
  data.resize(std::min(data.size(), most));
  return data;
}

void write_file(const fs::path& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The files under root ending in suffix, sorted, joined up to most bytes;
// with distinct, a content already taken is skipped.
Bytes join_files(const char* root, const std::string& suffix, std::size_t most, bool distinct) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(error) && name.size() > suffix.size() && name.ends_with(suffix)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  Bytes data;
  std::unordered_set<std::string> seen;
  for (const auto& f : files) {
    const Bytes part = read_file(f);
    if (distinct && !seen.insert(std::string(part.begin(), part.end())).second) continue;
    data.insert(data.end(), part.begin(), part.begin() + static_cast<long>(std::min(part.size(), most - data.size())));
    if (data.size() == most) break;
  }
  return data;
}

Bytes corpus(const char* variable, const std::function<Bytes()>& standard) {
  const char* path = std::getenv(variable);
  return path ? read_file(path) : standard();
}

// A plain greedy encoder: at each byte the longest match (the nearest of
// that length, searched exhaustively), else a literal.
Bytes greedy_pack(const Bytes& data) {
  const Bytes history = krm_history(data.data(), data.size());
  KrmMatchFinder finder;
  krm_finder_init(finder, history.data(), static_cast<std::int64_t>(history.size()), 1 << 30);
  for (std::int64_t p = 0; p < decomp::START_POS; ++p) krm_skip(finder, p);
  KrmCoder coder;
  krm_coder_init(coder, static_cast<std::uint32_t>(data.size()));
  KrmMatch matches[decomp::F];
  for (std::int64_t p = decomp::START_POS; p < finder.size;) {
    const int n = krm_find_matches(finder, p, matches);
    if (n == 0) {
      krm_put_literal(coder, history[p++]);
      continue;
    }
    const KrmMatch m = matches[n - 1];
    krm_put_match(coder, m.length, m.distance);
    for (std::int64_t q = p + 1; q < p + m.length; ++q) krm_skip(finder, q);
    p += m.length;
  }
  return krm_coder_finish(coder);
}

// What the decoder's floor depends on, counted by decoding a packed file
// with the tree's own operations: per symbol, the levels walked down, and
// the parent links climbed from the first node that moves (nodes below it
// are counted along the walked path).
struct Shape {
  std::uint64_t symbols = 0;
  std::uint64_t levels = 0;
  std::uint64_t below_top = 0;  // levels past the first six, which the decoder can look up at once
  std::uint64_t links = 0;
};

Shape count_shape(const Bytes& packed) {
  using namespace decomp;
  static HuffTree tree;
  StartHuff(tree);
  Shape shape;
  std::size_t bit = 32;
  const auto take = [&](int n) {
    unsigned v = 0;
    for (int k = 0; k < n; ++k, ++bit) {
      v = v * 2 + (bit / 8 < packed.size() ? packed[bit / 8] >> (7 - bit % 8) & 1 : 0);
    }
    return v;
  };
  const std::uint64_t size = packed[0] | packed[1] << 8 | packed[2] << 16 | std::uint64_t{packed[3]} << 24;
  std::int16_t path[64];
  for (std::uint64_t count = 0; count < size; ++shape.symbols) {
    int depth = 0;
    path[0] = R;
    int n = tree.son[R];
    do {
      n += static_cast<int>(take(1));
      path[++depth] = static_cast<std::int16_t>(n);
      n = tree.son[n];
    } while (n < T);
    shape.levels += static_cast<unsigned>(depth);
    shape.below_top += static_cast<unsigned>(std::max(depth - 6, 0));
    for (int level = depth; level >= 0; --level) {
      if (tree.freq[path[level]] + 1u > tree.freq[path[level] + 1]) {
        shape.links += static_cast<unsigned>(level);
        break;
      }
    }
    update(tree, n - T);
    if (n - T < 256) {
      ++count;
    } else {
      const unsigned first = take(8);
      take(d_len[first] - 2);
      count += static_cast<unsigned>(n - T - 253);
    }
  }
  return shape;
}

struct Set {
  const char* name;
  const char* dos_name;  // of the packed file on drive C:
  Bytes data;
  Bytes packed{};
  std::size_t greedy_size = 0;
  std::size_t gzip_size = 0;
  Shape shape{};
};

struct Fixture {
  fs::path dir;
  std::vector<Set> sets;
  fs::path path(const Set& s, const char* suffix = "") const { return dir / (std::string(s.name) + suffix); }
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture fx;
    std::string pattern = (fs::temp_directory_path() / "bench_decomp_XXXXXX").string();
    fx.dir = mkdtemp(pattern.data());
    fx.sets.push_back(
        {"text", "TEXT.PK", corpus("KRM_BENCH_TEXT", [] { return join_files("/usr/include", ".h", 8 << 20, false); })});
    fx.sets.push_back({"binary", "BINARY.PK", corpus("KRM_BENCH_BINARY", [] { return read_file("/usr/bin/cmake"); })});
    fx.sets.push_back({"compressed", "COMPRESS.PK", corpus("KRM_BENCH_COMPRESSED", [] {
                         return join_files("/usr/share/doc", ".gz", 4 << 20, true);
                       })});
    for (Set& s : fx.sets) {
      s.packed = krm_pack(s.data.data(), s.data.size());
      s.greedy_size = greedy_pack(s.data).size();
      s.shape = count_shape(s.packed);
      write_file(fx.path(s), s.data);
      write_file(fx.path(s, ".pk"), s.packed);
      write_file(fx.dir / s.dos_name, s.packed);
      const std::string in = fx.path(s).string();
      if (std::system(("gzip -9 -c " + in + " > " + in + ".gz").c_str()) != 0) std::abort();
      s.gzip_size = fs::file_size(in + ".gz");
    }
    pc::machine_reset(pc::MachineConfig{});
    std::string error;
    if (pc::dos_host_option("--drive", "C=" + fx.dir.string(), &error) != 1 || !pc::dos_start(&error)) {
      std::fprintf(stderr, "bench_decomp: %s\n", error.c_str());
      std::abort();
    }
    return fx;
  }();
  return f;
}

// ---- In-process runs -------------------------------------------------------

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool run_decomp(const Set& s) {
  const std::string source = std::string("C:\\") + s.dos_name;
  return Decomp(25, 364, 112, 5, source.c_str(), "C:\\OUT") == DECOMP_OK;
}

// Like Decomp, gzip -dc writes its output into a file of the same folder.
bool run_gunzip(const Set& s) {
  return shell("gzip -dc " + fixture().path(s, ".gz").string() + " > " + (fixture().dir / "OUT.GZ").string());
}

bool run_pack(const Set& s) { return !krm_pack(s.data.data(), s.data.size()).empty(); }

bool run_gzip9(const Set& s) { return shell("gzip -9 -c " + fixture().path(s).string() + " > /dev/null"); }

using Operation = bool (*)(const Set&);

void measure(benchmark::State& state, Operation operation) {
  const Set& s = fixture().sets[state.range(0)];
  for (auto _ : state) {
    if (!operation(s)) state.SkipWithError("the operation failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
  state.SetLabel(s.name);
}

void BM_Decomp(benchmark::State& state) { measure(state, run_decomp); }
void BM_GzipDecompress(benchmark::State& state) { measure(state, run_gunzip); }
void BM_Gzip9(benchmark::State& state) { measure(state, run_gzip9); }

void BM_KrmPack(benchmark::State& state) {
  measure(state, run_pack);
  const Set& s = fixture().sets[state.range(0)];
  state.counters["packed"] = static_cast<double>(s.packed.size());
  state.counters["greedy"] = static_cast<double>(s.greedy_size);
  state.counters["gzip9"] = static_cast<double>(s.gzip_size);
}

BENCHMARK(BM_Decomp)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipDecompress)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrmPack)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gzip9)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The summary: the programs against gzip --------------------------------

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (!shell(command)) {
    std::fprintf(stderr, "bench_decomp: failed: %s\n", command.c_str());
    std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Race {
  double ours;   // median seconds
  double ratio;  // median of the pairs' other / ours: how many times as fast
};

// 11 runs of each in turns, both pinned to the core this program runs on.
Race alternate(const std::string& ours, const std::string& other) {
  const std::string pin = "taskset -c " + std::to_string(sched_getcpu()) + " ";
  std::vector<double> a, ratios;
  for (int k = 0; k < 11; ++k) {
    const double x = seconds_of(pin + ours);
    const double y = seconds_of(pin + "sh -c '" + other + "'");
    a.push_back(x);
    ratios.push_back(y / x);
  }
  return {median(a), median(ratios)};
}

// The clock: a chain of dependent adds takes one cycle each.
double clock_hz() {
  constexpr std::uint64_t kAdds = 400'000'000;
  std::uint64_t x = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < kAdds; i += 8) {
    asm volatile(
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
        : "+r"(x));
  }
  return static_cast<double>(kAdds) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Cycles of one load whose address comes from the load before, within the
// first-level cache (the tree's arrays fit there).
double load_cycles(double hz) {
  std::vector<std::uint32_t> next(2048);
  std::iota(next.begin(), next.end(), 0u);
  std::shuffle(next.begin() + 1, next.end(), std::mt19937(1));
  std::vector<std::uint32_t> ring(next.size());
  for (std::size_t k = 0; k < next.size(); ++k) ring[next[k]] = next[(k + 1) % next.size()];
  constexpr int kLoads = 100'000'000;
  std::uint32_t at = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kLoads; ++k) at = ring[at];
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(at);
  return seconds * hz / kLoads;
}

// Cycles a branch costs when its way is random rather than always the same.
double miss_cycles(double hz) {
  constexpr int kBranches = 50'000'000;
  std::vector<std::uint8_t> random(1 << 16), same(1 << 16, 1);
  std::mt19937 rng(2);
  for (auto& b : random) b = rng() & 1;
  std::uint32_t sink[64] = {};
  const auto time = [&](const std::vector<std::uint8_t>& ways) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kBranches; ++k) {
      if (ways[k & 0xFFFF]) sink[k & 63] = static_cast<std::uint32_t>(k);  // a store: never made a select
    }
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double extra = time(random) - time(same);
  return extra * hz / (kBranches / 2.0);  // half of the random ways are mispredicted
}

void summary() {
  const Fixture& fx = fixture();
  const std::string krmpack = KRMPACK_BIN;
  const double hz = clock_hz();
  const double load = load_cycles(hz);
  const double miss = miss_cycles(hz);
  std::printf("\nSummary: medians of 11 alternating runs of krmpack and gzip, one core (taskset).\n");
  std::printf("Clock %.2f GHz (a chain of dependent adds); a dependent load %.1f cycles, a branch miss %.1f.\n",
              hz / 1e9, load, miss);
  std::printf("%-11s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "", "unpack/", "pack/", "packed/", "cycles/", "cycles/",
              "floor", "levels/", "links/", "bytes/");
  std::printf("%-11s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "corpus", "gzip -dc", "gzip -9", "greedy", "byte",
              "symbol", "/symbol", "symbol", "symbol", "symbol");
  for (const Set& s : fx.sets) {
    const std::string in = fx.path(s).string(), pk = fx.path(s, ".pk").string(), out = (fx.dir / "out").string();
    const Race unpack = alternate(krmpack + " -f unpack " + pk + " " + out, "gzip -dc " + in + ".gz > " + out);
    const Race pack = alternate(krmpack + " -f pack " + in + " " + out, "gzip -9 -c " + in + " > " + out);
    const double symbols = static_cast<double>(s.shape.symbols);
    const double levels = static_cast<double>(s.shape.levels) / symbols;
    const double links = static_cast<double>(s.shape.links) / symbols;
    const double steps = 1 + static_cast<double>(s.shape.below_top) / symbols + links;
    const double cycles = unpack.ours * hz;
    std::printf("%-11s %9.3f %9.3f %9.3f %9.1f %9.1f %9.1f %9.2f %9.2f %9.2f\n", s.name, unpack.ratio, pack.ratio,
                static_cast<double>(s.packed.size()) / static_cast<double>(s.greedy_size),
                cycles / static_cast<double>(s.data.size()), cycles / symbols, load * steps + miss, levels, links,
                static_cast<double>(s.data.size()) / symbols);
  }
  std::printf(
      "unpack/gzip -dc and pack/gzip -9: speed as a share of gzip's (above 1 is faster).\n"
      "packed/greedy: packed size over the greedy parse's with the same coder.\n"
      "cycles: the krmpack process, start to end, at the measured clock.\n"
      "floor: one dependent load for the first six levels (the widest lookup), one per further level\n"
      "walked down and one per parent link climbed from the first node that moves, and one branch miss\n"
      "where the walk ends (a code's length is known only once it is read); nothing else (no copying, no\n"
      "counting beyond the chain): each symbol's chain, which no order of work shortens, as the next\n"
      "symbol's walk needs the tree this one leaves.\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::RunSpecifiedBenchmarks() > 0) summary();
  std::error_code error;
  fs::remove_all(fixture().dir, error);
  benchmark::Shutdown();
  return 0;
}
