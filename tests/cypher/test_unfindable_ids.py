"""A MERGE by a null or NaN id and a CREATE with a NaN id are refused: no
lookup finds a node again by such an id, so each MERGE would add another node
and a CREATE one that no MATCH or MERGE by id reaches. The refused clause
writes nothing, whichever of its rows holds the id; an id known before the
run (a literal or a parameter) refuses the whole query before it runs. A
null id in CREATE stays no id at all, as before."""

import pytest

from cypher_checks import execution_error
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
        # Rows with a NaN id skipped, as the message says.
        ("UNWIND [5, toFloat('nan')] AS i WITH i WHERE i = i MERGE (:T {id: i})", 1),
        # A node the same CREATE made before is reused; its map is not read.
        ("CREATE (a:T {id: 9}), (a {id: toFloat('nan')})", 1),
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



@pytest.mark.parametrize("clause", ["MERGE", "CREATE"])
def test_the_nan_refusal_says_how_to_skip_such_rows(clause):
    error = execution_error(small_graph(), f"UNWIND [toFloat('nan')] AS i {clause} (:T {{id: i}})")
    assert error.endswith(
        "(skip such rows with WHERE i = i for an id i, which NaN fails; IS NOT NULL keeps NaN)"
    )


@pytest.mark.parametrize(
    "query, params, message",
    [
        ("MERGE (:T {id: null})", {}, MERGE_NULL),
        ("MERGE (n:T {id: $v}) RETURN n.id AS x", {"v": None}, MERGE_NULL),
        ("MERGE (n:T {id: $v, name: 'x'}) ON CREATE SET n.w = 1", {"v": NAN}, MERGE_NAN),
        ("CREATE (:T {id: $v})", {"v": NAN}, CREATE_NAN),
        ("MATCH (a:T {id: 1}) CREATE (a)-[:S]->(:T {id: $v})", {"v": NAN}, CREATE_NAN),
        # Whatever rows reach the clause.
        ("MATCH (x:Missing) MERGE (:T {id: null})", {}, MERGE_NULL),
        ("UNWIND [] AS i CREATE (:T {id: $v})", {"v": NAN}, CREATE_NAN),
        # The first branch of a UNION, which writes and runs first.
        ("MERGE (:T {id: null}) RETURN 1 AS x UNION RETURN 2 AS x", {}, MERGE_NULL),
    ],
)
@pytest.mark.parametrize("empty", [False, True], ids=["graph", "empty graph"])
def test_an_id_known_before_the_run_refuses_the_whole_query(query, params, message, empty):
    g = KnowledgeGraph() if empty else small_graph()
    g.cypher("CREATE (:Before)")
    before = snapshot(g)
    error = execution_error(g, f"CREATE (:A) {query}", params=params)
    assert error.startswith(message), error
    assert snapshot(g) == before


@pytest.mark.parametrize(
    "query, params, created",
    [
        # CREATE takes a null id for no id.
        ("CREATE (:A) CREATE (:T {id: null})", {}, 2),
        ("CREATE (:A) CREATE (:T {id: $v})", {"v": None}, 2),
        # A bound node is merged without a lookup by the id.
        ("CREATE (:A) WITH * MATCH (n:T {id: 1}) MERGE (n {id: null})", {}, 1),
    ],
)
def test_known_ids_that_find_their_node_still_write(query, params, created):
    g = small_graph()
    assert g.cypher(query, params=params)["stats"]["nodes_created"] == created


def test_an_id_from_the_rows_is_refused_by_its_clause():
    # Known only as the rows come: the clause refuses it, after the CREATE before it.
    g = small_graph()
    error = execution_error(g, "CREATE (:A) WITH * UNWIND [5, null] AS i MERGE (:T {id: i})")
    assert error.startswith(MERGE_NULL)
    assert g.cypher("MATCH (n:A) RETURN count(n) AS c") == [{"c": 1}]
