"""Pattern matching against hand-written loops in igraph and networkx.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_pattern.py [--size full|small] [--repeat R]

Every library holds the nodes and connections of bench_load.py (heavy-tailed
degrees, without self-loops and without repeated pairs), the node ids loaded
as integers so that a pattern's {id: k} finds them. A word of the "label"
property marks about one node in 10,000. Each timing is the best of R runs:

- one hop: "(a:Node {label: W})-[:LINKS]->(b)", start nodes found by the
  property test, every connection out of them;
- two hops from 1,000 ids: "(a:Node {id: k})-[:LINKS]->()-[:LINKS]->(c:Node
  {label: W2})" for 1,000 ids k, one call each;
- *1..3: "(a:Node {label: W})-[:LINKS*1..3]->(b:Node {label: W2})": from
  each start node, every node with label W2 that some walk of 1 to 3
  connections reaches, once per hop count at which it is reached.

tamblewick answers with match_pattern (a list of match dicts); the peers
with loops over networkx's G.adj and node attributes, and over igraph's
neighbours / neighborhood calls and a label list, returning the matched
pairs. Every case is checked to find the same number of matches.
"""

from __future__ import annotations


from bench_load import comparison_frames
from timing import measure_library, print_comparison

LIBRARIES = ("tamblewick", "igraph", "networkx")
GOALS = {"igraph": 1.0, "networkx": 20.0}  # at least this many times the peer's speed
START_WORD = "word17"
END_WORD = "word5"
CASES = ("one hop", "two hops from 1,000 ids", "*1..3")


def tamblewick_cases(nodes, connections, start_ids):
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(nodes, "Node", "id", "title", column_types={"id": "integer"})
    g.add_connections(connections, "LINKS", "Node", "source", "Node", "target")
    g.build_id_indices()
    one = f"(a:Node {{label: '{START_WORD}'}})-[:LINKS]->(b)"
    two = [
        f"(a:Node {{id: {k}}})-[:LINKS]->()-[:LINKS]->(c:Node {{label: '{END_WORD}'}})"
        for k in start_ids
    ]
    walk = f"(a:Node {{label: '{START_WORD}'}})-[:LINKS*1..3]->(b:Node {{label: '{END_WORD}'}})"
    return g, {
        "one hop": lambda: len(g.match_pattern(one)),
        "two hops from 1,000 ids": lambda: sum(len(g.match_pattern(p)) for p in two),
        "*1..3": lambda: len(g.match_pattern(walk)),
    }


def igraph_cases(nodes, connections, start_ids):
    import igraph

    g = igraph.Graph.DataFrame(connections, directed=True, vertices=nodes, use_vids=False)
    labels = g.vs["label"]
    vertex_of = {name: v for v, name in enumerate(g.vs["name"])}

    def one_hop():
        starts = [v for v, label in enumerate(labels) if label == START_WORD]
        return [(a, b) for a, targets in zip(starts, g.neighborhood(starts, mode="out", mindist=1))
                for b in targets]

    def two_hops():
        found = []
        for k in start_ids:
            a = vertex_of[k]
            middle = g.successors(a)
            for targets in g.neighborhood(middle, mode="out", mindist=1):
                found.extend((a, c) for c in targets if labels[c] == END_WORD)
        return found

    def walk():
        found = []
        for a in (v for v, label in enumerate(labels) if label == START_WORD):
            frontier = [a]
            for depth in range(1, 4):
                reached = set().union(*g.neighborhood(frontier, mode="out", mindist=1))
                found.extend((a, b, depth) for b in reached if labels[b] == END_WORD)
                frontier = list(reached)
        return found

    return g, {
        "one hop": lambda: len(one_hop()),
        "two hops from 1,000 ids": lambda: len(two_hops()),
        "*1..3": lambda: len(walk()),
    }


def networkx_cases(nodes, connections, start_ids):
    import networkx as nx

    g = nx.from_pandas_edgelist(connections, "source", "target", create_using=nx.DiGraph)
    g.add_nodes_from(nodes.set_index("id").to_dict("index").items())
    adj, attrs = g.adj, g.nodes

    def one_hop():
        return [(a, b) for a, data in attrs.items() if data["label"] == START_WORD for b in adj[a]]

    def two_hops():
        found = []
        for a in start_ids:
            for m in adj[a]:
                found.extend((a, c) for c in adj[m] if attrs[c]["label"] == END_WORD)
        return found

    def walk():
        found = []
        for a in [a for a, data in attrs.items() if data["label"] == START_WORD]:
            frontier = [a]
            for depth in range(1, 4):
                reached = set()
                for node in frontier:
                    reached.update(adj[node])
                found.extend((a, b, depth) for b in reached if attrs[b]["label"] == END_WORD)
                frontier = reached
        return found

    return g, {
        "one hop": lambda: len(one_hop()),
        "two hops from 1,000 ids": lambda: len(two_hops()),
        "*1..3": lambda: len(walk()),
    }


BUILDERS = {"tamblewick": tamblewick_cases, "igraph": igraph_cases, "networkx": networkx_cases}


def main():
    args, nodes, connections = comparison_frames(__doc__.splitlines()[0], LIBRARIES)
    n_nodes = len(nodes)
    connections = connections.drop_duplicates()
    start_ids = nodes["id"].tolist()[:1000]
    print(f"{n_nodes:,} nodes, {len(connections):,} connections; best of {args.repeat}")

    measured = {
        lib: measure_library(
            lib, lambda: BUILDERS[lib](nodes, connections, start_ids), args.repeat
        )
        for lib in args.libraries
    }
    print_comparison(CASES, measured, GOALS, "matches")


if __name__ == "__main__":
    main()
