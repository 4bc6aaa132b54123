"""CPU seconds (best of 5) of id lookups through a pattern map, 1,000 queries
over 100k nodes, and of EXISTS over 1M nodes: the costs an id test and the
row's joins add to ordinary queries.

Usage: PYTHONPATH=build/release .venv/bin/python bench/bench_id_maps_and_exists.py
"""
import numpy as np
import pandas as pd
import tamblewick

from timing import cpu_best_of

REPEAT = 5
QUERIES = 1000


def id_graph(n):
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids, "name": ["p%d" % i for i in ids]}), "P", "id", "name")
    src = np.arange(n)
    g.add_connections(pd.DataFrame({"s": src, "t": (src * 7 + 1) % n}), "R", "P", "s", "P", "t")
    return g


def exists_graph(n):
    # Two nodes in three have an outgoing edge, so EXISTS fails for a third.
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids}), "T", "id")
    src = ids[ids % 3 != 0]
    ends = np.random.default_rng(7).integers(0, n, len(src))
    g.add_connections(pd.DataFrame({"s": src, "t": ends}), "R", "T", "s", "T", "t")
    return g


def many(g, texts, params):
    found = 0
    for text, p in zip(texts, params):
        found += len(g.cypher(text, params=p) if p else g.cypher(text))
    return found


def main():
    g = id_graph(100_000)
    keys = np.random.default_rng(3).integers(0, 100_000, QUERIES).tolist()
    lookups = {
        "{id: k} literal": ([f"MATCH (n:P {{id: {k}}}) RETURN n.name" for k in keys], [None] * QUERIES),
        "{id: $k}": (["MATCH (n:P {id: $k}) RETURN n.name"] * QUERIES, [{"k": k} for k in keys]),
        "{id: $k}, k a whole float": (
            ["MATCH (n:P {id: $k}) RETURN n.name"] * QUERIES, [{"k": float(k)} for k in keys]),
        "{id: $k} over an edge": (
            ["MATCH (m:P)-[:R]->(n:P {id: $k}) RETURN m.name"] * QUERIES, [{"k": k} for k in keys]),
    }
    for name, (texts, params) in lookups.items():
        best, found = cpu_best_of(REPEAT, lambda: many(g, texts, params))
        print(f"1,000 x {name:<30} {best * 1000:9.1f} ms  rows={found}", flush=True)

    g = exists_graph(1_000_000)
    cases = {
        "EXISTS { (b)-[]->(c) }": "MATCH (a)-[r]->(b) WHERE EXISTS { (b)-[]->(c) } RETURN count(*) AS n",
        "NOT EXISTS { (b)-[]->(c) }": "MATCH (a)-[r]->(b) WHERE NOT EXISTS { (b)-[]->(c) } RETURN count(*) AS n",
        "EXISTS { (b)-[s]->(c) }": "MATCH (a)-[r]->(b) WHERE EXISTS { (b)-[s]->(c) } RETURN count(*) AS n",
        "EXISTS { (b)-[r]->(c) }": "MATCH (a)-[r]->(b) WHERE EXISTS { (b)-[r]->(c) } RETURN count(*) AS n",
        "EXISTS { (b)-[]->(c), (c)-[]->(d) }":
            "MATCH (a)-[r]->(b) WHERE EXISTS { (b)-[]->(c), (c)-[]->(d) } RETURN count(*) AS n",
    }
    for name, query in cases.items():
        best, rows = cpu_best_of(REPEAT, lambda: g.cypher(query))
        print(f"1M nodes, {name:<36} {best * 1000:9.1f} ms  n={rows[0]['n']}", flush=True)


if __name__ == "__main__":
    main()
