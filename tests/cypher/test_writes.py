"""cypher(): the mutating clauses (CREATE, SET, DELETE, REMOVE, MERGE), their
counters, the result shapes of a mutating query, and the indexes and
counters of the store after writes."""

import random
import time

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

STAT_KEYS = [
    "nodes_created",
    "relationships_created",
    "properties_set",
    "nodes_deleted",
    "relationships_deleted",
    "properties_removed",
]


def stats(**counts):
    return {key: counts.get(key, 0) for key in STAT_KEYS}


@pytest.fixture
def graph():
    """Persons 1-3 (Ann, Bob, Cid; ages 30, 45, 25) with KNOWS Ann -> Bob,
    Bob -> Cid, and a Company 10 (Acme) without connections."""
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"pid": [1, 2, 3], "name": ["Ann", "Bob", "Cid"], "age": [30, 45, 25]}),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"cid": [10], "name": ["Acme"]}), "Company", "cid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 2], "t": [2, 3]}), "KNOWS", "Person", "s", "Person", "t"
    )
    return g


def run_error(g, query):
    with pytest.raises(RuntimeError, match=r"^Cypher execution error: ") as err:
        g.cypher(query)
    return str(err.value)[len("Cypher execution error: ") :]


def count(g, query):
    return g.cypher(query)[0]["c"]


# ---- result shapes and the recorded counters ----


def test_result_shapes_and_last_mutation_stats(graph):
    assert graph.last_mutation_stats is None
    assert graph.cypher("CREATE (n:X {name: 'a'})") == {"stats": stats(nodes_created=1)}
    result = graph.cypher("CREATE (n:X) RETURN n.name AS name")
    assert list(result) == ["rows", "stats"]
    assert result["rows"] == [{"name": "X_5"}]
    graph.cypher("MATCH (n) RETURN n")
    assert graph.last_mutation_stats == stats(nodes_created=1)
    frame = graph.cypher("MATCH (n:X) SET n.v = 1 RETURN n.v AS v", to_df=True)
    assert isinstance(frame, pd.DataFrame) and frame["v"].tolist() == [1, 1]
    assert graph.last_mutation_stats == stats(properties_set=2)


def test_explain_and_failures_leave_counters_and_store(graph):
    graph.cypher("CREATE (n:X)")
    assert isinstance(graph.cypher("EXPLAIN CREATE (n:Y)"), str)
    assert count(graph, "MATCH (n:Y) RETURN count(n) AS c") == 0
    assert run_error(graph, "CREATE (a:T) WITH a REMOVE a.id") == (
        "Cannot REMOVE node id \u2014 it is immutable"
    )
    assert count(graph, "MATCH (n:T) RETURN count(n) AS c") == 1
    assert graph.last_mutation_stats == stats(nodes_created=1)


def test_mutation_changes_only_its_own_store(graph):
    other = graph.type_filter("Person")
    graph.cypher("MATCH (n:Person) DETACH DELETE n")
    assert count(graph, "MATCH (n:Person) RETURN count(n) AS c") == 0
    assert count(other, "MATCH (n:Person) RETURN count(n) AS c") == 3
    assert other.graph_info()["node_count"] == 4


def test_nothing_matched_writes_nothing(graph):
    for query in [
        "MATCH (n:Missing) SET n.x = 1",
        "MATCH (n:Missing) DELETE n",
        "MATCH (n:Missing) CREATE (m:New)",
        "MATCH (n:Missing) MERGE (m:New)",
        "MATCH (n:Missing) SET n:Tag",
        "MATCH (n:Missing) REMOVE n.id",
    ]:
        assert graph.cypher(query) == {"stats": stats()}
    assert count(graph, "MATCH (n:New) RETURN count(n) AS c") == 0


def test_union_right_side_never_mutates(graph):
    assert run_error(graph, "MATCH (a:Person) RETURN a UNION CREATE (b:X) RETURN b") == (
        "Mutation clauses cannot be executed in read-only mode"
    )
    assert count(graph, "MATCH (n:X) RETURN count(n) AS c") == 0


def test_failure_after_a_create_keeps_the_node(graph):
    graph.cypher("CREATE (n:Y)")
    assert run_error(graph, "CREATE (n:X) WITH n LIMIT -1") == (
        "LIMIT requires a non-negative integer"
    )
    assert count(graph, "MATCH (n:X) RETURN count(n) AS c") == 1
    assert graph.last_mutation_stats == stats(nodes_created=1)


@pytest.mark.parametrize(
    "query, created",
    [
        ("UNWIND ['a', 'a', 'b'] AS x MERGE (n:X {name: x})", 2),
        ("UNWIND [1, 2, 3] AS x CREATE (n:X {v: x})", 3),
        ("UNWIND [] AS x CREATE (n:X)", 0),
    ],
)
def test_writes_per_unwound_row(graph, query, created):
    assert graph.cypher(query)["stats"]["nodes_created"] == created
    assert count(graph, "MATCH (n:X) RETURN count(n) AS c") == created


# ---- CREATE ----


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
    assert run_error(graph, "CREATE (n:T {id: 7})") == "Node type 'T' already has a node with id 7"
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
    start = time.perf_counter()
    graph.cypher(f"CREATE (a:Big {node})-[:R {edge}]->(:Big)")
    assert graph.cypher(f"MERGE (:Big {{{as_stored}}})")["stats"] == stats()
    rows = graph.cypher(
        f"MATCH (a:Big {node})-[r {edge}]->() "
        "RETURN a.k7 AS a7, a.k79999 AS a_end, r.k9 AS r9, r.k8 AS r8"
    )
    assert time.perf_counter() - start < 5
    assert rows == [{"a7": "last", "a_end": 79999, "r9": "last", "r8": 8}]
    big = graph.type_filter("Big").get_nodes()
    assert len(big) == 2
    # Keys keep the place of their first writing.
    assert list(big[0])[3:12] == [f"k{i}" for i in range(9)]
    assert "- k7: String" in graph.get_schema()


def test_create_edge_to_deleted_node_is_refused(graph):
    """Fault: attaching an edge to a removed node was a failure of the store."""
    message = run_error(graph, "MATCH (n:Company) DELETE n CREATE (n)-[:R]->(m:New)")
    assert message == "Cannot create a relationship to 'n': the node was deleted earlier in the query"
    assert count(graph, "MATCH (n:New) RETURN count(n) AS c") == 0
    assert count(graph, "MATCH (n:Company) RETURN count(n) AS c") == 0
    message = run_error(
        graph, "MATCH (a:Person {name: 'Ann'}), (b:Person {name: 'Cid'}) "
        "DETACH DELETE b MERGE (a)-[:R]->(b)"
    )
    assert message == "Cannot create a relationship to 'b': the node was deleted earlier in the query"


# ---- SET ----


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
    assert run_error(graph, query) == message


# ---- DELETE ----


def test_delete_counts_and_detach(graph):
    graph.cypher("MATCH (c:Person {name: 'Cid'}) CREATE (c)-[:SELF]->(c)")
    result = graph.cypher("MATCH (a:Person)-[:KNOWS]->(b:Person) DETACH DELETE a, b")
    assert result == {"stats": stats(nodes_deleted=3, relationships_deleted=3)}
    assert graph.graph_info()["edge_count"] == 0
    # The emptied type stays listed, with no nodes.
    assert graph.node_type_counts() == {"Company": 1, "Person": 0}


def test_delete_edge_then_node(graph):
    assert run_error(graph, "MATCH (a:Person {name: 'Ann'})-[r]->(b) DELETE r, a").startswith(
        "Cannot delete node 'String(\"Ann\")' because it still has relationships."
    )
    assert graph.cypher("MATCH (a:Person {name: 'Ann'})-[r]->(b) DETACH DELETE r, a") == {
        "stats": stats(nodes_deleted=1, relationships_deleted=1)
    }
    assert graph.cypher("MATCH (a)-[r:KNOWS]->(b) DELETE r") == {
        "stats": stats(relationships_deleted=1)
    }
    assert graph.cypher("MATCH (n:Company) DELETE n")["stats"] == stats(nodes_deleted=1)


def test_relationships_error_names_the_first_node_collected(graph):
    message = run_error(graph, "MATCH (a:Person {name: 'Ann'}), (c:Person {name: 'Cid'}) DELETE c, a")
    assert message == (
        "Cannot delete node 'String(\"Cid\")' because it still has relationships. "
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
        ("MATCH (n:Company) OPTIONAL MATCH (n)-[r]->(x) DELETE x",
         "Variable 'x' not bound to a node or relationship in DELETE"),
    ],
)
def test_delete_errors_change_nothing(graph, query, message):
    assert run_error(graph, query) == message
    assert graph.graph_info()["node_count"] == 4 and graph.graph_info()["edge_count"] == 2


# ---- REMOVE ----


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
    assert run_error(graph, query) == message


# ---- MERGE ----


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
    assert run_error(graph, query) == message


# ---- bad input ----


@pytest.mark.parametrize(
    "query",
    [
        "CREATE (n:A:B)",
        "CREATE (a)-[:R:S]->(b)",
        "MATCH (n:Person) SET n.m = {a: 1}",
        "CREATE (a)-[:R]-(b)",
    ],
)
def test_malformed_writes_are_syntax_errors(graph, query):
    with pytest.raises(ValueError, match=r"^Cypher syntax error: "):
        graph.cypher(query)
    assert graph.graph_info()["node_count"] == 4


# ---- random writes keep every index and counter consistent ----


def rescan(g):
    """Every live node through a MATCH without a type (a walk over all slots)."""
    rows = g.cypher("MATCH (n) RETURN n.type AS type, n.id AS id, n.title AS title, n.k AS k, n.v AS v")
    return rows


def check_consistent(g):
    nodes = rescan(g)
    assert g.graph_info()["node_count"] == len(nodes)
    per_type = {}
    for n in nodes:
        per_type[n["type"]] = per_type.get(n["type"], 0) + 1
    assert {t: c for t, c in g.node_type_counts().items() if c} == per_type
    assert set(per_type) <= set(g.node_types)
    for n in nodes:
        found = g.get_node_by_id(n["type"], n["id"])
        assert found is not None and found["title"] == n["title"]
    for node_type in ("A", "B"):
        of_type = [n for n in nodes if n["type"] == node_type]
        for k in sorted({n["k"] for n in of_type if n["k"] is not None}):
            by_index = g.type_filter(node_type).filter({"k": k}).get_nodes()
            assert sorted(x["id"] for x in by_index) == sorted(
                n["id"] for n in of_type if n["k"] == k
            )
            both = g.type_filter(node_type).filter({"k": k, "v": 1}).get_nodes()
            assert sorted(x["id"] for x in both) == sorted(
                n["id"] for n in of_type if n["k"] == k and n["v"] == 1
            )
    edges = g.cypher("MATCH (a)-[r]->(b) RETURN count(*) AS c")[0]["c"]
    assert g.graph_info()["edge_count"] == edges
    assert all(g.has_index(t, "k") and g.has_composite_index(t, ["k", "v"]) for t in ("A", "B"))
    before = {t: g.index_stats(t, "k") for t in ("A", "B")}
    composite = {t: g.composite_index_stats(t, ["k", "v"]) for t in ("A", "B")}
    g.reindex()
    assert {t: g.index_stats(t, "k") for t in ("A", "B")} == before
    assert {t: g.composite_index_stats(t, ["k", "v"]) for t in ("A", "B")} == composite


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_random_writes_keep_indexes_consistent(seed):
    rng = random.Random(seed)
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": list(range(20)), "k": [i % 4 for i in range(20)]}), "A", "id")
    g.add_nodes(pd.DataFrame({"id": list(range(5)), "k": [0, 1, 2, 3, 4]}), "B", "id")
    for t in ("A", "B"):
        g.create_index(t, "k")
        g.create_composite_index(t, ["k", "v"])
        g.get_node_by_id(t, 0)
    statements = [
        lambda: f"CREATE (n:{rng.choice('AB')} {{k: {rng.randrange(5)}, v: {rng.randrange(2)}}})",
        lambda: f"CREATE (a:A {{k: {rng.randrange(5)}}})-[:R]->(b:B {{v: 1}})",
        lambda: f"MATCH (n:{rng.choice('AB')}) WHERE n.k = {rng.randrange(5)} SET n.k = {rng.randrange(5)}, n.v = {rng.randrange(2)}",
        lambda: f"MATCH (n:{rng.choice('AB')}) WHERE n.k = {rng.randrange(5)} DETACH DELETE n",
        lambda: f"MATCH (n:A) WHERE n.k = {rng.randrange(5)} REMOVE n.k",
        lambda: f"MERGE (n:{rng.choice('AB')} {{k: {rng.randrange(6)}}}) ON MATCH SET n.v = 1",
        lambda: f"MATCH (a:A), (b:B) WHERE a.k = {rng.randrange(5)} AND b.k = {rng.randrange(5)} MERGE (a)-[:R]->(b)",
        lambda: f"MATCH (n:A) WHERE n.k = {rng.randrange(5)} DELETE n",  # fails when connected
        lambda: f"MATCH (n:B {{k: {rng.randrange(5)}}}) DETACH DELETE n CREATE (m:B {{k: 9}}) SET n.k = 1",
        # These fail part-way, after writing.
        lambda: f"MATCH (n:A) WHERE n.k = {rng.randrange(5)} SET n.v = 0, n.k = {rng.randrange(5)}, n.id = 0",
        lambda: f"MERGE (n:B {{k: {rng.randrange(8)}}}) ON CREATE SET n.v = 1, n.type = 'C'",
    ]
    failures = ("because it still has relationships", "Cannot SET node")
    changed = 0
    for step in range(90):
        query = rng.choice(statements)()
        try:
            changed += sum(g.cypher(query)["stats"].values())
        except RuntimeError as err:
            assert any(text in str(err) for text in failures)
        if step % 30 == 29:
            check_consistent(g)
    assert changed > 50
