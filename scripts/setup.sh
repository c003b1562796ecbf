#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, and the page's node packages
# (web/package-lock.json) into web/node_modules; does nothing when all is there.
# Usage: scripts/setup.sh [MORE_PACKAGES...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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
  emscripten                        # the core in WebAssembly (scripts/web.sh)
  nodejs npm                        # emcc's own scripts, the page's bundling and its tests
  chromium                          # the page's tests in a browser (puppeteer-core drives it)
)
[ $# -gt 0 ] && packages+=("$@")

# One question to dpkg for all of them: this runs before every build and test.
# (dpkg-query fails when one of them is unknown to it: what it says of the others still counts.)
installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/:install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  # A node of another origin (nodesource's, which brings its own npm and conflicts with Debian's npm)
  # satisfies emscripten's dependency and the tests alike: any node and npm on the path will do.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The node packages, exactly as locked. A copy of the lockfile that npm ci installed is kept in
# node_modules (which npm ci empties first): another lockfile, or none, means npm ci again. (npm's
# own copy there takes the packages' file times, so its age says nothing.) emcc's NODE_PATH
# (Debian's node modules) is not npm's business.
web="$root/web"
installed_lock="$web/node_modules/.tarnwick-package-lock.json"
if [ -f "$web/package-lock.json" ] && ! cmp -s "$web/package-lock.json" "$installed_lock"; then
  echo "Installing the node packages of web/package-lock.json"
  (cd "$web" && env -u NODE_PATH npm ci --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$installed_lock"
fi
