#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

The layers, lowest first; folders on one line are siblings and may not
include each other, except where SIBLING_USES allows it.
"""
import pathlib
import re
import sys

LAYERS = [
    ["datatypes"],
    ["graph/store"],
    ["graph/load"],
    ["graph/query", "graph/spatial", "graph/expr"],
    ["graph/pattern"],
    ["graph/algorithms", "graph/io", "graph/cypher"],
    ["python"],
]
# Spatial filters narrow the query chain's selection; Cypher evaluates with the
# expression language and the algorithms' searches.
SIBLING_USES = {
    ("graph/spatial", "graph/query"),
    ("graph/expr", "graph/query"),
    ("graph/cypher", "graph/algorithms"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str):
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                return rank, folder
    return None


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        relative = source.relative_to(root).as_posix()
        own = folder_of(relative)
        if own is None:
            faults.append(f"{relative}: not in any layer")
            continue
        for number, line in enumerate(source.read_text().splitlines(), 1):
            if "Python.h" in line and own[1] != "python" and line.lstrip().startswith("#"):
                faults.append(f"{relative}:{number}: only src/python/ may include Python.h")
            match = INCLUDE.match(line)
            if not match:
                continue
            target = folder_of(match.group(1))
            if target is None:
                continue
            upward = target[0] > own[0]
            sideways = target[0] == own[0] and target[1] != own[1]
            if upward or (sideways and (own[1], target[1]) not in SIBLING_USES):
                faults.append(f"{relative}:{number}: includes {match.group(1)} from a layer above")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
