"""Cypher queries against kuzu, DuckDB joins and a networkx hand loop.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_cypher.py [--size full|small] [--repeat R]

The graph of bench_load.py (1,000,000 nodes and 5,000,000 connections at
full size) with an `age` (0-99) and a `city` (one of 50 names) on every
node. Each timing is the best of R runs of:

- (i) count: MATCH (n:P) WHERE n.age > 50 RETURN count(n)
- (ii) group: MATCH (a:P)-[:E]->(b:P) WHERE a.city = 'Lima' RETURN b.city, count(*)
- (iii) two hops: the number of two-hop walks from 100 given ids
- (iv) rows: about 100,000 rows of (id, age) read back as a DataFrame

kuzu runs in memory on the same frames; DuckDB answers with joins over
the frames; networkx walks its own graph in Python. Every case is checked
to give the same answer in every library.
"""

from __future__ import annotations

import argparse

import numpy as np
import pandas as pd

from bench_load import SIZES, make_connections, make_nodes
from timing import best_of

CITIES = ["Lima"] + [f"city{k}" for k in range(49)]


def make_frames(size):
    n_nodes, n_connections = SIZES[size]
    nodes = make_nodes(n_nodes)[["id", "title"]]
    rng = np.random.default_rng(7)
    nodes["age"] = rng.integers(0, 100, n_nodes)
    nodes["city"] = np.array(CITIES, dtype=object)[rng.integers(0, len(CITIES), n_nodes)]
    # tamblewick keeps one connection per pair and type: give every library the same.
    edges = make_connections(n_nodes, n_connections).drop_duplicates(ignore_index=True)
    ids = nodes["id"].iloc[:100].tolist()
    return nodes, edges, ids


def q_two_hop(ids):
    return (
        f"MATCH (a:P) WHERE a.id IN [{', '.join(map(str, ids))}] "
        "MATCH (a)-[:E]->(b)-[:E]->(c) RETURN count(*) AS c"
    )


Q_COUNT = "MATCH (n:P) WHERE n.age > 50 RETURN count(n) AS c"
Q_GROUP = "MATCH (a:P)-[:E]->(b:P) WHERE a.city = 'Lima' RETURN b.city AS city, count(*) AS c"
Q_ROWS = "MATCH (n:P) WHERE n.age < 10 RETURN n.id AS id, n.age AS age"


def grouped(pairs):
    return sorted((str(city), int(count)) for city, count in pairs)


def tamblewick_cases(nodes, edges, ids):
    import tamblewick

    g = tamblewick.KnowledgeGraph()
    g.add_nodes(nodes, "P", "id", "title")
    g.add_connections(edges, "E", "P", "source", "P", "target")
    return {
        "count": lambda: g.cypher(Q_COUNT)[0]["c"],
        "group": lambda: grouped((r["city"], r["c"]) for r in g.cypher(Q_GROUP)),
        "two hops": lambda: g.cypher(q_two_hop(ids))[0]["c"],
        "rows": lambda: len(g.cypher(Q_ROWS, to_df=True)),
    }


def kuzu_cases(nodes, edges, ids):
    import kuzu

    db = kuzu.Database()
    conn = kuzu.Connection(db)
    conn.execute("CREATE NODE TABLE P(id INT64, title STRING, age INT64, city STRING, PRIMARY KEY(id))")
    conn.execute("CREATE REL TABLE E(FROM P TO P)")
    # kuzu scans the frames by variable name and reads text from object columns.
    node_frame = nodes[["id", "title", "age", "city"]].astype({"title": object, "city": object})  # noqa: F841
    edge_frame = edges[["source", "target"]]  # noqa: F841
    conn.execute("COPY P FROM node_frame")
    conn.execute("COPY E FROM edge_frame")

    def scalar(query):
        return conn.execute(query).get_next()[0]

    def two_hop_params():
        return conn.execute(
            "MATCH (a:P)-[:E]->(:P)-[:E]->(:P) WHERE list_contains($ids, a.id) RETURN count(*)",
            {"ids": ids},
        ).get_next()[0]

    return {
        "count": lambda: scalar(Q_COUNT.replace(" AS c", "")),
        "group": lambda: grouped(conn.execute(Q_GROUP).get_as_df().itertuples(index=False)),
        "two hops": two_hop_params,
        "rows": lambda: len(conn.execute(Q_ROWS).get_as_df()),
    }


def duckdb_cases(nodes, edges, ids):
    import duckdb

    con = duckdb.connect()
    con.register("nodes", nodes[["id", "age", "city"]])
    con.register("edges", edges)
    con.register("starts", pd.DataFrame({"id": ids}))
    return {
        "count": lambda: con.execute("SELECT count(*) FROM nodes WHERE age > 50").fetchone()[0],
        "group": lambda: grouped(
            con.execute(
                "SELECT b.city, count(*) FROM nodes a JOIN edges e ON e.source = a.id "
                "JOIN nodes b ON b.id = e.target WHERE a.city = 'Lima' GROUP BY b.city"
            ).fetchall()
        ),
        # Materialising the first hop keeps DuckDB from joining the two edge
        # tables first (minutes per call at full size).
        "two hops": lambda: con.execute(
            "WITH first AS MATERIALIZED (SELECT e1.target FROM starts s "
            "JOIN edges e1 ON e1.source = s.id) "
            "SELECT count(*) FROM first JOIN edges e2 ON e2.source = first.target"
        ).fetchone()[0],
        "rows": lambda: len(con.execute("SELECT id, age FROM nodes WHERE age < 10").df()),
    }


def networkx_cases(nodes, edges, ids):
    import networkx as nx

    g = nx.MultiDiGraph()
    g.add_nodes_from(
        (i, {"age": a, "city": c})
        for i, a, c in zip(nodes["id"].tolist(), nodes["age"].tolist(), nodes["city"].tolist())
    )
    g.add_edges_from(zip(edges["source"].tolist(), edges["target"].tolist()))
    data = g.nodes

    def group():
        counts = {}
        for a, attrs in data(data=True):
            if attrs["city"] == "Lima":
                for _, b in g.out_edges(a):
                    city = data[b]["city"]
                    counts[city] = counts.get(city, 0) + 1
        return grouped(counts.items())

    def two_hop():
        return sum(g.out_degree(b) for a in ids for _, b in g.out_edges(a))

    def rows():
        picked = [(n, attrs["age"]) for n, attrs in data(data=True) if attrs["age"] < 10]
        return len(pd.DataFrame(picked, columns=["id", "age"]))

    return {
        "count": lambda: sum(1 for _, a in data(data="age") if a > 50),
        "group": group,
        "two hops": two_hop,
        "rows": rows,
    }


LIBRARIES = {
    "tamblewick": tamblewick_cases,
    "kuzu": kuzu_cases,
    "duckdb": duckdb_cases,
    "networkx": networkx_cases,
}
GOALS = {"kuzu": 1.0, "networkx": 20.0}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--libraries", default=",".join(LIBRARIES))
    args = parser.parse_args()
    nodes, edges, ids = make_frames(args.size)
    times, answers = {}, {}
    for library in args.libraries.split(","):
        cases = LIBRARIES[library](nodes, edges, ids)
        for case, fn in cases.items():
            answers[library, case] = fn()
            times[library, case] = best_of(args.repeat, fn)
    case_names = ["count", "group", "two hops", "rows"]
    libraries = args.libraries.split(",")
    print(f"{'case':<10}" + "".join(f"{lib:>13}" for lib in libraries))
    for case in case_names:
        print(f"{case:<10}" + "".join(f"{times[lib, case] * 1000:>11.1f}ms" for lib in libraries))
        expected = answers[libraries[0], case]
        for lib in libraries[1:]:
            if answers[lib, case] != expected:
                print(f"  answer differs: {lib} {str(answers[lib, case])[:60]}")
    for lib in libraries[1:]:
        if lib in GOALS:
            for case in case_names:
                ratio = times[lib, case] / times["tamblewick", case]
                mark = "ok" if ratio >= GOALS[lib] else "BELOW GOAL"
                print(f"{case:<10} {lib}: {ratio:.1f}x ({mark}, goal {GOALS[lib]}x)")


if __name__ == "__main__":
    main()
