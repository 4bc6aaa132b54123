"""Cypher ORDER BY ... LIMIT and =~ against kuzu and DuckDB.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_cypher_clauses.py [--size full|small]

The nodes of bench_cypher.py (1,000,000 at full size; no connections are
loaded) with a random float `w` on every node. Each timing is the best of R
runs of:

- order: MATCH (n:P) RETURN n.id AS id, n.w AS w ORDER BY w DESC LIMIT 10
- regex: MATCH (n:P) WHERE n.title =~ '^node 1.*7$' RETURN count(n)

kuzu runs in memory on the same frame; DuckDB answers with SQL over it.
Every case is checked to give the same answer in every library.
"""

from __future__ import annotations

import argparse

import numpy as np

from bench_cypher import make_frames
from timing import best_of

PATTERN = "^node 1.*7$"
Q_ORDER = "MATCH (n:P) RETURN n.id AS id, n.w AS w ORDER BY w DESC LIMIT 10"
Q_REGEX = f"MATCH (n:P) WHERE n.title =~ '{PATTERN}' RETURN count(n) AS c"


def make_nodes(size):
    nodes = make_frames(size)[0]
    nodes["w"] = np.random.default_rng(11).random(len(nodes))
    return nodes


def ids_of(rows):
    return [int(i) for i in rows]


def tamblewick_cases(nodes):
    import tamblewick

    g = tamblewick.KnowledgeGraph()
    g.add_nodes(nodes, "P", "id", "title")
    return {
        "order": lambda: ids_of(r["id"] for r in g.cypher(Q_ORDER)),
        "regex": lambda: g.cypher(Q_REGEX)[0]["c"],
    }


def kuzu_cases(nodes):
    import kuzu

    db = kuzu.Database()
    conn = kuzu.Connection(db)
    conn.execute("CREATE NODE TABLE P(id INT64, title STRING, w DOUBLE, PRIMARY KEY(id))")
    node_frame = nodes[["id", "title", "w"]].astype({"title": object})  # noqa: F841
    conn.execute("COPY P FROM node_frame")
    return {
        "order": lambda: ids_of(conn.execute(Q_ORDER).get_as_df()["id"]),
        "regex": lambda: conn.execute(Q_REGEX).get_next()[0],
    }


def duckdb_cases(nodes):
    import duckdb

    con = duckdb.connect()
    con.register("nodes", nodes[["id", "title", "w"]])
    return {
        "order": lambda: ids_of(
            r[0] for r in con.execute("SELECT id FROM nodes ORDER BY w DESC LIMIT 10").fetchall()
        ),
        "regex": lambda: con.execute(
            f"SELECT count(*) FROM nodes WHERE regexp_matches(title, '{PATTERN}')"
        ).fetchone()[0],
    }


LIBRARIES = {"tamblewick": tamblewick_cases, "kuzu": kuzu_cases, "duckdb": duckdb_cases}
CASES = ["order", "regex"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=["full", "small"], default="full")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--libraries", default=",".join(LIBRARIES))
    args = parser.parse_args()
    nodes = make_nodes(args.size)
    libraries = args.libraries.split(",")
    times, answers = {}, {}
    for library in libraries:
        for case, fn in LIBRARIES[library](nodes).items():
            answers[library, case] = fn()
            times[library, case] = best_of(args.repeat, fn)
    print(f"{'case':<8}" + "".join(f"{lib:>13}" for lib in libraries))
    for case in CASES:
        print(f"{case:<8}" + "".join(f"{times[lib, case] * 1000:>11.1f}ms" for lib in libraries))
        for lib in libraries[1:]:
            if answers[lib, case] != answers[libraries[0], case]:
                print(f"  answer differs: {lib} {str(answers[lib, case])[:60]}")
    if "kuzu" in libraries and "tamblewick" in libraries:
        for case in CASES:
            ratio = times["kuzu", case] / times["tamblewick", case]
            print(f"{case:<8} vs kuzu: {ratio:.2f}x ({'ok' if ratio >= 1 else 'BELOW GOAL'})")


if __name__ == "__main__":
    main()
