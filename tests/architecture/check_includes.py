#!/usr/bin/env python3
"""The rules of the source tree's includes, checked on every file of the libraries and programs.

1. Layers: a folder includes the headers of the libraries it links, and no others: the picture
   model, the codecs, the conversions and the exports build without the file system (a WebAssembly
   build has none), and nothing outside app/ sees Qt.
2. No cycles in the libraries: a header and the file that implements it (x.h and x.cpp are one
   unit) never include, directly or through other units, a header that includes that unit back.

Usage: check_includes.py SOURCE_DIR. Prints every breach and exits 1 when there is one.
"""
import pathlib
import re
import sys

# What each folder may include besides itself: the libraries it links.
ALLOWED = {
    "picture": set(),
    "codecs": {"picture"},
    "convert": {"picture", "codecs"},
    "export": {"picture", "codecs"},
    # The session reaches the files of a job through its interface (session/job_files.h), whose
    # disk form is files/' and whose memory form is its own: it never sees the file layer.
    "session": {"picture", "codecs", "convert", "export"},
    "files": {"picture", "codecs", "export", "session"},
    # The command line runs in WebAssembly too: it names no file layer (the native program links it
    # for the session's disk form).
    "cli": {"picture", "codecs", "convert", "export", "session"},
    "app": {"picture", "codecs", "convert", "export", "files", "session"},
    # The core in WebAssembly: the session over the memory form and the command line's parser and
    # runner; no file layer there.
    "web": {"picture", "codecs", "convert", "export", "session", "cli"},
}
# Headers that would tie a core folder to a platform the browser lacks or to Qt.
SYSTEM_ONLY_IN = {
    re.compile(r"^Q|^qt"): {"app"},
    re.compile(r"^(fcntl|unistd|dirent)\.h$|^sys/(stat|types|uio|random|resource|utsname)\.h$"): {"files", "session", "cli", "app"},
}
# The programs' folders (cli/, app/) are leaves: only the libraries are held to rule 2.
LIBRARIES = ["picture", "codecs", "convert", "export", "session", "files"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    problems = []
    units = {}  # "folder/stem" -> set of "folder/stem" its files include
    for folder in ALLOWED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            name = path.relative_to(root).as_posix()
            unit = name.rsplit(".", 1)[0]
            edges = units.setdefault(unit, set())
            for kind, target in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if kind == "<":
                    for pattern, where in SYSTEM_ONLY_IN.items():
                        if pattern.search(target) and folder not in where:
                            problems.append(f"{name}: includes <{target}>, which only {', '.join(w + '/' for w in sorted(where))} may")
                    continue
                other = target.split("/", 1)[0]
                if other != folder and other not in ALLOWED[folder]:
                    problems.append(f"{name}: includes \"{target}\", but {folder}/ does not use {other}/")
                if target.endswith(".h"):
                    edges.add(target[:-2])
    # A unit that reaches itself through the units it includes is on a cycle.
    for start in sorted(u for u in units if u.split("/", 1)[0] in LIBRARIES):
        seen, stack, parent = {start}, [start], {start: None}
        found = None
        while stack and found is None:
            unit = stack.pop()
            for nxt in sorted(units.get(unit, ())):
                if nxt == start and unit != start:
                    found = unit
                    break
                if nxt not in seen and nxt != start:
                    seen.add(nxt)
                    parent[nxt] = unit
                    stack.append(nxt)
        if found is not None:
            chain = [start]
            unit = found
            path = []
            while unit is not None and unit != start:
                path.append(unit)
                unit = parent[unit]
            chain += reversed(path)
            chain.append(start)
            problems.append("include cycle: " + " -> ".join(chain))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
