#!/usr/bin/env bash
# The man pages are built the same on any day: the footer carries the date
# of SOURCE_DATE_EPOCH, else the release date (the latest entry of
# packaging/changelog), and two builds under other names and file times
# give the same bytes, roff and gzip.
# Usage: reproducible_test.sh SOURCE SCDOC
set -euo pipefail
source=$1 scdoc=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/plv3_man_XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
changelog=$source/packaging/changelog
release=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)

# build PAGE-TAG [SOURCE_DATE_EPOCH [SOURCE_TIME]]: the page PAGE built from a copy
# of its source with that file time, into $work/PAGE-TAG.1 and .1.gz
build() {
  local name=$1 page=${1%-*}
  cp "$source/man/$page.1.scd" "$work/$name.scd"
  touch -d "${3:-now}" "$work/$name.scd"
  if [ -n "${2:-}" ]; then
    SOURCE_DATE_EPOCH=$2 sh "$source/man/build_page.sh" "$scdoc" "$changelog" "$work/$name.scd" "$work/$name.1"
  else
    env -u SOURCE_DATE_EPOCH sh "$source/man/build_page.sh" "$scdoc" "$changelog" "$work/$name.scd" "$work/$name.1"
  fi
}
footer() { awk -F'"' '/^\.TH / {print $6}' "$1"; }

for page in plv3-install skincomp krmpack mkmedium; do
  build "$page-release" "" "2001-02-03"
  build "$page-again" "" "now"
  build "$page-epoch" 86400
  [ "$(footer "$work/$page-release.1")" = "$release" ] ||
    fail "$page.1: footer date $(footer "$work/$page-release.1"), not the release's $release"
  [ "$(footer "$work/$page-epoch.1")" = 1970-01-02 ] ||
    fail "$page.1 with SOURCE_DATE_EPOCH=86400: footer date $(footer "$work/$page-epoch.1")"
  for suffix in 1 1.gz; do
    cmp -s "$work/$page-release.$suffix" "$work/$page-again.$suffix" || fail "$page.$suffix differs between two builds"
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "the man pages carry the release date $release or SOURCE_DATE_EPOCH's and build the same twice"
