"""Milliseconds of CPU (best of 7) of queries that a LIMIT cuts, over 100k, 400k
and 1.6M nodes of one type, with the growth from one size to the next (4x the
nodes): a LIMIT that stops the clauses before it costs the same at every size,
a query over every node about 4x.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_limit.py [case filter ...]
"""
import sys

import numpy as np
import pandas as pd
import tamblewick

from timing import cpu_best_of

SIZES = [100_000, 400_000, 1_600_000]
CASES = {
    "RETURN LIMIT 1": "MATCH (n:N) RETURN n.x LIMIT 1",
    "WHERE RETURN LIMIT 10": "MATCH (n:N) WHERE n.x > 3 RETURN n.name LIMIT 10",
    "WITH WHERE SKIP LIMIT": "MATCH (n:N) WITH n, n.x AS x WHERE x > 3 RETURN n.name SKIP 5 LIMIT 10",
    "UNWIND LIMIT": "MATCH (n:N) UNWIND [1, 2] AS k RETURN n.x, k LIMIT 10",
    "two patterns LIMIT": "MATCH (a:N), (b:N) RETURN a.x, b.x LIMIT 10",
    "OPTIONAL MATCH LIMIT": "MATCH (n:N) OPTIONAL MATCH (n)-[:R]->(m) RETURN n.x, m.x LIMIT 10",
    "all: RETURN": "MATCH (n:N) RETURN n.x",
    "all: RETURN n.x + 1": "MATCH (n:N) RETURN n.x + 1 AS y",
    "all: WITH n RETURN": "MATCH (n:N) WITH n RETURN n.x",
}


def make_graph(n):
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in range(n)], "x": ids % 97}),
                "N", "id", "name")
    g.add_connections(pd.DataFrame({"s": ids[::10], "t": (ids[::10] * 7 + 1) % n}), "R", "N", "s",
                      "N", "t")
    return g


def main():
    only = sys.argv[1:]
    cases = {name: q for name, q in CASES.items() if not only or any(o in name for o in only)}
    times = {name: [] for name in cases}
    for n in SIZES:
        g = make_graph(n)
        for name, query in cases.items():
            best, _ = cpu_best_of(7, lambda: g.cypher(query))
            times[name].append(best * 1000)
        del g
    header = f"{'case':<24}" + "".join(f"{n:>12,}" for n in SIZES) + "   growth per 4x"
    print(header)
    print("-" * len(header))
    for name, row in times.items():
        growth = " ".join(f"{b / a:5.1f}x" for a, b in zip(row, row[1:]))
        print(f"{name:<24}" + "".join(f"{t:12.2f}" for t in row) + "   " + growth)


if __name__ == "__main__":
    main()
