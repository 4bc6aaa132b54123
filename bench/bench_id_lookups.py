"""CPU milliseconds (best of a few runs) of the writes and reads that look
nodes up by id, each at sizes 4x apart, so that a cost growing faster than
the rows shows: UNWIND CREATE (with and without ids) and MERGE, id misses
of get_node_by_id, a pattern's id test run once per row, the batch update
`UNWIND $ids AS i MATCH (n:P) WHERE n.id = i SET n.w = i` (and the same
through an indexed property); and two reads that must not get slower.

A size whose run the sizes before it predict to take over a minute (by the
growth between them) is skipped and marked so, for builds that are still
quadratic.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_id_lookups.py
"""
import sys

import numpy as np
import pandas as pd
import tamblewick

from bench_id_maps_and_exists import exists_graph, id_graph
from timing import cpu_best_of

REPEAT = 3
LIMIT_SECONDS = 60.0


def typed_nodes(n, node_type="P", extra=None):
    g = tamblewick.KnowledgeGraph()
    frame = {"id": np.arange(n), "name": ["p%d" % i for i in range(n)]}
    frame.update(extra or {})
    g.add_nodes(pd.DataFrame(frame), node_type, "id", "name")
    return g


def write_case(query, n, prepare=None):
    """A timer of one run of the query on a graph made fresh for it, whose
    making is not timed."""
    ids = list(range(n))

    def timed():
        g = prepare(n) if prepare else tamblewick.KnowledgeGraph()
        return cpu_best_of(1, lambda: g.cypher(query, params={"ids": ids}))[0]

    return timed


def indexed_k(n):
    g = typed_nodes(n, extra={"k": np.arange(n) * 2})
    g.create_index("P", "k")
    return g


def per_row_case(query, n):
    g = exists_graph(n)
    g.cypher(query)  # builds the id index outside the timing

    return lambda: cpu_best_of(1, lambda: g.cypher(query))[0]


CASES = [
    ("UNWIND CREATE (:T {id: i})", [10_000, 40_000, 160_000],
     lambda n: write_case("UNWIND $ids AS i CREATE (:T {id: i})", n)),
    ("UNWIND CREATE (:T {x: i})", [10_000, 40_000, 160_000],
     lambda n: write_case("UNWIND $ids AS i CREATE (:T {x: i})", n)),
    ("UNWIND MERGE (:T {id: i})", [10_000, 40_000, 160_000],
     lambda n: write_case("UNWIND $ids AS i MERGE (:T {id: i})", n)),
    ("EXISTS id test per row", [10_000, 40_000],
     lambda n: per_row_case(
         "MATCH (a:T) WHERE NOT EXISTS { (a)-[:R]->(:T {id: 999999999}) } RETURN count(*) AS c", n)),
    ("MATCH, MATCH id test per row", [10_000, 40_000],
     lambda n: per_row_case("MATCH (a:T) MATCH (b:T {id: 999999999}) RETURN count(*) AS c", n)),
    ("UNWIND MATCH WHERE n.id = i SET", [5_000, 20_000, 100_000],
     lambda n: write_case("UNWIND $ids AS i MATCH (n:P) WHERE n.id = i SET n.w = i", n,
                          typed_nodes)),
    ("UNWIND MATCH WHERE n.k = 2*i SET", [5_000, 20_000, 100_000],
     lambda n: write_case("UNWIND $ids AS i MATCH (n:P) WHERE n.k = 2 * i SET n.w = i", n,
                          indexed_k)),
]


def predicted(done, size):
    """Seconds the next size would take, from the growth seen so far."""
    if not done:
        return 0.0
    last_size, last = done[-1]
    exponent = 2.0
    if len(done) >= 2 and done[-2][1] > 0 and last > 0:
        exponent = max(1.0, np.log(last / done[-2][1]) / np.log(last_size / done[-2][0]))
    return last * (size / last_size) ** exponent


def scaling(name, sizes, make):
    done = []
    for size in sizes:
        if predicted(done, size) > LIMIT_SECONDS:
            print(f"{name:<34} {size:>8,}   skipped: over a minute", flush=True)
            continue
        timed = make(size)
        best = timed()
        # A long run is not repeated: the machine's noise is small beside it.
        if best < 10:
            best = min([best] + [timed() for _ in range(REPEAT - 1)])
        growth = f"{best / done[-1][1]:6.1f}x" if done else ""
        done.append((size, best))
        print(f"{name:<34} {size:>8,} {best * 1000:11.1f} ms {growth}", flush=True)


def misses():
    g = typed_nodes(1_000_000, "T")
    g.get_node_by_id("T", 0)  # the id index, built once
    keys = [-1 - i for i in range(1000)]
    best, found = cpu_best_of(REPEAT, lambda: sum(g.get_node_by_id("T", k) is not None
                                                  for k in keys))
    print(f"{'1,000 get_node_by_id misses, 1M':<34} {'':>8} {best * 1000:11.1f} ms  found={found}")


def unchanged_reads():
    g = exists_graph(1_000_000)
    query = "MATCH (a)-[r]->(b) WHERE EXISTS { (b)-[]->(c) } RETURN count(*) AS n"
    best, rows = cpu_best_of(REPEAT, lambda: g.cypher(query))
    print(f"{'EXISTS { (b)-[]->(c) }, 1M':<34} {'':>8} {best * 1000:11.1f} ms  n={rows[0]['n']}")
    g = id_graph(100_000)
    keys = np.random.default_rng(3).integers(0, 100_000, 1000).tolist()

    def lookups():
        return sum(len(g.cypher("MATCH (n:P {id: $k}) RETURN n.name", params={"k": k}))
                   for k in keys)

    best, found = cpu_best_of(REPEAT, lookups)
    print(f"{'1,000 x {id: $k}, 100k':<34} {'':>8} {best * 1000:11.1f} ms  rows={found}")


def main():
    chosen = sys.argv[1:]
    for name, sizes, make in CASES:
        if not chosen or any(c in name for c in chosen):
            scaling(name, sizes, make)
    if not chosen or "misses" in chosen:
        misses()
    if not chosen or "reads" in chosen:
        unchanged_reads()


if __name__ == "__main__":
    main()
