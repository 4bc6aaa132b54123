"""cypher(): MATCH p = shortestPath(...): type, direction, hop bounds and bound ends."""

import pytest


pytestmark = pytest.mark.graph("people")


def shortest(graph, pattern, ret="b.name, p.length AS hops"):
    return graph.cypher(f"MATCH p = shortestPath({pattern}) RETURN {ret}")


def test_shortest_path_layout(graph):
    rows = graph.cypher(
        "MATCH p = shortestPath((a:Person {name: 'Cid'})-[:KNOWS*..3]->(b:Person {name: 'Bob'})) "
        "RETURN p.hops AS hops, b.name"
    )
    assert rows == [{"hops": 2, "b.name": "Bob"}]


@pytest.mark.parametrize(
    "pattern, expected",
    [
        ("(a:Person {name: 'Ann'})-[:KNOWS*..5]->(b:Person)",
         [("Cid", 1), ("Bob", 1), ("Dee", 2)]),
        ("(a:Person {name: 'Ann'})-[:KNOWS*..1]->(b:Person)", [("Cid", 1), ("Bob", 1)]),
        ("(a:Person {name: 'Ann'})-[:KNOWS*2..5]->(b:Person)", [("Dee", 2)]),
        ("(a:Person {name: 'Ann'})-[:LIKES*..5]->(b:Person)", []),
        ("(a:Person {name: 'Dee'})<-[:KNOWS*..5]-(b:Person)", [("Cid", 1), ("Ann", 2)]),
        ("(a:Person {name: 'Dee'})-[*..5]-(b:Person)", [("Bob", 1), ("Cid", 1), ("Ann", 2)]),
        ("(a:Person {name: 'Dee'})-[:MISSING*..5]-(b:Person)", []),
    ],
)
def test_shortest_path_follows_type_direction_and_hops(graph, pattern, expected):
    rows = shortest(graph, pattern)
    assert sorted((r["b.name"], r["hops"]) for r in rows) == sorted(expected)


def test_shortest_path_uses_bound_ends(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Cid'}), (b:Person {name: 'Bob'}) "
        "MATCH p = shortestPath((a)-[:KNOWS*..5]->(b)) RETURN a.name, b.name, p.hops AS hops"
    )
    assert rows == [{"a.name": "Cid", "b.name": "Bob", "hops": 2}]
