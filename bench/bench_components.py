"""Weak components of a generated graph against networkit, igraph, rustworkx
and networkx.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_components.py [--repeat R] [--libraries ...]

The graph: 200,000 nodes and 1,000,000 connections drawn as in bench_load.py
(endpoints with Zipf-like weights: a few hubs, many leaves; self-loops and
repeated pairs kept, as they change no component). Each library is forced
to one thread and is timed from its loaded graph to every component
materialised as a Python list (tamblewick: connected_components with
titles_only, the titles being "n<vertex>"; the peers: their vertex numbers;
networkit both on the directed graph and, its faster form, on an undirected
copy, "nk-undir"). Every library is called once before timing, as a program that asks
again on an unchanged graph would.
Best of R runs; every library must find the same number of components and
the same largest size.
"""

from __future__ import annotations

import argparse
import os

os.environ.setdefault("OMP_NUM_THREADS", "1")

from bench_load import make_connections  # noqa: E402
from timing import measure_library, print_comparison  # noqa: E402

NODES = 200_000
CONNECTIONS = 1_000_000
LIBRARIES = ("tamblewick", "networkit", "nk-undir", "igraph", "rustworkx", "networkx")
CASE = "weak components"


def shape(components):
    """What every library must agree on: the count and the largest size."""
    return (len(components), max(map(len, components)))


def tamblewick_build(sources, targets):
    import pandas as pd
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(NODES), "title": [f"n{i}" for i in range(NODES)]}), "Node", "id", "title")
    g.add_connections(pd.DataFrame({"source": sources, "target": targets}), "LINKS", "Node", "source", "Node", "target")
    return g, {CASE: lambda: shape(g.connected_components(True, True))}


def networkit_build(sources, targets):
    import networkit as nk

    nk.setNumberOfThreads(1)
    g = nk.Graph(NODES, directed=True)
    for s, t in zip(sources.tolist(), targets.tolist()):
        g.addEdge(s, t)
    return g, {CASE: lambda: shape(nk.components.WeaklyConnectedComponents(g).run().getComponents())}


def networkit_undirected_build(sources, targets):
    """networkit's faster form: the same connections in an undirected graph
    with sorted neighbours, through ConnectedComponents."""
    import networkit as nk

    nk.setNumberOfThreads(1)
    g = nk.Graph(NODES, directed=False)
    for s, t in zip(sources.tolist(), targets.tolist()):
        g.addEdge(s, t)
    g.sortEdges()
    return g, {CASE: lambda: shape(nk.components.ConnectedComponents(g).run().getComponents())}


def igraph_build(sources, targets):
    import igraph

    g = igraph.Graph(n=NODES, edges=list(zip(sources.tolist(), targets.tolist())), directed=True)
    return g, {CASE: lambda: shape(list(g.connected_components(mode="weak")))}


def rustworkx_build(sources, targets):
    import rustworkx as rx

    g = rx.PyDiGraph()
    g.add_nodes_from(range(NODES))
    g.add_edges_from_no_data(list(zip(sources.tolist(), targets.tolist())))
    return g, {CASE: lambda: shape([list(c) for c in rx.weakly_connected_components(g)])}


def networkx_build(sources, targets):
    import networkx as nx

    g = nx.DiGraph()
    g.add_nodes_from(range(NODES))
    g.add_edges_from(zip(sources.tolist(), targets.tolist()))
    return g, {CASE: lambda: shape([list(c) for c in nx.weakly_connected_components(g)])}


def warmed(built):
    graph, cases = built
    for fn in cases.values():
        fn()
    return graph, cases


BUILDERS = {
    "tamblewick": tamblewick_build,
    "networkit": networkit_build,
    "nk-undir": networkit_undirected_build,
    "igraph": igraph_build,
    "rustworkx": rustworkx_build,
    "networkx": networkx_build,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--libraries", nargs="+", choices=LIBRARIES, default=list(LIBRARIES))
    args = parser.parse_args()
    connections = make_connections(NODES, CONNECTIONS)
    sources, targets = connections["source"].to_numpy(), connections["target"].to_numpy()
    print(f"{NODES:,} nodes, {CONNECTIONS:,} connections, best of {args.repeat}")
    measured = {
        lib: measure_library(lib, lambda lib=lib: warmed(BUILDERS[lib](sources, targets)), args.repeat)
        for lib in args.libraries
    }
    print_comparison([CASE], measured, {p: 1.0 for p in args.libraries if p != "tamblewick"}, "components")


if __name__ == "__main__":
    main()
