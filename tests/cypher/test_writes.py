"""cypher(): what every mutating query shares: its result shapes and
counters, failures part-way, writes per row, malformed writes, and the
indexes and counters of the store after random writes."""

import random

import pandas as pd
import pytest

import tamblewick
from tamblewick import KnowledgeGraph

from cypher_checks import column, count, execution_error, stats


pytestmark = pytest.mark.graph("three_people")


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
    assert execution_error(graph, "CREATE (a:T) WITH a REMOVE a.id") == (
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


@pytest.mark.parametrize(
    "query",
    [
        "CREATE (:T) RETURN head([1]) AS h",
        "CREATE (:T) WITH 1 AS x WHERE x = 2 AND nosuch(x) RETURN x",
        "CREATE (t:T) SET t.v = nosuch(1)",
        "MATCH (p:Person) CREATE (:T {v: CASE WHEN false THEN nosuch(p) END})",
        "MERGE (t:T {v: 1}) ON CREATE SET t.w = [x IN [1] | nosuch(x)]",
        "CREATE (:T) RETURN 1 AS x UNION ALL RETURN nosuch(1) AS x",
    ],
)
def test_a_write_calling_an_unknown_function_writes_nothing(graph, query):
    # The name is known from the text: the query fails before its first write,
    # whether or not a row reaches the call.
    assert execution_error(graph, query) == "Unknown function: " + (
        "head" if "head" in query else "nosuch")
    assert count(graph, "MATCH (n:T) RETURN count(n) AS c") == 0
    assert graph.last_mutation_stats is None


def test_a_read_fails_on_an_unknown_function_only_where_a_row_reaches_it(graph):
    assert graph.cypher("MATCH (p:Person) WHERE false AND nosuch(p) RETURN p") == []
    assert execution_error(graph, "MATCH (p:Person) RETURN nosuch(p)") == (
        "Unknown function: nosuch")


def test_failure_after_a_create_keeps_the_node(graph):
    graph.cypher("CREATE (n:Y)")
    assert execution_error(graph, "CREATE (n:X) WITH n LIMIT -1") == (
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


def four_p():
    """P nodes 1-4 (A-D), R: 1 -> 2, 1 -> 3, 2 -> 3."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3, 4], "name": list("ABCD")}), "P", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1, 1, 2], "t": [2, 3, 3]}), "R", "P", "s", "P", "t")
    return g


# A node item of a path written into a property is stored as the text it is:
# every reader, before and after a save, sees the same str, while the item
# returned as it is still reads as the node's dict.
ITEMS = "MATCH p = (a:P {id: 1})-[:R*1..1]->(b:P {id: 2}) UNWIND nodes(p) AS n "


@pytest.mark.parametrize(
    "write",
    [
        ITEMS + "CREATE (x:X {v: n})",
        ITEMS + "CREATE (x:X) SET x.v = n",
        ITEMS + "CREATE (x:X {w: n}) SET x.v = x.w REMOVE x.w",
        ITEMS + "MERGE (x:X {v: n})",
        ITEMS + "MERGE (x:X {k: n}) ON CREATE SET x.v = n",
        ITEMS + "MATCH (c:P {id: 4}) CREATE (c)-[:HAS {v: n}]->(x:X {v: n})",
    ],
)
def test_node_item_written_is_stored_as_its_text(tmp_path, write):
    g = four_p()
    g.cypher(write)
    texts = ['{"id": 1, "title": "A", "type": "P"}', '{"id": 2, "title": "B", "type": "P"}']
    assert sorted(column(g, "MATCH (x:X) RETURN x.v")) == texts
    assert sorted(node["v"] for node in g.type_filter("X").get_nodes()) == texts
    assert sorted(g.type_filter("X").to_df()["v"]) == texts
    if "HAS" in write:
        assert sorted(column(g, "MATCH ()-[r:HAS]->() RETURN r.v")) == texts
    g.save(str(tmp_path / "g.bin"))
    loaded = tamblewick.load(str(tmp_path / "g.bin"))
    assert sorted(column(loaded, "MATCH (x:X) RETURN x.v")) == texts
    assert sorted(node["v"] for node in loaded.type_filter("X").get_nodes()) == texts
    assert sorted(loaded.type_filter("X").to_df()["v"]) == texts
    returned = column(g, ITEMS + "RETURN n")
    assert returned == [{"id": 1, "title": "A", "type": "P"}, {"id": 2, "title": "B", "type": "P"}]
