#!/usr/bin/env bash
# Builds everything and runs all tests: the normal build, the ASan + UBSan
# build, and the fuzz targets for a bounded time each.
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
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON > /dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the page in a browser"
if command -v emcc > /dev/null && command -v chromium > /dev/null && command -v npm > /dev/null; then
  JOBS=$jobs bash web/build.sh
  timeout 300 node web/page_test.mjs --build build-web --native build
else
  echo "-- skipped: emscripten, chromium or npm is not installed and tools/deps.sh could not install it"
fi

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DSANITIZE=ON -DBUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build build-asan -j "$jobs"
echo "== tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZ=ON -DWITH_SDL=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build-fuzz -j "$jobs"
  mkdir -p build-fuzz/corpus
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
    # The writable corpus comes first, so the checked-in seeds stay as they are.
    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "${extra[@]}" \
      "build-fuzz/corpus/$name" "${seeds[@]}" 2>&1 | tee "build-fuzz/corpus/$name.log" | tail -n 3
    # Its speed: runs over seconds, from libFuzzer's closing line.
    awk -v name="$name" '/^Done [0-9]+ runs in [0-9]+ second/ {
      printf "%s: %.0f runs a second\n", name, $2 / ($5 > 0 ? $5 : 1) }' "build-fuzz/corpus/$name.log"
  done
fi
echo "== all tests passed"
