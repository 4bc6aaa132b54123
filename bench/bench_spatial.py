"""Spatial filter benchmark: time per node of the spatial filters.

Builds one node type with latitude and longitude properties and a WKT polygon
(a hexagon around the node's position, coordinates with six decimals), selects
every node with `type_filter`, then times each filter over that selection:

- near_point_km: two float properties per node and one haversine distance;
- contains_point: the node's polygon text is read and the point located in it;
- near_point_km_from_wkt and intersects_geometry with a polygon and with a
  point, for comparison (each also reads every node's text).

The best of `--repeat` runs is reported in CPU time of this process (steady on
a busy machine), as total milliseconds and as nanoseconds per node.

Usage:
    python bench/bench_spatial.py                 # 100,000 nodes
    python bench/bench_spatial.py --nodes 20000 --repeat 3
"""

from __future__ import annotations

import argparse
import math
import time

SEED = 20240301


def make_frame(n_nodes: int):
    import numpy as np
    import pandas as pd

    rng = np.random.default_rng(SEED)
    lat = rng.uniform(55.0, 70.0, n_nodes)
    lon = rng.uniform(5.0, 30.0, n_nodes)
    radius = rng.uniform(0.01, 0.2, n_nodes)
    angles = [k * math.pi / 3 for k in range(6)]
    polygons = []
    for y, x, r in zip(lat.tolist(), lon.tolist(), radius.tolist()):
        ring = [(x + r * math.cos(a), y + r * math.sin(a)) for a in angles]
        ring.append(ring[0])
        polygons.append("POLYGON ((" + ", ".join(f"{px:.6f} {py:.6f}" for px, py in ring) + "))")
    return pd.DataFrame(
        {
            "id": np.arange(n_nodes, dtype=np.int64),
            "title": [f"place {i}" for i in range(n_nodes)],
            "latitude": lat,
            "longitude": lon,
            "geometry": polygons,
        }
    )


def best_time(call, repeat: int):
    best = math.inf
    result = None
    for _ in range(repeat):
        start = time.process_time()
        result = call()
        best = min(best, time.process_time() - start)
    return best, result


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    import tamblewick

    frame = make_frame(args.nodes)
    graph = tamblewick.KnowledgeGraph()
    graph.add_nodes(frame, "Place", "id", "title")
    places = graph.type_filter("Place")
    assert places.node_count() == args.nodes

    cases = [
        ("near_point_km", lambda: places.near_point_km(62.0, 17.0, 300.0)),
        ("contains_point", lambda: places.contains_point(62.0, 17.0)),
        ("near_point_km_from_wkt", lambda: places.near_point_km_from_wkt(62.0, 17.0, 300.0)),
        (
            "intersects_geometry",
            lambda: places.intersects_geometry("POLYGON ((16 61, 18 61, 18 63, 16 63, 16 61))"),
        ),
        ("intersects_geometry pt", lambda: places.intersects_geometry("POINT (17 62)")),
    ]
    print(f"{args.nodes:,} nodes, best of {args.repeat} (CPU time)")
    print(f"{'filter':<24}{'CPU ms':>12}{'ns / node':>12}{'kept':>10}")
    for name, call in cases:
        seconds, result = best_time(call, args.repeat)
        per_node = seconds * 1e9 / args.nodes
        print(f"{name:<24}{seconds * 1e3:>12.2f}{per_node:>12.1f}{result.node_count():>10,}")


if __name__ == "__main__":
    main()
