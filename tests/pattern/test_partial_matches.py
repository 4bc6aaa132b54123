"""Patterns whose partial matches mostly cannot complete, through
match_pattern and MATCH: the matches are those of a brute-force matcher, and
the walk stops short of prefixes that cannot complete."""

import collections
import random
import re

import pandas as pd
import pytest

from cpu_clock import stop_reported
from tamblewick import KnowledgeGraph

# ---------------------------------------------------------------------------
# A brute-force matcher of the patterns below: every node for every position,
# every edge for every hop, nothing pruned.

NODE = re.compile(r"\((\w*)(?::(\w+))?(?: \{g: (\d+)\})?\)")
EDGE = re.compile(r"(<?)-\[(?::(\w+))?(?:\*(\d+)\.\.(\d+))?\]-(>?)")


def read_pattern(text):
    """([(name, type, g)], [(type, direction, hops)]) of a pattern of the
    shapes used here; direction is '>', '<' or '-', hops None or (min, max)."""
    nodes, edges, at = [], [], 0
    while True:
        node = NODE.match(text, at)
        name, node_type, g = node.groups()
        nodes.append((name or None, node_type, None if g is None else int(g)))
        at = node.end()
        if at == len(text):
            return nodes, edges
        edge = EDGE.match(text, at)
        left, edge_type, low, high, right = edge.groups()
        direction = ">" if right else "<" if left else "-"
        edges.append((edge_type, direction, None if low is None else (int(low), int(high))))
        at = edge.end()


def steps(graph, node, edge_type, direction):
    """The nodes one edge of the hop leads to from `node`, once per edge."""
    for source, target, t in graph["edges"]:
        if edge_type and t != edge_type:
            continue
        if direction in ">-" and source == node:
            yield target
        if direction in "<-" and target == node:
            yield source


def hop_ends(graph, node, edge_type, direction, hops):
    """One entry per end the hop may reach: per edge for a single hop, and
    per (end, hop count) with a walk of that many hops for a variable one."""
    if hops is None:
        yield from steps(graph, node, edge_type, direction)
        return
    level = {node}
    for depth in range(1, hops[1] + 1):
        level = {m for n in level for m in steps(graph, n, edge_type, direction)}
        if depth >= hops[0]:
            yield from level


def brute_force(graph, text):
    """The named nodes' ids of every match, counted."""
    nodes, edges = read_pattern(text)

    def fits(position, n, bound):
        name, node_type, g = nodes[position]
        if name in bound and bound[name] != n:
            return False
        return (node_type is None or graph["types"][n] == node_type) and (
            g is None or graph["g"][n] == g)

    found = collections.Counter()

    def extend(position, n, bound):
        if not fits(position, n, bound):
            return
        name = nodes[position][0]
        bound = {**bound, name: n} if name else bound
        if position == len(edges):
            found[tuple(sorted(bound.items()))] += 1
            return
        for m in hop_ends(graph, n, *edges[position]):
            extend(position + 1, m, bound)

    for n in range(len(graph["types"])):
        extend(0, n, {})
    return found


def random_graph(seed):
    """24 nodes (N, three of them M) with a property g in 0..2; three E and
    one F edge out of each node to random ends (self-loops too); one ONE
    edge 5 -> 9."""
    rng = random.Random(seed)
    size = 24
    types = ["M" if n % 8 == 3 else "N" for n in range(size)]
    gs = [rng.randrange(3) for _ in range(size)]
    # A load keeps one edge per type and pair of ends.
    edges = [(n, t, "E") for n in range(size) for t in rng.sample(range(size), 3)]
    edges += [(n, rng.randrange(size), "F") for n in range(size)]
    edges.append((5, 9, "ONE"))
    g = KnowledgeGraph()
    for node_type in ("N", "M"):
        kept = [n for n in range(size) if types[n] == node_type]
        g.add_nodes(pd.DataFrame({"id": kept, "name": [str(n) for n in kept],
                                  "g": [gs[n] for n in kept]}), node_type, "id", "name")
    by_kind = collections.defaultdict(list)
    for s, t, e in edges:
        by_kind[e, types[s], types[t]].append((s, t))
    for (edge_type, source_type, target_type), ends in by_kind.items():
        g.add_connections(pd.DataFrame(ends, columns=["s", "t"]), edge_type,
                          source_type, "s", target_type, "t")
    return g, {"types": types, "g": gs, "edges": edges}


@pytest.fixture(scope="module")
def graphs():
    return [random_graph(seed) for seed in (1, 2)]


def names_of(text):
    return sorted({name for name, _, _ in read_pattern(text)[0] if name})


def through_match_pattern(g, text):
    names = names_of(text)
    return collections.Counter(
        tuple((v, m[v]["id"]) for v in names) for m in g.match_pattern(text))


def through_cypher(g, query, text):
    names = names_of(text)
    returned = ", ".join(f"{v}.id AS {v}" for v in names)
    rows = g.cypher(f"{query} RETURN {returned}")
    return collections.Counter(tuple((v, row[v]) for v in names) for row in rows)


ENTRIES = {
    "match_pattern": through_match_pattern,
    "MATCH": lambda g, text: through_cypher(g, f"MATCH {text}", text),
    # The matcher runs once per row, its start or its end bound by the row.
    "MATCH, start bound": lambda g, text: through_cypher(
        g, f"MATCH (a) WITH a MATCH {text}", text),
    "MATCH, end bound": lambda g, text: through_cypher(
        g, f"MATCH (b) WITH b MATCH {text}", text),
}


# Guards: the answers were right before the walk was cut short; they must
# stay so now that it is.
@pytest.mark.parametrize("entry", list(ENTRIES))
@pytest.mark.parametrize(
    "text",
    [
        # Ending in a type the graph lacks, or in one with one relationship.
        "(a)-[]->()-[]->()-[]->()-[:NONE]->(b)",
        "(a)-[]->()-[]->()-[]->(b:Missing)",
        "(a)-[]->()-[]->()-[]->()-[]->()-[:ONE]->(b)",
        "(a)-[]-()-[:E]->()<-[]-()-[:ONE]-(b)",
        # A property filter or a rare type at the end.
        "(a)-[]->()-[:E]->()-[]->()-[]->(b {g: 2})",
        "(a {g: 0})-[:F]->()<-[]-()-[:E]-()-[]->(b:M {g: 1})",
        # Cycles: a later position must reach an earlier node again.
        "(a)-[]->()-[]->()-[]->()-[]->(a)-[:ONE]->(b)",
        "(a)-[]->(b)-[]->()-[]->()-[]->(b)-[]->(c:M)",
        "(a)-[]->(c)-[]->()-[]->(b)-[:ONE]->(c)",
        # Variable-length hops before, between and at the end.
        "(a)-[:E*1..2]->()-[]->()-[]->(b {g: 1})",
        "(a)-[]->()-[:E*2..3]-()-[:ONE]->(b)",
        "(a:M)-[]->()-[]->()-[*1..3]->(b:M {g: 2})",
    ],
)
def test_matches_are_those_of_a_brute_force_matcher(graphs, entry, text):
    for g, model in graphs:
        assert ENTRIES[entry](g, text) == brute_force(model, text), entry


# ---------------------------------------------------------------------------
# The walk follows only what can still complete


@pytest.fixture(scope="module")
def dense():
    """30 nodes, each with 6 R edges to others (random, seeded), and one ONE
    edge 0 -> 1; node 1 has g 1."""
    rng = random.Random(7)
    ends = [(n, t) for n in range(30) for t in rng.sample([m for m in range(30) if m != n], 6)]
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(30), "g": [int(n == 1) for n in range(30)]}), "N", "id")
    g.add_connections(pd.DataFrame(ends, columns=["s", "t"]), "R", "N", "s", "N", "t")
    g.add_connections(pd.DataFrame({"s": [0], "t": [1]}), "ONE", "N", "s", "N", "t")
    return g


TEN_HOPS = "(a)" + "-[]->()" * 9


@pytest.mark.parametrize("entry", ["match_pattern", "MATCH"])
@pytest.mark.parametrize(
    "end",
    [
        "-[:NONE]->()",  # a type the graph lacks
        "-[:NONE]-()",
        "-[:ONE]->({g: 0})",  # the one ONE relationship ends elsewhere
        "-[]->(:N {g: 2})",  # no node has g 2
    ],
)
def test_a_pattern_that_cannot_match_stops_at_once(dense, entry, end):
    # Every walk of the first nine hops is a partial match (30 * 6^9 of
    # them, many seconds of work); none can complete.
    text = TEN_HOPS + end
    call = {
        "match_pattern": lambda: dense.match_pattern(text),
        "MATCH": lambda: dense.cypher(f"MATCH {text} RETURN count(*) AS c"),
    }[entry]
    assert stop_reported(call, 1.0) == "finished"
    assert call() in ([], [{"c": 0}])
