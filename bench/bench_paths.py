"""Shortest paths, reachability, components and degrees against igraph,
rustworkx, networkit and networkx on the same graphs.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_paths.py [--graphs ...] [--repeat R]

Graphs: "synthetic" is the 1,000,000-node / 5,000,000-connection graph of
bench_load.py (heavy-tailed degrees; repeated pairs and self-loops dropped so
that every library holds the same edges), "small" its 50,000 / 250,000
version, "facebook" and "oregon" the two real graphs of ../shared/data (one
connection per undirected edge). Each library runs in its own process, one
after the other, so that only one copy of a large graph is in memory.

Cases (best of R runs each):
- path length x1000: hop counts of 1,000 random pairs, one call per pair,
  edges taken both ways (tamblewick: shortest_path_length; igraph:
  distances(mode="all"); rustworkx: dijkstra_shortest_paths on the
  undirected graph; networkit: BidirectionalBFS; networkx:
  shortest_path_length on the undirected view);
- batch x1000: the same 1,000 pairs in one call where a library has one
  (tamblewick: shortest_path_lengths_batch), else its per-pair loop again;
- batch x1000, no id index: the same before tamblewick has its id index, so
  that the call finds its ids in the type itself (the peers: their batch
  again);
- batch 200k/20k, no id index: tamblewick alone, on a graph of its own
  (200,000 nodes, 100,000 random connections, 20,000 random pairs, no id
  index), where finding the ids is most of the call;
- connected x1000: reachability of the same pairs (tamblewick: are_connected;
  networkit: BidirectionalBFS; networkx: has_path; igraph and rustworkx have
  no such call);
- weak / strong components (tamblewick: connected_components with
  titles_only; the peers' component calls, materialised as lists);
- degrees: every node's connection count (tamblewick: get_degrees on a
  selection of every node; igraph: degree(); networkit: degree per node;
  networkx: dict(degree())).

Ids become vertex numbers through a map built before timing: a dict for the
peers, the id index (build_id_indices) for tamblewick, built once the cases
without it are done. are_connected finds
its nodes by a scan of the type on every call, as it is meant to.

Every case is checked to give the same totals in every library.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time

from real_graphs import real_graph_path
from timing import best_of

LIBRARIES = ("tamblewick", "igraph", "rustworkx", "networkit", "networkx")
GRAPHS = ("synthetic", "facebook", "oregon")
CASES = (
    "path length x1000",
    "batch x1000",
    "batch x1000, no id index",
    "batch 200k/20k, no id index",
    "connected x1000",
    "weak components",
    "strong components",
    "degrees",
)
PAIRS = 1000
SEED = 20240417
# Peers whose pair searches walk the whole graph: on the large graph they
# time the first SAMPLE pairs and are scaled to PAIRS (marked "~").
SLOW_PAIRS = ("igraph", "rustworkx", "networkx")
PAIR_CASES = ("path length x1000", "batch x1000", "batch x1000, no id index", "connected x1000")


# ---------------------------------------------------------------------------
# Data: (node ids, sources, targets, pairs of node ids)


def load_graph(name):
    import numpy as np
    import pandas as pd

    if name in ("synthetic", "small"):
        from bench_load import SIZES, make_connections

        n_nodes, n_connections = SIZES["full" if name == "synthetic" else "small"]
        edges = make_connections(n_nodes, n_connections)
        ids = np.arange(n_nodes, dtype=np.int64)
    else:
        path = real_graph_path(name)
        edges = pd.read_csv(path, sep=" ", skiprows=1, names=["source", "target", "w"]).dropna()
        edges = edges.astype(np.int64)
        edges = edges[edges["source"] < edges["target"]][["source", "target"]]
        ids = np.unique(np.concatenate([edges["source"].to_numpy(), edges["target"].to_numpy()]))
    edges = edges[edges["source"] != edges["target"]].drop_duplicates(["source", "target"])
    rng = np.random.default_rng(SEED)
    pairs = [tuple(pair) for pair in rng.choice(ids, size=(PAIRS, 2)).tolist()]
    return ids, edges["source"].to_numpy(), edges["target"].to_numpy(), pairs


# ---------------------------------------------------------------------------
# Cases per library: {case: function returning a checkable total}


def total_lengths(lengths):
    return sum(-1 if d is None else int(d) for d in lengths)


def id_lookup_batch():
    """The 200k/20k batch case: its graph is made on the first (untimed) call."""
    import numpy as np
    import pandas as pd
    from tamblewick import KnowledgeGraph

    made = []

    def run():
        if not made:
            nodes, rng = 200_000, np.random.default_rng(SEED)
            g = KnowledgeGraph()
            g.add_nodes(pd.DataFrame({"id": np.arange(nodes)}), "Node", "id")
            ends = pd.DataFrame({"s": rng.integers(0, nodes, nodes // 2), "t": rng.integers(0, nodes, nodes // 2)})
            g.add_connections(ends, "LINKS", "Node", "s", "Node", "t")
            made.append((g, [tuple(p) for p in rng.integers(0, nodes, (20_000, 2)).tolist()]))
        g, pairs = made[0]
        return total_lengths(g.shortest_path_lengths_batch("Node", pairs))

    return run


def tamblewick_cases(ids, sources, targets, pairs):
    import pandas as pd
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "title": [f"n{i}" for i in ids.tolist()]}), "Node", "id", "title")
    g.add_connections(pd.DataFrame({"source": sources, "target": targets}), "LINKS", "Node", "source", "Node", "target")
    indexed = []

    def with_id_index(fn):
        # The peers get their id-to-vertex map before timing; this is ours,
        # built on the first (untimed) call of the first case that uses it.
        def run():
            if not indexed:
                g.build_id_indices()
                indexed.append(True)
            return fn()

        return run

    everything = g.type_filter("Node")
    return g, {
        # Before every case that builds the id index.
        "batch x1000, no id index": lambda: total_lengths(g.shortest_path_lengths_batch("Node", pairs)),
        "batch 200k/20k, no id index": id_lookup_batch(),
        "path length x1000": with_id_index(
            lambda: total_lengths(g.shortest_path_length("Node", s, "Node", t) for s, t in pairs)
        ),
        "batch x1000": with_id_index(lambda: total_lengths(g.shortest_path_lengths_batch("Node", pairs))),
        "connected x1000": with_id_index(lambda: sum(g.are_connected("Node", s, "Node", t) for s, t in pairs)),
        "weak components": lambda: len(g.connected_components(True, True)),
        "strong components": lambda: len(g.connected_components(False, True)),
        "degrees": lambda: sum(everything.get_degrees().values()),
    }


def vertex_of(ids):
    return {v: i for i, v in enumerate(ids.tolist())}


def igraph_cases(ids, sources, targets, pairs):
    import igraph

    index = vertex_of(ids)
    g = igraph.Graph(n=len(ids), edges=list(zip(map(index.get, sources.tolist()), map(index.get, targets.tolist()))), directed=True)
    vpairs = [(index[s], index[t]) for s, t in pairs]
    inf = float("inf")

    def lengths():
        out = []
        for s, t in vpairs:
            d = g.distances(source=s, target=t, mode="all")[0][0]
            out.append(None if d == inf else d)
        return total_lengths(out)

    return g, {
        "path length x1000": lengths,
        "batch x1000": lengths,
        "batch x1000, no id index": lengths,
        "weak components": lambda: len(list(g.connected_components(mode="weak"))),
        "strong components": lambda: len(list(g.connected_components(mode="strong"))),
        "degrees": lambda: sum(g.degree()),
    }


def rustworkx_cases(ids, sources, targets, pairs):
    import rustworkx as rx

    index = vertex_of(ids)
    edge_list = list(zip(map(index.get, sources.tolist()), map(index.get, targets.tolist())))
    directed = rx.PyDiGraph()
    directed.add_nodes_from(range(len(ids)))
    directed.add_edges_from_no_data(edge_list)
    undirected = directed.to_undirected(multigraph=True)
    vpairs = [(index[s], index[t]) for s, t in pairs]

    def lengths():
        out = []
        for s, t in vpairs:
            if s == t:
                out.append(0)
                continue
            paths = rx.graph_dijkstra_shortest_paths(undirected, s, target=t, default_weight=1.0)
            out.append(len(paths[t]) - 1 if t in paths else None)
        return total_lengths(out)

    return (directed, undirected), {
        "path length x1000": lengths,
        "batch x1000": lengths,
        "batch x1000, no id index": lengths,
        "weak components": lambda: len([list(c) for c in rx.weakly_connected_components(directed)]),
        "strong components": lambda: len([list(c) for c in rx.strongly_connected_components(directed)]),
    }


def networkit_cases(ids, sources, targets, pairs):
    import networkit as nk

    index = vertex_of(ids)
    directed = nk.Graph(len(ids), directed=True)
    undirected = nk.Graph(len(ids), directed=False)
    for s, t in zip(map(index.get, sources.tolist()), map(index.get, targets.tolist())):
        directed.addEdge(s, t)
        undirected.addEdge(s, t)
    vpairs = [(index[s], index[t]) for s, t in pairs]
    unreachable = float(2**63)

    def distances():
        out = []
        for s, t in vpairs:
            if s == t:
                out.append(0)
                continue
            d = nk.distance.BidirectionalBFS(undirected, s, t, storePred=False).run().getDistance()
            out.append(None if d >= unreachable or d < 0 else d)
        return out

    def components(algorithm):
        return len(algorithm(directed).run().getComponents())

    return (directed, undirected), {
        "path length x1000": lambda: total_lengths(distances()),
        "batch x1000": lambda: total_lengths(distances()),
        "batch x1000, no id index": lambda: total_lengths(distances()),
        "connected x1000": lambda: sum(d is not None for d in distances()),
        "weak components": lambda: components(nk.components.WeaklyConnectedComponents),
        "strong components": lambda: components(nk.components.StronglyConnectedComponents),
        "degrees": lambda: sum(directed.degreeIn(v) + directed.degreeOut(v) for v in directed.iterNodes()),
    }


def networkx_cases(ids, sources, targets, pairs):
    import networkx as nx

    g = nx.DiGraph()
    g.add_nodes_from(ids.tolist())
    g.add_edges_from(zip(sources.tolist(), targets.tolist()))
    undirected = g.to_undirected(as_view=True)

    def length(s, t):
        try:
            return nx.shortest_path_length(undirected, s, t)
        except nx.NetworkXNoPath:
            return None

    return g, {
        "path length x1000": lambda: total_lengths(length(s, t) for s, t in pairs),
        "batch x1000": lambda: total_lengths(length(s, t) for s, t in pairs),
        "batch x1000, no id index": lambda: total_lengths(length(s, t) for s, t in pairs),
        "connected x1000": lambda: sum(nx.has_path(undirected, s, t) for s, t in pairs),
        "weak components": lambda: len([list(c) for c in nx.weakly_connected_components(g)]),
        "strong components": lambda: len([list(c) for c in nx.strongly_connected_components(g)]),
        "degrees": lambda: sum(dict(g.degree()).values()),
    }


BUILDERS = {
    "tamblewick": tamblewick_cases,
    "igraph": igraph_cases,
    "rustworkx": rustworkx_cases,
    "networkit": networkit_cases,
    "networkx": networkx_cases,
}


def measure_here(library, graph, repeat, sample):
    """{case: [seconds, total, scaled]} of one library on one graph, in this process."""
    ids, sources, targets, pairs = load_graph(graph)
    scale = 1.0
    if sample and library in SLOW_PAIRS:
        scale, pairs = len(pairs) / sample, pairs[:sample]
    start = time.perf_counter()
    handle, cases = BUILDERS[library](ids, sources, targets, pairs)
    load = time.perf_counter() - start
    results = {}
    for name, fn in cases.items():
        total = fn()  # also the first call, which may build lasting structures
        scaled = name in PAIR_CASES and scale != 1.0
        seconds = best_of(repeat, fn) * (scale if scaled else 1.0)
        results[name] = [seconds, None if scaled else total, scaled]
    del handle
    return {"load": load, "cases": results}


def measure(library, graph, repeat, sample):
    """The same in a fresh process; an error text when it fails."""
    command = [sys.executable, __file__, "--child", library, graph, "--repeat", str(repeat)]
    if sample:
        command += ["--sample", str(sample)]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        lines = (done.stderr or done.stdout).strip().splitlines()
        return f"failed: {lines[-1] if lines else done.returncode}"
    return json.loads(done.stdout.strip().splitlines()[-1])


def report(graph, measured):
    done = {lib: r["cases"] for lib, r in measured.items() if isinstance(r, dict)}
    print(f"\n{graph}: " + ", ".join(f"{lib} loaded in {r['load']:.1f} s" for lib, r in measured.items() if isinstance(r, dict)))
    header = f"{'case':<28}" + "".join(f"{lib + ' ms':>16}" for lib in done) + f"{'fastest peer':>15}{'vs networkx':>13}"
    print(header)
    print("-" * len(header))
    for name in CASES:
        if "tamblewick" not in done or name not in done["tamblewick"]:
            continue
        ours = done["tamblewick"][name][0]
        line = f"{name:<28}"
        for lib, cases in done.items():
            if name in cases:
                mark = "~" if cases[name][2] else ""
                line += f"{mark + format(cases[name][0] * 1000, '.2f'):>16}"
            else:
                line += f"{'-':>16}"
        peers = [cases[name][0] for lib, cases in done.items() if lib not in ("tamblewick", "networkx") and name in cases]
        line += f"{min(peers) / ours:>14.1f}x" if peers else f"{'-':>15}"
        nx_time = done.get("networkx", {}).get(name)
        line += f"{nx_time[0] / ours:>12.1f}x" if nx_time else f"{'-':>13}"
        print(line)
        totals = {lib: cases[name][1] for lib, cases in done.items() if name in cases and not cases[name][2]}
        if len(set(totals.values())) != 1:
            print(f"  !! totals differ: {totals}")
    for lib, result in measured.items():
        if not isinstance(result, dict):
            print(f"{lib}: {result}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--graphs", nargs="+", choices=GRAPHS + ("small",), default=list(GRAPHS))
    parser.add_argument("--libraries", nargs="+", choices=LIBRARIES, default=list(LIBRARIES))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sample", type=int, default=0, help="pairs timed by the slow peers")
    parser.add_argument("--child", nargs=2, metavar=("LIBRARY", "GRAPH"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        print(json.dumps(measure_here(*args.child, args.repeat, args.sample)))
        return
    for graph in args.graphs:
        measured = {}
        for lib in args.libraries:
            measured[lib] = measure(lib, graph, args.repeat, args.sample if graph == "synthetic" else 0)
            print(f"  {graph}: {lib} measured", flush=True)
        report(graph, measured)


if __name__ == "__main__":
    main()
