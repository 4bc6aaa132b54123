"""cypher(): SET: titles, names and properties, indexes kept current, and
its errors."""

import pytest

from cypher_checks import execution_error, stats


pytestmark = pytest.mark.graph("three_people")


def test_set_title_name_and_properties(graph):
    result = graph.cypher(
        "MATCH (n:Person {name: 'Ann'}) SET n.name = 'Anna', n.score = null, n.b = n.age + 1 "
        "RETURN n.title AS t, n.name AS nm, n.score AS s, n.b AS b"
    )
    assert result == {
        "rows": [{"t": "Anna", "nm": "Anna", "s": None, "b": 31}],
        "stats": stats(properties_set=3),
    }
    graph.cypher("MATCH (n:Person {name: 'Bob'}) SET n.title = 'Robert'")
    row = graph.get_node_by_id("Person", 2)
    assert row["title"] == "Robert" and "name" not in row
    assert graph.get_node_by_id("Person", 1)["score"] is None


def test_set_keeps_indexes_current(graph):
    graph.create_index("Person", "age")
    graph.create_composite_index("Person", ["age", "tag"])
    graph.cypher("MATCH (n:Person {name: 'Ann'}) SET n.tag = 't', n.age = 99")
    assert [n["title"] for n in graph.type_filter("Person").filter({"age": 99}).get_nodes()] == ["Ann"]
    assert graph.type_filter("Person").filter({"age": 30}).get_nodes() == []
    assert len(graph.type_filter("Person").filter({"age": 99, "tag": "t"}).get_nodes()) == 1
    graph.cypher("MATCH (n:Person) SET n.age = 1")
    assert len(graph.type_filter("Person").filter({"age": 1}).get_nodes()) == 3
    assert graph.index_stats("Person", "age")["unique_values"] == 1


def test_set_list_value_is_stored_as_list_text(graph):
    graph.cypher("MATCH (n:Person {name: 'Ann'}) SET n.tags = [1, 2]")
    assert graph.cypher("MATCH (n:Person {name: 'Ann'}) RETURN n.tags AS t") == [{"t": [1, 2]}]


def test_same_node_in_two_rows_is_written_twice(graph):
    result = graph.cypher("MATCH (a:Person)-[:KNOWS]->(b:Person {name: 'Bob'}), (c:Company) SET c.x = a.age")
    assert result["stats"] == stats(properties_set=1)
    result = graph.cypher("MATCH (a:Person), (c:Company) SET c.x = 1")
    assert result["stats"] == stats(properties_set=3)


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:Person) SET n:Tag", "SET label (SET n:Tag) is not yet supported"),
        ("MATCH (n:Person) SET x.id = 1", "Cannot SET node id \u2014 it is immutable"),
        ("MATCH (n:Person) SET n.type = 'X'", "Cannot SET node type via property assignment"),
        ("MATCH (n:Person) SET n.label = 'X'", "Cannot SET node type via property assignment"),
        ("MATCH (n:Person) SET m.x = 1", "Variable 'm' not bound to a node in SET"),
        ("MATCH (a)-[r:KNOWS]->(b) SET r.weight = 1", "Variable 'r' not bound to a node in SET"),
        ("MATCH (n:Person) SET n.x = $missing", "Missing parameter: $missing"),
    ],
)
def test_set_errors(graph, query, message):
    assert execution_error(graph, query) == message
