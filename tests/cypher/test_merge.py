"""cypher(): MERGE of nodes and edges: what it matches and what it creates."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import execution_error, stats


pytestmark = pytest.mark.graph("three_people")


def test_merge_node_creates_then_matches(graph):
    query = (
        "MERGE (n:Person {name: 'Dee'}) ON CREATE SET n.new = true ON MATCH SET n.seen = 1 "
        "RETURN n.new AS new, n.seen AS seen"
    )
    assert graph.cypher(query) == {
        "rows": [{"new": True, "seen": None}],
        "stats": stats(nodes_created=1, properties_set=1),
    }
    assert graph.cypher(query) == {
        "rows": [{"new": True, "seen": 1}],
        "stats": stats(properties_set=1),
    }


@pytest.mark.parametrize(
    "query, created",
    [
        ("MERGE (n:Person {age: 30})", 0),
        ("MERGE (n:Person {age: 30.0})", 1),  # strict: Int64 30 is not Float64 30.0
        ("MERGE (n:Person {age: null})", 1),  # a missing property never matches
        ("MATCH (a:Company) MERGE (a:Other {x: 1})", 0),
        ("MERGE (n:Company)", 0),
        ("MERGE (n:Person {id: 1, name: 'Ann'})", 0),  # a loaded UniqueId 1 is the id 1
        ("MERGE (n:Person {id: 9})", 1),
    ],
)
def test_merge_node_matching(graph, query, created):
    assert graph.cypher(query)["stats"]["nodes_created"] == created


def _persons_with_ids(ids):
    """Persons a, b with the given ids: loaded from a column, or written by
    CREATE when `ids` is "created"."""
    g = KnowledgeGraph()
    if ids == "created":
        g.cypher("CREATE (:Person {id: 1, name: 'a'}), (:Person {id: 2, name: 'b'})")
    else:
        g.add_nodes(pd.DataFrame({"id": ids, "title": ["a", "b"]}), "Person", "id", "title")
    return g


@pytest.mark.parametrize(
    "ids, given, matched",
    [
        ([1, 2], "1", "a"),  # an integer column holds UniqueIds
        ([1, 2], "1.0", "a"),  # a whole float names the integer id
        ([1, 2], "$whole", "a"),
        ([1, 2], "$one", "a"),
        ([1, 2], "'1'", None),  # a text is another id
        ([1, 2], "1.5", None),
        ([1.0, 2.0], "1.0", "a"),
        ("created", "1.0", "a"),  # CREATE writes Int64 ids
        ("created", "$whole", "a"),
        ("created", "'1'", None),
        (["1", "x"], "'1'", "a"),
        (["1", "x"], "1", None),
        (["1", "x"], "1.0", None),
    ],
)
def test_merge_matches_the_node_whose_id_create_would_collide_with(ids, given, matched):
    g = _persons_with_ids(ids)
    params = {"whole": 1.0, "one": 1}
    merge = f"MERGE (n:Person {{id: {given}}}) RETURN n.title AS t"
    result = g.cypher(merge, params=params)
    if matched:
        assert result == {"rows": [{"t": matched}], "stats": stats()}
    else:
        assert result["stats"] == stats(nodes_created=1)
        assert g.cypher(merge, params=params)["stats"] == stats()  # now it finds its own node
    # Whatever MERGE found or made, CREATE of that id collides with it.
    with pytest.raises(RuntimeError, match="already has a node with id"):
        g.cypher(f"CREATE (n:Person {{id: {given}}})", params=params)


def test_merge_edge(graph):
    match = "MATCH (a:Person {name: 'Ann'}), (b:Person {name: 'Bob'}) "
    assert graph.cypher(match + "MERGE (a)-[r:KNOWS {since: 1}]->(b)")["stats"] == stats()
    result = graph.cypher(match + "MERGE (a)<-[r:KNOWS {since: 1}]-(b) RETURN r.since AS s")
    assert result == {"rows": [{"s": 1}], "stats": stats(relationships_created=1)}
    assert graph.cypher(match + "MERGE (a)<-[:KNOWS]-(b)")["stats"] == stats()


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (a:Person) MERGE (a)-[:KNOWS]->(b)",
         "MERGE path: target node must be bound by prior MATCH"),
        ("MATCH (b:Person) MERGE (a)-[:KNOWS]->(b)",
         "MERGE path: source node must be bound by prior MATCH"),
        ("MATCH (a:Person), (b:Company) MERGE (a)-[:X]->(b)-[:Y]->(a)",
         "MERGE supports single-node or single-edge patterns only"),
        ("MATCH (a:Person {name: 'Ann'}), (b:Company) MERGE (a)-[r:X]->(b) ON CREATE SET r.w = 1",
         "Variable 'r' not bound to a node in SET"),
        ("MERGE (n:Person {id: 1, age: 31})", "Node type 'Person' already has a node with id 1"),
    ],
)
def test_merge_errors(graph, query, message):
    assert execution_error(graph, query) == message
