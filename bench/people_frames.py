"""The people graph of the speed comparisons: 1,000,000 nodes with `id`,
`name`, `age` (0-99), a float `score` and a `city`, and 5,000,000
connections with a float `weight` whose endpoints are heavy-tailed (the
connections of bench_load.py). tamblewick keeps one connection per pair
and type, so repeated pairs are dropped for every library alike.
"""

from __future__ import annotations

from bench_load import SIZES, make_connections

CITIES = [f"city{k}" for k in range(50)]


def make_people(n_nodes: int):
    import numpy as np
    import pandas as pd

    rng = np.random.default_rng(11)
    ids = rng.permutation(n_nodes).astype(np.int64)
    return pd.DataFrame(
        {
            "id": ids,
            "name": [f"person {i}" for i in ids.tolist()],
            "age": rng.integers(0, 100, n_nodes),
            "score": rng.random(n_nodes) * 100.0,
            "city": np.array(CITIES, dtype=object)[rng.integers(0, len(CITIES), n_nodes)],
        }
    )


def make_people_connections(n_nodes: int, n_connections: int):
    import numpy as np

    edges = make_connections(n_nodes, n_connections).drop_duplicates(ignore_index=True)
    edges["weight"] = np.random.default_rng(12).random(len(edges))
    return edges


def people_frames(size: str):
    n_nodes, n_connections = SIZES[size]
    return make_people(n_nodes), make_people_connections(n_nodes, n_connections)
