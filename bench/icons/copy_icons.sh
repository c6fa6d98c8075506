#!/bin/sh
# Time per icon of a headless installation: media with 1, 100, 1,000 and
# 10,000 icons (mkmedium --icons), each installed with Alt+S onto a fresh
# drive C: a few times. The time per icon of a medium is its median
# installation time less the median of the medium with one icon, divided by
# the icons beyond that one; it stays the same from the smallest to the
# largest medium when copying is linear in the icons (goal: within 1.5
# times).
#
#   bench/icons/copy_icons.sh [BUILD] [RUNS] [COUNTS]
#
# BUILD defaults to build/ of this checkout (targets install_exe and
# mkmedium), RUNS to 5, COUNTS to "100 1000 10000".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
counts=${3:-100 1000 10000}
install=$build/install/install
mkmedium=$build/tools/mkmedium
for p in "$install" "$mkmedium"; do
  [ -x "$p" ] || { echo "copy_icons: no program $p (build targets install_exe and mkmedium)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

# A medium with n icons of 766 bytes each in $work/m$n.
make_medium() {
  mkdir "$work/icons$1"
  head -c 766 /dev/urandom >"$work/icon"
  i=0
  while [ $i -lt "$1" ]; do
    i=$((i + 1))
    cp "$work/icon" "$work/icons$1/$(printf 'I%07d.ICO' $i)"
  done
  "$mkmedium" --icons "$work/icons$1" "$work/m$1" >/dev/null
  rm -rf "$work/icons$1"
}

# The median of RUNS installations of medium $1, in seconds.
median_install() {
  printf 'key Alt+S\n' >"$work/script"
  k=0
  while [ $k -lt "$runs" ]; do
    k=$((k + 1))
    rm -rf "$work/c" && mkdir "$work/c"
    start=$(date +%s%N)
    code=0
    "$install" --headless --script "$work/script" --drive "A=$work/m$1" --drive "C=$work/c" --cd 'A:\' \
      >/dev/null || code=$?
    end=$(date +%s%N)
    [ $code -eq 1 ] || { echo "copy_icons: the installation of $1 icons ended with $code" >&2; exit 1; }
    echo $((end - start))
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.6f\n", t[int((NR + 1) / 2)] / 1e9 }'
}

make_medium 1
base=$(median_install 1)
printf '%8s %10s %16s\n' icons seconds 'us per icon'
printf '%8s %10s %16s\n' 1 "$base" -
first=
last=
for n in $counts; do
  make_medium "$n"
  t=$(median_install "$n")
  per=$(awk -v t="$t" -v b="$base" -v n="$n" 'BEGIN { printf "%.2f", (t - b) / (n - 1) * 1e6 }')
  printf '%8s %10s %16s\n' "$n" "$t" "$per"
  [ -n "$first" ] || first=$per
  last=$per
done
awk -v f="$first" -v l="$last" 'BEGIN { printf "largest / smallest time per icon: %.2f (goal: at most 1.5)\n", l / f }'
