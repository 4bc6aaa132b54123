"""CPU seconds (best of 5) of DISTINCT, grouping and a chain of two OPTIONAL MATCH over 1M nodes.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_cypher_grouping.py [case filter ...]
"""
import sys
import numpy as np, pandas as pd, tamblewick

from timing import cpu_best_of

N = 1_000_000
rng = np.random.default_rng(7)
g = tamblewick.KnowledgeGraph()
ids = np.arange(N)
g.add_nodes(pd.DataFrame({"id": ids, "name": ["n%d" % (i % 50000) for i in ids],
                          "a": rng.integers(0, 1000, N), "b": rng.integers(0, 30, N),
                          "sa": ["s%d" % v for v in rng.integers(0, 1000, N)],
                          "sb": ["t%d" % v for v in rng.integers(0, 30, N)],
                          "x": rng.random(N)}), "T", "id", "name")
# Every node has one K edge (so no OPTIONAL MATCH leaves a variable null and
# the old module answers rightly too); a third of the nodes have one L edge.
src = ids
g.add_connections(pd.DataFrame({"s": src, "t": (src * 7 + 1) % N}), "K", "T", "s", "T", "t")
src2 = ids[::3]
g.add_connections(pd.DataFrame({"s": src2, "t": (src2 * 11 + 5) % N}), "L", "T", "s", "T", "t")

CASES = {
    "RETURN DISTINCT int, int": "MATCH (n:T) RETURN DISTINCT n.a AS a, n.b AS b",
    "RETURN DISTINCT text, text": "MATCH (n:T) RETURN DISTINCT n.sa AS a, n.sb AS b",
    "group int, int, count(*)": "MATCH (n:T) RETURN n.a AS a, n.b AS b, count(*) AS c",
    "group text, int, sum": "MATCH (n:T) RETURN n.sa AS a, n.b AS b, sum(n.x) AS s",
    "WITH group text, text": "MATCH (n:T) WITH n.sa AS a, n.sb AS b, count(*) AS c RETURN count(*) AS k",
    "count(DISTINCT n)": "MATCH (n:T) RETURN count(DISTINCT n) AS c",
    "WITH n, count(DISTINCT n)": "MATCH (n:T) WITH n RETURN count(DISTINCT n) AS c",
    "WITH DISTINCT n": "MATCH (n:T) WITH DISTINCT n RETURN count(*) AS c",
    "group node, count(*)": "MATCH (n:T)-[:K]->(m) RETURN m, count(*) AS c",
    "2x OPTIONAL MATCH, rows": "MATCH (a:T) OPTIONAL MATCH (a)-[:K]->(b) OPTIONAL MATCH (b)-[:L]->(c) RETURN a.id AS a, c.id AS c",
    "2x OPTIONAL MATCH, count": "MATCH (a:T) OPTIONAL MATCH (a)-[:K]->(b) OPTIONAL MATCH (b)-[:L]->(c) RETURN count(c) AS n",
}
only = sys.argv[1:]
for name, q in CASES.items():
    if only and not any(o in name for o in only):
        continue
    best, r = cpu_best_of(5, lambda: g.cypher(q))
    print(f"{name:<28} {best:8.3f}  rows={len(r) if hasattr(r, '__len__') else '?'}", flush=True)
