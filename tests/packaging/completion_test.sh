#!/usr/bin/env bash
# The bash completion of tarnwick-cli, through bash-completion's own loader helpers, on a table of
# command lines. Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$(cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")")
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "bash-completion is not installed"; exit 1; }
# shellcheck disable=SC1090
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir out
touch logo.bmp ICON.BMP logo.txt notes.md

passed=0
failed=0
# check NAME EXPECTED WORD... : completes the last WORD (bash's words, "=" being a word of its own)
# and compares the sorted candidates with EXPECTED.
check() {
  local name=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  # The line as typed: no blanks around "=", which bash splits off as a word of its own.
  local word previous=""
  COMP_LINE=""
  for word in "${COMP_WORDS[@]}"; do
    if [ -z "$COMP_LINE" ] || [ "$word" = "=" ] || [ "$previous" = "=" ]; then
      COMP_LINE+=$word
    else
      COMP_LINE+=" $word"
    fi
    previous=$word
  done
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tarnwick_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" = "$expected" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    echo "  expected: $expected"
    echo "  got:      $got"
  fi
}

check "commands" "--help --version convert hex info unhex" tarnwick-cli ""
check "a command from its start" "hex" tarnwick-cli h
check "pictures for hex" "ICON.BMP logo.bmp out" tarnwick-cli hex ""
check "pictures for info" "ICON.BMP logo.bmp out" tarnwick-cli info ""
check "hex data files for unhex" "logo.txt out" tarnwick-cli unhex ""
check "options of hex" \
  "--background --crop --filter --fit --flip --force --format --frames --help --jobs --layout --lvgl --name --one-is --out-dir \
--output --padding --palette --progmem --resize --rotate --source --split --version -j -o" \
  tarnwick-cli hex logo.bmp -
check "options of unhex" "--force --help --jobs --out-dir --output --version -j -o" tarnwick-cli unhex logo.txt -
check "options of convert" \
  "--16 --background --bmp --copy --crop --darken --dither --filter --fit --flip --force --format --frames --grey --help --hex \
--invert --jobs --layout --lvgl --mono --name --one-is --out-dir --padding --palette --palette-method --progmem --resize \
--rotate --source --split --threshold --version" \
  tarnwick-cli convert --
check "one conversion only" \
  "--background --bmp --crop --dither --filter --fit --flip --force --format --frames --grey --help --hex --jobs --layout \
--lvgl --name --one-is --out-dir --padding --palette --palette-method --progmem --resize --rotate --source --split \
--threshold --version" \
  tarnwick-cli convert --mono logo.bmp --
check "dithering methods" "atkinson floyd-steinberg ordered" tarnwick-cli convert --mono logo.bmp --dither ""
check "grey rules after =" "average luma" tarnwick-cli convert --mono logo.bmp --grey = ""
check "palette methods" "median-cut" tarnwick-cli convert --16 logo.bmp --palette-method m
check "no guess for --threshold" "" tarnwick-cli convert --mono logo.bmp --threshold ""
check "layout options from their start" "--layout" tarnwick-cli convert --mono logo.bmp --la
check "formats" "bin c hex lvgl lvgl-bin" tarnwick-cli hex logo.bmp --format ""
check "formats after =" "bin c hex lvgl lvgl-bin" tarnwick-cli hex logo.bmp --format = ""
check "layouts" "grey4 grey8 pages rgb565 rgb565-swapped rows rows-lsb" tarnwick-cli hex logo.bmp --layout ""
check "layouts after =" "rgb565 rgb565-swapped" tarnwick-cli convert --16 logo.bmp --layout = rgb
check "what a 1 bit is" "black white" tarnwick-cli convert --mono logo.bmp --one-is ""
check "what a 1 bit is after =" "white" tarnwick-cli hex logo.bmp --one-is = w
check "padding colours" "black white" tarnwick-cli hex logo.bmp --one-is white --padding ""
check "frames" "all" tarnwick-cli convert --mono anim.gif --frames ""
check "LVGL versions" "8 9" tarnwick-cli hex logo.bmp --format lvgl --lvgl ""
check "colour tables" "rgb565" tarnwick-cli hex logo.bmp --format c --palette ""
check "a picture after --progmem" "ICON.BMP logo.bmp out" tarnwick-cli hex --format c --progmem ""
check "a picture after --split" "ICON.BMP logo.bmp out" tarnwick-cli hex --format c --split -o logo.h ""
check "rotations" "180 270 90" tarnwick-cli convert --mono logo.bmp --rotate ""
check "flips" "h v" tarnwick-cli hex logo.bmp --flip ""
check "fits after =" "contain cover" tarnwick-cli hex logo.bmp --resize 64x64 --fit = co
check "filters" "nearest smooth" tarnwick-cli hex logo.bmp --resize 64x64 --filter ""
check "backgrounds" "black white" tarnwick-cli hex logo.bmp --background ""
check "nothing offered for a size" "" tarnwick-cli hex logo.bmp --resize ""
check "nothing offered for a crop" "" tarnwick-cli convert --mono logo.bmp --crop ""
check "folders for --out-dir" "out" tarnwick-cli hex logo.bmp --out-dir ""
check "folders for --out-dir=" "out" tarnwick-cli convert --16 logo.bmp --out-dir = ""
check "any file for -o" "ICON.BMP logo.bmp logo.txt notes.md out" tarnwick-cli hex logo.bmp -o ""
check "any file for --bmp" "logo.bmp logo.txt" tarnwick-cli convert --mono logo.bmp --bmp logo
check "no guess for --name" "" tarnwick-cli hex logo.bmp --name ""
check "file names after --" "ICON.BMP logo.bmp out" tarnwick-cli hex -o x.txt -- ""
# The other picture formats, in a folder of their own (made last, so the checks above do not see it).
mkdir formats
touch formats/photo.jpg formats/PHOTO.JPEG formats/anim.gif formats/chart.png formats/notes.md
check "pictures of every format" "formats/PHOTO.JPEG formats/anim.gif formats/chart.png formats/photo.jpg" \
  tarnwick-cli convert --mono formats/

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
