// Compile speed on a description of 8 MiB: in memory, and the program in both report modes
// against `cat` of the same file to /dev/null.
//
//   bench_skincomp --write-description FILE   writes the description and ends
//   (bench/skincomp/detail_ratio.sh times the program on it).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "skincomp.h"

// Measures how fast one generated description of at most 8 MiB is compiled, by a direct call and
// by running the program as a child process, with `cat` as the baseline for starting a process and
// reading the file. The text is built once and shared by the benchmarks; the child processes read
// it from a temporary file written on first use. main removes that file, which has to stay behind
// the last run.
extern char** environ;

namespace {

constexpr std::size_t kDescriptionBytes = 8u << 20;

// Many items of every kind, image maps included, in all four sections, as many as fit in
// kDescriptionBytes.
const std::string& description() {
  static const std::string text = [] {
    // Rows of 17 and 20 digits in groups of unequal length; repeated four times below, the pair
    // gives each item eight rows.
    const std::string map_rows = "0110 1001 11110000 1\r\n1111111111111111 0000\r\n";
    const std::string middle = "<Bitmap>\r\n[BGColor]\r\n1\r\n<Button>\r\n[Coor]\r\n5,6\r\n<Mouse>\r\n";
    const std::string last = "<Icon>\r\n";
    std::string skin, icons;
    for (int i = 0;; ++i) {
      std::string skin_item = "# item " + std::to_string(i) +
                              "\r\n[Spacing]\r\n1,2,300,-1\r\n[BGColor]\r\n$0E\r\n"
                              "[Coor]\r\n10, 20,-1,$100\r\n[HRBG]\r\n";
      for (int r = 0; r < 4; ++r) skin_item += map_rows;
      skin_item += "<HRBG>\r\n";
      std::string icon_item = "[Coor]\r\n" + std::to_string(i) + ",2,3,4\r\n[Command]\r\n-$10\r\nskipped line\r\n";
      // The test counts the fixed parts too and comes before the append, so the joined text never
      // passes kDescriptionBytes and both halves hold the same number of items.
      if (skin.size() + icons.size() + skin_item.size() + icon_item.size() + middle.size() + last.size() >
          kDescriptionBytes) {
        break;
      }
      skin += skin_item;
      icons += icon_item;
    }
    return skin + middle + icons + last;
  }();
  return text;
}

const std::string& description_file() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_skincomp_" + std::to_string(getpid()) + ".txt";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // a child process opens the path.
    std::ofstream(p, std::ios::binary) << description();
    return p;
  }();
  return path;
}

// Runs a program with its standard output thrown away.
void run_program(benchmark::State& state, std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers lead into args, so its strings must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  // posix_spawn reports failure by a nonzero result and then leaves no pid to wait for, so waitpid
  // must come second. Death by a signal counts as failure, like a nonzero exit.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    state.SkipWithError("program failed");
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_CompileInMemory(benchmark::State& state) {
  const std::string& text = description();
  for (auto _ : state) {
    std::vector<unsigned char> compiled;
    skincomp::Console con;
    int rc =
        skincomp::CompileText({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, false, compiled, con);
    if (rc != 0) state.SkipWithError("compilation failed");
    benchmark::DoNotOptimize(compiled.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Argument 1: the detailed report ("/n").
void BM_SkincompProgram(benchmark::State& state) {
  const std::string out = description_file() + ".skn";
  std::vector<std::string> args = {SKINCOMP_BIN, description_file(), out};
  if (state.range(0)) args.insert(args.begin() + 1, "/n");
  for (auto _ : state) run_program(state, args);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * description().size()));
  std::remove(out.c_str());
}

void BM_CatToDevNull(benchmark::State& state) {
  for (auto _ : state) run_program(state, {"/bin/cat", description_file()});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * description().size()));
}

BENCHMARK(BM_CompileInMemory)->Unit(benchmark::kMillisecond);
// Real time, because the work is done in a child process, which this process's own CPU time leaves
// out.
BENCHMARK(BM_SkincompProgram)->ArgName("detailed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--write-description") {
    std::ofstream f(argv[2], std::ios::binary);
    f << description();
    // Flushing here lets a failed write, such as on a full disk, reach the exit status; the
    // destructor would drop it.
    return f.flush() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // If no benchmark asked for the file, this call first writes it and then removes it.
  std::remove(description_file().c_str());
  benchmark::Shutdown();
  return 0;
}
