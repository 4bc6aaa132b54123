"""cypher(): DELETE and DETACH DELETE: counters, edges before nodes, and
bindings of deleted nodes."""

import pytest

from cypher_checks import execution_error, stats
from tamblewick import KnowledgeGraph


pytestmark = pytest.mark.graph("three_people")


def test_delete_counts_and_detach(graph):
    graph.cypher("MATCH (c:Person {name: 'Cid'}) CREATE (c)-[:SELF]->(c)")
    result = graph.cypher("MATCH (a:Person)-[:KNOWS]->(b:Person) DETACH DELETE a, b")
    assert result == {"stats": stats(nodes_deleted=3, relationships_deleted=3)}
    assert graph.graph_info()["edge_count"] == 0
    # The emptied type stays listed, with no nodes.
    assert graph.node_type_counts() == {"Company": 1, "Person": 0}


def test_delete_edge_then_node(graph):
    assert execution_error(graph, "MATCH (a:Person {name: 'Ann'})-[r]->(b) DELETE r, a").startswith(
        "Cannot delete node 'Ann' because it still has relationships."
    )
    assert graph.cypher("MATCH (a:Person {name: 'Ann'})-[r]->(b) DETACH DELETE r, a") == {
        "stats": stats(nodes_deleted=1, relationships_deleted=1)
    }
    assert graph.cypher("MATCH (a)-[r:KNOWS]->(b) DELETE r") == {
        "stats": stats(relationships_deleted=1)
    }
    assert graph.cypher("MATCH (n:Company) DELETE n")["stats"] == stats(nodes_deleted=1)


def test_relationships_error_names_the_first_node_collected(graph):
    message = execution_error(graph, "MATCH (a:Person {name: 'Ann'}), (c:Person {name: 'Cid'}) DELETE c, a")
    assert message == (
        "Cannot delete node 'Cid' because it still has relationships. "
        "Use DETACH DELETE to delete the node and all its relationships."
    )
    assert graph.graph_info()["node_count"] == 4


def test_delete_removes_exactly_the_bound_parallel_edge(graph):
    """Fault: an edge variable deleted whichever parallel edge was newest."""
    graph.cypher(
        "MATCH (a:Person {name: 'Ann'}), (c:Company) CREATE (a)-[:OWNS {w: 1}]->(c), "
        "(a)-[:OWNS {w: 2}]->(c)"
    )
    assert graph.cypher("MATCH (a)-[r:OWNS {w: 1}]->(c) DELETE r")["stats"] == stats(
        relationships_deleted=1
    )
    assert graph.cypher("MATCH (a)-[r:OWNS]->(c) RETURN r.w AS w") == [{"w": 2}]


def test_bindings_of_deleted_nodes_do_not_follow_a_reused_slot(graph):
    """Fault: a later CREATE took the freed slot and the old binding wrote to it."""
    result = graph.cypher(
        "MATCH (n:Company) DELETE n CREATE (m:Y) SET n.p = 1 RETURN m.p AS p, n AS n"
    )
    assert result == {
        "rows": [{"p": None, "n": None}],
        "stats": stats(nodes_created=1, nodes_deleted=1),
    }
    result = graph.cypher("MATCH (n:Y) DELETE n DELETE n")
    assert result["stats"] == stats(nodes_deleted=1)
    result = graph.cypher(
        "MATCH (a:Person {name: 'Ann'})-[r:KNOWS]->(b) DELETE r DELETE r "
        "CREATE (a)-[s:NEW {w: 5}]->(b) RETURN r.w AS w, s.w AS sw"
    )
    assert result == {
        "rows": [{"w": None, "sw": 5}],
        "stats": stats(relationships_created=1, relationships_deleted=1),
    }


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:Person) DELETE m", "Variable 'm' not bound to a node or relationship in DELETE"),
        ("MATCH (n:Company) OPTIONAL MATCH (n)-[r]->(x) WITH n, x AS y DELETE y",
         "Variable 'y' not bound to a node or relationship in DELETE"),
    ],
)
def test_delete_errors_change_nothing(graph, query, message):
    assert execution_error(graph, query) == message
    assert graph.graph_info()["node_count"] == 4 and graph.graph_info()["edge_count"] == 2


@pytest.mark.parametrize(
    "properties, shown",
    [("{title: $t}", "x'y"), ("{title: 'b', name: $t}", "x'y"), ("{title: 7}", "7")],
    ids=["title_with_quote", "name_property", "integer_title"],
)
def test_relationships_error_names_the_node_by_its_text(properties, shown):
    g = KnowledgeGraph()
    g.cypher(f"CREATE (a:N {properties})-[:R]->(b:N {{title: 'b'}})", params={"t": "x'y"})
    assert execution_error(g, "MATCH (a:N)-[:R]->() DELETE a") == (
        f"Cannot delete node '{shown}' because it still has relationships. "
        "Use DETACH DELETE to delete the node and all its relationships."
    )
