"""Small writes into a large graph: each should cost what it writes.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_small_writes.py [--sizes 10000 1000000]
                                                                        [--repeat R]

For each size N, one graph of N nodes P (int id, text title, int `age`,
text `city`) and N connections E (each node to a random other node) is
loaded once; then each case below runs R times on it (after one untimed
warm-up call), each time writing something new, and the median wall time of
the R calls is shown. Only the write call itself is timed: its frame or its
query parameters are built before the clock starts. The graph object is the
only owner of its store (no other object shares it), so no copy-on-write copy
is part of any time.

- add_nodes 1 (P) / 1k (P): one row / 1,000 rows of new P nodes
- add_nodes 1 (new) / 1k (new): the same into a node type never seen before
- add_connections 1 / 1k: one / 1,000 new E connections between existing P
- add_connections 1 (new): one connection of a type never seen before
- update 1: `update` of one property on a selection of one node
- CREATE 1: CREATE (:P {id: $id, age: 1, city: 'x'})
- DELETE 1: MATCH (n:P {id: $id}) DELETE n, on a node without connections
- DETACH DELETE 1: MATCH (n:P {id: $id}) DETACH DELETE n, on a connected node

A write whose time grows with N redoes work over the whole graph.
"""

from __future__ import annotations

import argparse
import gc
import statistics
import time

import numpy as np
import pandas as pd

CITIES = ["Lima"] + [f"city{k}" for k in range(49)]


def build(n_nodes: int):
    import tamblewick

    rng = np.random.default_rng(11)
    ids = np.arange(n_nodes, dtype=np.int64)
    nodes = pd.DataFrame(
        {
            "id": ids,
            "title": [f"node {i}" for i in range(n_nodes)],
            "age": rng.integers(0, 100, n_nodes),
            "city": np.array(CITIES, dtype=object)[rng.integers(0, len(CITIES), n_nodes)],
        }
    )
    targets = (ids + 1 + rng.integers(0, n_nodes - 1, n_nodes)) % n_nodes
    edges = pd.DataFrame({"source": ids, "target": targets.astype(np.int64)})
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(nodes, "P", "id", "title")
    g.add_connections(edges, "E", "P", "source", "P", "target")
    return g


class Ids:
    """Fresh ids above the loaded ones, and old ones to delete."""

    def __init__(self, n_nodes: int):
        self.next_new = n_nodes
        self.n_nodes = n_nodes
        self.next_old = 0

    def new(self, count: int) -> list[int]:
        out = list(range(self.next_new, self.next_new + count))
        self.next_new += count
        return out


def node_frame(ids: list[int]) -> pd.DataFrame:
    return pd.DataFrame(
        {
            "id": np.array(ids, dtype=np.int64),
            "title": [f"new {i}" for i in ids],
            "age": np.full(len(ids), 7, dtype=np.int64),
            "city": ["Lima"] * len(ids),
        }
    )


def cases(g, n_nodes: int):
    """{name: prepare() -> call()}: prepare builds the input, call writes."""
    fresh = Ids(n_nodes)
    rng = np.random.default_rng(5)
    counter = {"type": 0}
    # Nodes that lose their connection first, for DELETE (no DETACH) to apply.
    loose = iter(range(0, n_nodes, 2))
    connected = iter(range(1, n_nodes, 2))

    def add_p(count):
        def prepare():
            frame = node_frame(fresh.new(count))
            return lambda: g.add_nodes(frame, "P", "id", "title")
        return prepare

    def add_new_type(count):
        def prepare():
            counter["type"] += 1
            name = f"New{counter['type']}"
            frame = node_frame(fresh.new(count))
            return lambda: g.add_nodes(frame, name, "id", "title")
        return prepare

    def add_edges(count):
        def prepare():
            frame = pd.DataFrame(
                {
                    "source": rng.integers(0, n_nodes, count).astype(np.int64),
                    "target": rng.integers(0, n_nodes, count).astype(np.int64),
                }
            )
            return lambda: g.add_connections(frame, "E", "P", "source", "P", "target")
        return prepare

    chosen = {}

    def add_edges_new_type():
        counter["edge type"] = counter.get("edge type", 0) + 1
        name = f"NEW{counter['edge type']}"
        frame = pd.DataFrame({"source": rng.integers(0, n_nodes, 1).astype(np.int64),
                              "target": rng.integers(0, n_nodes, 1).astype(np.int64)})
        return lambda: g.add_connections(frame, name, "P", "source", "P", "target")

    def update_one():
        # One selection of one node, kept across calls: its first update (the
        # warm-up) copies the store it shares with g; after that the store is
        # its own and each update writes one property of one node.
        if "selection" not in chosen:
            node_id = int(rng.integers(0, n_nodes))
            chosen["selection"] = g.type_filter("P").filter({"id": node_id})
        counter["age"] = counter.get("age", 0) + 1
        age = counter["age"]
        selection = chosen["selection"]
        return lambda: selection.update({"age": age}, keep_selection=True)

    def create_one():
        node_id = fresh.new(1)[0]
        return lambda: g.cypher(
            "CREATE (:P {id: $id, age: 1, city: 'x'})", params={"id": node_id}
        )

    def delete_one():
        node_id = next(loose)
        g.cypher("MATCH (n:P {id: $id})-[r]-() DELETE r", params={"id": node_id})
        return lambda: g.cypher("MATCH (n:P {id: $id}) DELETE n", params={"id": node_id})

    def detach_delete_one():
        node_id = next(connected)
        return lambda: g.cypher("MATCH (n:P {id: $id}) DETACH DELETE n", params={"id": node_id})

    return {
        "add_nodes 1 (P)": add_p(1),
        "add_nodes 1k (P)": add_p(1000),
        "add_nodes 1 (new)": add_new_type(1),
        "add_nodes 1k (new)": add_new_type(1000),
        "add_connections 1": add_edges(1),
        "add_connections 1k": add_edges(1000),
        "add_connections 1 (new)": add_edges_new_type,
        "update 1": update_one,
        "CREATE 1": create_one,
        "DELETE 1": delete_one,
        "DETACH DELETE 1": detach_delete_one,
    }


def measure(prepare, repeat: int) -> float:
    prepare()()  # warm-up: a first call may build something once
    times = []
    for _ in range(repeat):
        call = prepare()
        gc.collect()
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
        del call
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10_000, 1_000_000])
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--cases", nargs="*", help="only these cases (names as shown)")
    args = parser.parse_args()
    results = {}
    for n_nodes in args.sizes:
        start = time.perf_counter()
        g = build(n_nodes)
        print(f"  {n_nodes:,} nodes loaded in {time.perf_counter() - start:.1f} s", flush=True)
        for name, prepare in cases(g, n_nodes).items():
            if args.cases and name not in args.cases:
                continue
            results.setdefault(name, {})[n_nodes] = measure(prepare, args.repeat)
        del g
        gc.collect()
    header = f"{'case':<26}" + "".join(f"{f'{n:,} ms':>16}" for n in args.sizes)
    print(header)
    print("-" * len(header))
    for name, by_size in results.items():
        print(f"{name:<26}" + "".join(f"{by_size[n] * 1000:>16.3f}" for n in args.sizes))
    print(f"median of {args.repeat} calls after one warm-up call, each writing anew")


if __name__ == "__main__":
    main()
