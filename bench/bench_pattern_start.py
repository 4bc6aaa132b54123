"""CPU milliseconds per query (best of R runs of Q queries) of patterns
whose narrow node (an id, an indexed value, a node bound by an earlier
MATCH) is written at the far end, against the same patterns written from
that node, over 100,000 and 400,000 nodes: the far-end form should cost
what the near-end form costs, at both sizes.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_pattern_start.py [--repeat R] [--queries Q]

A walk from every node of the type, as a build without the narrow start
takes, costs milliseconds a query: run it with a few dozen queries.

The graph: nodes of type P with ids 0 to n - 1 and a key k equal to the id
(indexed), four R edges out of each to random ends (seeded).
"""

import argparse

import numpy as np
import pandas as pd
from tamblewick import KnowledgeGraph

from timing import cpu_best_of

SIZES = (100_000, 400_000)

# (case, far-end form, near-end form); $k is the narrow node's id.
CASES = [
    ("MATCH, one hop, {id}",
     "MATCH (m:P)-[:R]->(n:P {id: $k}) RETURN m.id",
     "MATCH (n:P {id: $k})<-[:R]-(m:P) RETURN m.id"),
    ("MATCH, one hop, indexed {k}",
     "MATCH (m:P)-[:R]->(n:P {k: $k}) RETURN m.id",
     "MATCH (n:P {k: $k})<-[:R]-(m:P) RETURN m.id"),
    ("MATCH, two hops, {id}",
     "MATCH (a:P)-[:R]->(m:P)-[:R]->(n:P {id: $k}) RETURN a.id",
     "MATCH (n:P {id: $k})<-[:R]-(m:P)<-[:R]-(a:P) RETURN a.id"),
    ("MATCH, *1..2, {id}",
     "MATCH (m:P)-[:R*1..2]->(n:P {id: $k}) RETURN m.id",
     "MATCH (n:P {id: $k})<-[:R*1..2]-(m:P) RETURN m.id"),
    ("MATCH, bound by a MATCH",
     "MATCH (n:P {id: $k}) MATCH (m:P)-[:R]->(n) RETURN m.id",
     "MATCH (n:P {id: $k}) MATCH (n)<-[:R]-(m:P) RETURN m.id"),
    ("EXISTS, bound far end",
     "MATCH (n:P {id: $k}) WHERE EXISTS { (m:P)-[:R]->(n) } RETURN n.id",
     "MATCH (n:P {id: $k}) WHERE EXISTS { (n)<-[:R]-(m:P) } RETURN n.id"),
    ("match_pattern, one hop",
     "(m:P)-[:R]->(n:P {id: K})",
     "(n:P {id: K})<-[:R]-(m:P)"),
]


def graph(n):
    rng = np.random.default_rng(5)
    ids = np.arange(n)
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "k": ids}), "P", "id")
    g.add_connections(pd.DataFrame({"s": np.repeat(ids, 4), "t": rng.integers(0, n, 4 * n)}),
                      "R", "P", "s", "P", "t")
    g.create_index("P", "k")
    return g


def runner(g, text, keys):
    if text.startswith("("):
        patterns = [text.replace("K", str(k)) for k in keys]
        return lambda: sum(len(g.match_pattern(p)) for p in patterns)
    return lambda: sum(len(g.cypher(text, params={"k": k})) for k in keys)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--queries", type=int, default=1000)
    args = parser.parse_args()
    print(f"{'nodes':>8}  {'case':<30}{'far end ms':>12}{'near end ms':>13}{'rows':>8}"
          f"   (CPU per query, best of {args.repeat})")
    for n in SIZES:
        g = graph(n)
        keys = np.random.default_rng(9).integers(0, n, args.queries).tolist()
        for name, far, near in CASES:
            far_s, far_rows = cpu_best_of(args.repeat, runner(g, far, keys))
            near_s, near_rows = cpu_best_of(args.repeat, runner(g, near, keys))
            assert far_rows == near_rows, (name, far_rows, near_rows)
            print(f"{n:>8,}  {name:<30}{far_s * 1000 / args.queries:>12.4f}"
                  f"{near_s * 1000 / args.queries:>13.4f}{far_rows:>8}", flush=True)


if __name__ == "__main__":
    main()
