"""CPU seconds (best of 5) of shortestPath along a chain of N nodes, for growing N: the search has no hop
limit unless one is written, so its time should grow in step with N.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_shortest_path_chain.py [N ...]
"""
import gc
import sys
import time

import numpy as np
import pandas as pd
import tamblewick


def chain(n):
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids, "name": ids.astype(str)}), "P", "id", "name",
                column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), "R", "P", "s", "P", "t")
    return g


def cpu_best(fn, repeat=5):
    best, result = float("inf"), None
    for _ in range(repeat):
        gc.collect()
        start = time.process_time()
        result = fn()
        best = min(best, time.process_time() - start)
    return best, result


CASES = {
    "length, directed": "MATCH p = shortestPath((a:P {id: 0})-[:R*]->(b:P {id: $end})) "
                        "RETURN length(p) AS n",
    "length, either way": "MATCH p = shortestPath((b:P {id: $end})-[*]-(a:P {id: 0})) "
                          "RETURN length(p) AS n",
    "size(nodes(p))": "MATCH p = shortestPath((a:P {id: 0})-[:R*]->(b:P {id: $end})) "
                      "RETURN size(nodes(p)) AS n",
}

sizes = [int(a) for a in sys.argv[1:]] or [25_000, 50_000, 100_000, 200_000]
print(f"{'case':<22}" + "".join(f"{n:>12,}" for n in sizes) + "   (CPU s, best of 5)")
graphs = {n: chain(n) for n in sizes}
for name, query in CASES.items():
    row = []
    for n in sizes:
        seconds, rows = cpu_best(lambda: graphs[n].cypher(query, params={"end": n - 1}))
        assert rows and rows[0]["n"] in (n - 1, n), (name, n, rows)
        row.append(seconds)
    print(f"{name:<22}" + "".join(f"{s:12.4f}" for s in row), flush=True)
row = []
for n in sizes:
    seconds, hops = cpu_best(lambda: graphs[n].shortest_path_length("P", 0, "P", n - 1))
    assert hops == n - 1, (n, hops)
    row.append(seconds)
print(f"{'shortest_path_length':<22}" + "".join(f"{s:12.4f}" for s in row))
