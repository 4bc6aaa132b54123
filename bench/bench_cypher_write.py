"""Cypher writes against kuzu in memory.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_cypher_write.py [--size full|small]

The graph of bench_cypher.py (1,000,000 nodes P with `age` and `city` and
5,000,000 connections E at full size). Each library runs the four writes
once, in this order, on one graph (a write cannot be repeated on the state
it leaves), and reports its counts so that the answers can be compared:

- create: 100,000 new nodes Q from parameter rows (UNWIND $ids AS i CREATE
  ...; where UNWIND is not available yet, one CREATE call per row)
- set: MATCH (n:P) SET n.score = n.age + 1 over every P
- merge: MERGE (b)-[:F]->(a) for about 10,000 matched pairs (a)-[:E]->(b);
  "merge: match" times the MATCH of that statement alone (RETURN count(*)),
  so the share of the MERGE itself shows
- delete: DETACH DELETE of the P with age < 10 (10% of the nodes)
"""

from __future__ import annotations

import argparse
import time

from bench_cypher import make_frames

N_CREATE = 100_000
Q_SET = "MATCH (n:P) SET n.score = n.age + 1"
Q_MATCH = "MATCH (a:P)-[:E]->(b:P) WHERE a.id < {bound}"
Q_MERGE = Q_MATCH + " MERGE (b)-[:F]->(a)"
Q_DELETE = "MATCH (n:P) WHERE n.age < 10 DETACH DELETE n"
Q_UNWIND = "UNWIND $ids AS i CREATE (:Q {id: i, name: 'q', age: i})"


def merge_bound(edges, wanted=10_000):
    """The id below which the sources of about `wanted` connections lie."""
    sources = edges["source"].sort_values(ignore_index=True)
    return int(sources.iloc[min(wanted, len(sources) - 1)])


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def tamblewick_run(nodes, edges, ids, bound):
    import tamblewick

    g = tamblewick.KnowledgeGraph()
    g.add_nodes(nodes, "P", "id", "title")
    g.add_connections(edges, "E", "P", "source", "P", "target")
    g.cypher("CREATE (:Warm)")  # the store is this object's own from here on

    def create():
        try:
            return g.cypher(Q_UNWIND, params={"ids": ids})["stats"]["nodes_created"], "unwind"
        except RuntimeError as err:
            if "UNWIND" not in str(err):
                raise
        query = "CREATE (:Q {id: $id, name: 'q', age: $id})"
        made = sum(g.cypher(query, params={"id": i})["stats"]["nodes_created"] for i in ids)
        return made, "loop"

    out = {}
    seconds, (made, form) = timed(create)
    out["create (" + form + ")"] = (seconds, made)
    out["set"] = timed(lambda: g.cypher(Q_SET)["stats"]["properties_set"])
    out["merge: match"] = timed(
        lambda: g.cypher(Q_MATCH.format(bound=bound) + " RETURN count(*) AS c")[0]["c"]
    )
    out["merge"] = timed(
        lambda: g.cypher(Q_MERGE.format(bound=bound))["stats"]["relationships_created"]
    )
    out["delete"] = timed(lambda: g.cypher(Q_DELETE)["stats"]["nodes_deleted"])
    return out


def kuzu_run(nodes, edges, ids, bound):
    import kuzu

    db = kuzu.Database()
    conn = kuzu.Connection(db)
    conn.execute(
        "CREATE NODE TABLE P(id INT64, title STRING, age INT64, city STRING, score INT64, "
        "PRIMARY KEY(id))"
    )
    conn.execute("CREATE NODE TABLE Q(id INT64, name STRING, age INT64, PRIMARY KEY(id))")
    conn.execute("CREATE REL TABLE E(FROM P TO P)")
    conn.execute("CREATE REL TABLE F(FROM P TO P)")
    node_frame = nodes[["id", "title", "age", "city"]].astype({"title": object, "city": object})
    node_frame = node_frame.assign(score=0)  # noqa: F841
    edge_frame = edges[["source", "target"]]  # noqa: F841
    conn.execute("COPY P FROM node_frame")
    conn.execute("COPY E FROM edge_frame")

    def scalar(query, params=None):
        return conn.execute(query, params or {}).get_next()[0]

    out = {}
    out["create (unwind)"] = timed(
        lambda: scalar(Q_UNWIND + " RETURN count(*)", {"ids": ids})
    )
    out["set"] = timed(lambda: scalar(Q_SET + " RETURN count(*)"))
    out["merge: match"] = timed(lambda: scalar(Q_MATCH.format(bound=bound) + " RETURN count(*)"))
    out["merge"] = timed(lambda: scalar(Q_MERGE.format(bound=bound) + " RETURN count(*)"))
    out["delete"] = timed(lambda: scalar(Q_DELETE + " RETURN count(*)"))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=["full", "small"], default="full")
    parser.add_argument("--libraries", default="tamblewick,kuzu")
    args = parser.parse_args()
    nodes, edges, _ = make_frames(args.size)
    base = int(nodes["id"].max()) + 1
    ids = list(range(base, base + N_CREATE))
    bound = merge_bound(edges)
    runs = {}
    for library in args.libraries.split(","):
        runs[library] = {"tamblewick": tamblewick_run, "kuzu": kuzu_run}[library](
            nodes, edges, ids, bound
        )
    libraries = list(runs)
    print(f"{'case':<18}" + "".join(f"{lib + ' ms':>16}{'count':>10}" for lib in libraries))
    for case in runs[libraries[0]]:
        line = f"{case:<18}"
        for lib in libraries:
            seconds, count = runs[lib].get(case, runs[lib].get("create (unwind)", (0.0, 0)))
            line += f"{seconds * 1000:>16.1f}{count:>10}"
        print(line)
    if "kuzu" in runs and "tamblewick" in runs:
        for case, (seconds, _) in runs["tamblewick"].items():
            peer = runs["kuzu"].get(case, runs["kuzu"]["create (unwind)"])[0]
            ratio = seconds / peer
            mark = "ok" if ratio <= 2.0 else "ABOVE GOAL"
            print(f"{case:<18} tamblewick/kuzu: {ratio:.2f}x ({mark}, goal <= 2x)")


if __name__ == "__main__":
    main()
