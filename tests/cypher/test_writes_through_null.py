"""cypher(): SET, REMOVE and DELETE through a variable that OPTIONAL MATCH
left null do nothing on that row; a write that can never find its node or
relationship is refused before anything runs; CREATE and MERGE through null
still fail."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import execution_error, stats


@pytest.fixture
def chain():
    """P nodes 1-3 (A, B, C; v 10, 20, 30) with K edges 2 -> 1 and 3 -> 2:
    node 1 has no outgoing K, node 3 no incoming one."""
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": [1, 2, 3], "name": ["A", "B", "C"], "v": [10, 20, 30]}), "P", "id", "name"
    )
    g.add_connections(pd.DataFrame({"s": [2, 3], "t": [1, 2]}), "K", "P", "s", "P", "t")
    return g


def graph_state(g):
    """Every node's id with its properties other than the title, and every
    relationship as (source id, target id, type)."""
    nodes = {}
    for row in g.cypher("MATCH (n) RETURN n.id AS id, n.v AS v, n.hit AS hit, n.seen AS seen"):
        key = row.pop("id")
        nodes[key] = {name: value for name, value in row.items() if value is not None}
    edges = sorted(
        (row["s"], row["t"], row["k"])
        for row in g.cypher("MATCH (a)-[r]->(b) RETURN a.id AS s, b.id AS t, type(r) AS k")
    )
    return nodes, edges


UNTOUCHED = {1: {"v": 10}, 2: {"v": 20}, 3: {"v": 30}}
EDGES = [(2, 1, "K"), (3, 2, "K")]
OUT = "MATCH (p:P) OPTIONAL MATCH (p)-[r:K]->(q) "


@pytest.mark.parametrize(
    "query, counters, nodes, edges",
    [
        # The null row first, then last: the rows around it are written.
        (
            "MATCH (p:P) WITH p ORDER BY p.id OPTIONAL MATCH (p)-[:K]->(q) SET q.hit = p.id",
            stats(properties_set=2),
            {1: {"v": 10, "hit": 2}, 2: {"v": 20, "hit": 3}, 3: {"v": 30}},
            EDGES,
        ),
        (
            "MATCH (p:P) WITH p ORDER BY p.id DESC OPTIONAL MATCH (p)-[:K]->(q) SET q.hit = 1",
            stats(properties_set=2),
            {1: {"v": 10, "hit": 1}, 2: {"v": 20, "hit": 1}, 3: {"v": 30}},
            EDGES,
        ),
        # The other items of the clause run on the null row.
        (
            OUT + "SET q.hit = 1, p.seen = true",
            stats(properties_set=5),
            {1: {"v": 10, "hit": 1, "seen": True}, 2: {"v": 20, "hit": 1, "seen": True},
             3: {"v": 30, "seen": True}},
            EDGES,
        ),
        # Passed on null by WITH, by a grouping WITH, and through a second
        # OPTIONAL MATCH that meets it.
        (
            OUT + "WITH p, q SET q.hit = p.v",
            stats(properties_set=2),
            {1: {"v": 10, "hit": 20}, 2: {"v": 20, "hit": 30}, 3: {"v": 30}},
            EDGES,
        ),
        (
            OUT + "WITH q, count(*) AS c SET q.hit = c",
            stats(properties_set=2),
            {1: {"v": 10, "hit": 1}, 2: {"v": 20, "hit": 1}, 3: {"v": 30}},
            EDGES,
        ),
        (
            OUT + "OPTIONAL MATCH (q)-[:K]->(z) SET z.hit = 1, p.seen = 1",
            stats(properties_set=4),
            {1: {"v": 10, "hit": 1, "seen": 1}, 2: {"v": 20, "seen": 1}, 3: {"v": 30, "seen": 1}},
            EDGES,
        ),
        (
            OUT + "MERGE (m:P {id: 3}) ON MATCH SET q.hit = 1",
            stats(properties_set=2),
            {1: {"v": 10, "hit": 1}, 2: {"v": 20, "hit": 1}, 3: {"v": 30}},
            EDGES,
        ),
        (
            OUT + "REMOVE q.v, p.seen",
            stats(properties_removed=2),
            {1: {}, 2: {}, 3: {"v": 30}},
            EDGES,
        ),
        (
            OUT + "WITH p, q REMOVE q.v SET p.seen = 1",
            stats(properties_set=3, properties_removed=2),
            {1: {"seen": 1}, 2: {"seen": 1}, 3: {"v": 30, "seen": 1}},
            EDGES,
        ),
        # DELETE of a relationship and of a node held null, alone, together
        # and passed on by WITH.
        (OUT + "DELETE r", stats(relationships_deleted=2), UNTOUCHED, []),
        (OUT + "WITH p, r DELETE r", stats(relationships_deleted=2), UNTOUCHED, []),
        (
            OUT + "DELETE r DELETE q",
            stats(nodes_deleted=2, relationships_deleted=2),
            {3: {"v": 30}},
            [],
        ),
        (
            "MATCH (p:P) OPTIONAL MATCH (p)<-[:K]-(q) DETACH DELETE q",
            stats(nodes_deleted=2, relationships_deleted=2),
            {1: {"v": 10}},
            [],
        ),
        (
            OUT + "DETACH DELETE q SET p.seen = 1",
            stats(properties_set=1, nodes_deleted=2, relationships_deleted=2),
            {3: {"v": 30, "seen": 1}},
            [],
        ),
        # Every row null: nothing to write, the rows still returned.
        (
            "MATCH (p:P {id: 1}) OPTIONAL MATCH (p)-[r:K]->(q) "
            "SET q.hit = 1 REMOVE q.v DETACH DELETE q DELETE r RETURN p.id AS id",
            stats(),
            UNTOUCHED,
            EDGES,
        ),
    ],
)
def test_writes_skip_rows_holding_the_variable_null(chain, query, counters, nodes, edges):
    result = chain.cypher(query)
    assert result["stats"] == counters
    assert chain.last_mutation_stats == counters
    assert graph_state(chain) == (nodes, edges)


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (p:P) SET p.seen = 1, m.hit = 1", "Variable 'm' not bound to a node in SET"),
        ("CREATE (n:N) SET m.hit = 1", "Variable 'm' not bound to a node in SET"),
        ("MATCH (a)-[r:K]->(b) SET a.seen = 1, r.w = 1", "Variable 'r' not bound to a node in SET"),
        ("MATCH (a)-[r:K*1..2]->(b) SET a.seen = 1, r.w = 1",
         "Variable 'r' not bound to a node in SET"),
        ("MATCH (a)-[r:K]->(b) SET a.seen = 1 REMOVE r.w",
         "Variable 'r' not bound to a node in REMOVE"),
        ("MATCH (a:P)-[r:K]->(b) MERGE (a)-[s:S]->(b) ON CREATE SET s.w = 1",
         "Variable 's' not bound to a node in SET"),
        # A name WITH or UNWIND binds to a value holds no node.
        ("MATCH (p:P) WITH p, p AS x SET p.seen = 1, x.hit = 1",
         "Variable 'x' not bound to a node in SET"),
        ("UNWIND [1, 2] AS x MATCH (p:P) SET p.seen = x REMOVE x.v",
         "Variable 'x' not bound to a node in REMOVE"),
        # A value under the name of a node replaces the node.
        ("MATCH (p:P) SET p.seen = 1 WITH p.v AS p SET p.hit = 1",
         "Variable 'p' not bound to a node in SET"),
        ("MATCH (p:P) SET p.seen = 1 UNWIND [1] AS p REMOVE p.v",
         "Variable 'p' not bound to a node in REMOVE"),
        # A grouping WITH keeps only its items.
        ("MATCH (p:P) WITH count(p) AS c MATCH (q:P) SET q.seen = c, p.hit = 1",
         "Variable 'p' not bound to a node in SET"),
        ("MATCH (p:P) SET p.seen = 1 DELETE m",
         "Variable 'm' not bound to a node or relationship in DELETE"),
        ("MATCH path = (a)-[:K]->(b) SET a.seen = 1 DETACH DELETE path",
         "Variable 'path' not bound to a node or relationship in DELETE"),
        # Each branch of a UNION binds its own names.
        ("MATCH (p:P) SET p.seen = 1, m.hit = 1 RETURN p.id AS id "
         "UNION MATCH (m:P) RETURN m.id AS id",
         "Variable 'm' not bound to a node in SET"),
    ],
)
def test_write_that_cannot_find_its_target_is_refused_before_it_runs(chain, query, message):
    chain.cypher("MATCH (n:P {id: 3}) SET n.hit = 3")
    before = graph_state(chain)
    assert execution_error(chain, query) == message
    assert graph_state(chain) == before
    assert chain.last_mutation_stats == stats(properties_set=1)


@pytest.mark.parametrize(
    "query, counter, count",
    [
        # A grouping WITH carries the binding of a plain variable under the
        # variable's own name, whatever the alias.
        ("MATCH (p:P) WITH p AS x, count(*) AS c SET p.hit = c", "properties_set", 3),
        ("MATCH (p:P)-[r:K]->() WITH r AS k, count(*) AS c DELETE r", "relationships_deleted", 2),
        # The node passed on under its own name, also as `p AS p`.
        ("MATCH (p:P) WITH p AS p SET p.hit = 1", "properties_set", 3),
        ("MATCH (p:P) WITH p, p.v AS v UNWIND [1] AS x REMOVE p.v", "properties_removed", 3),
        # A name a non-grouping WITH leaves out stays bound.
        ("MATCH (p:P) WITH p.v AS v SET p.hit = v", "properties_set", 3),
    ],
)
def test_writes_through_a_name_the_rows_still_bind_run(chain, query, counter, count):
    assert chain.cypher(query)["stats"] == stats(**{counter: count})


@pytest.mark.parametrize(
    "write, clause",
    [
        ("CREATE (q)-[:X]->(p)", "CREATE"),
        ("CREATE (p)-[:X]->(q)", "CREATE"),
        ("MERGE (q)-[:X]->(p)", "MERGE"),
        ("MERGE (q)", "MERGE"),
    ],
)
def test_create_and_merge_through_null_still_fail(chain, write, clause):
    query = "MATCH (p:P) WITH p ORDER BY p.id OPTIONAL MATCH (p)-[:K]->(q) " + write
    assert execution_error(chain, query) == (
        f"Cannot {clause} through 'q': it is null (its OPTIONAL MATCH found nothing); "
        "skip such rows with WHERE q IS NOT NULL"
    )
    assert graph_state(chain) == (UNTOUCHED, EDGES)
