"""CPU seconds (best of 7) of null tests and comparisons of bare node and
relationship variables over 1M nodes, beside the forms that read a value.

Usage: PYTHONPATH=build/release .venv/bin/python \\
           bench/bench_cypher_variable_identity.py [case filter ...]
"""
import sys
import numpy as np, pandas as pd, tamblewick

from timing import cpu_best_of

N = 1_000_000
REPEAT = 7
g = tamblewick.KnowledgeGraph()
ids = np.arange(N)
# Titles shared by 20 nodes each, so that comparing titles and comparing
# nodes give different answers.
g.add_nodes(pd.DataFrame({"id": ids, "name": ["n%d" % (i % 50000) for i in ids]}),
            "T", "id", "name")
# Two nodes in three have one R edge, so that an OPTIONAL MATCH leaves a
# third of its rows without one; the edges end in half the nodes, so that
# about 1.5M pairs of them share an end.
src = ids[ids % 3 != 0]
ends = np.random.default_rng(7).integers(0, N // 2, len(src))
g.add_connections(pd.DataFrame({"s": src, "t": ends}), "R", "T", "s", "T", "t")

OPTIONAL = "MATCH (a) OPTIONAL MATCH (a)-[r]->(b) "
PAIRS = "MATCH (a)-[:R]->(c)<-[:R]-(b) "
CASES = {
    "r IS NOT NULL": "MATCH (a)-[r]->(b) WHERE r IS NOT NULL RETURN count(*) AS c",
    "r IS NULL": "MATCH (a)-[r]->(b) WHERE r IS NULL RETURN count(*) AS c",
    "a IS NOT NULL": "MATCH (a)-[r]->(b) WHERE a IS NOT NULL RETURN count(*) AS c",
    "r.w IS NULL": "MATCH (a)-[r]->(b) WHERE r.w IS NULL RETURN count(*) AS c",
    "OPTIONAL, WHERE r IS NOT NULL": OPTIONAL + "WHERE r IS NOT NULL RETURN count(*) AS c",
    "OPTIONAL, r IS NOT NULL": OPTIONAL + "WITH a, r WHERE r IS NOT NULL RETURN count(*) AS c",
    "OPTIONAL, r IS NULL": OPTIONAL + "WITH a, r WHERE r IS NULL RETURN count(*) AS c",
    "OPTIONAL, b IS NULL": OPTIONAL + "WITH a, b WHERE b IS NULL RETURN count(*) AS c",
    "a <> b": PAIRS + "WHERE a <> b RETURN count(*) AS c",
    "id(a) <> id(b)": PAIRS + "WHERE id(a) <> id(b) RETURN count(*) AS c",
    "a.name <> b.name": PAIRS + "WHERE a.name <> b.name RETURN count(*) AS c",
    "r1 <> r2": "MATCH (a)-[r1:R]->(c)<-[r2:R]-(b) WHERE r1 <> r2 RETURN count(*) AS c",
}
only = sys.argv[1:]
for name, q in CASES.items():
    if only and not any(o in name for o in only):
        continue
    best, r = cpu_best_of(REPEAT, lambda: g.cypher(q))
    print(f"{name:<30} {best:8.3f}  c={r[0]['c']}", flush=True)
