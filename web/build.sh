#!/usr/bin/env bash
# Builds the page into build-web/web/page/: the native pieces it takes (the
# font source, mkmedium; krmpack and install for its test) in build/, then
# the browser build with Debian's emscripten.
#   JOBS   parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

bash tools/configure.sh native
cmake --build --preset native -j "$jobs" --target pcplatform mkmedium krmpack install_program
export NODE_PATH=/usr/share/nodejs
bash tools/configure.sh web
cmake --build --preset web -j "$jobs"
echo "The page is in build-web/web/page/."
