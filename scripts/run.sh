#!/usr/bin/env bash
# Sets up, builds and starts the window. Without a display it runs under a virtual one (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb."
  exec xvfb-run -a "$root/build/app/tarnwick"
fi
exec "$root/build/app/tarnwick"
