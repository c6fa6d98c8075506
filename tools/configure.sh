#!/usr/bin/env bash
# Configures the build folder of a preset of CMakePresets.json (native,
# asan, fuzz, web). A folder that another generator configured before (an
# older build/ made with Makefiles) is configured afresh: CMake refuses to
# switch generators in place.
#   tools/configure.sh PRESET [CMAKE OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
if ! log=$(cmake --preset "$preset" "$@" 2>&1); then
  if grep -q "Does not match the generator used previously" <<< "$log"; then
    cmake --preset "$preset" --fresh "$@" > /dev/null
  else
    echo "$log" >&2
    exit 1
  fi
fi
