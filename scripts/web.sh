#!/usr/bin/env bash
# The core in WebAssembly and Tarnwick Studio, the page on it.
# Usage: scripts/web.sh deps | build | serve [PORT] | test | bench | measure | clean
#   deps     installs what is missing (scripts/setup.sh: emscripten, node, chromium, the node
#            packages; and what fetches the source packages), and builds the four codec libraries
#            for wasm from Debian's source packages into build-web/deps (once)
#   build    deps when needed, then the core, its entry (tarnwick.mjs: run(), tarnwick-cli in wasm)
#            and its smoke program with emcmake in build-web/core; then the studio: build-web/site/
#            (web/site's files, tarnwick.mjs and .wasm, displays.md, vendor/marked.esm.js), served
#            as it is, and build-web/tarnwick-studio.html, the same page in one file (web/bundle.mjs)
#   serve    build, then serves build-web/site on 127.0.0.1 (PORT, default 8080; 0 = any free one)
#   test     build, the native tarnwick-cli (build/, or a CLI-only build in build-web/native), then
#            web/test/run_vs_cli.mjs (run() against the CLI: status, texts and every file, byte for
#            byte), web/test/studio_vs_cli.mjs (the page's engine in node against the CLI),
#            web/smoke/compare.mjs (the core's decoders on photo-sized JPEGs) and web/test/page.mjs
#            (the page in Chromium, served and from disk, against the CLI)
#   bench    build, tarnwick-cli, then web/bench/page_bench.mjs (the page's times in Chromium)
#   measure  build, tarnwick-cli, then web/smoke/measure.mjs: wasm against native on a 4000 x 3000
#            picture, and the size of the .wasm
#   clean    removes build-web/
# The source packages are fetched with apt state of the project's own under build-web/apt: the
# system's apt configuration is never changed. Everything runs niced; TARNWICK_WEB_JOBS (default 2)
# bounds the parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web="$root/build-web"
deps="$web/deps"
jobs=${TARNWICK_WEB_JOBS:-2}

# Beyond scripts/setup.sh's packages (emscripten, node, chromium, cmake, ninja, pkg-config): what
# fetches and unpacks the source packages and builds zlib and giflib.
packages=(dpkg-dev debian-archive-keyring make xz-utils)

# emcc's node modules (acorn) are Debian's, outside node's default path. Debian ships emscripten's
# system libraries prebuilt (its cache is frozen), so nothing of emscripten's is built here.
export NODE_PATH=/usr/share/nodejs

# The source packages of the four libraries, at the versions the native build links (the installed
# -dev packages' sources when the archive still has them).
libraries=(zlib libspng giflib libjpeg-turbo)
dev_package() {
  case "$1" in
    zlib) echo zlib1g-dev ;;
    libspng) echo libspng-dev ;;
    giflib) echo libgif-dev ;;
    libjpeg-turbo) echo libjpeg62-turbo-dev ;;
  esac
}

run_niced() { nice -n 15 "$@"; }

install_toolchain() {
  "$root/scripts/setup.sh" "${packages[@]}"
}

# apt-get with a sources list, state and cache of the project's own.
apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$web/apt/sources.list" -o Dir::Etc::SourceParts="$web/apt/sources.list.d" \
    -o Dir::State="$web/apt/state" -o Dir::Cache="$web/apt/cache" -o Debug::NoLocking=1 "$@"
}

fetch_sources() {
  mkdir -p "$web/apt/sources.list.d" "$web/apt/state/lists/partial" "$web/apt/cache/archives/partial" "$web/src"
  cat >"$web/apt/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
  apt_private update >/dev/null
  local lib version
  : >"$web/src/VERSIONS.new"
  for lib in "${libraries[@]}"; do
    version=$(dpkg-query -W -f='${source:Version}' "$(dev_package "$lib")" 2>/dev/null || true)
    (
      cd "$web/src"
      rm -rf "$lib" "$lib"-*/
      if [ -n "$version" ] && apt_private source --only-source "$lib=$version" >"$lib.log" 2>&1; then :; else
        # The archive keeps the newest version of a suite only: take it, and say so in VERSIONS.
        apt_private source --only-source "$lib" >"$lib.log" 2>&1 || { cat "$lib.log"; exit 1; }
      fi
      dir=$(find . -maxdepth 1 -type d -name "$lib-*" | head -n 1)
      mv "$dir" "$lib"
      got=$(cd "$lib" && dpkg-parsechangelog -S Version)
      echo "$lib $got" >>VERSIONS.new
      [ -z "$version" ] || [ "$got" = "$version" ] || echo "$lib: the native build links $version, wasm uses $got" >&2
    )
  done
  mv "$web/src/VERSIONS.new" "$web/src/VERSIONS"
}

# The libraries as static wasm archives in build-web/deps, -O2 like Debian's builds. The options
# are those the native readers see in Debian's: zlib (not miniz) under libspng, libjpeg-turbo's
# libjpeg 6.2 API (libjpeg62-turbo), giflib 5 with its header and library only. libjpeg-turbo's SIMD
# is x86 assembly: its C paths are bit-exact twins, and the wasm build takes them. CMake's type
# sizes cannot be read from a wasm object (size_t came out as 9): wasm32's are given.
build_libraries() {
  local src="$web/src" cflags="-O2"
  rm -rf "$deps"
  mkdir -p "$deps/include" "$deps/lib/pkgconfig"

  (cd "$src/zlib" && CFLAGS="$cflags" run_niced emconfigure ./configure --static --prefix="$deps" >../zlib-build.log &&
    run_niced emmake make -j"$jobs" libz.a >>../zlib-build.log && run_niced emmake make install >>../zlib-build.log)

  local cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags"
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR="$deps/lib")

  # libspng is one C file; its CMake file cannot build the static library alone (0.7.3), and Debian
  # builds it with meson, the architecture-specific paths off (SPNG_DISABLE_OPT) and zlib. Its
  # pkg-config file is written as Debian's, named spng.
  (cd "$src/libspng" &&
    run_niced emcc $cflags -std=c99 -DSPNG_STATIC -DSPNG_DISABLE_OPT=1 -I"$deps/include" -c spng/spng.c -o spng.o &&
    emar rcs "$deps/lib/libspng.a" spng.o && cp spng/spng.h "$deps/include/")
  local spng_version
  spng_version=$(sed -n "s/^ *version *: *'\([0-9.]*\)',*$/\1/p" "$src/libspng/meson.build" | head -n 1)
  printf '%s\n' "prefix=$deps" 'includedir=${prefix}/include' 'libdir=${prefix}/lib' '' 'Name: spng' \
    'Description: PNG decoding and encoding library' "Version: $spng_version" 'Requires.private: zlib' \
    'Libs: -L${libdir} -lspng' 'Libs.private: -lm' 'Cflags: -I${includedir} -DSPNG_STATIC' >"$deps/lib/pkgconfig/spng.pc"

  run_niced emcmake cmake -S "$src/libjpeg-turbo" -B "$web/build-jpeg" "${cmake_common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 \
    >"$src/libjpeg-turbo-build.log"
  run_niced cmake --build "$web/build-jpeg" -j"$jobs" >>"$src/libjpeg-turbo-build.log"
  run_niced cmake --install "$web/build-jpeg" >>"$src/libjpeg-turbo-build.log"

  # giflib's Makefile builds the tools and a shared library too: the archive's sources alone.
  (cd "$src/giflib" &&
    run_niced emmake make -j"$jobs" CC=emcc AR=emar CFLAGS="-std=gnu99 $cflags -Wall" libgif.a >../giflib-build.log &&
    cp gif_lib.h "$deps/include/" && cp libgif.a "$deps/lib/")

  cp "$src/VERSIONS" "$deps/VERSIONS"
}

deps_built() {
  [ -f "$deps/VERSIONS" ] && [ -f "$deps/lib/libz.a" ] && [ -f "$deps/lib/libspng.a" ] &&
    [ -f "$deps/lib/libjpeg.a" ] && [ -f "$deps/lib/libgif.a" ]
}

cmd_deps() {
  install_toolchain
  deps_built && return 0
  echo "Building zlib, libspng, libjpeg-turbo and giflib for wasm in $deps"
  fetch_sources
  build_libraries
  cat "$deps/VERSIONS"
}

cmd_build() {
  cmd_deps
  if [ ! -f "$web/core/build.ninja" ]; then
    run_niced emcmake cmake -S "$root" -B "$web/core" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WEB_DEPS="$deps"
  fi
  run_niced cmake --build "$web/core" -j"$jobs"
  build_site
}

# The studio's folder, made anew so that no file removed from web/site lingers, and the one-file page.
build_site() {
  local site="$web/site"
  rm -rf "$site"
  mkdir -p "$site/vendor"
  cp -R "$root/web/site/." "$site/"
  cp "$web/core/web/tarnwick.mjs" "$web/core/web/tarnwick.wasm" "$site/"
  cp "$root/docs/displays.md" "$site/"
  cp "$root/web/node_modules/marked/lib/marked.esm.js" "$site/vendor/"
  run_niced node "$root/web/bundle.mjs" "$site" "$web/tarnwick-studio.html"
}

cmd_serve() {
  local port=${1:-8080}
  cmd_build
  exec node "$root/web/serve.mjs" "$port" "$web/site"
}

# The native reference: tarnwick-cli of the usual build (build/) when there is one, else of a build
# of the command line alone in build-web/native. Sets `cli`.
native_cli() {
  "$root/scripts/setup.sh"
  local build="$root/build"
  if [ ! -f "$build/build.ninja" ]; then
    build="$web/native"
    [ -f "$build/build.ninja" ] ||
      run_niced cmake -S "$root" -B "$build" -G Ninja -DTARNWICK_APP=OFF -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF
  fi
  run_niced cmake --build "$build" -j"$jobs" --target tarnwick-cli
  cli="$build/cli/tarnwick-cli"
}

smoke="$web/core/web/smoke/smoke.js"

cmd_test() {
  cmd_build
  native_cli
  node "$root/web/test/run_vs_cli.mjs" "$cli" "$web/site/tarnwick.mjs"
  node "$root/web/test/studio_vs_cli.mjs" "$cli" "$web/site"
  node "$root/web/smoke/compare.mjs" "$cli" "$smoke"
  if [ -f "$root/web/test/page.mjs" ]; then
    node "$root/web/test/page.mjs" "$cli" "$web"
  fi
}

cmd_bench() {
  cmd_build
  native_cli
  if [ ! -f "$root/web/bench/page_bench.mjs" ]; then
    echo "web/bench/page_bench.mjs is missing: no benchmark of the page" >&2
    exit 1
  fi
  node "$root/web/bench/page_bench.mjs" "$cli" "$web"
}

cmd_measure() {
  cmd_build
  native_cli
  node "$root/web/smoke/measure.mjs" "$cli" "$smoke" "${RUNS:-3}"
  local wasm="${smoke%.js}.wasm"
  echo "smoke.wasm: $(stat -c %s "$wasm") bytes, $(gzip -9c "$wasm" | wc -c) gzipped"
  wasm="$web/site/tarnwick.wasm"
  echo "tarnwick.wasm: $(stat -c %s "$wasm") bytes, $(gzip -9c "$wasm" | wc -c) gzipped"
  local page="$web/tarnwick-studio.html"
  [ -f "$page" ] && echo "tarnwick-studio.html: $(stat -c %s "$page") bytes, $(gzip -9c "$page" | wc -c) gzipped"
  return 0
}

case "${1:-build}" in
  deps) cmd_deps ;;
  build) cmd_build ;;
  serve) cmd_serve "${2:-}" ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  measure) cmd_measure ;;
  clean) rm -rf "$web" ;;
  *) echo "usage: scripts/web.sh deps | build | serve [PORT] | test | bench | measure | clean" >&2; exit 2 ;;
esac
