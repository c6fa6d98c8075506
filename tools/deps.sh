#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build make g++ clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libsdl2-dev libgif-dev
  console-setup-linux netpbm gzip time
  xvfb xauth xdotool x11-xkb-utils xkb-data openbox x11-utils
  mtools dosfstools scdoc dpkg-dev file strace lintian man-db bsdextrautils less dos2unix
)

# The page and its browser test; without them that test is skipped. npm
# comes with some builds of nodejs, and Debian's npm then cannot be added.
web_packages=(emscripten chromium nodejs)
command -v npm > /dev/null || web_packages+=(npm)

missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t web_missing < <(missing_of "${web_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#web_missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#web_missing[@]} -gt 0 ]; then
  echo "Installing: ${web_missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${web_missing[@]}" ||
    echo "deps: cannot install ${web_missing[*]}: the page is not built and its browser test is skipped" >&2
fi
