"""Graphs for the tests of patterns whose narrowest node is written after
the first: a small random one, on which a pattern narrowed at a later node
is checked against the walk from its first node, and a large ring, on which
that walk costs seconds where the walk from the narrow node costs nothing."""

import collections
import random

import numpy as np
import pandas as pd

from tamblewick import KnowledgeGraph


def small_graph(seed):
    """60 nodes with ids 0-59: type Q for ids 2, 5, 8, ..., else P, each with
    a key k equal to its id (indexed on P). R edges, three out of each node,
    and one S edge out of each, to random ends, self-loops among them. Then,
    through CREATE, parallel R edges out of every seventh node, and S edges
    removed and made again in the slots they left, so that a node's list of
    edges no longer runs in the order of the edges' slots."""
    rng = random.Random(seed)
    ids = range(60)
    types = ["Q" if i % 3 == 2 else "P" for i in ids]
    g = KnowledgeGraph()
    for node_type in ("P", "Q"):
        kept = [i for i in ids if types[i] == node_type]
        g.add_nodes(pd.DataFrame({"id": kept, "name": [f"n{i}" for i in kept], "k": kept}),
                    node_type, "id", "name")
    ends = collections.defaultdict(list)
    for s in ids:
        for t in rng.sample(ids, 3):
            ends["R", types[s], types[t]].append((s, t))
        t = rng.choice(ids)
        ends["S", types[s], types[t]].append((s, t))
    for (edge_type, source_type, target_type), pairs in ends.items():
        g.add_connections(pd.DataFrame(pairs, columns=["s", "t"]), edge_type,
                          source_type, "s", target_type, "t")
    g.create_index("P", "k")
    ends = "MATCH (a {id: $s}), (b {id: $t}) "
    for s in range(0, 60, 7):
        g.cypher(ends + "CREATE (a)-[:R]->(b), (a)-[:R]->(b)", params={"s": s, "t": (s * 5 + 3) % 60})
    renewed = list(range(1, 60, 4))
    g.cypher(f"MATCH (a)-[e:S]->(b) WHERE a.id IN {renewed} DELETE e")
    for s in renewed:
        g.cypher(ends + "CREATE (a)-[:S]->(b)", params={"s": s, "t": s * 11 % 60})
    return g


def ring(n):
    """n nodes of type P with ids 0 to n - 1 and a key k equal to the id
    (indexed), and an R edge from each node i to node (7i + 1) mod n."""
    ids = np.arange(n)
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "k": ids}), "P", "id")
    g.add_connections(pd.DataFrame({"s": ids, "t": (ids * 7 + 1) % n}), "R", "P", "s", "P", "t")
    g.create_index("P", "k")
    return g
