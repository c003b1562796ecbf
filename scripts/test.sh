#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [--sanitize | --scalar]
# Without a flag, the core in WebAssembly and the studio page follow (scripts/web.sh test), checked
# against the tarnwick-cli just built.
# --scalar builds with TARNWICK_SIMD=OFF only the tests of the conversions and the display layouts,
# whose SSE2/SSSE3 kernels have scalar twins that an x86-64 machine would otherwise never run, and
# runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [ "${1:-}" = "--scalar" ]; then
  build="$root/build-scalar"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DTARNWICK_SIMD=OFF -DTARNWICK_APP=OFF -DTARNWICK_BENCH=OFF
  fi
  cmake --build "$build" -j "$(nproc)" --target convert_tests export_tests
  for tests in convert/convert_tests export/export_tests; do
    "$build/tests/$tests" --gtest_brief=1
  done
  exit 0
fi
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize"
  "$root/scripts/build.sh" "$build" -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  build="$root/build"
  "$root/scripts/build.sh" "$build"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The sanitizers' build is the native one's twin: the wasm core is checked once, after the plain run.
# Then the Debian package once more, now with the one-file page that web.sh has built.
if [ "${1:-}" != "--sanitize" ]; then
  web_start=$SECONDS
  "$root/scripts/web.sh" test
  ctest --test-dir "$build" --output-on-failure -R '^Packaging\.DebianPackage'
  echo "The web part took $((SECONDS - web_start)) s."
fi
