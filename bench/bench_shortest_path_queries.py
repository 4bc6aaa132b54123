"""CPU seconds (best of 3) of 1,000 shortestPath queries between random pairs of a random graph of
N nodes and 3N relationships (types R and S, each with a property w of 1 or 2): without a property
map, with the map {w: 1} written and given as a parameter. Each query's end ids come as parameters.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_shortest_path_queries.py [N [QUERIES]]
"""
import os
import sys

# Idle BLAS worker threads spin for a while after numpy starts, and CPU time
# counts every thread: keep them out of the timings.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import tamblewick  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
from timing import cpu_best_of  # noqa: E402


def random_graph(n, seed=7):
    rng = np.random.default_rng(seed)
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids, "name": ids.astype(str)}), "P", "id", "name",
                column_types={"id": "int"})
    for kind in "RS":
        m = 3 * n // 2
        edges = pd.DataFrame({"s": rng.integers(0, n, m), "t": rng.integers(0, n, m),
                              "w": rng.integers(1, 3, m)})
        g.add_connections(edges, kind, "P", "s", "P", "t", columns=["w"])
    return g


CASES = {
    "[:R*..8]->": "MATCH p = shortestPath((a:P {id: $a})-[:R*..8]->(b:P {id: $b})) "
                  "RETURN length(p) AS n",
    "[:R*..8]- (either way)": "MATCH p = shortestPath((a:P {id: $a})-[:R*..8]-(b:P {id: $b})) "
                              "RETURN length(p) AS n",
    "[*..8 {w: 1}]-": "MATCH p = shortestPath((a:P {id: $a})-[*..8 {w: 1}]-(b:P {id: $b})) "
                      "RETURN length(p) AS n",
    "[*..8 {w: $w}]-": "MATCH p = shortestPath((a:P {id: $a})-[*..8 {w: $w}]-(b:P {id: $b})) "
                       "RETURN length(p) AS n",
}

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
queries = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000
g = random_graph(n)
pairs = np.random.default_rng(11).integers(0, n, (queries, 2)).tolist()
print(f"{queries:,} queries over {n:,} nodes{'':<6}{'CPU s':>8}{'found':>8}   (best of 3)")
for name, query in CASES.items():
    def run():
        return sum(bool(g.cypher(query, params={"a": a, "b": b, "w": 1})) for a, b in pairs)
    seconds, found = cpu_best_of(3, run)
    print(f"{name:<32}{seconds:8.3f}{found:8}", flush=True)
