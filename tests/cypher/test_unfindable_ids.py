"""A MERGE by a null or NaN id and a CREATE with a NaN id are refused: no
lookup finds a node again by such an id, so each MERGE would add another node
and a CREATE one that no MATCH or MERGE by id reaches. The refused clause
writes nothing, whichever of its rows holds the id; a null id in CREATE stays
no id at all, as before."""

import pytest

from tamblewick import KnowledgeGraph

NAN = float("nan")
MERGE_NULL = "MERGE cannot look a node up by a null id"
MERGE_NAN = "MERGE cannot look a node up by a NaN id"
CREATE_NAN = "CREATE cannot give a node a NaN id"


def small_graph():
    g = KnowledgeGraph()
    g.cypher("CREATE (:T {id: 1, name: 'one'})-[:R]->(:T {id: 2, name: 'two'})")
    g.cypher("MATCH (n:T {id: 1}) SET n.w = 5")  # stats that a refused run must keep
    return g


def snapshot(g):
    return (
        g.cypher("MATCH (n) RETURN n.type, n.id, n.name, n.w ORDER BY n.name"),
        g.cypher("MATCH ()-[r]->() RETURN count(r) AS edges"),
        g.last_mutation_stats,
    )


@pytest.mark.parametrize(
    "query, params, message",
    [
        ("MERGE (n:T {id: null})", {}, MERGE_NULL),
        ("MERGE (n:T {id: $v}) RETURN n", {"v": None}, MERGE_NULL),
        ("MERGE (n:T {id: $v, name: 'x'})", {"v": NAN}, MERGE_NAN),
        ("MERGE (n:T {id: toFloat('nan')}) ON CREATE SET n.w = 1", {}, MERGE_NAN),
        ("MERGE (n:U {id: 0.0 / 0.0})", {}, MERGE_NULL),
        ("UNWIND [5, 6, null] AS i MERGE (:T {id: i})", {}, MERGE_NULL),
        ("UNWIND [5, toFloat('nan')] AS i MERGE (:T {id: i})", {}, MERGE_NAN),
        ("MATCH (a:T) MERGE (b:T {id: a.missing})", {}, MERGE_NULL),
        ("CREATE (n:T {id: toFloat('nan')})", {}, CREATE_NAN),
        ("CREATE (:T {id: 5}), (:U {id: $v})", {"v": NAN}, CREATE_NAN),
        ("UNWIND [5.0, 6.0, $v] AS i CREATE (:T {id: i})", {"v": NAN}, CREATE_NAN),
        ("MATCH (a:T {id: 1}) CREATE (a)-[:S]->(:T {id: $v})", {"v": NAN}, CREATE_NAN),
    ],
)
def test_refused_with_nothing_written(query, params, message):
    g = small_graph()
    before = snapshot(g)
    with pytest.raises(RuntimeError, match=f"^Cypher execution error: {message}"):
        g.cypher(query, params=params)
    assert snapshot(g) == before


@pytest.mark.parametrize(
    "query, created",
    [
        # Rows without an id skipped, as the message says.
        ("UNWIND [5, null, 6] AS i WITH i WHERE i IS NOT NULL MERGE (:T {id: i})", 2),
        # A bound node is merged without a lookup.
        ("MATCH (n:T {id: 1}) WITH n, null AS i MERGE (n) ON MATCH SET n.w = i", 0),
        # Only the id counts: a NaN under another key is an ordinary value.
        ("MERGE (:T {id: 7, w: toFloat('nan')})", 1),
        ("CREATE (:T {id: 8, w: toFloat('nan')})", 1),
    ],
)
def test_ids_with_a_value_still_write(query, created):
    g = small_graph()
    assert g.cypher(query)["stats"]["nodes_created"] == created


def test_merge_by_id_finds_what_it_made_on_the_next_run():
    g = small_graph()
    for run in range(2):
        stats = g.cypher("UNWIND [5, 6.5, 'x'] AS i MERGE (:T {id: i})")["stats"]
        assert stats["nodes_created"] == (3 if run == 0 else 0)


def test_create_with_a_null_id_gives_the_node_a_new_id():
    # As CREATE without an id: a fresh integer id, which finds the node.
    g = small_graph()
    rows = g.cypher("CREATE (n:T {id: null, name: 'fresh'}) RETURN n.id AS id")["rows"]
    new_id = rows[0]["id"]
    assert isinstance(new_id, int) and new_id not in (1, 2)
    assert g.get_node_by_id("T", new_id)["title"] == "fresh"
    again = g.cypher("MERGE (n:T {id: $id}) RETURN n.name", params={"id": new_id})
    assert again["rows"] == [{"n.name": "fresh"}] and again["stats"]["nodes_created"] == 0

