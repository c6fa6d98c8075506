#!/usr/bin/env bash
# Builds everything and runs all tests: the normal build, the ASan + UBSan
# build, and the fuzz targets for a bounded time each, each with its preset
# of CMakePresets.json (native, web, asan, fuzz; Ninja).
#   FUZZ_SECONDS   seconds per fuzz target (default 30; 0 skips fuzzing)
#   JOBS           parallel build and test jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}

echo "== formatting"
bash tools/format.sh --check
echo "== layers"
bash tools/check_layers.sh
echo "== build"
bash tools/configure.sh native
cmake --build --preset native -j "$jobs"
echo "== tests"
ctest --preset native -j "$jobs"

echo "== the page in a browser"
if command -v emcc > /dev/null && command -v chromium > /dev/null && command -v npm > /dev/null; then
  JOBS=$jobs bash web/build.sh
  timeout 300 node web/page_test.mjs --build build-web --native build
else
  echo "-- skipped: emscripten, chromium or npm is not installed and tools/deps.sh could not install it"
fi

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
bash tools/configure.sh asan
cmake --build --preset asan -j "$jobs"
echo "== tests with sanitizers"
ctest --preset asan -j "$jobs"

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  bash tools/configure.sh fuzz
  cmake --build --preset fuzz -j "$jobs"
  mkdir -p build-fuzz/corpus build-fuzz/logs
  for target in build-fuzz/fuzz/*/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    src=fuzz/$(basename "$(dirname "$target")")
    extra=()
    [ -f "$src/$name.dict" ] && extra+=(-dict="$src/$name.dict")
    [ -f "$src/${name#fuzz_}.dict" ] && extra+=(-dict="$src/${name#fuzz_}.dict")
    mkdir -p "build-fuzz/corpus/$name"
    seeds=()
    [ -d "$src/corpus" ] && seeds+=("$src/corpus")
    echo "-- $name"
    log=build-fuzz/logs/$name.log
    # The writable corpus comes first, so the checked-in seeds stay as they are.
    if ! "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${extra[@]}" "build-fuzz/corpus/$name" "${seeds[@]}" > "$log" 2>&1; then
      tail -n 60 "$log"
      echo "-- $name failed; its whole output is in $log" >&2
      exit 1
    fi
    # The closing statistics, not the recommended dictionary libFuzzer prints before them.
    grep -E '^#[0-9]+[[:space:]]+DONE |^Done [0-9]+ runs|^stat::' "$log"
    # Its speed: runs over seconds, from libFuzzer's closing line.
    awk -v name="$name" '/^Done [0-9]+ runs in [0-9]+ second/ {
      printf "%s: %.0f runs a second\n", name, $2 / ($5 > 0 ? $5 : 1) }' "$log"
  done
fi
echo "== all tests passed"
