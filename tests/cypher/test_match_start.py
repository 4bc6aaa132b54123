"""MATCH, OPTIONAL MATCH and EXISTS walk a pattern from the node that an id,
an indexed value or a variable bound before narrows, wherever the pattern
writes it: the rows and their order are those of the walk from the first
node, also under a LIMIT, and the cost is that of the walk from the narrow
node."""

import pytest

from cpu_clock import stop_reported
from far_end_graphs import ring, small_graph


@pytest.fixture(scope="module")
def graphs():
    return [small_graph(seed) for seed in (1, 2)]


KS = (0, 4, 5, 21, 33)

# Each MATCH narrows n with NARROW; without it, the MATCH walks from its
# first node, and its rows that bind n to node k are the rows the narrowed
# MATCH must give, in that order.
NARROW = " {id: $k}"
MATCHES = [
    ("MATCH (m)-[:R]->(n {id: $k})", "m.id AS m"),
    ("MATCH (m:P)<-[r:R]-(n:P {id: $k})", "m.id AS m, type(r) AS r"),
    ("MATCH (m)-[r]-(n {id: $k})", "m.id AS m, type(r) AS r"),
    ("MATCH (a)-[:R]->(n {id: $k})-[s]->(c)", "a.id AS a, type(s) AS s, c.id AS c"),
    ("MATCH p = (a)-[:R*1..2]->(n {id: $k})", "a.id AS a, nodes(p) AS p"),
    ("MATCH p = (a)<-[:R*1..3]-(b)-[:S]->(n {id: $k})", "a.id AS a, b.id AS b, nodes(p) AS p"),
    ("MATCH (n)-[:R]->(b)-[:R]->(n {id: $k})", "b.id AS b"),
    ("MATCH (a:P {id: 3}), (m)-[:R]->(b)-[:S]-(n {id: $k})", "m.id AS m, b.id AS b"),
]


@pytest.mark.parametrize("match, items", MATCHES)
def test_rows_are_those_of_the_walk_from_the_first_node(graphs, match, items):
    returned = f" RETURN {items}, n.id AS n"
    for g in graphs:
        wide = g.cypher(match.replace(NARROW, "") + returned)
        for k in KS:
            expected = [row for row in wide if row["n"] == k]
            assert g.cypher(match + returned, params={"k": k}) == expected, k
            assert g.cypher(match + returned + " LIMIT 2", params={"k": k}) == expected[:2], k


# The far end bound by the clause before: the rows are those of a MATCH
# whose far end is a fresh node held to the bound one by a WHERE.
BOUND = "MATCH (n) WHERE n.id IN [0, 4, 5, 21, 33] "
FAR_ENDS = [
    ("(m)-[:R]->(n)", "m.id AS m"),
    ("(m:Q)-[r]-(n)", "m.id AS m, type(r) AS r"),
    ("p = (m)-[:R*1..2]->(n)", "m.id AS m, nodes(p) AS p"),
    ("(m)-[:R]->(b)<-[:S]-(n)", "m.id AS m, b.id AS b"),
]


def held_to_n(pattern):
    return f"{pattern.replace('(n)', '(x)')} WHERE x.id + 0 = n.id"


@pytest.mark.parametrize("pattern, items", FAR_ENDS)
def test_a_bound_far_end_gives_the_rows_of_the_walk_from_the_first_node(graphs, pattern, items):
    returned = f" RETURN n.id AS n, {items}"
    names = ["n"] + [item.split(" AS ")[1] for item in items.split(", ")]
    for g in graphs:
        expected = g.cypher(f"{BOUND}MATCH {held_to_n(pattern)}{returned}")
        assert g.cypher(f"{BOUND}MATCH {pattern}{returned}") == expected
        # OPTIONAL MATCH: the same rows, and a row of nulls for an n without any.
        optional = []
        for row in g.cypher(f"{BOUND}RETURN n.id AS n"):
            optional += [r for r in expected if r["n"] == row["n"]] or [
                {name: row["n"] if name == "n" else None for name in names}]
        assert g.cypher(f"{BOUND}OPTIONAL MATCH {pattern}{returned}") == optional


@pytest.mark.parametrize("pattern", ["(m)-[:R]->(n)", "(m:Q)-[:R*2]->(n)", "(m:Q)-[:S]-(n)"])
def test_exists_with_a_bound_far_end(graphs, pattern):
    for g in graphs:
        reached = {row["n"] for row in g.cypher(f"MATCH {pattern} RETURN n.id AS n")}
        expected = [row for row in g.cypher("MATCH (n) RETURN n.id AS n") if row["n"] in reached]
        assert 0 < len(expected) < 60
        assert g.cypher(f"MATCH (n) WHERE EXISTS {{ {pattern} }} RETURN n.id AS n") == expected


@pytest.fixture(scope="module")
def large():
    return ring(200_000)


# From every node of the type, these cost many seconds: a thousand
# queries, or one query whose thousand rows each run the pattern again.
# For k = 8: ring node 1 is the one that leads to node 8, node 0 the one
# two hops away.
@pytest.mark.parametrize(
    "query, rows_of_8",
    [
        ("MATCH (m:P)-[:R]->(n:P {id: $k}) RETURN m.id AS m", [{"m": 1}]),
        ("MATCH (m:P)-[:R]->(n:P {k: $k}) RETURN m.id AS m", [{"m": 1}]),
        ("MATCH (a:P)-[:R]->(n:P {id: $k})-[:R]->(c:P) RETURN a.id AS a", [{"a": 1}]),
        ("MATCH (m:P)-[:R*1..2]->(n:P {id: $k}) RETURN m.id AS m", [{"m": 0}, {"m": 1}]),
        ("MATCH (m:P)-[:R*1..2]->(n:P {id: $k}) RETURN m.id AS m LIMIT 1", [{"m": 0}]),
    ],
)
def test_a_narrow_node_written_last_is_walked_from(large, query, rows_of_8):
    def run():
        return [large.cypher(query, params={"k": k}) for k in range(0, 200_000, 200)]

    assert stop_reported(run, 1.0) == "finished"
    assert large.cypher(query, params={"k": 8}) == rows_of_8


@pytest.mark.parametrize(
    "query",
    [
        "MATCH (m:P)-[:R]->(n) RETURN count(*) AS c",
        "OPTIONAL MATCH (m:P)-[:R]->(n) RETURN count(m) AS c",
        "MATCH (m:P)-[:R*1..2]->(n) RETURN count(*) AS c",
        "WITH n WHERE EXISTS { (m:P)-[:R]->(n) } RETURN count(*) AS c",
    ],
)
def test_a_far_end_bound_by_each_row_is_walked_from(large, query):
    rows = "MATCH (n:P) WHERE n.id < 1000 "
    assert stop_reported(lambda: large.cypher(rows + query), 1.0) == "finished"
    assert large.cypher(rows + query)[0]["c"] >= 1000
