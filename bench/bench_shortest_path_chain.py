"""CPU seconds (best of 5) of shortestPath along a chain of N nodes, for growing N: the search has no hop
limit unless one is written, so its time should grow in step with N. Then, on a chain of 100,000 nodes,
a minimum hop count of 1 against one of 2 and 3: a minimum above one should cost about the same.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_shortest_path_chain.py [N ...]
"""
import gc
import os
import sys
import time

# Idle BLAS worker threads spin for a while after numpy starts, and CPU time
# counts every thread: keep them out of the timings.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

sys.path.insert(0, os.path.dirname(__file__))
from chain_graph import chain  # noqa: E402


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

# (query, end id): the far end, or node 1, which a walk of two hops or more
# reaches only by going back and forth (0 - 1 - 0 - 1).
MINIMUM_CASES = {
    "*1.., directed, far end": ("MATCH p = shortestPath((a:P {id: 0})-[:R*1..]->(b:P {id: $end})) "
                                "RETURN length(p) AS n", None),
    "*2.., directed, far end": ("MATCH p = shortestPath((a:P {id: 0})-[:R*2..]->(b:P {id: $end})) "
                                "RETURN length(p) AS n", None),
    "*3.., directed, far end": ("MATCH p = shortestPath((a:P {id: 0})-[:R*3..]->(b:P {id: $end})) "
                                "RETURN length(p) AS n", None),
    "*1.., either way, node 1": ("MATCH p = shortestPath((a:P {id: 0})-[*1..]-(b:P {id: $end})) "
                                 "RETURN length(p) AS n", 1),
    "*2.., either way, node 1": ("MATCH p = shortestPath((a:P {id: 0})-[*2..]-(b:P {id: $end})) "
                                 "RETURN length(p) AS n", 1),
}

n = 100_000
g = graphs[n] if n in graphs else chain(n)
print(f"\n{'minimum, chain of ' + format(n, ','):<28}{'CPU s':>10}   length found (best of 5)")
for name, (query, end) in MINIMUM_CASES.items():
    seconds, rows = cpu_best(lambda: g.cypher(query, params={"end": n - 1 if end is None else end}))
    found = rows[0]["n"] if rows else "no path"
    print(f"{name:<28}{seconds:10.4f}   {found}", flush=True)
