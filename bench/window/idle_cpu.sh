#!/bin/sh
# CPU of the windowed program while it waits for the user, in each waiting
# state: the window tests' echo program in an empty polling loop (kbhit and
# mouse function 3, nothing else), and the installer on the demo medium
# while an input line is edited (the cursor blinks), while the install
# button is held down, and while the critical-error window waits. Starts
# Xvfb on a free display, brings the program into each state with xdotool,
# lets it settle, then counts its user + system CPU time over a few seconds.
#
#   bench/window/idle_cpu.sh [BUILD] [SECONDS]
#
# BUILD defaults to build/ of this checkout (targets window_echo,
# install_program and mkmedium). Prints the CPU of each state as a percentage
# of one core; the target is at most 1 %.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
seconds=${2:-10}
echo_program=$build/tests/window/window_echo
install=$build/install/install
mkmedium=$build/tools/mkmedium
work=$(mktemp -d)
xvfb=
pid=
stop_program() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  pid=
}
cleanup() {
  stop_program
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

for p in "$echo_program" "$install" "$mkmedium"; do
  [ -x "$p" ] || { echo "idle_cpu: no program $p (build targets window_echo, install_program, mkmedium)" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "idle_cpu: $tool is needed" >&2; exit 2; }
done

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

"$mkmedium" "$work/medium" >/dev/null

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)

# measure NAME: the CPU of the running program over the measuring time.
measure() {
  sleep 1  # frames shown, the program settled in its loop
  t0=$(ticks)
  sleep "$seconds"
  t1=$(ticks)
  awk -v name="$1" -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-36s %6.2f %% of one core (%d ticks of 1/%d s in %d s)\n", name ":", 100 * (b - a) / hz / s, b - a, hz, s }'
}

# The installer's window, scale 1, with the given extra options; waits for
# its form.
start_install() {
  mkdir -p "$work/c"
  rm -rf "$work/c/PLV3"
  "$install" --scale 1 --exit-at-end --drive "A=$work/medium" --drive "C=$work/c" "$@" 2>/dev/null &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
  xdotool windowfocus --sync "$window"
  sleep 1
}

click_at() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.2 click 1 sleep 0.5; }

WINDOW_ECHO_OUT=$work/echo "$echo_program" --scale 2 --exit-at-end &
pid=$!
while ! grep -q ready "$work/echo" 2>/dev/null; do sleep 0.1; done
measure "idle polling loop"
stop_program

start_install
click_at 100 131  # into the program directory line
measure "input line edited (cursor blinks)"
stop_program

start_install
xdotool mousemove --window "$window" 485 54 sleep 0.2 mousedown 1
measure "install button held down"
stop_program
xdotool mouseup 1

start_install --fault 'C:\PLV3=mkdir,critical=2'
click_at 485 54   # install: creating C:\PLV3 fails, the error window opens
xdotool mousemove --window "$window" 300 420
measure "critical-error window waits"
stop_program
