#!/usr/bin/env bash
# Builds the Debian package of the build tree BUILD, checks it with Debian's
# lintian (no error or warning), unpacks it with dpkg -x into a staging root
# and runs the programs installed there: each one's
# version or help, skincomp on the installed example skin, a headless
# installation from a medium that mkmedium writes, checked with krmpack, and
# one from a floppy image of a medium of the user's own product, icons and
# picture.
# Usage: package_test.sh SOURCE BUILD VERSION
set -euo pipefail
source=$1 build=$2 version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/plv3_package_XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect WHAT EXPECTED ACTUAL
expect() { [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/out/plv3-install_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The control fields.
expect Package plv3-install "$(dpkg-deb -f "$deb" Package)"
expect Version "$version" "$(dpkg-deb -f "$deb" Version)"
expect Recommends mtools "$(dpkg-deb -f "$deb" Recommends)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer field"

# Every file the package holds.
expected_files="./usr/bin/krmpack
./usr/bin/mkmedium
./usr/bin/plv3-install
./usr/bin/skincomp
./usr/share/doc/plv3-install/NOTICE
./usr/share/doc/plv3-install/README.md
./usr/share/doc/plv3-install/changelog.gz
./usr/share/doc/plv3-install/copyright
./usr/share/doc/plv3-install/skincomp/README.md
./usr/share/doc/plv3-install/skincomp/examples/example.skn
./usr/share/doc/plv3-install/skincomp/examples/example.txt
./usr/share/man/man1/krmpack.1.gz
./usr/share/man/man1/mkmedium.1.gz
./usr/share/man/man1/plv3-install.1.gz
./usr/share/man/man1/skincomp.1.gz"
expect "files" "$expected_files" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"

# Debian's checks: any error (E:) or warning (W:) fails; notes (I:) are shown.
if command -v lintian > /dev/null; then
  set +e
  # Its own temporary files go into the test's folder, which goes at the end.
  mkdir -p "$work/tmp"
  TMPDIR="$work/tmp" lintian --info --fail-on error,warning "$deb" > "$work/lintian" 2>&1
  code=$?
  set -e
  grep '^I: ' "$work/lintian" || true
  tags=$(grep -E '^(E|W): ' "$work/lintian" || true)
  while read -r line; do [ -z "$line" ] || fail "lintian: $line"; done <<< "$tags"
  [ "$code" -eq 0 ] || [ -n "$tags" ] || fail "lintian exited with $code: $(cat "$work/lintian")"
else
  fail "lintian is not installed (tools/deps.sh installs it)"
fi

root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin

# Each shared library a program needs comes from a package in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
for program in "$bin"/*; do
  for lib in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
    owner=$(dpkg -S "*/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || { fail "$lib of $(basename "$program") belongs to no package"; continue; }
    [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
      fail "$(basename "$program") needs $lib of $owner, which Depends lacks: $depends"
  done
done

# The man pages are roff for their programs, compressed as gzip -9n does
# (no name, no time, best compression), and name the maintainer for bugs.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
for page in plv3-install skincomp krmpack mkmedium; do
  file=$root/usr/share/man/man1/$page.1.gz
  zcat "$file" | grep -q "^\.TH \"$page\" \"1\"" || fail "$page.1.gz has no title line for $page"
  expect "$page.1.gz: gzip flags, time and extra flags" "00 00 00 00 00 02" \
    "$(od -An -tx1 -j3 -N6 "$file" | xargs)"
  address=${maintainer#*<} address=${address%>}
  zcat "$file" | sed 's/\\&//g' | grep -qF "$address" || fail "$page.1.gz does not name $address for bugs"
done
expect "changelog.gz" "$(cat "$source/packaging/changelog")" \
  "$(zcat "$root/usr/share/doc/plv3-install/changelog.gz")"

# Version and help: program, arguments, exit code, and a pattern for the
# first line of stdout (_ stands for a blank).
while read -r program args code first; do
  set +e
  out=$("$bin/$program" $args 2> "$work/err")
  got=$?
  set -e
  expect "$program $args: exit code" "$code" "$got"
  line=$(head -n 1 <<< "$out")
  # shellcheck disable=SC2053  # the right side is a pattern
  [[ ${line,,} == ${first//_/ } ]] || fail "$program $args: first line [$line] is not like [${first//_/ }]"
  expect "$program $args: stderr" "" "$(cat "$work/err")"
done <<CASES
plv3-install --version 0 plv3-install_$version
plv3-install -h 0 usage:_plv3-install_[[]host_options]
skincomp --version 0 skincomp_$version
krmpack --version 0 krmpack_$version
krmpack --help 0 usage:_krmpack_*
mkmedium --version 0 mkmedium_$version
CASES

# The example skin description, compiled as in the docs, is the docs' compiled file.
examples=$root/usr/share/doc/plv3-install/skincomp/examples
"$bin/skincomp" "$examples/example.txt" "$work/example.skn" > /dev/null || fail "skincomp failed"
cmp -s "$examples/example.skn" "$work/example.skn" || fail "the compiled example differs from example.skn"

# A medium from the installed mkmedium, installed headless with the defaults.
"$bin/mkmedium" "$work/medium" || fail "mkmedium failed"
mkdir "$work/c"
printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' > "$work/c/AUTOEXEC.BAT"
printf 'key Alt+S\n' > "$work/session.txt"
set +e
(cd "$work" && "$bin/plv3-install" --headless --script session.txt --drive A=medium --drive C=c --cd 'A:\' \
  > "$work/console" 2> "$work/err")
code=$?
set -e
expect "install: exit code" 1 "$code"
expect "install: console" "The installation program ended successfully.         " "$(cat "$work/console")"
expect "install: stderr" "" "$(cat "$work/err")"
expect "installed files" "EINSTELL.KRX KRM.BAT KRM_AICO PLAVORK3.DOC PLAVORK3.EXE RESOURCE.KRX WAIT.COM" \
  "$(cd "$work/c/PLV3" && echo *)"
for name in KRM.BAT PLAVORK3.EXE RESOURCE.KRX WAIT.COM PLAVORK3.DOC; do
  "$bin/krmpack" unpack "$work/medium/${name%?}~" "$work/$name" || fail "krmpack unpack ${name%?}~"
  cmp -s "$work/$name" "$work/c/PLV3/$name" || fail "installed $name differs from the medium's"
done
diff -r "$work/medium/KRM_AICO" "$work/c/PLV3/KRM_AICO" > /dev/null || fail "installed icons differ from the medium's"
expect "AUTOEXEC.BAT" "$(printf '@ECHO OFF\r\nPATH C:\\PLV3;C:\\DOS\r')" "$(cat "$work/c/AUTOEXEC.BAT")"

# The user's own product, icons and picture, written as a floppy image by the
# installed mkmedium and installed from that image alone.
own=$work/own
mkdir -p "$own/product" "$own/icons" "$own/c" "$own/tmp"
for name in KRM.BAT PLAVORK3.EXE RESOURCE.KRX WAIT.COM PLAVORK3.DOC; do
  printf 'My own %s\r\n' "$name" > "$own/product/$name"
done
printf 'MY SETTINGS%0100d' 0 > "$own/product/EINSTELL.KRX"
printf 'first icon' > "$own/icons/first.ico"
printf 'second icon' > "$own/icons/SECOND.ICO"
ppmmake rgb:20/60/a0 800 600 | pnmtopng > "$own/back.png"
"$bin/mkmedium" --product "$own/product" --icons "$own/icons" --picture "$own/back.png" \
  --image "$own/medium.img" "$own/medium" || fail "mkmedium of the own product failed"
rm -rf "$own/medium"
set +e
(cd "$own" && TMPDIR=$own/tmp "$bin/plv3-install" --headless --script "$work/session.txt" \
  --drive A=medium.img --drive C=c --cd 'A:\' > "$work/console" 2> "$work/err")
code=$?
set -e
expect "install from the image: exit code" 1 "$code"
expect "install from the image: console" "The installation program ended successfully.         " "$(cat "$work/console")"
expect "install from the image: stderr" "" "$(cat "$work/err")"
for name in KRM.BAT PLAVORK3.EXE RESOURCE.KRX WAIT.COM PLAVORK3.DOC; do
  cmp -s "$own/product/$name" "$own/c/PLV3/$name" || fail "installed $name differs from the own product's"
done
# The installer writes the icon directory and its NUL at byte 21 of the settings.
{ head -c 21 "$own/product/EINSTELL.KRX"; printf 'C:\\PLV3\\KRM_AICO\0'; tail -c +39 "$own/product/EINSTELL.KRX"; } \
  > "$work/EINSTELL.KRX"
cmp -s "$work/EINSTELL.KRX" "$own/c/PLV3/EINSTELL.KRX" || fail "installed EINSTELL.KRX is not the own one with the icon directory"
expect "installed icons" "FIRST.ICO SECOND.ICO" "$(cd "$own/c/PLV3/KRM_AICO" && echo *)"
expect "FIRST.ICO" "first icon" "$(cat "$own/c/PLV3/KRM_AICO/FIRST.ICO")"
expect "SECOND.ICO" "second icon" "$(cat "$own/c/PLV3/KRM_AICO/SECOND.ICO")"
expect "the image's copy is removed" "" "$(ls -A "$own/tmp")"

[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
echo "the package installs and its programs run"
