"""cypher(): MATCH p = shortestPath(...): type, direction, hop bounds and bound ends."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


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


def chain(length):
    """P nodes 0..length joined by R edges i -> i + 1."""
    g = KnowledgeGraph()
    ids = list(range(length + 1))
    g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in ids]}), "P", "id", "name",
                column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), "R", "P", "s", "P", "t")
    return g


# A hop range with no written upper bound sets no limit on a shortest path,
# however far its end lies; a written bound still holds.
ALL = (10, 11, 20)


@pytest.mark.parametrize("hops", ALL)
@pytest.mark.parametrize(
    "pattern, found_at",
    [
        ("(a:P {id: 0})-[*]->(b:P {id: $end})", ALL),
        ("(a:P {id: 0})-[:R*]->(b:P {id: $end})", ALL),
        ("(a:P {id: 0})-[*2..]->(b:P {id: $end})", ALL),
        ("(b:P {id: $end})-[*]-(a:P {id: 0})", ALL),
        ("(b:P {id: $end})<-[:R*]-(a:P {id: 0})", ALL),
        ("(a:P {id: 0})-[*..10]->(b:P {id: $end})", (10,)),
        ("(a:P {id: 0})-[:R*..14]->(b:P {id: $end})", (10, 11)),
        ("(a:P {id: 0})-[*11]->(b:P {id: $end})", (11,)),
        ("(a:P {id: 0})<-[*]-(b:P {id: $end})", ()),
    ],
)
def test_shortest_path_without_an_upper_bound_has_no_hop_limit(hops, pattern, found_at):
    rows = chain(20).cypher(f"MATCH p = shortestPath({pattern}) RETURN length(p) AS n",
                            params={"end": hops})
    assert rows == ([{"n": hops}] if hops in found_at else [])


def test_variable_length_match_keeps_its_ten_hop_default():
    g = chain(20)
    reach = "MATCH (a:P {id: 0})-[:R*]->(b:P) RETURN max(b.id) AS far, count(*) AS c"
    assert g.cypher(reach) == [{"far": 10, "c": 10}]
