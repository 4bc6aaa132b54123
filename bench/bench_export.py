"""Export to files: tamblewick against networkx and pandas on the same graph.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_export.py [--size full|small]
        [--repeat R] [--peer-repeat P] [--libraries ...] [--dir DIR] [--scale F]

Every library holds the nodes and connections of bench_load.py (1,000,000
nodes with an id, a title and three properties; 5,000,000 connections with
heavy-tailed degrees, repeats kept). Each timing is the best of R runs (P for
the peers, whose runs are long) of writing one format to a file:

- GraphML: tamblewick export(format="graphml"), networkx write_graphml; both
  write each node's type, title, id and properties and each edge's type;
- GEXF: tamblewick export(format="gexf"), networkx write_gexf; both write
  each node's type and title and each edge's type (the networkx graph holds
  only those attributes for this case, as tamblewick's GEXF carries no more);
- D3 JSON: tamblewick export(format="json"), networkx node_link_data followed
  by json.dump;
- CSV: tamblewick export(format="csv") (node and edge tables), pandas to_csv
  of the same two tables (id, type, title and source, target, type).

networkx holds a MultiDiGraph so that it writes every connection too. The
goals are 10x networkx for GraphML, GEXF and JSON, and pandas' speed for CSV.
"""

from __future__ import annotations

import argparse
import gc
import json
import os
import shutil
import tempfile
import time

from bench_load import SIZES, make_connections, make_nodes
from timing import best_of

FORMATS = ("graphml", "gexf", "json", "csv")
LIBRARIES = ("tamblewick", "networkx", "pandas")
PEER = {"graphml": "networkx", "gexf": "networkx", "json": "networkx", "csv": "pandas"}
GOAL = {"networkx": 10.0, "pandas": 1.0}


def size_mib(*paths):
    return sum(os.path.getsize(p) for p in paths) / 2**20


def tamblewick_cases(nodes, connections, out):
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(nodes, "Node", "id", "title")
    g.add_connections(connections, "LINKS", "Node", "source", "Node", "target")
    cases = {}
    for fmt in FORMATS:
        path = os.path.join(out, f"tw.{fmt}")
        files = [path] if fmt != "csv" else [os.path.join(out, f"tw_{t}.csv") for t in ("nodes", "edges")]
        cases[fmt] = (lambda path=path, fmt=fmt: g.export(path, format=fmt), files)
    return g, cases


def networkx_cases(nodes, connections, out):
    import networkx as nx

    g = nx.MultiDiGraph()
    attributes = nodes.drop(columns="id").assign(type="Node").to_dict("records")
    g.add_nodes_from(zip(nodes["id"].tolist(), attributes))
    g.add_edges_from(
        zip(connections["source"].tolist(), connections["target"].tolist()), type="LINKS"
    )

    def graphml(path):
        nx.write_graphml(g, path)

    def gexf(path):
        nx.write_gexf(g, path)

    def d3_json(path):
        with open(path, "w") as f:
            json.dump(nx.node_link_data(g), f)

    def only_type_and_title():
        for _, data in g.nodes(data=True):
            for key in ("score", "weight", "label"):
                data.pop(key, None)

    paths = {fmt: os.path.join(out, f"nx.{fmt}") for fmt in ("graphml", "gexf", "json")}
    cases = {
        "graphml": (lambda: graphml(paths["graphml"]), [paths["graphml"]]),
        "json": (lambda: d3_json(paths["json"]), [paths["json"]]),
        # Runs last: it drops the properties the other two write.
        "gexf": (lambda: (only_type_and_title(), gexf(paths["gexf"]))[1], [paths["gexf"]]),
    }
    return g, cases


def pandas_cases(nodes, connections, out):
    node_table = nodes[["id", "title"]].assign(type="Node")[["id", "type", "title"]]
    edge_table = connections.assign(type="LINKS")
    files = [os.path.join(out, f"pd_{t}.csv") for t in ("nodes", "edges")]

    def write():
        node_table.to_csv(files[0], index=False)
        edge_table.to_csv(files[1], index=False)

    return (node_table, edge_table), {"csv": (write, files)}


BUILDERS = {"tamblewick": tamblewick_cases, "networkx": networkx_cases, "pandas": pandas_cases}


def measure(library, nodes, connections, out, repeat):
    """{format: (seconds, MiB written)}, or an error text."""
    try:
        start = time.perf_counter()
        graph, cases = BUILDERS[library](nodes, connections, out)
        built = time.perf_counter() - start
    except ImportError as missing:
        return f"unavailable: {missing}"
    results = {}
    for fmt, (write, files) in cases.items():
        seconds = best_of(repeat, write)
        results[fmt] = (seconds, size_mib(*files))
        for path in files:
            os.remove(path)
        print(f"  {library} {fmt}: {seconds:.2f} s", flush=True)
    del graph, cases
    gc.collect()
    print(f"  {library}: built in {built:.1f} s", flush=True)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--peer-repeat", type=int, default=1)
    parser.add_argument("--libraries", nargs="+", choices=LIBRARIES, default=list(LIBRARIES))
    parser.add_argument("--dir", default=None, help="where the files go (default: a temp dir)")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="fraction of the size's nodes and connections (for peers that "
                             "do not fit in memory at full size)")
    args = parser.parse_args()

    n_nodes, n_connections = (int(k * args.scale) for k in SIZES[args.size])
    nodes = make_nodes(n_nodes)
    connections = make_connections(n_nodes, n_connections)
    out = tempfile.mkdtemp(prefix="tw_bench_export_", dir=args.dir)
    print(f"{n_nodes:,} nodes, {n_connections:,} connections; best of {args.repeat} "
          f"(peers {args.peer_repeat}); files in {out}")
    try:
        measured = {
            lib: measure(lib, nodes, connections, out,
                         args.repeat if lib == "tamblewick" else args.peer_repeat)
            for lib in args.libraries
        }
    finally:
        shutil.rmtree(out, ignore_errors=True)

    done = {lib: r for lib, r in measured.items() if isinstance(r, dict)}
    header = f"{'format':<9}{'tamblewick s':>14}{'MiB':>8}{'peer':>10}{'peer s':>10}{'MiB':>8}{'speed-up':>10}{'goal':>7}"
    print(header)
    print("-" * len(header))
    for fmt in FORMATS:
        ours = done.get("tamblewick", {}).get(fmt)
        peer = PEER[fmt]
        theirs = done.get(peer, {}).get(fmt)
        line = f"{fmt:<9}"
        line += f"{ours[0]:>14.2f}{ours[1]:>8.0f}" if ours else f"{'-':>14}{'-':>8}"
        line += f"{peer:>10}"
        line += f"{theirs[0]:>10.2f}{theirs[1]:>8.0f}" if theirs else f"{'-':>10}{'-':>8}"
        if ours and theirs:
            line += f"{theirs[0] / ours[0]:>9.1f}x{GOAL[peer]:>6.0f}x"
        print(line)
    for lib, result in measured.items():
        if not isinstance(result, dict):
            print(f"{lib}: {result}")


if __name__ == "__main__":
    main()
