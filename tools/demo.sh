#!/usr/bin/env bash
# Builds the installer and the demo medium, then runs the installer on it:
# in a window when a display is there, otherwise headless with a short
# scripted session whose screenshots land in out/demo/. Further arguments
# go to the installer (for example --scale 1).
#
# Exits 0 once the product is installed, 1 when the installer ended without
# installing it (aborted, or the window closed), and with the installer's
# own code on any other end.
#   DEMO_BUILD  a build folder to take the programs from as they are
#               (default: build/, brought up to date first)
#   DEMO_OUT    the demo's folder (default out/demo)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DEMO_BUILD:-}
if [ -z "$build" ]; then
  build=build
  bash tools/deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target install_program mkmedium
fi

demo=${DEMO_OUT:-out/demo}
rm -rf "$demo/medium"
mkdir -p "$demo/C"
"$build/tools/mkmedium" "$demo/medium"
# A boot drive with an AUTOEXEC.BAT for the installer to extend.
[ -f "$demo/C/AUTOEXEC.BAT" ] || printf '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n' > "$demo/C/AUTOEXEC.BAT"
rm -f "$demo/state.json"

args=(--drive "A=$demo/medium" --drive "C=$demo/C" --cd 'A:\' --state "$demo/state.json")
set +e
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  "$build/install/install" "${args[@]}" "$@"
  code=$?
else
  echo "No display: running a headless demo session."
  # Look at the form, open the program directory line, type a new one, install.
  cat > "$demo/session.txt" <<SCRIPT
wait 500
screenshot $demo/1-form.png
key i
key End
type \\DEMO
key Enter
wait 300
screenshot $demo/2-edited.png
key Alt+S
wait 2000
SCRIPT
  "$build/install/install" --headless --script "$demo/session.txt" --screenshot "$demo/3-last.png" \
    "${args[@]}" "$@"
  code=$?
  echo "Screenshots in $demo/."
fi
set -e

case $code in
  1)
    # The installer ends in the program directory: the state's cwd.
    dir=$(sed -n 's/^  "cwd": "\(.*\)",$/\1/p' "$demo/state.json" | sed 's/\\\\/\\/g')
    echo "Installed into $dir (drive C: is the folder $demo/C)."
    exit 0 ;;
  0)
    echo "The installer ended without installing."
    exit 1 ;;
  *)
    echo "The installer ended with exit code $code." >&2
    exit "$code" ;;
esac
