"""CPU milliseconds (best of a few runs) of the queries an index or a
lookup should answer without reading the whole graph, each at sizes 4x
apart, so that a cost growing with the graph (or faster than the rows)
shows in the growth column:

- a WHERE equality of a node's id, or of an indexed property, with a
  parameter or literal, beside the same lookup written as a pattern map;
- an id map at the far end of a pattern, and the same pattern written from
  the looked-up node;
- the batch writes `UNWIND ... MATCH ... WHERE h.id = 0 MATCH ... WHERE
  b.id = i CREATE` and `UNWIND ... MERGE (:N {k: k})` with an index on k;
- `RETURN n.x LIMIT 1` over a whole type, and a 3-hop shortestPath between
  two nodes found by id on a long chain.

Reads are timed per call (a batch of calls when one is quick); writes run
on a graph made fresh for each run, whose making is not timed. A size whose
run the sizes before it predict to take over a minute is skipped.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_index_answers.py [case ...]
"""
import os
import sys

# Process CPU time counts every thread: numpy's BLAS threads, which spin a
# while after a call, would be counted in a quick query's time.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import tamblewick  # noqa: E402

from bench_id_lookups import predicted  # noqa: E402
from timing import cpu_best_of  # noqa: E402

REPEAT = 3
READ_SIZES = [100_000, 400_000, 1_600_000]
PATH_SIZES = [100_000, 1_600_000]
WRITE_ROWS = [1_000, 4_000, 16_000]
LIMIT_SECONDS = 60.0
BATCH_SECONDS = 0.05  # a quick read is timed over enough calls to take this long


def typed_nodes(node_type, n, extra=None):
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    frame = {"id": ids}
    frame.update(extra or {})
    g.add_nodes(pd.DataFrame(frame), node_type, "id")
    return g


def read_graph(n):
    """P nodes with ids 0 .. n-1, k = id // 10 (ten nodes a value, indexed) and
    x, each linked by R to the next."""
    ids = np.arange(n)
    g = typed_nodes("P", n, {"k": ids // 10, "x": ids * 0.5})
    g.create_index("P", "k")
    g.add_connections(pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), "R", "P", "s", "P", "t")
    return g


def chain_graph(n):
    ids = np.arange(n)
    g = typed_nodes("C", n)
    g.add_connections(pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), "NEXT", "C", "s", "C", "t")
    return g


def per_call(g, query, params):
    """CPU seconds of one call, and its row count; a first call, which may
    build an id index, is not timed."""
    g.cypher(query, params=params)
    once, rows = cpu_best_of(1, lambda: g.cypher(query, params=params))
    if once >= BATCH_SECONDS:
        best = min([once] + [cpu_best_of(1, lambda: g.cypher(query, params=params))[0]
                             for _ in range(REPEAT - 1)])
        return best, len(rows)
    calls = max(1, min(1000, int(BATCH_SECONDS / max(once, 1e-6))))

    def batch():
        for _ in range(calls):
            g.cypher(query, params=params)

    return cpu_best_of(REPEAT, batch)[0] / calls, len(rows)


READS = [
    ("MATCH (n:P) WHERE n.id = $i RETURN n", read_graph),
    ("MATCH (n:P {id: $i}) RETURN n", read_graph),
    ("MATCH (n:P) WHERE n.k = 35 RETURN n", read_graph),
    ("MATCH (n:P {k: 35}) RETURN n", read_graph),
    ("MATCH (m:P)-[:R]->(n:P {id: $i}) RETURN m", read_graph),
    ("MATCH (n:P {id: $i})<-[:R]-(m:P) RETURN m", read_graph),
    ("MATCH (n:P) RETURN n.x LIMIT 1", read_graph),
]
PATHS = [
    ("MATCH p = shortestPath((a:C {id: 10})-[:NEXT*..10]->(b:C {id: 13})) RETURN length(p)",
     chain_graph),
]


def write_case(query, rows, prepare):
    """A timer of one run of the query on a graph made fresh for it."""
    values = list(range(rows))

    def timed():
        g = prepare(rows)
        return cpu_best_of(1, lambda: g.cypher(query, params={"ids": values, "ks": values}))[0]

    return timed


def indexed_empty(_rows):
    g = tamblewick.KnowledgeGraph()
    g.create_index("N", "k")
    return g


WRITES = [
    ("UNWIND $ids AS i MATCH (h:N) WHERE h.id = 0 MATCH (b:N) WHERE b.id = i "
     "CREATE (h)-[:S]->(b)", lambda rows: typed_nodes("N", rows)),
    ("UNWIND $ks AS k MERGE (:N {k: k})", indexed_empty),
]


def row(query, cells):
    print(f"{query}\n    " + "   ".join(cells), flush=True)


def cell(size, seconds, before, extra=""):
    growth = f" ({seconds / before:4.1f}x)" if before else ""
    return f"{size:>9,}: {seconds * 1000:9.3f} ms{growth}{extra}"


def reads(cases, sizes):
    results = {query: [] for query, _ in cases}
    graphs = {}
    for size in sizes:
        for query, make in cases:
            if make not in graphs:
                graphs.clear()
                graphs[make] = make(size)
            seconds, rows = per_call(graphs[make], query, {"i": size // 2})
            results[query].append((size, seconds, rows))
        graphs.clear()
    for query, done in results.items():
        cells, before = [], None
        for size, seconds, rows in done:
            cells.append(cell(size, seconds, before, f" rows={rows}"))
            before = seconds
        row(query, cells)


def writes(cases, sizes):
    for query, prepare in cases:
        done, cells = [], []
        for size in sizes:
            if predicted(done, size) > LIMIT_SECONDS:
                cells.append(f"{size:>9,}: skipped, over a minute")
                continue
            timed = write_case(query, size, prepare)
            best = timed()
            # A long run is not repeated: the machine's noise is small beside it.
            if best < 10:
                best = min([best] + [timed() for _ in range(REPEAT - 1)])
            cells.append(cell(size, best, done[-1][1] if done else None))
            done.append((size, best))
        row(query, cells)


def main():
    chosen = sys.argv[1:]

    def picked(cases):
        return [case for case in cases if not chosen or any(c in case[0] for c in chosen)]

    print("CPU time per call (reads) or per run (writes); growth against the size before\n")
    reads(picked(READS), READ_SIZES)
    reads(picked(PATHS), PATH_SIZES)
    writes(picked(WRITES), WRITE_ROWS)


if __name__ == "__main__":
    main()
