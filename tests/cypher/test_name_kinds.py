"""A name is read as what the rows hold under it, in every clause. A pattern
(MATCH, OPTIONAL MATCH, MERGE, CREATE, EXISTS) joins a node or relationship
the rows hold; a name the rows hold as a value (a WITH alias, an UNWIND,
also one that replaced a node or relationship of the same name) or as a
path, or as the other kind, is refused before the query runs, as is a SET,
REMOVE or DELETE through a name the rows hold no node under, and a CREATE or
MERGE that names a relationship the rows bind. Legal reuses keep running."""

import pytest

from cypher_checks import execution_error, stats
from tamblewick import KnowledgeGraph


def chain():
    """P1 -R{k:1}-> P2 -R{k:2}-> P3, and P1 -T{k:3}-> Q4."""
    g = KnowledgeGraph()
    g.cypher(
        "CREATE (a:P {id: 1, x: 10})-[:R {k: 1}]->(b:P {id: 2, x: 20})-[:R {k: 2}]->(:P {id: 3}),"
        " (a)-[:T {k: 3}]->(:Q {id: 4})"
    )
    return g


def whole_graph(g):
    """Every node with all its fields, and every relationship with its ends,
    type and k."""
    keys = g.cypher("MATCH (n) RETURN n.type AS t, n.id AS i")
    nodes = sorted((repr(g.get_node_by_id(r["t"], r["i"])) for r in keys))
    edges = sorted(
        tuple(r.values())
        for r in g.cypher(
            "MATCH (a)-[r]->(b) RETURN a.type AS at, a.id AS a, b.type AS bt, b.id AS b,"
            " type(r) AS t, r.k AS k"
        )
    )
    return nodes, edges


# What the rows hold under `m` (every prefix binds `n` to P1).
KINDS = {
    "value of WITH n AS m": "MATCH (n:P {id: 1}) WITH n AS m",
    "value of WITH n.x AS m": "MATCH (n:P {id: 1}) WITH n, n.x AS m",
    "value of UNWIND": "MATCH (n:P {id: 1}) UNWIND [1] AS m",
    "fixed-length path": "MATCH m = (n:P {id: 1})-[:R]->()",
    "variable-length path": "MATCH m = (n:P {id: 1})-[:R*1..2]->()",
    "shortestPath relationship": "MATCH p = shortestPath((n:P {id: 1})-[m*]->(:P {id: 3}))",
    "node": "MATCH (n:P {id: 1}), (m:P {id: 2})",
    "relationship": "MATCH (n:P {id: 1})-[m:R]->()",
    # A value under the name of the node or relationship replaces it.
    "node replaced by WITH m.x AS m": "MATCH (n:P {id: 1}), (m:P {id: 2}) WITH n, m.x AS m",
    "node replaced by WITH 5 AS m": "MATCH (n:P {id: 1}), (m:P {id: 2}) WITH n, 5 AS m",
    "node replaced by UNWIND": "MATCH (n:P {id: 1}), (m:P {id: 2}) UNWIND [5, 6] AS m",
    "relationship replaced by WITH m.k AS m": "MATCH (n:P {id: 1})-[m:R]->() WITH n, m.k AS m",
    "relationship replaced by WITH 5 AS m": "MATCH (n:P {id: 1})-[m:R]->() WITH n, 5 AS m",
    "relationship replaced by UNWIND": "MATCH (n:P {id: 1})-[m:R]->() UNWIND [5] AS m",
    "node replaced by another node's title": "MATCH (n:P {id: 1}), (m:P {id: 2}) WITH n, n AS m",
    "value of a two-step rename": "MATCH (n:P {id: 1}) WITH n, n AS a WITH n, a AS m",
}

# Each clause using `m` as a node and as a relationship.
NODE_USES = {
    "MATCH": "MATCH (m)-[:R]->(x) RETURN x.id AS v",
    "OPTIONAL MATCH": "OPTIONAL MATCH (m)-[:R]->(x) RETURN x.id AS v",
    "MERGE": "MERGE (m)-[:S]->(n) RETURN 1 AS v",
    "CREATE": "CREATE (m)-[:S]->(:Q {id: 9}) RETURN 1 AS v",
    "EXISTS": "RETURN CASE WHEN EXISTS { (m)-[:R]->(:P) } THEN 1 ELSE 0 END AS v",
}
RELATIONSHIP_USES = {
    "MATCH": "MATCH ()-[m]->(x) RETURN x.id AS v",
    "OPTIONAL MATCH": "OPTIONAL MATCH ()-[m]->(x) RETURN x.id AS v",
    "MERGE": "MERGE (n)-[m:S]->(n) RETURN 1 AS v",
    "CREATE": "CREATE (n)-[m:S]->(:Q {id: 9}) RETURN 1 AS v",
    "EXISTS": "RETURN CASE WHEN EXISTS { ()-[m]->(:P) } THEN 1 ELSE 0 END AS v",
}

VALUE_OF_N = (
    "Variable `m` holds a value, not a {used}: `WITH n AS m` passes on the node's title,"
    " not the node"
)
VALUE = "Variable `m` holds a value, not a {used} (WITH and UNWIND give values"
REFUSALS = {
    "value of WITH n AS m": VALUE_OF_N,
    "value of WITH n.x AS m": VALUE,
    "value of UNWIND": VALUE,
    "node replaced by WITH m.x AS m": VALUE,
    "node replaced by WITH 5 AS m": VALUE,
    "node replaced by UNWIND": VALUE,
    "relationship replaced by WITH m.k AS m": VALUE,
    "relationship replaced by WITH 5 AS m": VALUE,
    "relationship replaced by UNWIND": VALUE,
    "node replaced by another node's title": VALUE_OF_N,
    "value of a two-step rename": (
        "Variable `m` holds a value, not a {used}: `WITH a AS m` passes on the node's title,"
        " not the node"
    ),
    "fixed-length path": "Variable `m` already names a path and cannot name a {used}",
    "variable-length path": "Variable `m` already names a path and cannot name a {used}",
    "shortestPath relationship": "Variable `m` already names a path and cannot name a {used}",
    "node": "Variable `m` already names a node and cannot name a {used}",
    "relationship": "Variable `m` already names a relationship and cannot name a {used}",
}


def refused_cases():
    for kind, prefix in KINDS.items():
        for used, uses in (("node", NODE_USES), ("relationship", RELATIONSHIP_USES)):
            if kind == used:
                continue
            for clause, use in uses.items():
                message = REFUSALS[kind].format(used=used)
                yield pytest.param(prefix, use, message, id=f"{clause} uses {kind} as {used}")


@pytest.mark.parametrize("prefix, use, message", list(refused_cases()))
@pytest.mark.parametrize("empty", [False, True], ids=["graph", "empty graph"])
def test_pattern_use_of_another_kind_is_refused_before_the_run(prefix, use, message, empty):
    g = KnowledgeGraph() if empty else chain()
    g.cypher("CREATE (:Before)")
    before, counters = whole_graph(g), g.last_mutation_stats
    # A write before the pattern shows that nothing runs.
    error = execution_error(g, f"{prefix} CREATE (:Mark) WITH * {use}")
    assert error.startswith(message), error
    assert whole_graph(g) == before
    assert g.last_mutation_stats == counters


@pytest.mark.parametrize(
    "query, message",
    [
        (
            "MATCH (n:P) WITH n AS m MATCH (m)-[:R]->(x) RETURN x.id",
            "Variable `m` holds a value, not a node: `WITH n AS m` passes on the node's title, not"
            " the node; pass the node on under its own name, `WITH n`, and write `n` in the"
            " pattern",
        ),
        # The WITH the query holds, and the node's own name.
        (
            "MATCH (p:P) WITH p AS a WITH a AS b MATCH (b)-[:R]->(x) RETURN x.id",
            "Variable `b` holds a value, not a node: `WITH a AS b` passes on the node's title, not"
            " the node; pass the node on under its own name, `WITH p`, and write `p` in the"
            " pattern",
        ),
        # Advice that holds after a collect() too, in names other than the query's.
        (
            "MATCH (p:P) WITH collect(p) AS ps UNWIND ps AS x MATCH (x)-[:R]->(y) RETURN y.id",
            "Variable `x` holds a value, not a node (WITH and UNWIND give values, and a list,"
            " collect() of nodes too, holds values), and cannot name one in a pattern; to use a"
            " node again, pass it on under its own name (`WITH n`, not `WITH n AS x` or"
            " `collect(n)`), or match it by a value it holds (`MATCH (n) WHERE n.id = x`)",
        ),
        (
            "UNWIND [1] AS n CREATE (n)-[:S]->(:Q)",
            "Variable `n` holds a value, not a node (WITH and UNWIND give values, and a list,"
            " collect() of nodes too, holds values), and cannot name one in a pattern; to use a"
            " node again, pass it on under its own name (`WITH p`, not `WITH p AS n` or"
            " `collect(p)`), or match it by a value it holds (`MATCH (p) WHERE p.id = n`)",
        ),
        (
            "MATCH (n:P {id: 1})-[r:R]->() WITH n, r.k AS r MATCH (n)-[r]->(x) RETURN x.id",
            "Variable `r` holds a value, not a relationship (WITH and UNWIND give values), and"
            " cannot name one in a pattern; to use a relationship again, pass it on under its own"
            " name (`WITH k`, not `WITH k AS r`)",
        ),
    ],
)
def test_the_message_says_what_to_write(query, message):
    assert execution_error(chain(), query) == message


def test_the_advice_finds_the_nodes_again():
    query = (
        "MATCH (p:P) WHERE p.id < 3 WITH collect(p.id) AS ids UNWIND ids AS x"
        " MATCH (n) WHERE n.id = x MATCH (n)-[:R]->(y) RETURN y.id AS v"
    )
    assert sorted(r["v"] for r in chain().cypher(query)) == [2, 3]


@pytest.mark.parametrize(
    "query, answer",
    [
        ("MATCH (a:P {id: 1}) WITH a.x AS a RETURN a, a.id, id(a), labels(a)",
         [10, 10, None, None]),
        ("MATCH (a:P {id: 1}) WITH 'b' AS a RETURN a, a.x, id(a), labels(a)",
         ["b", "b", None, None]),
        ("MATCH ()-[r:T]->() UNWIND [7] AS r RETURN r, r.k, type(r), id(r)", [7, 7, None, None]),
        ("MATCH (a:P {id: 1}) WITH a, a.x AS a RETURN a, a.x, id(a), a + 1", [10, 10, None, 11]),
        # The shortcut of ORDER BY ... LIMIT reads the value as the full sort does.
        ("MATCH (a:P) RETURN a.id AS id, a.x AS a ORDER BY a.k DESC LIMIT 1", [2, 20]),
    ],
)
def test_a_value_replaces_the_binding_of_its_name(query, answer):
    rows = chain().cypher(query)
    assert len(rows) == 1 and list(rows[0].values()) == answer


@pytest.mark.parametrize(
    "kind, uses, answer, written",
    [
        ("node", "MATCH", [3], None),
        ("node", "OPTIONAL MATCH", [3], None),
        ("node", "MERGE", [1], stats(relationships_created=1)),
        ("node", "CREATE", [1], stats(nodes_created=1, relationships_created=1)),
        ("node", "EXISTS", [1], None),
        ("relationship", "MATCH", [2], None),
        ("relationship", "OPTIONAL MATCH", [2], None),
        ("relationship", "EXISTS", [1], None),
    ],
)
def test_a_reuse_of_the_same_kind_joins_what_the_rows_hold(kind, uses, answer, written):
    g = chain()
    use = (NODE_USES if kind == "node" else RELATIONSHIP_USES)[uses]
    result = g.cypher(f"{KINDS[kind]} {use}")
    rows = result["rows"] if written else result
    assert [r["v"] for r in rows] == answer
    if written:
        assert result["stats"] == written
        # The new relationship leaves the node the rows hold, P2.
        assert g.cypher("MATCH (a)-[:S]->(b) RETURN a.id AS a") == [{"a": 2}]


@pytest.mark.parametrize(
    "query, answer",
    [
        # A node passed on under its own name, also through an aggregate.
        ("MATCH (n:P {id: 1}) WITH n MATCH (n)-[:R]->(x) RETURN x.id AS v", [2]),
        ("MATCH (n:P) WITH n, count(*) AS c MATCH (n)-[:R]->(x) RETURN x.id AS v", [2, 3]),
        # `WITH n AS m` keeps the node under `n`; `m` is its title.
        ("MATCH (n:P {id: 1}) WITH n AS m MATCH (n)-[:R]->(x) RETURN x.id AS v", [2]),
        ("MATCH (n:P) WITH n AS m, count(*) AS c MATCH (n)-[:R]->(x) RETURN x.id AS v", [2, 3]),
        ("MATCH (n:P {id: 2}) WITH n AS m RETURN m AS v", ["P_1"]),
        # A relationship passed on under its own name.
        ("MATCH ()-[r:R {k: 1}]->() WITH r MATCH (a)-[r]->(b) RETURN b.id AS v", [2]),
        # A value in an expression, a pattern map or a WHERE.
        ("UNWIND [2, 3] AS m MATCH (x:P) WHERE x.id = m RETURN x.id AS v", [2, 3]),
        ("MATCH (n:P {id: 1}) WITH n.x AS m MATCH (x:P {x: 10}) RETURN m AS v", [10]),
        # A name the other branch of a UNION binds is fresh here.
        ("MATCH (a)-[r:T]->(b) RETURN b.id AS v UNION MATCH (r:Q) RETURN r.id AS v", [4]),
        ("UNWIND [1] AS m RETURN m AS v UNION MATCH (m:Q) RETURN m.id AS v", [1, 4]),
        # A name an aggregate drops is fresh again, as any kind.
        ("MATCH (a)-[r:T]->(b) WITH count(*) AS c MATCH (r:Q) RETURN r.id AS v", [4]),
        ("UNWIND [1] AS m WITH count(*) AS c MATCH (m:Q) RETURN m.id AS v", [4]),
        ("MATCH p = (a)-[:T]->() WITH count(*) AS c MATCH (p:Q) RETURN p.id AS v", [4]),
        # `*` is an ordinary item of an aggregate: it passes no name on.
        ("MATCH (a)-[r:T]->(b) WITH *, count(*) AS c MATCH (r:Q) RETURN r.id AS v", [4]),
        (
            "MATCH (a)-[r]->(b) WITH *, count(*) AS c"
            " WHERE EXISTS { (r)-[:R]->(:P {id: 3}) } RETURN c AS v",
            [3],
        ),
        ("MATCH (n:P) WITH *, count(*) AS c MATCH (n:Q) RETURN n.id AS v, c", [4]),
    ],
)
def test_legal_reuses_keep_running(query, answer):
    assert sorted(r["v"] for r in chain().cypher(query)) == answer


# SET, REMOVE and DELETE through a name the rows hold no node (or, for
# DELETE, no relationship) under.
NEVER_BOUND = {
    **{kind: KINDS[kind] for kind in KINDS if kind not in ("node", "relationship")},
    "node dropped by WITH *, count(*)": "MATCH (m:P) WITH *, count(*) AS c",
    "relationship dropped by WITH *, count(*)": "MATCH ()-[m:R]->() WITH *, count(*) AS c",
}
WRITES = {
    "SET": ("SET m.y = 1", "Variable 'm' not bound to a node in SET"),
    "MERGE ON CREATE SET": (
        "MERGE (:Z {id: 7}) ON CREATE SET m.y = 1",
        "Variable 'm' not bound to a node in SET",
    ),
    "REMOVE": ("REMOVE m.x", "Variable 'm' not bound to a node in REMOVE"),
    "DELETE": ("DETACH DELETE m", "Variable 'm' not bound to a node or relationship in DELETE"),
}


# What the message adds when `*` beside an aggregate dropped the name.
DROPPED_BESIDE_STAR = (
    ": `*` beside an aggregate passes no earlier name on; list the names to keep beside the"
    " aggregate, as in `WITH m, count(*) AS c`"
)


@pytest.mark.parametrize("kind", list(NEVER_BOUND))
@pytest.mark.parametrize("write", list(WRITES))
def test_write_through_a_name_without_a_node_is_refused_before_the_run(kind, write):
    g = chain()
    before, counters = whole_graph(g), g.last_mutation_stats
    clause, message = WRITES[write]
    if "WITH *" in NEVER_BOUND[kind]:
        message += DROPPED_BESIDE_STAR
    assert execution_error(g, f"{NEVER_BOUND[kind]} CREATE (:Mark) WITH * {clause}") == message
    assert whole_graph(g) == before
    assert g.last_mutation_stats == counters


@pytest.mark.parametrize(
    "prefix",
    [
        # Held again since: the plain message.
        "MATCH (m:P) WITH *, count(*) AS c UNWIND [1] AS m",
        # Dropped by an aggregate without `*`.
        "MATCH (m:P) WITH count(*) AS c",
    ],
)
def test_only_a_name_that_star_dropped_gets_the_star_advice(prefix):
    error = execution_error(chain(), f"{prefix} SET m.y = 1")
    assert error == "Variable 'm' not bound to a node in SET"


@pytest.mark.parametrize(
    "prefix, write, counters",
    [
        ("MATCH (m:P {id: 1})", "SET m.y = 1", stats(properties_set=1)),
        ("MATCH (m:P {id: 1})", "REMOVE m.x", stats(properties_removed=1)),
        ("MATCH (m:P {id: 3})", "DETACH DELETE m", stats(nodes_deleted=1, relationships_deleted=1)),
        ("MATCH ()-[m:T]->()", "DELETE m", stats(relationships_deleted=1)),
        ("MATCH (m:P {id: 3}) WITH m, count(*) AS c", "DETACH DELETE m",
         stats(nodes_deleted=1, relationships_deleted=1)),
    ],
)
def test_writes_through_a_bound_name_keep_running(prefix, write, counters):
    g = chain()
    assert g.cypher(f"{prefix} {write}")["stats"] == counters


# Where the rows come to bind `r` to a relationship before a CREATE or MERGE
# names it again (`n` is P1 and `b` P2).
RELATIONSHIP_BINDERS = {
    "MATCH": "MATCH (n:P {id: 1})-[r:R]->(b)",
    "OPTIONAL MATCH": "MATCH (n:P {id: 1}), (b:P {id: 2}) OPTIONAL MATCH (n)-[r:NONE]->(b)",
    "WITH": "MATCH (n:P {id: 1})-[r:R]->(b) WITH n, b, r",
    "CREATE": "MATCH (n:P {id: 1}), (b:P {id: 2}) CREATE (n)-[r:S]->(b)",
    "MERGE": "MATCH (n:P {id: 1}), (b:P {id: 2}) MERGE (n)-[r:R]->(b)",
}
REBOUND = "Variable `r` already names a relationship and cannot name another one: "
RELATIONSHIP_REBINDERS = {
    "CREATE": ("CREATE (n)-[r:S]->(b)", "CREATE makes a new relationship; give it a name of its own"),
    "MERGE": (
        "MERGE (n)-[r:R]->(b)",
        "MERGE does not look for the bound one but finds or makes its own; give it a name of its"
        " own",
    ),
}


@pytest.mark.parametrize("binder", list(RELATIONSHIP_BINDERS))
@pytest.mark.parametrize("rebinder", list(RELATIONSHIP_REBINDERS))
@pytest.mark.parametrize("empty", [False, True], ids=["graph", "empty graph"])
def test_create_or_merge_of_a_bound_relationship_name_is_refused_before_the_run(
    binder, rebinder, empty
):
    g = KnowledgeGraph() if empty else chain()
    g.cypher("CREATE (:Before)")
    before, counters = whole_graph(g), g.last_mutation_stats
    clause, reason = RELATIONSHIP_REBINDERS[rebinder]
    query = f"{RELATIONSHIP_BINDERS[binder]} CREATE (:Mark) WITH * {clause} RETURN type(r) AS t"
    assert execution_error(g, query) == REBOUND + reason
    assert whole_graph(g) == before
    assert g.last_mutation_stats == counters


@pytest.mark.parametrize(
    "query, error",
    [
        # Twice in one clause: refused as the query is read.
        ("CREATE (a:X)-[r:S]->(b:X), (b)-[r:S]->(a)",
         "Variable `r` already names a relationship and cannot name another one in the same"
         " pattern"),
        ("MATCH (n:P {id: 1}), (b:P {id: 2}) MERGE (n)-[r:S]->(b)-[r:S]->(n)",
         "Variable `r` already names a relationship and cannot name another one in the same"
         " pattern"),
        # Bound as a node before.
        ("MATCH (n:P {id: 1}), (r:P {id: 2}) CREATE (n)-[r:S]->(n)",
         "Variable `r` already names a node and cannot name a relationship"),
    ],
)
def test_other_relationship_rebindings_stay_refused(query, error):
    g = chain()
    before = whole_graph(g)
    with pytest.raises((ValueError, RuntimeError), match="^Cypher (syntax|execution) error: ") as err:
        g.cypher(query)
    assert str(err.value).endswith(error)
    assert whole_graph(g) == before


@pytest.mark.parametrize(
    "query, created",
    [
        ("MATCH (n:P {id: 1})-[r:R]->(b) CREATE (n)-[s:S]->(b) RETURN type(s) AS t", 1),
        ("MATCH (n:P {id: 1})-[r:R]->(b) MERGE (n)-[s:S]->(b) RETURN type(s) AS t", 1),
        # A name an aggregate dropped is fresh again.
        ("MATCH (n:P {id: 1})-[r:R]->(b) WITH n, b, count(r) AS c"
         " CREATE (n)-[r:S]->(b) RETURN type(r) AS t", 1),
        # The other branch of a UNION binds its own names.
        ("MATCH (n:P {id: 1}), (b:P {id: 2}) MERGE (n)-[r:R]->(b) RETURN type(r) AS t"
         " UNION MATCH ()-[r:T]->() RETURN type(r) AS t", 0),
    ],
)
def test_a_fresh_relationship_name_still_writes(query, created):
    result = chain().cypher(query)
    assert result["stats"]["relationships_created"] == created
    assert all(row["t"] in ("S", "R", "T") for row in result["rows"])
