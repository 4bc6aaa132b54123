"""cypher(): CREATE: the fields of created nodes, edges and their directions,
ids, indexes and metadata of what it creates."""

import time

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import count, execution_error, stats


pytestmark = pytest.mark.graph("three_people")


@pytest.mark.parametrize(
    "query, expected",
    [
        ("CREATE (n) RETURN n.id AS id, n.title AS title, n.type AS type",
         {"id": 4, "title": "Node_4", "type": "Node"}),
        ("CREATE (n:X {name: null}) RETURN n.title AS title", {"title": None}),
        ("CREATE (n:X {name: 'A', title: 'B'}) RETURN n.title AS t, n.name AS n2",
         {"t": "A", "n2": "A"}),
        ("CREATE (n:X {title: 'B', v: 1, v: 2}) RETURN n.title AS t, n.v AS v",
         {"t": "B", "v": 2}),
        ("CREATE (a:X {v: 2}), (b:X {v: a.v + 1}) RETURN b.v AS v", {"v": 3}),
        ("CREATE (n:X {id: 'k7'}) RETURN n.id AS id, n.title AS t", {"id": "k7", "t": "X_4"}),
    ],
)
def test_created_node_fields(graph, query, expected):
    assert graph.cypher(query)["rows"] == [expected]


def test_create_edges_and_directions(graph):
    result = graph.cypher(
        "CREATE (a:X {name: 'a'}), (b:Y {name: 'b'}), (a)-[:R {w: 1}]->(b), (a)<-[:S]-(b), "
        "(a)-[:L]->(a)"
    )
    assert result["stats"] == stats(nodes_created=2, relationships_created=3)
    rows = graph.cypher("MATCH (s)-[r]->(t) WHERE s.type <> 'Person' RETURN s, r.type AS r, t")
    assert sorted((r["s"], r["r"], r["t"]) for r in rows) == [
        ("a", "L", "a"), ("a", "R", "b"), ("b", "S", "a")
    ]


def test_bound_variable_is_not_created_again(graph):
    result = graph.cypher(
        "MATCH (a:Person {name: 'Ann'}) CREATE (a:Other {x: 1})-[:OWNS]->(c:Car) RETURN a.type AS t"
    )
    assert result == {
        "rows": [{"t": "Person"}],
        "stats": stats(nodes_created=1, relationships_created=1),
    }


def test_anonymous_ends_are_created_and_connected(graph):
    """Fault: the anonymous ends were created and then refused."""
    result = graph.cypher("CREATE (:A {name: 'x'})-[:R]->(:B {name: 'y'})<-[:S]-(:C)")
    assert result["stats"] == stats(nodes_created=3, relationships_created=2)
    assert graph.cypher("MATCH (a:A)-[:R]->(b:B)<-[:S]-(c:C) RETURN a, b") == [
        {"a": "x", "b": "y"}
    ]


def test_created_ids_stay_unique_after_deletions(graph):
    """Fault: a reused slot gave a created node an id that the type held."""
    graph.cypher("CREATE (:X), (:X), (:X)")
    graph.cypher("MATCH (n:X) WHERE n.id = 5 DELETE n")
    graph.cypher("CREATE (:X), (:X)")
    ids = [r["id"] for r in graph.cypher("MATCH (n:X) RETURN n.id AS id, n.title AS t")]
    assert len(ids) == len(set(ids)) == 4
    titles = {r["t"] for r in graph.cypher("MATCH (n:X) RETURN n.title AS t")}
    assert titles == {f"X_{i}" for i in ids}
    # Loaded ids count as taken: the Persons hold ids 1 to 3 in slots 0 to 2.
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"pid": [1, 2, 3]}), "Person", "pid")
    assert g.cypher("CREATE (n:Person) RETURN n.id AS id")["rows"] == [{"id": 4}]


def test_given_id_is_the_node_id(graph):
    """Fault: an id in the property map was stored as a property nobody could read."""
    graph.cypher("CREATE (n:T {id: 7, name: 'seven'})")
    assert graph.get_node_by_id("T", 7)["title"] == "seven"
    assert graph.cypher("MATCH (n:T {id: 7}) RETURN n.name AS n")[0] == {"n": "seven"}
    assert execution_error(graph, "CREATE (n:T {id: 7})") == "Node type 'T' already has a node with id 7"
    graph.cypher("MERGE (n:T {id: 8})")
    graph.cypher("MERGE (n:T {id: 8})")
    assert count(graph, "MATCH (n:T) RETURN count(n) AS c") == 2


def test_created_nodes_enter_indexes_and_metadata(graph):
    graph.create_index("Person", "city")
    graph.create_composite_index("Person", ["city", "age"])
    graph.get_node_by_id("Person", 1)  # builds the id index
    graph.cypher("CREATE (n:Person {name: 'Dee', city: 'Oslo', age: 50})")
    found = graph.type_filter("Person").filter({"city": "Oslo"}).get_nodes()
    assert [n["title"] for n in found] == ["Dee"]
    assert len(graph.type_filter("Person").filter({"city": "Oslo", "age": 50}).get_nodes()) == 1
    assert graph.get_node_by_id("Person", 4)["title"] == "Dee"
    schema = graph.get_schema()
    assert "- city: String" in schema
    graph.cypher("MATCH (a:Person {name: 'Dee'}), (c:Company) CREATE (a)-[:WORKS {since: 2020}]->(c)")
    assert "Connection Type: WORKS (Person -> Company)" in graph.get_schema()


def test_large_property_maps_are_written_and_matched_in_linear_time(graph):
    keys = ", ".join(f"k{i}: {i}" for i in range(80_000))
    node, edge = f"{{{keys}, k7: 'last'}}", f"{{{keys}, k9: 'last'}}"
    as_stored = keys.replace("k7: 7,", "k7: 'last',")
    # CPU time, which a busy machine does not stretch.
    start = time.process_time()
    graph.cypher(f"CREATE (a:Big {node})-[:R {edge}]->(:Big)")
    assert graph.cypher(f"MERGE (:Big {{{as_stored}}})")["stats"] == stats()
    rows = graph.cypher(
        f"MATCH (a:Big {node})-[r {edge}]->() "
        "RETURN a.k7 AS a7, a.k79999 AS a_end, r.k9 AS r9, r.k8 AS r8"
    )
    assert time.process_time() - start < 5
    assert rows == [{"a7": "last", "a_end": 79999, "r9": "last", "r8": 8}]
    big = graph.type_filter("Big").get_nodes()
    assert len(big) == 2
    # Keys keep the place of their first writing.
    assert list(big[0])[3:12] == [f"k{i}" for i in range(9)]
    assert "- k7: String" in graph.get_schema()


def test_create_edge_to_deleted_node_is_refused(graph):
    """Fault: attaching an edge to a removed node was a failure of the store."""
    message = execution_error(graph, "MATCH (n:Company) DELETE n CREATE (n)-[:R]->(m:New)")
    assert message == "Cannot create a relationship to 'n': the node was deleted earlier in the query"
    assert count(graph, "MATCH (n:New) RETURN count(n) AS c") == 0
    assert count(graph, "MATCH (n:Company) RETURN count(n) AS c") == 0
    message = execution_error(
        graph, "MATCH (a:Person {name: 'Ann'}), (b:Person {name: 'Cid'}) "
        "DETACH DELETE b MERGE (a)-[:R]->(b)"
    )
    assert message == "Cannot create a relationship to 'b': the node was deleted earlier in the query"
