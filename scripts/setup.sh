#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages; does nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev            # the window (Qt 6 Widgets; Qt Test comes with it)
  libspng-dev                       # PNG reader (also for the peer benchmark's pictures)
  libjpeg62-turbo-dev               # JPEG reader (libjpeg-turbo's libjpeg API; also the peer benchmark's)
  libgif-dev                        # GIF reader
  zlib1g-dev                        # CRC-32 of the animated PNG frames handed to libspng
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  time                              # a program's own peak memory (a test and the peer benchmark)
  xxd                               # the peer reference of the hex data file benchmark (xxd -i)
  python3                           # the test that the committed icons are what their script draws
  xvfb xauth                        # starting the window without a desktop
  fonts-dejavu-core                 # a font for the offscreen window tests
  desktop-file-utils appstream      # validating the desktop entry and the AppStream metadata
  groff-base bash-completion        # checking the manual pages and the bash completion
)
[ $# -gt 0 ] && packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
