"""Traversal and expansion against igraph and networkx on the same graph.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_traverse.py [--size full|small] [--repeat R]

Every library holds the nodes and connections of bench_load.py (heavy-tailed
degrees: a few hubs, many leaves), without self-loops so that every library
counts the same nodes. The selected nodes are the first rows of the node
frame. Each timing is the best of R runs of:

- one hop: follow the connections outward from 10,000 and from 100,000
  nodes, keeping each source's distinct targets (tamblewick: traverse;
  igraph: neighborhood(order=1, mode="out", mindist=1); networkx: a
  successors loop);
- two hops: the same again from every distinct node reached by the first
  hop, each of which keeps its own targets (tamblewick: a second traverse);
- expand(2): every node within two connections, either direction, of 1,000
  nodes (igraph: neighborhood(order=1, mode="all") of each frontier;
  networkx: successors and predecessors of each frontier).

The peers return Python lists, tamblewick a new selection level; every case
is checked to reach the same number of nodes. tamblewick's first call on a
freshly loaded graph is shown as well ("first"), as the best of R can
profit from what earlier runs left cached.
"""

from __future__ import annotations

import gc

from bench_load import comparison_frames
from timing import measure_library, print_comparison, timed_best_of

LIBRARIES = ("tamblewick", "igraph", "networkx")
GOALS = {"igraph": 1.0, "networkx": 20.0}  # at least this many times the peer's speed


# ---------------------------------------------------------------------------
# Cases: each returns {name: function returning the number of nodes reached}


def case_names(sizes):
    names = []
    for k in sizes:
        names += [f"one hop from {k:,}", f"two hops from {k:,}"]
    return names + ["expand(2) from 1,000"]


def tamblewick_cases(nodes, connections, sizes):
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(nodes, "Node", "id", "title")
    g.add_connections(connections, "LINKS", "Node", "source", "Node", "target")
    cases = {}
    for k in sizes:
        level = g.type_filter("Node", max_nodes=k)
        one = lambda level=level: level.traverse("LINKS", direction="outgoing")
        cases[f"one hop from {k:,}"] = lambda one=one: one().node_count()
        cases[f"two hops from {k:,}"] = (
            lambda one=one: one().traverse("LINKS", direction="outgoing").node_count()
        )
    start = g.type_filter("Node", max_nodes=1000)
    cases["expand(2) from 1,000"] = lambda: start.expand(2).node_count()
    return g, cases


def igraph_cases(nodes, connections, sizes):
    import igraph

    g = igraph.Graph.DataFrame(connections, directed=True, vertices=nodes, use_vids=False)

    def hop(sources):
        return g.neighborhood(sources, order=1, mode="out", mindist=1)

    def two_hops(sources):
        reached = set().union(*hop(sources))
        return sum(map(len, hop(list(reached))))

    def expand(sources, hops):
        visited = set(sources)
        frontier = list(visited)
        for _ in range(hops):
            found = set().union(*g.neighborhood(frontier, order=1, mode="all", mindist=1))
            frontier = list(found - visited)
            visited.update(frontier)
        return len(visited)

    cases = {}
    for k in sizes:
        sources = list(range(k))  # vertices follow the rows of the node frame
        cases[f"one hop from {k:,}"] = lambda s=sources: sum(map(len, hop(s)))
        cases[f"two hops from {k:,}"] = lambda s=sources: two_hops(s)
    cases["expand(2) from 1,000"] = lambda: expand(list(range(1000)), 2)
    return g, cases


def networkx_cases(nodes, connections, sizes):
    import networkx as nx

    g = nx.from_pandas_edgelist(connections, "source", "target", create_using=nx.DiGraph)
    g.add_nodes_from(nodes["id"].tolist())
    ids = nodes["id"].tolist()

    def hop(sources):
        return {s: list(g.successors(s)) for s in sources}

    def two_hops(sources):
        reached = set()
        for targets in hop(sources).values():
            reached.update(targets)
        return sum(map(len, hop(reached).values()))

    def expand(sources, hops):
        visited = set(sources)
        frontier = list(visited)
        for _ in range(hops):
            found = []
            for v in frontier:
                for w in g.successors(v):
                    if w not in visited:
                        visited.add(w)
                        found.append(w)
                for w in g.predecessors(v):
                    if w not in visited:
                        visited.add(w)
                        found.append(w)
            frontier = found
        return len(visited)

    cases = {}
    for k in sizes:
        sources = ids[:k]
        cases[f"one hop from {k:,}"] = lambda s=sources: sum(map(len, hop(s).values()))
        cases[f"two hops from {k:,}"] = lambda s=sources: two_hops(s)
    cases["expand(2) from 1,000"] = lambda: expand(ids[:1000], 2)
    return g, cases


BUILDERS = {"tamblewick": tamblewick_cases, "igraph": igraph_cases, "networkx": networkx_cases}


def first_calls(nodes, connections, sizes):
    """{case: (seconds, nodes reached)} of tamblewick's first call of each
    case, each on a freshly loaded graph."""
    results = {}
    for name in case_names(sizes):
        graph, cases = tamblewick_cases(nodes, connections, sizes)
        results[name] = timed_best_of(1, cases[name])
        del graph, cases
        gc.collect()
    return results


def main():
    args, nodes, connections = comparison_frames(__doc__.splitlines()[0], LIBRARIES)
    n_nodes = len(nodes)
    sizes = [k for k in (10_000, 100_000) if k <= n_nodes]
    print(f"{n_nodes:,} nodes, {len(connections):,} connections; best of {args.repeat}")

    # The first calls go in a column of their own beside tamblewick's best.
    measured = {}
    for lib in args.libraries:
        build = BUILDERS[lib]
        measured[lib] = measure_library(lib, lambda: build(nodes, connections, sizes), args.repeat)
        if lib == "tamblewick" and isinstance(measured[lib], dict):
            measured["first"] = first_calls(nodes, connections, sizes)
    print_comparison(case_names(sizes), measured, GOALS, "reached")


if __name__ == "__main__":
    main()
