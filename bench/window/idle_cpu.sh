#!/bin/sh
# Idle CPU of the windowed program sitting in an empty polling loop
# (kbhit and mouse function 3, nothing else): starts Xvfb on a free display,
# runs the window tests' echo program in its window, lets it settle, then
# counts its user + system CPU time over a few seconds.
#
#   bench/window/idle_cpu.sh [PROGRAM] [SECONDS]
#
# PROGRAM defaults to build/tests/window/window_echo. Prints the CPU
# used as a percentage of one core; the target is at most 1 %.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../build/tests/window/window_echo}
seconds=${2:-10}
work=$(mktemp -d)
xvfb=
echo_pid=
cleanup() {
  [ -n "$echo_pid" ] && kill "$echo_pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

[ -x "$program" ] || { echo "idle_cpu: no program $program (build target window_echo)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "idle_cpu: Xvfb is needed" >&2; exit 2; }

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

WINDOW_ECHO_OUT=$work/echo "$program" --scale 2 &
echo_pid=$!
while ! grep -q ready "$work/echo" 2>/dev/null; do sleep 0.1; done
sleep 1  # first frames shown, the loop is idle

ticks() { awk '{ print $14 + $15 }' "/proc/$echo_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle polling loop in the window: %.2f %% of one core (%d ticks of 1/%d s in %d s)\n", 100 * (b - a) / hz / s, b - a, hz, s }'
