#!/usr/bin/env bash
# Runs tools/demo.sh on the programs of the build folder BUILD, headless or
# in a window under Xvfb where xdotool presses Alt+S, and checks that it
# exits 0 with the product installed and AUTOEXEC.BAT extended.
# Usage: demo_test.sh SOURCE BUILD headless|window
set -euo pipefail
source=$1 build=$2 mode=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/plv3_demo_XXXXXX")
xvfb=
cleanup() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2> /dev/null; wait "$xvfb" 2> /dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
export DEMO_BUILD=$build DEMO_OUT=$work/out

if [ "$mode" = headless ]; then
  set +e
  CI=true bash "$source/tools/demo.sh" > "$work/log" 2>&1
  code=$?
  set -e
  program_dir=$work/out/C/PLV3/DEMO dos_dir='C:\PLV3\DEMO' icons=
else
  for tool in Xvfb xdotool; do
    command -v "$tool" > /dev/null || { echo "$tool is needed"; exit 77; }
  done
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -r 3> "$work/display" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  export ASAN_OPTIONS=detect_leaks=0  # the window library's own allocations
  # Without it the audio library makes a pulse-* folder in the temp folder.
  mkdir "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime
  env -u CI bash "$source/tools/demo.sh" --scale 1 > "$work/log" 2>&1 &
  demo=$!
  # The only window on this fresh X server is the installer's.
  window=$(timeout 30 xdotool search --sync --onlyvisible --name . | head -n 1) || true
  [ -n "$window" ] || { cat "$work/log" >&2; echo "FAIL: no window" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key --window "$window" alt+s
  # Once the program has ended the window may wait for a key.
  for _ in $(seq 120); do
    kill -0 "$demo" 2> /dev/null || break
    sleep 0.5
    xdotool key --window "$window" space 2> /dev/null || true
  done
  set +e
  wait "$demo"
  code=$?
  set -e
  program_dir=$work/out/C/PLV3 dos_dir='C:\PLV3' icons=" KRM_AICO"
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
[ "$code" -eq 0 ] || fail "demo.sh exited with $code"
expected_files="EINSTELL.KRX KRM.BAT$icons PLAVORK3.DOC PLAVORK3.EXE RESOURCE.KRX WAIT.COM"
[ "$(cd "$program_dir" 2> /dev/null && echo *)" = "$expected_files" ] || fail "$program_dir does not hold the product"
[ "$(cat "$work/out/C/AUTOEXEC.BAT")" = "$(printf '@ECHO OFF\r\nPROMPT $P$G\r\nPATH %s;C:\\DOS\r' "$dos_dir")" ] ||
  fail "AUTOEXEC.BAT: $(cat -A "$work/out/C/AUTOEXEC.BAT")"
grep -qxF "Installed into $dos_dir (drive C: is the folder $work/out/C)." "$work/log" || fail "no closing note"
[ "$failures" -eq 0 ] || { cat "$work/log" >&2; exit 1; }
echo "demo.sh installed into $dos_dir and exited 0"
