#!/usr/bin/env bash
# Builds the BMP fuzzer (clang, libFuzzer + ASan + UBSan) and runs it. Usage: scripts/fuzz.sh [SECONDS]
# The seeds come from tests/data/fuzz-seeds; new inputs go to build-fuzz/corpus, findings to
# build-fuzz/findings. Any crash, leak, sanitizer report or timeout fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/setup.sh" clang libclang-rt-14-dev
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_FUZZ=ON -DTARNWICK_APP=OFF -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF
fi
cmake --build "$build" --target bmp_fuzzer -j "$(nproc)"
mkdir -p "$build/corpus" "$build/findings"
cd "$build/findings"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/bmp_fuzzer" "$build/corpus" "$root/tests/data/fuzz-seeds" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=4096 \
  -print_final_stats=1 2>&1 | tail -n 40
