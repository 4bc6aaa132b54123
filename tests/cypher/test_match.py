"""cypher(): MATCH: ids in property maps, comma patterns, bound nodes and
edges, the kinds a variable names, and named paths."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


pytestmark = pytest.mark.graph("people")


@pytest.mark.parametrize(
    "pattern, params",
    [
        ("(c:City {id: 10})", None),
        ("(c:City {id: $id})", {"id": 10}),
        ("(c {id: 10})", None),
        # A whole float names the id, as it does to the id lookups.
        ("(c:City {id: 10.0})", None),
        ("(c {id: $id})", {"id": 10.0}),
        ("(:City {id: 11})<-[:NEAR]-(c {id: 10.0})", None),
    ],
)
def test_id_in_a_property_map_finds_ids_of_either_integer_kind(pattern, params):
    # Ids read from an integer column are stored as UniqueIds; a query writes Int64s.
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"cid": [10, 11], "name": ["Oslo", "Rome"]}), "City", "cid", "name")
    g.add_connections(pd.DataFrame({"s": [10], "t": [11]}), "NEAR", "City", "s", "City", "t")
    assert g.cypher("MATCH (c:City) WHERE c.id = 10 RETURN c") == [{"c": "Oslo"}]
    assert g.cypher(f"MATCH {pattern} RETURN c", params=params) == [{"c": "Oslo"}]
    assert g.cypher("MATCH (c:City {id: '10'}) RETURN c") == []


def test_comma_patterns_join_on_shared_variables(graph):
    rows = graph.cypher(
        "MATCH (a:Person)-[:KNOWS]->(b), (b)-[:KNOWS]->(c) RETURN a.name, b.name, c.name"
    )
    assert {tuple(r.values()) for r in rows} == {
        ("Ann", "Cid", "Ann"), ("Ann", "Cid", "Dee"), ("Ann", "Bob", "Bob"),
        ("Bob", "Bob", "Bob"), ("Cid", "Ann", "Bob"), ("Cid", "Ann", "Cid"),
    }


def test_comma_patterns_join_with_incoming_rows(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Ann'}) WITH a "
        "MATCH (a)-[:KNOWS]->(b), (b)-[:KNOWS]->(c) RETURN b.name, c.name"
    )
    assert sorted(tuple(r.values()) for r in rows) == [
        ("Bob", "Bob"), ("Cid", "Ann"), ("Cid", "Dee")]


@pytest.mark.parametrize(
    "clause, prefix",
    [("MATCH", ""), ("OPTIONAL MATCH", "MATCH (z:Person {name: 'Bob'}) "), ("MATCH", "EXPLAIN ")],
)
def test_comma_patterns_past_the_limit_are_refused_and_up_to_it_join(graph, clause, prefix):
    def query(count):
        patterns = ", ".join(f"(a{i}:Person {{name: 'Ann'}})" for i in range(count))
        return f"{prefix}{clause} {patterns} RETURN count(*) AS c"

    with pytest.raises(
        ValueError, match=r"^Cypher syntax error: Too many patterns in one MATCH: more than 500$"
    ):
        graph.cypher(query(10_000))
    with pytest.raises(ValueError, match="more than 500"):
        graph.cypher(query(501))
    if not prefix.startswith("EXPLAIN"):
        assert graph.cypher(query(500)) == [{"c": 1}]


def test_bound_node_constrains_later_match(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Cid'}) MATCH (a)-[:KNOWS]->(b) RETURN a.name, b.name"
    )
    assert rows == [{"a.name": "Cid", "b.name": "Dee"}, {"a.name": "Cid", "b.name": "Ann"}]


def test_bound_edge_constrains_later_match(graph):
    rows = graph.cypher("MATCH ()-[r:KNOWS]->() MATCH (x)-[r]->(y) RETURN r.since, x, y")
    assert sorted((r["r.since"], r["x"], r["y"]) for r in rows) == [
        (1, "Cid", "Ann"), (2, "Bob", "Bob"), (3, "Cid", "Dee"), (2010, "Ann", "Bob"),
        (2020, "Ann", "Cid")]


ANN = "MATCH (n:Person {name: 'Ann'}) "


LIKES = "MATCH ()-[r:LIKES]->() "


LIKES_PATH = "MATCH p = ()-[:LIKES*1..2]->() "


@pytest.mark.parametrize(
    "query, name, bound, used",
    [
        (LIKES + "MATCH (x)-[r*1..3]->(y) RETURN x", "r", "relationship",
         "variable-length relationship"),
        (LIKES + "MATCH (r) RETURN r", "r", "relationship", "node"),
        (LIKES + "OPTIONAL MATCH (x)-[r*1..3]->(y) RETURN x", "r", "relationship",
         "variable-length relationship"),
        (LIKES + "WITH r MATCH (r)-[:KNOWS]->() RETURN r", "r", "relationship", "node"),
        (ANN + "MATCH ()-[n]->() RETURN n", "n", "node", "relationship"),
        (ANN + "MATCH ()-[n*1..2]->() RETURN n", "n", "node", "variable-length relationship"),
        (ANN + "MATCH n = ()-[*1..2]->() RETURN n", "n", "node", "path"),
        (ANN + "OPTIONAL MATCH ()-[n]->() RETURN n", "n", "node", "relationship"),
        ("MATCH ()-[r:LIKES*1..2]->() MATCH (r) RETURN r", "r", "path", "node"),
        (LIKES_PATH + "MATCH (p) RETURN p", "p", "path", "node"),
        (LIKES_PATH + "MATCH ()-[p]->() RETURN p", "p", "path", "relationship"),
        (ANN + "MATCH n = shortestPath((a {name: 'Ann'})-[*]->(b {name: 'Dee'})) RETURN n",
         "n", "node", "path"),
        (LIKES + "CREATE (r) RETURN r", "r", "relationship", "node"),
        (ANN + "CREATE (:X)-[n:X]->(:X) RETURN n", "n", "node", "relationship"),
        (LIKES_PATH + "CREATE (p:X) RETURN p", "p", "path", "node"),
        (LIKES + "MERGE (r:Person {name: 'Zed'}) RETURN r", "r", "relationship", "node"),
        # A node name that OPTIONAL MATCH left null is still a node's name:
        # refused before the run, whatever the rows hold.
        ("MATCH (a:Person {name: 'Ann'}) OPTIONAL MATCH (a)-[:LIKES]->(n) "
         "WITH n MATCH ()-[n:LIKES]->() RETURN count(*) AS c", "n", "node", "relationship"),
        # A walk bound earlier is held as a path, which a walk cannot join.
        ("MATCH ()-[r:LIKES*1..2]->() MATCH ()-[r*1..2]->() RETURN r", "r", "path",
         "variable-length relationship"),
        (LIKES_PATH + "OPTIONAL MATCH ()-[p*1..2]->() RETURN p", "p", "path",
         "variable-length relationship"),
        (ANN + "MATCH (m:Person {name: 'Bob'}) MERGE (m)-[n:X]->(m) RETURN n", "n", "node",
         "relationship"),
    ],
)
def test_a_bound_variable_reused_as_another_kind_fails(graph, query, name, bound, used):
    with pytest.raises(RuntimeError) as err:
        graph.cypher(query)
    assert str(err.value) == (
        f"Cypher execution error: Variable `{name}` already names a {bound} "
        f"and cannot name a {used}"
    )
    assert graph.cypher("MATCH (n:X) RETURN count(n) AS c") == [{"c": 0}]


@pytest.mark.parametrize(
    "query, name, bound, used",
    [
        ("MATCH (a)-[a]->(b) RETURN a", "a", "node", "relationship"),
        ("MATCH (a)-[r]->(b), (r) RETURN a", "r", "relationship", "node"),
        ("MATCH (a)-[r]->(b), ()-[r*1..2]->() RETURN a", "r", "relationship",
         "variable-length relationship"),
        ("MATCH p = (p)-[*1..2]->() RETURN p", "p", "path", "node"),
        ("OPTIONAL MATCH ()-[r*1..2]->(r) RETURN r", "r", "variable-length relationship", "node"),
        ("CREATE (a:X)-[a:Y]->(b:X)", "a", "node", "relationship"),
        ("MERGE (a:X)-[a:Y]->(b:X)", "a", "node", "relationship"),
    ],
)
def test_one_clause_naming_a_variable_as_two_kinds_does_not_parse(graph, query, name, bound, used):
    with pytest.raises(ValueError) as err:
        graph.cypher(query)
    assert str(err.value) == (
        f"Cypher syntax error: Variable `{name}` already names a {bound} and cannot name a {used}"
    )


def test_a_path_bound_earlier_is_not_named_again(graph):
    with pytest.raises(RuntimeError) as err:
        graph.cypher(LIKES_PATH + "MATCH p = ()-[:KNOWS*1..2]->() RETURN p")
    assert str(err.value) == (
        "Cypher execution error: Variable `p` already names a path and cannot name another one"
    )


@pytest.mark.parametrize(
    "query, name, kind",
    [
        # Each would bind the name to the last of its relationships.
        ("MATCH (a)-[r:KNOWS]->(b)-[r:KNOWS]->(c) RETURN r.since", "r", "relationship"),
        ("MATCH (a)-[r]->(b), (c)-[r]->(d) RETURN r.since", "r", "relationship"),
        ("MATCH (a:Person {name: 'Ann'}) OPTIONAL MATCH (a)-[r]->(b)<-[r]-(c) RETURN a", "r",
         "relationship"),
        ("MATCH (a)-[r*1..2]->(b)-[r*1..2]->(c) RETURN a", "r", "variable-length relationship"),
        ("MATCH (a) WHERE EXISTS { (a)-[r]->()-[r]->() } RETURN a", "r", "relationship"),
        ("MATCH (a) WHERE EXISTS { (a)-[r]->(), ()-[r]->(a) } RETURN a", "r", "relationship"),
        ("MATCH (a) WHERE EXISTS((a)-[r]->()<-[r]-()) RETURN a", "r", "relationship"),
        # Each would write two relationships under one name.
        ("CREATE (:X)-[r:Y]->(:X)-[r:Y]->(:X)", "r", "relationship"),
        ("CREATE (:X)-[r:Y]->(:X), (:X)-[r:Y]->(:X)", "r", "relationship"),
    ],
)
def test_one_clause_naming_two_relationships_with_one_name_does_not_parse(graph, query, name, kind):
    with pytest.raises(ValueError) as err:
        graph.cypher(query)
    assert str(err.value) == (
        f"Cypher syntax error: Variable `{name}` already names a {kind} "
        "and cannot name another one in the same pattern"
    )
    assert graph.cypher("MATCH (n:X) RETURN count(n) AS c") == [{"c": 0}]


@pytest.mark.parametrize(
    "query, expected",
    [
        (LIKES + "MATCH (a)-[r]->(b) RETURN a.name AS a, b.name AS b", [{"a": "Bob", "b": "Dee"}]),
        (ANN + "WITH count(*) AS c MATCH ()-[n:LIKES]->() RETURN c", [{"c": 1}]),
    ],
)
def test_a_name_free_of_other_kinds_binds_as_written(graph, query, expected):
    assert graph.cypher(query) == expected


@pytest.mark.parametrize(
    "pattern, source, target",
    [("(a)<-[r:LIKES]-(b)", "Bob", "Dee"), ("(a)-[r:LIKES]-(b)", "Bob", "Dee")],
)
def test_edge_binding_keeps_stored_ends(graph, pattern, source, target):
    rows = graph.cypher(f"MATCH {pattern} RETURN r.type AS t, a.name, b.name")
    assert {r["t"] for r in rows} == {"LIKES"}
    assert all({r["a.name"], r["b.name"]} == {source, target} for r in rows)


def test_named_path_binds_first_variable_length_edge(graph):
    rows = graph.cypher(
        "MATCH p = (a:Person {name: 'Bob'})-[:LIKES*1..1]->(b)<-[:KNOWS*1..2]-(c) "
        "RETURN p.hops AS hops, c.name"
    )
    assert rows and all(r["hops"] == 1 for r in rows)
    assert graph.cypher("MATCH p = (a)-[:LIKES]->(b) RETURN p.length AS n") == [{"n": None}]
