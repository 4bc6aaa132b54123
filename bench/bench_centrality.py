"""Centralities, PageRank and communities against igraph, rustworkx, networkit and networkx.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_centrality.py
        [--graphs synthetic facebook oregon] [--size full|small] [--repeat R]
        [--libraries ...] [--cases ...] [--networkx-max-connections N]

Graphs:
- synthetic: the nodes and connections of bench_load.py (1,000,000 nodes,
  5,000,000 connections drawn with heavy-tailed degrees; --size small for
  50,000 / 250,000), without self-loops and repeated pairs, so that every
  library holds the same edges;
- facebook, oregon: the real graphs of ../shared/data (every undirected edge
  given in both directions, loaded as such).

Every library holds the same directed graph, nodes in the same order; the
community methods get its undirected form, each connected pair once
(tamblewick: a second graph loaded with one connection per pair). Cases, each timed as
the best of R calls that return every node's result:

- degree: degree (in + out), normalized;
- degree dict: the same as a dict keyed by node (tamblewick: as_dict=True,
  networkx: its degree_centrality dict);
- degrees: every node's degree as a dict (tamblewick: get_degrees over a
  selection of every node, made before the clock; networkx: dict(g.degree());
  igraph: a dict of its degree list by vertex);
- pagerank: damping 0.85, at most 100 iterations, stopping once the ranks
  change by less than 1e-6 in sum (networkx and rustworkx test err < n * tol,
  so they get tol = 1e-6 / n; networkit gets the L1 norm and the sinks
  spread like ours; igraph's PRPACK solves directly and takes no tolerance);
- betweenness: shortest paths along directions from 100 sources (tamblewick:
  sample_size=100, the first 100 nodes; igraph: sources=range(100);
  networkit: EstimateBetweenness with 100 sampled sources; networkx: k=100);
  rustworkx has no sampled form;
- closeness (real graphs only): towards each node, normalized as Wasserman
  and Faust;
- louvain: tamblewick's one level of local moving; igraph multilevel,
  networkit PLM, networkx louvain_communities (all multi-level);
- label propagation.

The peers that run threads (networkit, rustworkx) are held to one thread, as
tamblewick runs on the caller's thread. networkx runs only on graphs of at
most --networkx-max-connections connections. The pagerank row also reports
the iterations (tamblewick's from a numpy replica of its formula); the
community rows the modularity each library reaches.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
from pathlib import Path

os.environ.setdefault("RAYON_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

sys.path.insert(0, str(Path(__file__).resolve().parent))

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from bench_load import SIZES, make_connections, make_nodes  # noqa: E402
from timing import best_of  # noqa: E402

from real_graphs import REAL, real_graph_path  # noqa: E402

LIBRARIES = ("tamblewick", "igraph", "rustworkx", "networkit", "networkx")
CASES = ("degree", "degree dict", "degrees", "pagerank", "betweenness", "closeness", "louvain", "label propagation")
SOURCES = 100


# ---------------------------------------------------------------------------
# Graphs: (number of nodes, int array of (source, target) positions)


def synthetic(size):
    n, m = SIZES[size]
    ids = make_nodes(n)["id"].to_numpy()
    position = np.empty(n, dtype=np.int64)
    position[ids] = np.arange(n)  # the ids are a permutation of 0 .. n - 1
    frame = make_connections(n, m)
    frame = frame[frame["source"] != frame["target"]].drop_duplicates()
    edges = np.stack([position[frame["source"]], position[frame["target"]]], axis=1)
    return n, edges


def real(name):
    frame = pd.read_csv(real_graph_path(name), sep=" ", skiprows=1, names=["src", "dst", "w"]).dropna()
    pairs = frame[["src", "dst"]].astype(np.int64).to_numpy()
    ids, flat = np.unique(pairs, return_inverse=True)
    return len(ids), flat.reshape(-1, 2)


# ---------------------------------------------------------------------------
# Libraries: each builder returns {case: function returning a short summary}


def pagerank_iterations(n, edges, damping=0.85, tol=1e-6, cap=100):
    """Iterations of tamblewick's formula, replayed in numpy."""
    import scipy.sparse as sp

    out_degree = np.bincount(edges[:, 0], minlength=n).astype(float)
    matrix = sp.csr_matrix((np.ones(len(edges)), (edges[:, 1], edges[:, 0])), shape=(n, n))
    coefficient = np.divide(damping, out_degree, out=np.zeros(n), where=out_degree > 0)
    rank = np.full(n, 1.0 / n)
    for iteration in range(1, cap + 1):
        new = matrix @ (coefficient * rank) + rank[out_degree == 0].sum() * damping / n
        new += (1 - damping) / n
        diff = np.abs(new - rank).sum()
        rank = new
        if diff < tol:
            return iteration
    return cap


def undirected_pairs(edges):
    """One row per connected pair, lower position first."""
    return np.unique(np.sort(edges, axis=1), axis=0)


def tamblewick_cases(n, edges, real_graph):
    import tamblewick

    def load(pairs):
        g = tamblewick.KnowledgeGraph()
        g.add_nodes(pd.DataFrame({"id": np.arange(n), "title": [f"n{i}" for i in range(n)]}),
                    "Node", "id", "title")
        g.add_connections(pd.DataFrame({"s": pairs[:, 0], "t": pairs[:, 1]}), "LINKS", "Node",
                          "s", "Node", "t")
        return g

    g = load(edges)
    everyone = g.type_filter("Node")
    # The communities take connections as undirected: hold each pair once,
    # as the peers' undirected graphs do.
    u = load(undirected_pairs(edges))

    def community(result):
        return f"{result['num_communities']} / Q {result['modularity']:.3f}"

    cases = {
        "degree": lambda: g.degree_centrality()[0]["id"],
        "degree dict": lambda: len(g.degree_centrality(as_dict=True)),
        "degrees": lambda: len(everyone.get_degrees()),
        "pagerank": lambda: g.pagerank(damping_factor=0.85, max_iterations=100,
                                       tolerance=1e-6)[0]["id"],
        "betweenness": lambda: g.betweenness_centrality(sample_size=SOURCES)[0]["id"],
        "louvain": lambda: community(u.louvain_communities()),
        "label propagation": lambda: community(u.label_propagation()),
    }
    if real_graph:
        cases["closeness"] = lambda: g.closeness_centrality()[0]["id"]
    notes = {"pagerank": f"{pagerank_iterations(n, edges)} it"}
    return cases, notes


def igraph_cases(n, edges, real_graph):
    import igraph

    g = igraph.Graph(n=n, edges=edges, directed=True)
    u = g.as_undirected(mode="collapse")

    def top(scores):
        return int(np.argmax(scores))

    def community(clustering):
        return f"{len(clustering)} / Q {clustering.modularity:.3f}"

    cases = {
        "degree": lambda: top(np.array(g.degree(mode="all")) / (n - 1)),
        "degrees": lambda: len(dict(enumerate(g.degree(mode="all")))),
        "pagerank": lambda: top(g.pagerank(damping=0.85, directed=True)),
        "betweenness": lambda: top(g.betweenness(directed=True, sources=range(SOURCES))),
        "louvain": lambda: community(u.community_multilevel()),
        "label propagation": lambda: community(u.community_label_propagation()),
    }
    if real_graph:
        cases["closeness"] = lambda: top(g.closeness(mode="in", normalized=True))
    return cases, {}


def rustworkx_cases(n, edges, real_graph):
    import rustworkx as rx

    g = rx.PyDiGraph()
    g.add_nodes_from(range(n))
    g.add_edges_from_no_data([tuple(e) for e in edges.tolist()])

    def top(mapping):
        return max(mapping.items(), key=lambda kv: kv[1])[0]

    cases = {
        "degree": lambda: top(rx.digraph_degree_centrality(g)),
        "pagerank": lambda: top(rx.pagerank(g, alpha=0.85, tol=1e-6 / n, max_iter=100)),
    }
    if real_graph:
        cases["closeness"] = lambda: top(rx.digraph_closeness_centrality(g, wf_improved=True))
    return cases, {}


def networkit_cases(n, edges, real_graph):
    import networkit as nk

    nk.setNumberOfThreads(1)
    g = nk.Graph(n, directed=True)
    u = nk.Graph(n, directed=False)
    for s, t in edges.tolist():
        g.addEdge(s, t)
        if not u.hasEdge(s, t):
            u.addEdge(s, t)
    notes = {}

    def run(algorithm):
        algorithm.run()
        return int(np.argmax(algorithm.scores()))

    def pagerank():
        pr = nk.centrality.PageRank(g, damp=0.85, tol=1e-6, normalized=False,
                                    distributeSinks=nk.centrality.SinkHandling.DistributeSinks)
        pr.norm = nk.centrality.Norm.L1_NORM
        pr.maxIterations = 100
        pr.run()
        notes["pagerank"] = f"{pr.numberOfIterations()} it"
        return int(np.argmax(pr.scores()))

    def community(algorithm):
        partition = nk.community.detectCommunities(u, algo=algorithm, inspect=False)
        return f"{partition.numberOfSubsets()} / Q {nk.community.Modularity().getQuality(partition, u):.3f}"

    cases = {
        # It counts one direction only; the work is the same.
        "degree": lambda: run(nk.centrality.DegreeCentrality(g, normalized=True, outDeg=True,
                                                              ignoreSelfLoops=False)),
        "pagerank": pagerank,
        "betweenness": lambda: run(nk.centrality.EstimateBetweenness(g, SOURCES, True, False)),
        "louvain": lambda: community(nk.community.PLM(u, refine=False)),
        "label propagation": lambda: community(nk.community.PLP(u)),
    }
    if real_graph:
        cases["closeness"] = lambda: run(nk.centrality.Closeness(
            g, True, nk.centrality.ClosenessVariant.GENERALIZED))
    return cases, notes


def networkx_cases(n, edges, real_graph):
    import networkx as nx

    g = nx.DiGraph()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges.tolist())
    u = g.to_undirected()

    def top(mapping):
        return max(mapping.items(), key=lambda kv: kv[1])[0]

    def community(parts):
        return f"{len(parts)} / Q {nx.community.modularity(u, parts):.3f}"

    cases = {
        "degree": lambda: top(nx.degree_centrality(g)),
        "degree dict": lambda: len(nx.degree_centrality(g)),
        "degrees": lambda: len(dict(g.degree())),
        "pagerank": lambda: top(nx.pagerank(g, alpha=0.85, max_iter=100, tol=1e-6 / n)),
        "betweenness": lambda: top(nx.betweenness_centrality(g, k=SOURCES, seed=1)),
        "louvain": lambda: community(nx.community.louvain_communities(u, seed=1)),
        "label propagation": lambda: community(
            list(nx.community.asyn_lpa_communities(u, seed=1))),
    }
    if real_graph:
        cases["closeness"] = lambda: top(nx.closeness_centrality(g))
    return cases, {}


BUILDERS = {
    "tamblewick": tamblewick_cases,
    "igraph": igraph_cases,
    "rustworkx": rustworkx_cases,
    "networkit": networkit_cases,
    "networkx": networkx_cases,
}


def measure(library, n, edges, real_graph, repeat, chosen=CASES):
    """{case: (seconds, summary)}, notes, or an error text."""
    try:
        start = time.perf_counter()
        cases, notes = BUILDERS[library](n, edges, real_graph)
        load = time.perf_counter() - start
    except ImportError as missing:
        return f"unavailable: {missing}", {}
    results = {}
    for name, fn in cases.items():
        if name not in chosen:
            continue
        summary = []
        seconds = best_of(repeat, lambda fn=fn: summary.append(fn()))
        results[name] = (seconds, summary[-1])
        print(f"  {library:<11} {name:<18} {seconds * 1000:>10.2f} ms  {summary[-1]}", flush=True)
    print(f"  {library}: built in {load:.1f} s", flush=True)
    return results, notes


def report(title, measured):
    done = {lib: r for lib, (r, _) in measured.items() if isinstance(r, dict)}
    print(f"\n{title}")
    header = f"| case | " + " | ".join(f"{lib} ms" for lib in done) + " | fastest peer / tamblewick |"
    print(header)
    print("|" + "---|" * (len(done) + 2))
    for case in CASES:
        if not any(case in r for r in done.values()):
            continue
        cells = []
        for lib, r in done.items():
            if case not in r:
                cells.append("n/a")
                continue
            note = measured[lib][1].get(case)
            ms = r[case][0] * 1000
            cells.append((f"{ms:,.1f}" if ms >= 10 else f"{ms:.2f}") + (f" ({note})" if note else ""))
        peers = [r[case][0] for lib, r in done.items() if lib != "tamblewick" and case in r]
        ratio = ""
        if peers and "tamblewick" in done and case in done["tamblewick"]:
            ratio = f"{min(peers) / done['tamblewick'][case][0]:.2f}x"
        print(f"| {case} | " + " | ".join(cells) + f" | {ratio} |")
    for lib, r in done.items():
        for case in ("louvain", "label propagation"):
            if case in r:
                print(f"  {lib} {case}: communities / modularity {r[case][1]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--graphs", nargs="+", choices=["synthetic", *REAL],
                        default=["synthetic", *REAL])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--libraries", nargs="+", choices=LIBRARIES, default=list(LIBRARIES))
    parser.add_argument("--cases", nargs="+", choices=CASES, default=list(CASES))
    parser.add_argument("--networkx-max-connections", type=int, default=300_000)
    args = parser.parse_args()

    for name in args.graphs:
        n, edges = synthetic(args.size) if name == "synthetic" else real(name)
        title = f"{name}: {n:,} nodes, {len(edges):,} connections, best of {args.repeat}"
        print(title, flush=True)
        measured = {}
        for lib in args.libraries:
            if lib == "networkx" and len(edges) > args.networkx_max_connections:
                continue
            measured[lib] = measure(lib, n, edges, name != "synthetic", args.repeat, args.cases)
        report(title, measured)


if __name__ == "__main__":
    main()
