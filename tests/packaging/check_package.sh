#!/usr/bin/env bash
# Builds the Debian package with CPack and checks what it holds: the programs, the manual pages,
# the copyright file and changelog, the bash completion and, with the window, its desktop entry,
# AppStream metadata and icons; Tarnwick Studio (the page in one file, as built) with its desktop
# entry and icon when the page is built, and neither when it is not; the maintainer's address; the
# changelog's version; the shipped desktop entries and metadata validated together as installed;
# and the installed documents: every relative link resolves inside the installed documentation,
# and every file the examples' README names is beside it.
# Usage: check_package.sh BUILD_DIR VERSION with-window|cli-only METAINFO_ID STUDIO_HTML
set -euo pipefail
build=$1 version=$2 kind=$3 metainfo_id=$4 studio=$5
out="$build/package-check"
rm -rf "$out"
mkdir -p "$out"

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(find "$out" -maxdepth 1 -name 'tarnwick_*.deb')
[ -n "$deb" ] || { echo "CPack made no .deb"; cat "$out/cpack.log"; exit 1; }

echo "== dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$out/contents.txt"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

expected=(
  ./usr/bin/tarnwick-cli
  ./usr/share/man/man1/tarnwick-cli.1.gz
  ./usr/share/doc/tarnwick/copyright
  ./usr/share/doc/tarnwick/changelog.gz
  ./usr/share/doc/tarnwick/docs/hex-format.md
  ./usr/share/doc/tarnwick/docs/displays.md
  ./usr/share/doc/tarnwick/examples/README.md
  ./usr/share/doc/tarnwick/examples/hexdata.c
  ./usr/share/doc/tarnwick/examples/mono_10x2.txt
  ./usr/share/bash-completion/completions/tarnwick-cli
)
window=(
  ./usr/bin/tarnwick
  ./usr/share/man/man1/tarnwick.1.gz
  ./usr/share/applications/tarnwick.desktop
  "./usr/share/metainfo/$metainfo_id.metainfo.xml"
  ./usr/share/icons/hicolor/64x64/apps/tarnwick.png
)
# The studio brings the icon along when there is no window to bring it.
studio_files=(
  ./usr/share/tarnwick/tarnwick-studio.html
  ./usr/share/applications/tarnwick-studio.desktop
)
studio_icon=./usr/share/icons/hicolor/64x64/apps/tarnwick.png
if [ -f "$studio" ]; then
  echo "(Tarnwick Studio is built: $studio)"
  expected+=("${studio_files[@]}" "$studio_icon")
else
  echo "(Tarnwick Studio is not built: $studio)"
  for path in "${studio_files[@]}"; do
    grep -qE " $path( |$)" "$out/contents.txt" && fail "the package holds $path, but the studio is not built"
  done
fi
if [ "$kind" = with-window ]; then
  expected+=("${window[@]}")
else
  for path in "${window[@]}"; do
    [ -f "$studio" ] && [ "$path" = "$studio_icon" ] && continue
    grep -qE " $path( |$)" "$out/contents.txt" && fail "a CLI-only package holds $path"
  done
fi
for path in "${expected[@]}"; do
  grep -qE " $path( |$)" "$out/contents.txt" || fail "the package does not hold $path"
done

echo "== dpkg-deb -f (control fields)"
dpkg-deb -f "$deb" Package Version Maintainer Section Depends Homepage | tee "$out/control.txt"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg-deb -f "$deb" Maintainer | grep -qE '^[^<]+ <[^@> ]+@[^> ]+>$' || fail "the maintainer has no address"

root="$out/root"
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/tarnwick"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^tarnwick ($version) " ||
  fail "the changelog's first entry is not version $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  gzip -t "$page" || fail "$(basename "$page") is not gzip"
  warnings=$(gzip -dc "$page" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
echo "== the installed documents' links and named files"
mapfile -t documents < <(find "$doc" -name '*.md' | sort)
[ "${#documents[@]}" -gt 0 ] || fail "no Markdown document is installed"
bash "$(dirname "$0")/check_doc_links.sh" "$doc" --names "$doc/examples/README.md" "${documents[@]}" ||
  fail "the installed documents' links or named files"
if [ -f "$studio" ] && [ -f "$root/usr/share/tarnwick/tarnwick-studio.html" ]; then
  echo "== Tarnwick Studio as installed"
  cmp "$studio" "$root/usr/share/tarnwick/tarnwick-studio.html" || fail "the installed studio is not the built one"
  desktop-file-validate "$root/usr/share/applications/tarnwick-studio.desktop" || fail "desktop-file-validate (studio)"
  grep -qx 'Exec=xdg-open /usr/share/tarnwick/tarnwick-studio.html' "$root/usr/share/applications/tarnwick-studio.desktop" ||
    fail "the studio's desktop entry does not open the installed page"
fi
if [ "$kind" = with-window ]; then
  echo "== appstreamcli validate-tree (the installed files together)"
  appstreamcli validate-tree --no-net --strict --pedantic "$root" || fail "appstreamcli validate-tree"
  desktop-file-validate "$root/usr/share/applications/tarnwick.desktop" || fail "desktop-file-validate"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The package holds everything expected."
