#!/bin/sh
# Builds the man page OUT (roff, for man -l) and OUT.gz (gzip -9n, as
# installed) from the scdoc source SOURCE. The footer's date is that of
# SOURCE_DATE_EPOCH, else the release date (the latest entry of the Debian
# changelog CHANGELOG), so the same sources always give the same bytes.
#   build_page.sh SCDOC CHANGELOG SOURCE OUT
set -eu
scdoc=$1 changelog=$2 source=$3 out=$4
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
"$scdoc" < "$source" > "$out.new"
gzip -9n -c "$out.new" > "$out.gz.new"
mv "$out.new" "$out"
mv "$out.gz.new" "$out.gz"
