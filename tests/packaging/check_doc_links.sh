#!/usr/bin/env bash
# Checks that every relative link of the Markdown documents given resolves to a file or folder
# inside ROOT, and, for an examples README (--names), that every file it names (in its shell
# commands and as `name.ext` in the text) is there beside it.
# Usage: check_doc_links.sh ROOT [--names README] DOCUMENT...
set -euo pipefail
root=$(realpath "$1")
shift
names=()
if [ "${1:-}" = --names ]; then
  names+=("$2")
  shift 2
fi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# True when $1 (an absolute path, which need not exist) is ROOT or below it.
inside_root() {
  local resolved
  resolved=$(realpath -m "$1")
  [ "$resolved" = "$root" ] || [[ "$resolved" == "$root"/* ]]
}

for doc in "$@"; do
  [ -f "$doc" ] || { fail "$doc does not exist"; continue; }
  dir=$(dirname "$doc")
  # ](target) and ](target "title"); links with a scheme and links within the page are left alone.
  while IFS= read -r target; do
    target=${target%% *}
    case "$target" in
      *://* | mailto:* | '#'* | '') continue ;;
    esac
    path=${target%%#*}
    if ! inside_root "$dir/$path"; then
      fail "$doc: link $target leads out of $root"
    elif [ ! -e "$dir/$path" ]; then
      fail "$doc: link $target leads nowhere"
    fi
  done < <(grep -o '](\([^)]*\))' "$doc" | sed 's/^](//; s/)$//')
done

for readme in "${names[@]}"; do
  dir=$(dirname "$readme")
  # Words of the shell commands that are file names, and file names quoted alone in the text.
  while IFS= read -r name; do
    if [[ "$name" == /* ]] || ! inside_root "$dir/$name" || [ ! -f "$dir/$name" ]; then
      fail "$readme names $name, which is not beside it"
    fi
  done < <({
    awk '/^```sh/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme" |
      tr ' ' '\n' | grep -E '^[A-Za-z0-9_./-]+\.(c|h|txt|md)$' || true
    grep -oE '`[A-Za-z0-9_./-]+\.(c|h|txt|md)`' "$readme" | tr -d '`' || true
  } | sort -u)
done

if [ "$failures" -gt 0 ]; then
  echo "$failures document check(s) failed"
  exit 1
fi
echo "Every link and named file of the documents is there."
