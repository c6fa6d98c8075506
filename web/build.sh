#!/usr/bin/env bash
# Builds the page into build-web/web/page/: the native pieces it takes (the
# font source, mkmedium; krmpack and install for its test) in build/, then
# the browser build with Debian's emscripten.
#   JOBS   parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$jobs" --target pcplatform mkmedium krmpack install_exe
export NODE_PATH=/usr/share/nodejs
cmake --preset web > /dev/null
cmake --build --preset web -j "$jobs"
echo "The page is in build-web/web/page/."
