"""CPU seconds (best of R) of patterns whose partial matches mostly cannot
complete, and of ordinary patterns that should cost what they did.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_pattern_dead_ends.py [--repeat R]

Dead ends: 30 nodes of out-degree 6 (random targets, seeded) and a chain
"()-[]->()-[]->() ... -[:LAST]->()" of 8, 9 and 10 hops whose last type is
one the graph lacks (NONE) or has once (ONE, a single relationship between
two of the 30 nodes). Every walk of the first hops is a partial match; only
those ending at the ONE relationship's source can complete.

Ordinary: 100,000 nodes of out-degree 5 (random targets, seeded), three
hops from each of 1,000 ids, from a 1% group (to any node), and from
twenty 1% groups to a node of another 1% group.

Each case runs through match_pattern (the length of the list) and through
MATCH ... RETURN count(*); both must agree on the number of matches.
"""

import argparse

import numpy as np
import pandas as pd
from tamblewick import KnowledgeGraph

from timing import cpu_best_of


def random_graph(n, degree, seed):
    rng = np.random.default_rng(seed)
    sources = np.repeat(np.arange(n), degree)
    targets = rng.integers(0, n - 1, size=n * degree)
    targets += targets >= sources  # no self-loops
    g = KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids, "name": ids.astype(str), "group": ids % 100}),
                "N", "id", "name", column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": sources, "t": targets}), "E", "N", "s", "N", "t")
    return g


def chain(hops, last):
    return "()" + "-[]->()" * (hops - 1) + f"-[:{last}]->()"


def cases():
    """(name, graph, patterns): a case runs each pattern once."""
    small = random_graph(30, 6, seed=7)
    small.add_connections(pd.DataFrame({"s": [0], "t": [1]}), "ONE", "N", "s", "N", "t")
    large = random_graph(100_000, 5, seed=11)
    out = []
    for last in ("NONE", "ONE"):
        for hops in (8, 9, 10):
            out.append((f"{hops} hops to {last}", small, [chain(hops, last)]))
    hops = "-[:E]->()-[:E]->()-[:E]->"
    out.append(("3 hops from 1,000 ids", large,
                [f"(a:N {{id: {k}}}){hops}(d)" for k in range(0, 100_000, 100)]))
    out.append(("3 hops from a 1% group", large, [f"(a:N {{group: 7}}){hops}(d)"]))
    out.append(("same, to a 1% group", large,
                [f"(a:N {{group: {k}}}){hops}(d:N {{group: {k + 50}}})" for k in range(20)]))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    print(f"{'case':<24}{'match_pattern s':>16}{'MATCH s':>12}{'matches':>12}"
          f"   (CPU, best of {args.repeat})")
    for name, g, patterns in cases():
        listed, found = cpu_best_of(
            args.repeat, lambda: sum(len(g.match_pattern(p)) for p in patterns))
        counted, rows = cpu_best_of(args.repeat, lambda: sum(
            g.cypher(f"MATCH {p} RETURN count(*) AS c")[0]["c"] for p in patterns))
        assert rows == found, (name, rows, found)
        print(f"{name:<24}{listed:>16.4f}{counted:>12.4f}{found:>12,}", flush=True)


if __name__ == "__main__":
    main()
