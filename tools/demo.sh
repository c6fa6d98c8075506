#!/usr/bin/env bash
# Builds the installer and the demo medium, then runs the installer on it:
# in a window when a display is there, otherwise headless with a short
# scripted session whose screenshots land in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target install_exe mkmedium

demo=out/demo
rm -rf "$demo/medium"
mkdir -p "$demo/C"
build/tools/mkmedium "$demo/medium"
# A boot drive with an AUTOEXEC.BAT for the installer to extend.
[ -f "$demo/C/AUTOEXEC.BAT" ] || printf '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n' > "$demo/C/AUTOEXEC.BAT"

args=(--drive "A=$demo/medium" --drive "C=$demo/C" --cd 'A:\' --state "$demo/state.json")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec build/install/install --exit-at-end "${args[@]}" "$@"
fi

echo "No display: running a headless demo session."
cat > "$demo/session.txt" <<'SCRIPT'
# Look at the form, open the program directory line, type a new one, install.
wait 500
screenshot out/demo/1-form.png
key i
key End
type \DEMO
key Enter
wait 300
screenshot out/demo/2-edited.png
key Alt+S
wait 2000
SCRIPT
set +e
build/install/install --headless --script "$demo/session.txt" --screenshot "$demo/3-last.png" \
  "${args[@]}" "$@"
code=$?
set -e
echo "Exit code $code; screenshots and state in $demo/ (drive C: is $demo/C)."
