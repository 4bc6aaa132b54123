"""CPU milliseconds (best of 5) of one shortest path between the middle node of a chain
C0 -> C1 -> ... of NEXT connections and the node 3 hops on, at two sizes 16x apart: the
search reaches its end in a few hops, so every case should cost the same at both sizes
(the first Cypher query of a graph builds its id index, which the best of 5 leaves out).
Cypher shortestPath with the end ids in the pattern, in a WHERE, either way along the
chain; and the path methods, which find their ends by a scan of the type until the
type has an id index, before and after it has one.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_shortest_path_scale.py [N ...]
"""
import os
import sys

# Idle BLAS worker threads spin for a while after numpy starts, and CPU time
# counts every thread: keep them out of the timings.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

sys.path.insert(0, os.path.dirname(__file__))
from chain_graph import chain  # noqa: E402
from timing import cpu_best_of  # noqa: E402

HOPS = 3


def query(text):
    """A query whose ends are written into it: the chain's middle node and
    the node HOPS further on."""
    return lambda g, a: g.cypher(text.format(a=a, b=a + HOPS))[0]["n"]


CYPHER = {
    "pattern ids ->": query("MATCH p = shortestPath((a:C {{id: {a}}})-[:NEXT*..10]->"
                            "(b:C {{id: {b}}})) RETURN length(p) AS n"),
    "pattern ids -": query("MATCH p = shortestPath((a:C {{id: {a}}})-[:NEXT*..10]-"
                           "(b:C {{id: {b}}})) RETURN length(p) AS n"),
    "WHERE ids ->": query("MATCH p = shortestPath((a:C)-[:NEXT*..10]->(b:C)) "
                          "WHERE a.id = {a} AND b.id = {b} RETURN length(p) AS n"),
    "WHERE ids -": query("MATCH p = shortestPath((a:C)-[:NEXT*..10]-(b:C)) "
                         "WHERE a.id = {a} AND b.id = {b} RETURN length(p) AS n"),
    "parameter ids ->": lambda g, a: g.cypher(
        "MATCH p = shortestPath((a:C {id: $a})-[:NEXT*..10]->(b:C {id: $b})) "
        "RETURN length(p) AS n", params={"a": a, "b": a + HOPS})[0]["n"],
}
METHODS = {
    "shortest_path_length": lambda g, a: g.shortest_path_length("C", a, "C", a + HOPS),
    "shortest_path": lambda g, a: g.shortest_path("C", a, "C", a + HOPS)["length"],
    "shortest_path_ids": lambda g, a: len(g.shortest_path_ids("C", a, "C", a + HOPS)) - 1,
    "shortest_path_indices": lambda g, a: len(g.shortest_path_indices("C", a, "C", a + HOPS)) - 1,
    "are_connected": lambda g, a: HOPS if g.are_connected("C", a, "C", a + HOPS) else None,
    "all_paths": lambda g, a: g.all_paths("C", a, "C", a + HOPS, HOPS)[0]["length"],
    "lengths_batch": lambda g, a: g.shortest_path_lengths_batch("C", [(a, a + HOPS)])[0],
}

sizes = [int(a) for a in sys.argv[1:]] or [100_000, 1_600_000]
graphs = {n: chain(n, "C", "NEXT") for n in sizes}


def table(title, cases):
    print(f"\n{title:<26}" + "".join(f"{n:>12,}" for n in sizes) + "   (CPU ms, best of 5)")
    for name, run in cases.items():
        row = []
        for n in sizes:
            seconds, hops = cpu_best_of(5, lambda: run(graphs[n], n // 2))
            assert hops == HOPS, (name, n, hops)
            row.append(seconds * 1000)
        print(f"{name:<26}" + "".join(f"{ms:12.3f}" for ms in row), flush=True)


# First: a Cypher query that finds a node by its id builds the type's id
# index, which the path methods then use too.
table("path methods, no id index", METHODS)
table("cypher shortestPath", CYPHER)
for g in graphs.values():
    g.build_id_indices(["C"])
table("path methods, id index", METHODS)
