#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own,
or when code outside the store names one of the store's fields.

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
# expression language and the algorithms' searches. The pattern language is
# its own layer under Cypher, which matches its patterns.
SIBLING_USES = {
    ("graph/spatial", "graph/query"),
    ("graph/expr", "graph/query"),
    ("graph/cypher", "graph/algorithms"),
}

# Cypher's stages, each a folder of graph/cypher: a stage includes only
# itself and the stages it names here (the entry, cypher_query, sits above
# them all). The pattern layer below never includes Cypher.
CYPHER_STAGES = {
    "parse": {"parse"},
    "plan": {"plan", "parse"},
    "execute": {"execute", "plan", "parse"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str):
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                return rank, folder
    return None


def cypher_stage(path: str):
    """The stage folder of a path under graph/cypher, "" for the entry."""
    if not path.startswith("graph/cypher/"):
        return None
    rest = path[len("graph/cypher/"):]
    return rest.split("/", 1)[0] if "/" in rest else ""


def stage_fault(own: str, target: str):
    own_stage, target_stage = cypher_stage(own), cypher_stage(target)
    if own_stage is None or target_stage is None or own_stage == "":
        return None
    if target_stage == "":
        return "includes the Cypher entry from a stage"
    if own_stage not in CYPHER_STAGES:
        return "is in no Cypher stage"
    if target_stage not in CYPHER_STAGES[own_stage]:
        return f"includes the {target_stage} stage from the {own_stage} stage"
    return None


# The store's derived structures and definitions are its own: code outside
# graph/store reaches them through DirGraph's operations, never as members.
STORE_FOLDER = "src/graph/store/"
STORE_HEADER = "src/graph/store/dir_graph.h"
STORE_FIELDS = (
    "type_indices_", "property_indices_", "composite_indices_", "id_indices_",
    "connection_types_", "schema_definition_", "property_index_keys_",
    "composite_index_keys_", "node_type_metadata_", "connection_type_metadata_", "metadata_",
)
MEMBER_ACCESS = re.compile(r"(?:\.|->)\s*(" + "|".join(STORE_FIELDS) + r")\b")


def store_field_faults(top: pathlib.Path):
    header = (top / STORE_HEADER).read_text()
    faults = [
        f"{STORE_HEADER}: declares no field {field}"
        for field in STORE_FIELDS
        if not re.search(r"\s" + field + r";", header)
    ]
    for folder in ("src", "tests/cpp"):
        for source in sorted((top / folder).rglob("*")):
            relative = source.relative_to(top).as_posix()
            if source.suffix not in (".h", ".cpp") or relative.startswith(STORE_FOLDER):
                continue
            for number, line in enumerate(source.read_text().splitlines(), 1):
                for match in MEMBER_ACCESS.finditer(line):
                    faults.append(f"{relative}:{number}: names the store's field {match.group(1)}")
    return faults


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
            stage = stage_fault(relative, match.group(1))
            if stage:
                faults.append(f"{relative}:{number}: {stage} ({match.group(1)})")
    faults += store_field_faults(root.parent)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
