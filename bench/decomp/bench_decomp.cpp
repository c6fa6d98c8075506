// Decomp and krm_pack beside gzip -dc and gzip -9 on the same data, and the
// packed size beside a plain greedy longest-match encoder of the format.
//
// Data: KRM_BENCH_TEXT and KRM_BENCH_BINARY name the files (their first
// 4 MB are used); by default the C++ library headers of g++ 12, joined, and
// the cmake program. After the runs a summary gives the ratios, from runs of
// both programs in turns.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DECOMP.h"
#include "dos_host.h"
#include "krmpack_core.h"
#include "machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSize = 4 << 20;

Bytes ReadFile(const fs::path& path, std::size_t most) {
  std::ifstream in(path, std::ios::binary);
  Bytes data(std::istreambuf_iterator<char>(in), {});
  data.resize(std::min(data.size(), most));
  return data;
}

void WriteFile(const fs::path& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes TextData() {
  if (const char* path = std::getenv("KRM_BENCH_TEXT")) return ReadFile(path, kSize);
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator("/usr/include/c++/12")) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  Bytes data;
  for (const auto& f : files) {
    const Bytes part = ReadFile(f, kSize - data.size());
    data.insert(data.end(), part.begin(), part.end());
    if (data.size() == kSize) break;
  }
  return data;
}

Bytes BinaryData() {
  const char* path = std::getenv("KRM_BENCH_BINARY");
  return ReadFile(path ? path : "/usr/bin/cmake", kSize);
}

// A plain greedy encoder: at each byte the longest match (the nearest of
// that length, searched exhaustively), else a literal.
Bytes GreedyPack(const Bytes& data) {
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

struct Set {
  const char* name;
  Bytes data;
  Bytes packed;
  std::size_t greedy_size = 0;
  std::size_t gzip_size = 0;
};

struct Fixture {
  fs::path dir;
  std::vector<Set> sets;
};

Fixture& Data() {
  static Fixture f = [] {
    Fixture fx;
    char pattern[] = "/tmp/bench_decomp_XXXXXX";
    fx.dir = mkdtemp(pattern);
    fx.sets.push_back({"text", TextData(), {}});
    fx.sets.push_back({"binary", BinaryData(), {}});
    for (Set& s : fx.sets) {
      s.packed = krm_pack(s.data.data(), s.data.size());
      s.greedy_size = GreedyPack(s.data).size();
      WriteFile(fx.dir / s.name, s.data);
      WriteFile(fx.dir / (std::string(s.name) + ".pk"), s.packed);
      const std::string gz = (fx.dir / s.name).string();
      if (std::system(("gzip -9 -c " + gz + " > " + gz + ".gz").c_str()) != 0) std::abort();
      s.gzip_size = fs::file_size(gz + ".gz");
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

// The four timed operations on one set; false when one failed.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool RunDecomp(const Set& s) {
  const std::string source = std::string("C:\\") + s.name + ".pk";
  return Decomp(25, 364, 112, 5, source.c_str(), "C:\\OUT") == DECOMP_OK;
}

// Like Decomp, gzip -dc writes its output into a file of the same folder.
bool RunGunzip(const Set& s) {
  return Shell("gzip -dc " + (Data().dir / s.name).string() + ".gz > " + (Data().dir / "OUT.GZ").string());
}

bool RunPack(const Set& s) { return !krm_pack(s.data.data(), s.data.size()).empty(); }

bool RunGzip9(const Set& s) { return Shell("gzip -9 -c " + (Data().dir / s.name).string() + " > /dev/null"); }

using Operation = bool (*)(const Set&);

void Measure(benchmark::State& state, Operation operation) {
  const Set& s = Data().sets[state.range(0)];
  for (auto _ : state) {
    if (!operation(s)) state.SkipWithError("the operation failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
  state.SetLabel(s.name);
}

void BM_Decomp(benchmark::State& state) { Measure(state, RunDecomp); }
void BM_GzipDecompress(benchmark::State& state) { Measure(state, RunGunzip); }
void BM_Gzip9(benchmark::State& state) { Measure(state, RunGzip9); }

void BM_KrmPack(benchmark::State& state) {
  Measure(state, RunPack);
  const Set& s = Data().sets[state.range(0)];
  state.counters["packed"] = static_cast<double>(s.packed.size());
  state.counters["greedy"] = static_cast<double>(s.greedy_size);
  state.counters["gzip9"] = static_cast<double>(s.gzip_size);
}

BENCHMARK(BM_Decomp)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipDecompress)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrmPack)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gzip9)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

double Seconds(Operation operation, const Set& s) {
  const auto start = std::chrono::steady_clock::now();
  if (!operation(s)) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How many times as fast as `other` `ours` is on the set: the best of runs
// taken in turns on one core (gzip inherits the affinity), so that both meet
// the machine at the same speed; on a shared host it drifts within seconds
// and from core to core.
double SpeedRatio(Operation ours, Operation other, const Set& s) {
  cpu_set_t all, one;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  constexpr int kRounds = 7;
  double best_ours = 1e9, best_other = 1e9;
  for (int k = 0; k < kRounds; ++k) {
    best_ours = std::min(best_ours, Seconds(ours, s));
    best_other = std::min(best_other, Seconds(other, s));
  }
  sched_setaffinity(0, sizeof all, &all);
  return best_other / best_ours;
}

void Summary() {
  std::printf("\nSummary, best of runs in turns (targets: decode >= 0.33 of gzip -dc, pack >= 0.5 of gzip -9,"
              " >= 3 %% smaller than greedy)\n");
  for (const Set& s : Data().sets) {
    const double gain = 100.0 * (1.0 - static_cast<double>(s.packed.size()) / static_cast<double>(s.greedy_size));
    std::printf("%-7s %zu bytes: decode %.2f x gzip -dc; pack %.2f x gzip -9; "
                "packed %zu, greedy %zu (%.2f %% smaller), gzip -9 %zu\n",
                s.name, s.data.size(), SpeedRatio(RunDecomp, RunGunzip, s), SpeedRatio(RunPack, RunGzip9, s),
                s.packed.size(), s.greedy_size, gain, s.gzip_size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::RunSpecifiedBenchmarks() > 0) Summary();
  std::error_code error;
  fs::remove_all(Data().dir, error);
  benchmark::Shutdown();
  return 0;
}
