#!/bin/sh
# Peak memory of `mkmedium --picture` for the largest pictures it takes and
# for hostile ones: square, wide and tall pictures at the size limit, a
# header that claims 16000 x 16000 pixels, and a text chunk that claims
# 2 GiB. Pictures are made with netpbm; each run's maximum resident set
# comes from GNU time (/usr/bin/time -v). The goal is under 200 MB for any
# input file.
#
#   bench/mkmedium/picture_memory.sh [BUILD]
#
# BUILD defaults to build/ of this checkout.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
mkmedium=$build/tools/mkmedium
[ -x "$mkmedium" ] || { echo "picture_memory: no program $mkmedium (build it first)" >&2; exit 2; }
for tool in /usr/bin/time ppmmake pnmtopng; do
  command -v "$tool" >/dev/null || { echo "picture_memory: $tool is needed (Debian packages time, netpbm)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
for size in 8192x8192 8192x6144 6144x8192 8192x1 1x8192; do
  ppmmake rgb:30/80/c0 "${size%x*}" "${size#*x}" | pnmtopng -compression 1 >"$work/$size.png"
done
# The signature and header of a 16000 x 16000 picture, cut off there.
ppmmake black 16000 16000 2>/dev/null | pnmtopng 2>/dev/null | head -c 33 >"$work/claims_16000x16000.png" || true
# A 4 x 4 picture's header, then a text chunk whose length field says 2 GiB.
ppmmake black 4 4 | pnmtopng | head -c 33 >"$work/claims_2GiB_chunk.png"
printf '\177\377\377\377tEXtComment\000words' >>"$work/claims_2GiB_chunk.png"

printf '%-26s %10s %6s\n' picture 'peak KiB' exit
for png in "$work"/*.png; do
  rm -rf "$work/m"
  code=0
  /usr/bin/time -v -o "$work/time" "$mkmedium" "$work/m" --picture "$png" 2>/dev/null || code=$?
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  printf '%-26s %10s %6s\n' "$(basename "$png" .png)" "$peak" "$code"
done
