"""Saving and loading benchmark: tamblewick's save file against pickles of
the same graph in networkx and igraph, and GraphML via networkx.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_save.py [--size full|small]
        [--formats tamblewick igraph-pickle networkx-pickle networkx-graphml]

The graph is the one of bench_load.py (heavy-tailed degrees) with four
properties per node (score, weight, label, flag) and one per connection
(strength). Every format runs in two fresh subprocesses: the first builds the
graph (untimed) and times the save, the second times the load of that file
alone, so that the load's RSS high-water mark is its own:

- tamblewick: KnowledgeGraph.save(path) and tamblewick.load(path);
- igraph-pickle: Graph.write_pickle(path) and Graph.Read_Pickle(path);
- networkx-pickle: pickle.dump(graph, file, protocol=5) and pickle.load;
- networkx-graphml: networkx.write_graphml and networkx.read_graphml (for
  reference; slow, and left out unless asked for at the full size).

Goals: tamblewick's save + load at least 2x faster than each pickle, and its
load peak at most 1.5x the memory the loaded graph keeps.
"""

from __future__ import annotations

import argparse
import gc
import json
import os
import subprocess
import sys
import tempfile
import time

from bench_load import SIZES, _reset_peak_rss, _status_kib, make_connections, make_nodes

FORMATS = ("tamblewick", "igraph-pickle", "networkx-pickle", "networkx-graphml")
DEFAULT_FORMATS = {"full": FORMATS[:3], "small": FORMATS}
SPEED_GOAL = 2.0
MEMORY_GOAL = 1.5


def make_frames(size):
    import numpy as np

    n_nodes, n_connections = SIZES[size]
    nodes = make_nodes(n_nodes)
    nodes["flag"] = nodes["score"] % 2 == 0
    connections = make_connections(n_nodes, n_connections)
    connections["strength"] = np.random.default_rng(7).random(len(connections))
    return nodes, connections


NODE_PROPERTIES = ["score", "weight", "label", "flag"]


def build(fmt, nodes, connections):
    if fmt == "tamblewick":
        import tamblewick

        g = tamblewick.KnowledgeGraph()
        g.add_nodes(nodes, "Node", "id", "title")
        g.add_connections(connections, "LINKS", "Node", "source", "Node", "target", columns=["strength"])
        return g
    if fmt == "igraph-pickle":
        import igraph

        return igraph.Graph.DataFrame(connections, directed=True, vertices=nodes, use_vids=False)
    import networkx as nx

    g = nx.from_pandas_edgelist(connections, "source", "target", edge_attr="strength", create_using=nx.DiGraph)
    g.add_nodes_from(nodes.set_index("id")[["title"] + NODE_PROPERTIES].to_dict("index").items())
    return g


def save(fmt, graph, path):
    if fmt == "tamblewick":
        graph.save(path)
    elif fmt == "igraph-pickle":
        graph.write_pickle(path)
    elif fmt == "networkx-pickle":
        import pickle

        with open(path, "wb") as out:
            pickle.dump(graph, out, protocol=5)
    else:
        import networkx as nx

        nx.write_graphml(graph, path)


def load(fmt, path):
    if fmt == "tamblewick":
        import tamblewick

        return tamblewick.load(path)
    if fmt == "igraph-pickle":
        import igraph

        return igraph.Graph.Read_Pickle(path)
    if fmt == "networkx-pickle":
        import pickle

        with open(path, "rb") as source:
            return pickle.load(source)
    import networkx as nx

    return nx.read_graphml(path)


def count(fmt, graph):
    if fmt == "tamblewick":
        info = graph.graph_info()
        return info["node_count"], info["edge_count"]
    if fmt == "igraph-pickle":
        return graph.vcount(), graph.ecount()
    return graph.number_of_nodes(), graph.number_of_edges()


def save_worker(fmt, size, path):
    nodes, connections = make_frames(size)
    graph = build(fmt, nodes, connections)
    del nodes, connections
    gc.collect()
    cpu, start = time.process_time(), time.perf_counter()
    save(fmt, graph, path)
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    return {
        "save_s": seconds,
        "save_cpu_s": cpu,
        "file_mib": os.path.getsize(path) / 2**20,
        "counts": count(fmt, graph),
    }


def load_worker(fmt, path):
    # Import before measuring, so that the peak is the load's alone.
    if fmt == "tamblewick":
        import tamblewick  # noqa: F401
    elif fmt == "igraph-pickle":
        import igraph  # noqa: F401
    else:
        import networkx  # noqa: F401
    gc.collect()
    before = _status_kib("VmRSS")
    peak_reset = _reset_peak_rss()
    cpu, start = time.process_time(), time.perf_counter()
    graph = load(fmt, path)
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    after = _status_kib("VmRSS")
    peak = _status_kib("VmHWM") if peak_reset else None
    return {
        "load_s": seconds,
        "load_cpu_s": cpu,
        "retained_mib": (after - before) / 1024,
        "load_peak_mib": None if peak is None else (peak - before) / 1024,
        "counts": count(fmt, graph),
    }


def run(args):
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    done = subprocess.run([sys.executable, os.path.abspath(__file__)] + args, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        return {"error": (done.stderr.strip().splitlines() or ["failed"])[-1]}
    return json.loads(done.stdout.strip().splitlines()[-1])


def measure(fmt, size, directory):
    path = os.path.join(directory, f"graph.{fmt}")
    saved = run(["--save-worker", fmt, "--size", size, "--path", path])
    if "error" in saved:
        return {"format": fmt, **saved}
    loaded = run(["--load-worker", fmt, "--path", path])
    os.remove(path)
    if "error" in loaded:
        return {"format": fmt, **loaded}
    assert loaded["counts"] == saved["counts"], (fmt, saved["counts"], loaded["counts"])
    return {"format": fmt, **saved, **loaded}


def print_table(results, size):
    n_nodes, n_connections = SIZES[size]
    print(f"Save and load of {n_nodes:,} nodes (4 properties), {n_connections:,} connections (1 property)")
    header = (
        f"{'format':<18}{'save s':>8}{'load s':>8}{'total s':>9}{'(cpu s)':>9}"
        f"{'file MiB':>10}{'load peak MiB':>15}{'graph MiB':>11}"
    )
    print(header)
    print("-" * len(header))
    for r in results:
        if "error" in r:
            print(f"{r['format']:<18}unavailable: {r['error']}")
            continue
        peak = r["load_peak_mib"]
        print(
            f"{r['format']:<18}{r['save_s']:>8.2f}{r['load_s']:>8.2f}{r['save_s'] + r['load_s']:>9.2f}"
            f"{r['save_cpu_s'] + r['load_cpu_s']:>9.2f}"
            f"{r['file_mib']:>10.1f}{peak if peak is not None else float('nan'):>15.1f}{r['retained_mib']:>11.1f}"
        )
    print("total: wall seconds of save + load; cpu: the process time of both (steadier on a busy machine);")
    print("load peak: RSS high-water mark during the load above the RSS before it;")
    print("graph: RSS after the load above the RSS before it (what the loaded graph keeps).")
    done = {r["format"]: r for r in results if "error" not in r}
    ours = done.get("tamblewick")
    if not ours:
        return
    print()
    for peer in ("networkx-pickle", "igraph-pickle", "networkx-graphml"):
        if peer in done:
            speed = (done[peer]["save_s"] + done[peer]["load_s"]) / (ours["save_s"] + ours["load_s"])
            cpu = (done[peer]["save_cpu_s"] + done[peer]["load_cpu_s"]) / (
                ours["save_cpu_s"] + ours["load_cpu_s"]
            )
            goal = f" (goal {SPEED_GOAL:g}x)" if "pickle" in peer else ""
            print(f"save + load vs {peer:<17}{speed:6.1f}x the speed, {cpu:.1f}x in cpu time{goal}")
    if ours["load_peak_mib"] is not None and ours["retained_mib"] > 0:
        ratio = ours["load_peak_mib"] / ours["retained_mib"]
        print(f"tamblewick load peak / loaded graph: {ratio:.2f} (goal at most {MEMORY_GOAL:g})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--formats", nargs="+", choices=FORMATS)
    parser.add_argument("--save-worker", choices=FORMATS, help=argparse.SUPPRESS)
    parser.add_argument("--load-worker", choices=FORMATS, help=argparse.SUPPRESS)
    parser.add_argument("--path", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.save_worker:
        print(json.dumps(save_worker(args.save_worker, args.size, args.path)))
        return
    if args.load_worker:
        print(json.dumps(load_worker(args.load_worker, args.path)))
        return
    formats = args.formats or DEFAULT_FORMATS[args.size]
    with tempfile.TemporaryDirectory(prefix="bench_save_") as directory:
        results = [measure(fmt, args.size, directory) for fmt in formats]
    print_table(results, args.size)


if __name__ == "__main__":
    main()
