#!/bin/sh
# Time of the detailed report against the brief one: runs `skincomp /n DESC OUT` and
# `skincomp DESC OUT` alternately on bench_skincomp's description of 8 MiB, each pinned
# to one core with taskset, the console thrown away, and prints the median wall time of
# each and their ratio (the goal is at most 2).
#
#   bench/skincomp/detail_ratio.sh [BUILD_DIR] [RUNS] [CPU]
#
# BUILD_DIR defaults to build, RUNS to 11, CPU to the last core this shell may use.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-11}
skincomp=$build/skincomp/skincomp
bench=$build/bench/skincomp/bench_skincomp
for p in "$skincomp" "$bench"; do
  [ -x "$p" ] || { echo "detail_ratio: no program $p (build it first)" >&2; exit 2; }
done
command -v taskset >/dev/null || { echo "detail_ratio: taskset (util-linux) is needed" >&2; exit 2; }
cpu=${3:-$(taskset -cp $$ | sed 's/.*[,: -]//')}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$bench" --write-description "$work/desc.txt"

# Wall time of one run in microseconds; the run must succeed.
run() {
  start=$(date +%s%N)
  taskset -c "$cpu" "$skincomp" "$@" "$work/desc.txt" "$work/out.skn" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

run >/dev/null  # the description is in the page cache
i=0
while [ "$i" -lt "$runs" ]; do
  run /n >>"$work/detailed"
  run >>"$work/brief"
  i=$((i + 1))
done
detailed=$(median <"$work/detailed")
brief=$(median <"$work/brief")
echo "description: $(wc -c <"$work/desc.txt") bytes, $runs runs each on cpu $cpu"
echo "skincomp /n: $detailed us (median)"
echo "skincomp:    $brief us (median)"
awk -v d="$detailed" -v b="$brief" 'BEGIN { printf "skincomp /n time / skincomp time: %.2f (goal <= 2)\n", d / b }'
