"""Loading benchmark: tamblewick against igraph and networkx on the same frames.

Every library runs in a fresh subprocess, so that each peak RSS is its own.
Each worker builds the same seeded synthetic frames, then times only the
loading calls:

- nodes: an int id, a text title, an int, a float and a text property;
- connections: source and target ids drawn with a heavy-tailed degree
  distribution and a float weight, loaded as a connection property
  (loaded only by libraries whose connection loading exists).

rustworkx maps the ids to node positions inside the clock and keeps each
node's row and each weight as its payloads. igraph runs three ways: mapping the ids itself (use_vids=False), with
endpoints already given as vertex positions (igraph-vids: use_vids=True,
the mapping done before the clock starts), and the vertex frame alone
(igraph-nodes), the peer of tamblewick's nodes phase.

Usage:
    python bench/bench_load.py               # 1,000,000 nodes, 5,000,000 connections
    python bench/bench_load.py --size small  # a quick run
    python bench/bench_load.py --libraries tamblewick igraph
    python bench/bench_load.py --repeat 3     # each library's fastest of 3 runs
    python bench/bench_load.py --frames people

--frames people loads another shape: nodes with an int id, a text name (the
title), an int age (0-99), a float score and a text city (one of 50), and
connections from uniformly drawn sources to heavy-tailed targets, each with a
float weight.

Peers come from bench/requirements.txt; a peer that is not installed is
reported as missing.
"""

from __future__ import annotations

import argparse
import gc
import json
import os
import subprocess
import sys
import time

SIZES = {
    "full": (1_000_000, 5_000_000),
    "small": (50_000, 250_000),
}
SEED = 20240301
LIBRARIES = ("tamblewick", "igraph", "igraph-vids", "igraph-nodes", "networkx", "rustworkx")


# ---------------------------------------------------------------------------
# Data


def make_nodes(n_nodes: int):
    import numpy as np
    import pandas as pd

    rng = np.random.default_rng(SEED)
    ids = rng.permutation(n_nodes).astype(np.int64)
    words = np.array([f"word{k}" for k in range(10_000)], dtype=object)
    return pd.DataFrame(
        {
            "id": ids,
            "title": [f"node {i}" for i in ids.tolist()],
            "score": rng.integers(0, 1_000_000, n_nodes),
            "weight": rng.random(n_nodes),
            "label": pd.array(words[rng.integers(0, len(words), n_nodes)], dtype="str"),
        }
    )


def make_connections(n_nodes: int, n_connections: int):
    """Endpoints drawn with Zipf-like weights: a few hubs, many leaves."""
    import numpy as np
    import pandas as pd

    rng = np.random.default_rng(SEED + 1)
    weights = 1.0 / np.arange(1, n_nodes + 1) ** 0.9
    weights /= weights.sum()
    hubs_first = rng.permutation(n_nodes)
    sources = hubs_first[rng.choice(n_nodes, n_connections, p=weights)]
    targets = hubs_first[rng.choice(n_nodes, n_connections, p=weights)]
    return pd.DataFrame({"source": sources.astype(np.int64), "target": targets.astype(np.int64)})


CITIES = ["Lima"] + [f"city{k}" for k in range(49)]


def make_people(n_nodes: int):
    import numpy as np
    import pandas as pd

    rng = np.random.default_rng(SEED + 3)
    ids = rng.permutation(n_nodes).astype(np.int64)
    return pd.DataFrame(
        {
            "id": ids,
            "name": [f"person {i}" for i in ids.tolist()],
            "age": rng.integers(0, 100, n_nodes),
            "score": rng.random(n_nodes),
            "city": np.array(CITIES, dtype=object)[rng.integers(0, len(CITIES), n_nodes)],
        }
    )


def make_people_connections(n_nodes: int, n_connections: int):
    """Uniform sources, Zipf-like targets, a float weight."""
    import numpy as np
    import pandas as pd

    rng = np.random.default_rng(SEED + 4)
    weights = 1.0 / np.arange(1, n_nodes + 1) ** 0.9
    weights /= weights.sum()
    hubs_first = rng.permutation(n_nodes)
    return pd.DataFrame(
        {
            "source": rng.integers(0, n_nodes, n_connections).astype(np.int64),
            "target": hubs_first[rng.choice(n_nodes, n_connections, p=weights)].astype(np.int64),
            "weight": rng.random(n_connections),
        }
    )


def with_weights(connections):
    """The connection frame with a float "weight" column added."""
    import numpy as np

    rng = np.random.default_rng(SEED + 2)
    return connections.assign(weight=rng.random(len(connections)))


def comparison_frames(description: str, libraries):
    """The command line of a comparison benchmark (--size, --repeat,
    --libraries) and its frames: (arguments, nodes, connections without
    self-loops, which not every library counts alike)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--libraries", nargs="+", choices=libraries, default=list(libraries))
    args = parser.parse_args()
    n_nodes, n_connections = SIZES[args.size]
    nodes = make_nodes(n_nodes)
    connections = make_connections(n_nodes, n_connections)
    return args, nodes, connections[connections["source"] != connections["target"]]


# ---------------------------------------------------------------------------
# Loaders: each returns (graph, {phase: seconds}). A loader that cannot load
# connections yet leaves the phase out.


def title_column(nodes) -> str:
    return "title" if "title" in nodes else "name"


def load_tamblewick(nodes, connections):
    import tamblewick

    times = {}
    g = tamblewick.KnowledgeGraph()
    start = time.perf_counter()
    g.add_nodes(nodes, "Node", "id", title_column(nodes))
    times["nodes"] = time.perf_counter() - start
    if connections is not None and hasattr(g, "add_connections"):
        start = time.perf_counter()
        # Columns beyond the ends load only when named.
        properties = [c for c in connections.columns if c not in ("source", "target")]
        g.add_connections(connections, "LINKS", "Node", "source", "Node", "target",
                          columns=properties)
        times["connections"] = time.perf_counter() - start
    return g, times


def load_igraph(nodes, connections):
    import igraph
    import pandas as pd

    edges = connections if connections is not None else pd.DataFrame({"source": [], "target": []})
    # igraph keeps the vertex names (the ids) in the attribute "name".
    nodes = nodes.rename(columns={"name": "person"})
    start = time.perf_counter()
    g = igraph.Graph.DataFrame(edges, directed=True, vertices=nodes, use_vids=False)
    phase = "nodes+connections" if connections is not None else "nodes"
    return g, {phase: time.perf_counter() - start}


def load_igraph_vids(nodes, connections):
    import igraph
    import numpy as np
    import pandas as pd

    # Vertices follow the rows of the node frame; its first column must then
    # be the positions themselves.
    position = np.empty(len(nodes), dtype=np.int64)
    position[nodes["id"].to_numpy()] = np.arange(len(nodes))
    vertices = nodes.assign(id=np.arange(len(nodes)))
    edges = pd.DataFrame({"source": [], "target": []}, dtype=np.int64)
    if connections is not None:
        edges = pd.DataFrame(
            {
                "source": position[connections["source"].to_numpy()],
                "target": position[connections["target"].to_numpy()],
                "weight": connections["weight"].to_numpy(),
            }
        )
    start = time.perf_counter()
    g = igraph.Graph.DataFrame(edges, directed=True, vertices=vertices, use_vids=True)
    phase = "nodes+connections" if connections is not None else "nodes"
    return g, {phase: time.perf_counter() - start}


def load_igraph_nodes(nodes, connections):
    return load_igraph(nodes, None)


def load_networkx(nodes, connections):
    import networkx as nx

    times = {}
    g = nx.DiGraph()
    if connections is not None:
        start = time.perf_counter()
        g = nx.from_pandas_edgelist(connections, "source", "target", edge_attr="weight",
                                    create_using=nx.DiGraph)
        times["connections"] = time.perf_counter() - start
    start = time.perf_counter()
    g.add_nodes_from(nodes.set_index("id").to_dict("index").items())
    times["nodes"] = time.perf_counter() - start
    return g, times


def load_rustworkx(nodes, connections):
    import numpy as np
    import rustworkx as rx

    times = {}
    g = rx.PyDiGraph()
    start = time.perf_counter()
    ids = nodes["id"].to_numpy()
    g.add_nodes_from(nodes.to_dict("records"))
    times["nodes"] = time.perf_counter() - start
    if connections is not None:
        start = time.perf_counter()
        position = np.empty(int(ids.max()) + 1, dtype=np.int64)
        position[ids] = np.arange(len(ids))
        sources = position[connections["source"].to_numpy()].tolist()
        targets = position[connections["target"].to_numpy()].tolist()
        g.add_edges_from(list(zip(sources, targets, connections["weight"].tolist())))
        times["connections"] = time.perf_counter() - start
    return g, times


LOADERS = {
    "tamblewick": load_tamblewick,
    "igraph": load_igraph,
    "igraph-vids": load_igraph_vids,
    "igraph-nodes": load_igraph_nodes,
    "networkx": load_networkx,
    "rustworkx": load_rustworkx,
}


# ---------------------------------------------------------------------------
# Measuring one library (in its own process)


def _status_kib(field: str) -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def _reset_peak_rss() -> bool:
    """Lets VmHWM measure from now on (Linux 4.0 and later)."""
    try:
        with open("/proc/self/clear_refs", "w") as clear_refs:
            clear_refs.write("5")
        return True
    except OSError:
        return False


def worker(library: str, size: str, with_connections: bool, frames: str = "mixed") -> dict:
    n_nodes, n_connections = SIZES[size]
    if frames == "people":
        nodes = make_people(n_nodes)
        connections = make_people_connections(n_nodes, n_connections)
    else:
        nodes = make_nodes(n_nodes)
        connections = with_weights(make_connections(n_nodes, n_connections))
    if not with_connections:
        connections = None
    gc.collect()
    before = _status_kib("VmRSS")
    peak_reset = _reset_peak_rss()
    graph, times = LOADERS[library](nodes, connections)
    after = _status_kib("VmRSS")
    load_peak = _status_kib("VmHWM") if peak_reset else None
    del graph
    return {
        "library": library,
        "times": times,
        "retained_mib": (after - before) / 1024,
        "load_peak_mib": None if load_peak is None else (load_peak - before) / 1024,
        "process_peak_mib": _status_kib("VmHWM") / 1024,
    }


def run_worker(library: str, size: str, with_connections: bool, frames: str) -> dict:
    command = [sys.executable, os.path.abspath(__file__), "--worker", library, "--size", size,
               "--frames", frames]
    if not with_connections:
        command.append("--nodes-only")
    # Idle BLAS worker threads spin for a while after numpy starts; keep them
    # from competing with the timed code.
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        last = (done.stderr.strip().splitlines() or ["failed"])[-1]
        return {"library": library, "error": last}
    return json.loads(done.stdout.strip().splitlines()[-1])


def fastest_run(library: str, size: str, with_connections: bool, repeat: int,
                frames: str) -> dict:
    runs = [run_worker(library, size, with_connections, frames) for _ in range(max(1, repeat))]
    done = [run for run in runs if "error" not in run]
    if not done:
        return runs[0]
    return min(done, key=lambda run: sum(run["times"].values()))


def tamblewick_loads_connections() -> bool:
    import tamblewick

    return hasattr(tamblewick.KnowledgeGraph, "add_connections")


def print_table(results: list[dict], size: str, with_connections: bool) -> None:
    n_nodes, n_connections = SIZES[size]
    what = f"{n_nodes:,} nodes" + (f", {n_connections:,} connections" if with_connections else "")
    print(f"Loading {what} (seed {SEED})")
    header = f"{'library':<14}{'phase':<20}{'wall s':>9}{'load peak MiB':>15}{'retained MiB':>14}"
    print(header)
    print("-" * len(header))
    for result in results:
        if "error" in result:
            print(f"{result['library']:<14}{'unavailable: ' + result['error']}")
            continue
        first = True
        total = sum(result["times"].values())
        rows = list(result["times"].items())
        if len(rows) > 1:
            rows.append(("total", total))
        for phase, seconds in rows:
            peak = result["load_peak_mib"] if first else None
            retained = result["retained_mib"] if first else None
            print(
                f"{result['library'] if first else '':<14}{phase:<20}{seconds:>9.3f}"
                + (f"{peak:>15.1f}" if peak is not None else f"{'':>15}")
                + (f"{retained:>14.1f}" if retained is not None else f"{'':>14}")
            )
            first = False
    print("load peak: RSS high-water mark during the load above the RSS before it;")
    print("retained: RSS after the load above the RSS before it (the graph itself).")


# Goals of the connection loads: at least this many times the peer's speed,
# with a load peak no larger than igraph's.
SPEED_GOALS = {"igraph": 2.0, "igraph-vids": 2.0, "networkx": 10.0, "rustworkx": 1.0}


def print_ratios(results: list[dict]) -> None:
    """tamblewick's total load time and load peak against each peer's."""
    done = {r["library"]: r for r in results if "error" not in r}
    ours = done.get("tamblewick")
    if ours is None:
        return
    ours_total = sum(ours["times"].values())
    print()
    for peer, goal in SPEED_GOALS.items():
        if peer not in done:
            continue
        speed = sum(done[peer]["times"].values()) / ours_total
        line = f"vs {peer:<9} {speed:5.1f}x the speed (goal {goal:g}x)"
        if ours["load_peak_mib"] and done[peer]["load_peak_mib"]:
            memory = ours["load_peak_mib"] / done[peer]["load_peak_mib"]
            line += f", {memory:.2f}x the load peak"
            if peer == "igraph":
                line += " (goal at most 1x)"
        print(line)
    nodes_peer = done.get("igraph-nodes")
    if nodes_peer and "nodes" in ours["times"]:
        speed = sum(nodes_peer["times"].values()) / ours["times"]["nodes"]
        print(f"nodes alone vs igraph {speed:5.1f}x the speed (goal 2x)")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--libraries", nargs="+", choices=LIBRARIES, default=list(LIBRARIES))
    parser.add_argument("--nodes-only", action="store_true", help="leave connections out")
    parser.add_argument("--frames", choices=["mixed", "people"], default="mixed",
                        help="the shape of the frames (see above)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="runs per library (fresh processes); the fastest total is shown")
    parser.add_argument("--worker", choices=LIBRARIES, help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.worker:
        print(json.dumps(worker(args.worker, args.size, not args.nodes_only, args.frames)))
        return
    # Connections are compared once tamblewick can load them.
    with_connections = not args.nodes_only and tamblewick_loads_connections()
    results = [fastest_run(library, args.size, with_connections, args.repeat, args.frames)
               for library in args.libraries]
    print_table(results, args.size, with_connections)
    if args.repeat > 1:
        print(f"each library: the fastest total of {args.repeat} runs")
    print_ratios(results)


if __name__ == "__main__":
    main()
