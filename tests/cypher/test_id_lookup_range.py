"""An id finds only a node whose id is that value, at every entry point that
looks a node up by its id: get_node_by_id, a pattern map's id (a literal or a
parameter), MERGE and CREATE's check for a taken id. A whole float names an
integer id only within the 64-bit range, so 1e19 or 2**64 (which arrives as
the float 2.0**64) never finds the node with the largest Int64 id, nor -1e300
the smallest; and a date finds the node whose id is that date."""

import datetime

import pytest

from tamblewick import KnowledgeGraph

INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)
DAY = datetime.date(2020, 1, 2)


def range_graph():
    """Both types hold the ends of the Int64 range; Wide also holds float ids
    beyond it and a date id."""
    g = KnowledgeGraph()
    for value, name in [(1e19, "1e19"), (2.0**64, "2^64"), (-1e300, "-1e300"), (DAY, "day")]:
        g.cypher("CREATE (:Wide {id: $v, name: $name})", params={"v": value, "name": name})
    for node_type in ["Wide", "Ints"]:
        g.cypher(
            f"CREATE (:{node_type} {{id: $max, name: 'max'}}), (:{node_type} {{id: $min, name: 'min'}})",
            params={"max": INT64_MAX, "min": INT64_MIN},
        )
    return g


# (id asked, the title found in Wide, the title found in Ints)
CASES = [
    (1e19, "1e19", None),
    (2.0**64, "2^64", None),
    (2**64, "2^64", None),
    (-1e300, "-1e300", None),
    (2.0**63, None, None),
    (1e300, None, None),
    (-(2.0**63), "min", "min"),
    (float(2**63 - 1024), None, None),
    (INT64_MAX, "max", "max"),
    (DAY, "day", None),
    (datetime.datetime(2020, 1, 2, 12, 30), "day", None),
]
TYPES = [("Wide", 1), ("Ints", 2)]


PARAMS = [
    pytest.param(value, node_type, found[column - 1], id=f"{value!r}-{node_type}")
    for value, *found in CASES
    for node_type, column in TYPES
]


def names(rows):
    return [row["n.name"] for row in rows]


@pytest.mark.parametrize("value, node_type, expected", PARAMS)
class TestEveryEntryPoint:
    def test_get_node_by_id(self, value, node_type, expected):
        node = range_graph().get_node_by_id(node_type, value)
        assert (node and node["title"]) == expected

    def test_match_by_parameter(self, value, node_type, expected):
        rows = range_graph().cypher(
            f"MATCH (n:{node_type} {{id: $v}}) RETURN n.name", params={"v": value}
        )
        assert names(rows) == ([expected] if expected else [])

    def test_merge_finds_the_node_or_makes_one_it_finds_again(self, value, node_type, expected):
        g = range_graph()
        query = f"MERGE (n:{node_type} {{id: $v}}) RETURN n.name"
        first = g.cypher(query, params={"v": value})
        assert first["stats"]["nodes_created"] == (0 if expected else 1)
        if expected:
            assert names(first["rows"]) == [expected]
        again = g.cypher(query, params={"v": value})
        assert again["stats"]["nodes_created"] == 0
        assert names(again["rows"]) == names(first["rows"])

    def test_create_collides_only_with_the_node_found(self, value, node_type, expected):
        g = range_graph()
        query = f"CREATE (n:{node_type} {{id: $v, name: 'new'}})"
        if expected:
            with pytest.raises(RuntimeError, match="already has a node with id"):
                g.cypher(query, params={"v": value})
        else:
            assert g.cypher(query, params={"v": value})["stats"]["nodes_created"] == 1
            assert g.get_node_by_id(node_type, value)["title"] == "new"


# Only a positive float has a literal that a pattern map reads.
@pytest.mark.parametrize(
    "value, node_type, expected",
    [p for p in PARAMS if isinstance(p.values[0], float) and p.values[0] > 0],
)
def test_match_by_literal(value, node_type, expected):
    query = f"MATCH (n:{node_type} {{id: {value:.1f}}}) RETURN n.name"
    assert names(range_graph().cypher(query)) == ([expected] if expected else [])


@pytest.mark.parametrize("indexed", [False, True])
@pytest.mark.parametrize("source", [1e19, 2**64, 2.0**63])
def test_path_ends_are_found_as_get_node_by_id_finds_them(indexed, source):
    # The batch resolves its ends in one lookup, the single call through the
    # id index once the type has one.
    g = range_graph()
    g.cypher("MATCH (a:Ints {name: 'max'}), (b:Ints {name: 'min'}) CREATE (a)-[:R]->(b)")
    if indexed:
        g.build_id_indices()
    assert g.shortest_path_lengths_batch("Ints", [(INT64_MAX, INT64_MIN)]) == [1]
    with pytest.raises(ValueError, match="not found in type 'Ints'"):
        g.shortest_path_lengths_batch("Ints", [(INT64_MAX, INT64_MIN), (source, INT64_MIN)])
    if indexed:
        with pytest.raises(ValueError, match="not found in type 'Ints'"):
            g.shortest_path_length("Ints", source, "Ints", INT64_MIN)
