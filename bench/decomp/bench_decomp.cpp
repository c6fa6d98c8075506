// Decomp and krm_pack beside gzip -dc and gzip -9 on the same data, and the
// packed size beside a plain greedy longest-match encoder of the format.
//
// Data: KRM_BENCH_TEXT and KRM_BENCH_BINARY name the files (their first
// 4 MB are used); by default the C++ library headers of g++ 12, joined, and
// the cmake program. After the runs a summary gives the ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
  krm_finder_init(finder, history, 1 << 30);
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

void Shell(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_Decomp(benchmark::State& state) {
  const Set& s = Data().sets[state.range(0)];
  const std::string source = std::string("C:\\") + s.name + ".pk";
  for (auto _ : state) {
    if (Decomp(25, 364, 112, 5, source.c_str(), "C:\\OUT") != DECOMP_OK) state.SkipWithError("Decomp failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
  state.SetLabel(s.name);
}

void BM_GzipDecompress(benchmark::State& state) {
  const Set& s = Data().sets[state.range(0)];
  const std::string file = (Data().dir / s.name).string() + ".gz";
  for (auto _ : state) Shell(state, "gzip -dc " + file + " > /dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
  state.SetLabel(s.name);
}

void BM_KrmPack(benchmark::State& state) {
  const Set& s = Data().sets[state.range(0)];
  std::size_t size = 0;
  for (auto _ : state) size = krm_pack(s.data.data(), s.data.size()).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
  state.counters["packed"] = static_cast<double>(size);
  state.counters["greedy"] = static_cast<double>(s.greedy_size);
  state.counters["gzip9"] = static_cast<double>(s.gzip_size);
  state.SetLabel(s.name);
}

void BM_Gzip9(benchmark::State& state) {
  const Set& s = Data().sets[state.range(0)];
  const std::string file = (Data().dir / s.name).string();
  for (auto _ : state) Shell(state, "gzip -9 -c " + file + " > /dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.data.size()));
  state.SetLabel(s.name);
}

BENCHMARK(BM_Decomp)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipDecompress)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrmPack)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gzip9)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the speeds for the summary, by names such as "BM_Decomp/0/real_time".
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) speed[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> speed;
};

void Summary(const Reporter& reporter) {
  const auto speed = [&](const char* name, int set) {
    const std::string prefix = std::string(name) + "/" + std::to_string(set) + "/";
    const auto it = reporter.speed.lower_bound(prefix);
    return it == reporter.speed.end() || it->first.rfind(prefix, 0) != 0 ? 0.0 : it->second;
  };
  std::printf("\nSummary (targets: decode >= 0.33 of gzip -dc, pack >= 0.5 of gzip -9, >= 3 %% smaller than greedy)\n");
  for (int k = 0; k < 2; ++k) {
    const Set& s = Data().sets[k];
    const double gain = 100.0 * (1.0 - static_cast<double>(s.packed.size()) / static_cast<double>(s.greedy_size));
    std::printf("%-7s %zu bytes: decode %.1f MB/s = %.2f x gzip -dc; pack %.1f MB/s = %.2f x gzip -9; "
                "packed %zu, greedy %zu (%.2f %% smaller), gzip -9 %zu\n",
                s.name, s.data.size(), speed("BM_Decomp", k) / 1e6,
                speed("BM_Decomp", k) / std::max(1.0, speed("BM_GzipDecompress", k)), speed("BM_KrmPack", k) / 1e6,
                speed("BM_KrmPack", k) / std::max(1.0, speed("BM_Gzip9", k)), s.packed.size(), s.greedy_size, gain,
                s.gzip_size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!reporter.speed.empty()) Summary(reporter);
  std::error_code error;
  fs::remove_all(Data().dir, error);
  benchmark::Shutdown();
  return 0;
}
