#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer + ASan + UBSan) and runs them, the given seconds shared
# evenly between the five (60 s gives each 12 s). Usage: scripts/fuzz.sh [SECONDS]
# - bmp_fuzzer: the BMP reader and everything that works on what it loads; seeds from
#   tests/data/fuzz-seeds, new inputs in build-fuzz/corpus.
# - hex_fuzzer: the hex data file reader (tarnwick-cli unhex) and the writers after it; seeds are
#   the golden hex data files in tests/data/export, new inputs in build-fuzz/corpus-hex.
# - png_fuzzer, jpeg_fuzzer, gif_fuzzer: the PNG, JPEG and GIF readers and everything that works on
#   what they load; seeds from tests/data/fuzz-seeds-png (-jpeg, -gif: small files of every kind
#   from scripts/make_picture_seeds.py, odd shapes from the write_fuzz_seeds target), new inputs in
#   build-fuzz/corpus-png (-jpeg, -gif).
# The picture fuzzers (BMP, PNG, JPEG, GIF) also run tarnwick-cli's options on what they load, chosen
# from the input's bytes: a crop, a rotation, a flip, a resize in each fit and filter, the
# monochrome and sixteen-colour conversions with each dithering, threshold, grey rule and palette
# method, and a layout. The conversions and writers see a corner of at most 4096 pixels and 256 rows
# of each picture (fuzz/exercise.h): no input, however long its picture, comes near the timeout.
# Findings go to build-fuzz/findings. Any crash, leak, sanitizer report or timeout fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
each=$(( seconds / 5 > 0 ? seconds / 5 : 1 ))
"$root/scripts/setup.sh" clang libclang-rt-14-dev
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_FUZZ=ON -DTARNWICK_APP=OFF -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF
fi
cmake --build "$build" --target bmp_fuzzer hex_fuzzer png_fuzzer jpeg_fuzzer gif_fuzzer -j "$(nproc)"
mkdir -p "$build/corpus" "$build/corpus-hex" "$build/corpus-png" "$build/corpus-jpeg" "$build/corpus-gif" "$build/findings"
cd "$build/findings"

# fuzz TARGET SECONDS CORPUS SEEDS [libFuzzer options]
fuzz() {
  local target=$1 time=$2 corpus=$3 seeds=$4
  shift 4
  echo "== $target, $time s"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "$corpus" "$seeds" \
    -max_total_time="$time" -timeout=10 -rss_limit_mb=2560 -max_len=4096 \
    -print_final_stats=1 "$@" 2>&1 | tail -n 40
}
fuzz bmp_fuzzer "$each" "$build/corpus" "$root/tests/data/fuzz-seeds"
fuzz hex_fuzzer "$each" "$build/corpus-hex" "$root/tests/data/export" -dict="$root/fuzz/hex.dict"
for format in png jpeg gif; do
  fuzz "${format}_fuzzer" "$each" "$build/corpus-$format" "$root/tests/data/fuzz-seeds-$format"
done
