"""cypher(): REMOVE of properties and labels, and its errors."""

import pytest

from cypher_checks import execution_error, stats


pytestmark = pytest.mark.graph("three_people")


def test_remove_properties(graph):
    graph.create_index("Person", "age")
    result = graph.cypher("MATCH (n:Person) REMOVE n.age, n.age, n.nothing, n.title")
    assert result == {"stats": stats(properties_removed=3)}
    assert graph.type_filter("Person").filter({"age": 30}).get_nodes() == []
    assert graph.get_node_by_id("Person", 1)["title"] == "Ann"


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:Person) REMOVE n:Person",
         "REMOVE label (REMOVE n:Person) is not supported \u2014 tamblewick uses single node_type"),
        ("MATCH (n:Person) REMOVE n.id", "Cannot REMOVE node id \u2014 it is immutable"),
        ("MATCH (n:Person) REMOVE n.node_type", "Cannot REMOVE node type"),
        ("MATCH (a)-[r]->(b) REMOVE r.x", "Variable 'r' not bound to a node in REMOVE"),
    ],
)
def test_remove_errors(graph, query, message):
    assert execution_error(graph, query) == message
