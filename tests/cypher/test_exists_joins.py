"""EXISTS joins the names the row binds as a later MATCH does: a bound
relationship is that relationship, a bound node that node, and a reuse a
MATCH would refuse is refused before the query runs, with MATCH's message."""

import pytest

from cypher_checks import execution_error
from tamblewick import KnowledgeGraph


@pytest.fixture
def chain():
    """n1 -R-> n2 -R-> n3."""
    g = KnowledgeGraph()
    g.cypher("CREATE (:N {id: 1})-[:R]->(:N {id: 2})-[:R]->(:N {id: 3})")
    return g


@pytest.fixture
def knot():
    """A graph with a self-loop, parallel relationships of two types and a
    cycle, on which every join is checked against MATCH."""
    g = KnowledgeGraph()
    g.cypher(
        "CREATE (a:N {id: 1})-[:R {k: 1}]->(b:N {id: 2}), (b)-[:R {k: 2}]->(c:N {id: 3}),"
        " (c)-[:R {k: 3}]->(a), (b)-[:S {k: 4}]->(b), (a)-[:R {k: 5}]->(b),"
        " (a)-[:S {k: 6}]->(c), (c)-[:S {k: 7}]->(d:N {id: 4})"
    )
    return g


def ids(rows):
    return sorted(tuple(r.values()) for r in rows)


@pytest.mark.parametrize(
    "condition, wanted",
    [
        ("EXISTS { (b)-[r]->(c) }", []),
        ("NOT EXISTS { (b)-[r]->(c) }", [1, 2]),
        ("EXISTS { (a)-[r]->(b) }", [1, 2]),
        ("EXISTS { (b)<-[r]-(a) }", [1, 2]),
        ("EXISTS { (a)<-[r]-(b) }", []),
        ("EXISTS { (x)-[r]->(y) }", [1, 2]),
        ("EXISTS { ()-[r:R]->() }", [1, 2]),
        ("EXISTS { ()-[r:S]->() }", []),
        ("EXISTS { (a)-[r]-(b) }", [1, 2]),
        # A relationship the row does not bind is fresh.
        ("EXISTS { (b)-[s]->(c) }", [1]),
        ("NOT EXISTS { (b)-[s]->(c) }", [2]),
        ("EXISTS { (b)-[r]->(c) } OR a.id = 2", [2]),
        ("NOT (EXISTS { (b)-[r]->(c) } AND a.id = 1)", [1, 2]),
    ],
)
@pytest.mark.parametrize(
    "shape",
    [
        "MATCH (a)-[r]->(b) WHERE {c} RETURN a.id",
        "MATCH (a)-[r]->(b) WITH a, r, b WHERE {c} RETURN a.id",
        "MATCH (a)-[r]->(b) WITH a, r, b WITH a, r, b WHERE {c} RETURN a.id",
        "MATCH (a)-[r]->(b) WITH * WHERE {c} RETURN a.id",
        "MATCH (a)-[r]->(b) RETURN a.id, CASE WHEN {c} THEN 1 ELSE 0 END AS hit",
        "MATCH (a)-[r]->(b) CREATE (:Mark) WITH a, r, b WHERE {c} RETURN a.id",
    ],
)
def test_bound_relationship_is_joined(chain, condition, wanted, shape):
    result = chain.cypher(shape.replace("{c}", condition))
    rows = result.get("rows", []) if isinstance(result, dict) else result
    if "hit" in shape:
        assert sorted(r["a.id"] for r in rows if r["hit"]) == wanted
    else:
        assert sorted(r["a.id"] for r in rows) == wanted


@pytest.mark.parametrize(
    "pattern",
    [
        "(b)-[r]->(c)",
        "(a)-[r]->(b)",
        "(x)-[r]->(y)",
        "(b)-[r]-(c)",
        "(c)-[r:S]->(d)",
        "(b)-[r]->(c)-[s]->(d)",
        "(b)-[s]->(c)-[r]->(d)",
        "(x)-[r]->(x)",
        "(a)-[s]->(b)",
        "(b)-[:S]->(b)",
        "(a)-[*1..2]->(a)",
    ],
)
@pytest.mark.parametrize("negated", [False, True])
def test_exists_agrees_with_match(knot, pattern, negated):
    joined = set(ids(knot.cypher(f"MATCH (a)-[r]->(b) MATCH {pattern} RETURN r.k AS k")))
    every = set(ids(knot.cypher("MATCH (a)-[r]->(b) RETURN r.k AS k")))
    test = "NOT EXISTS" if negated else "EXISTS"
    query = f"MATCH (a)-[r]->(b) WHERE {test} {{ {pattern} }} RETURN r.k AS k"
    found = set(ids(knot.cypher(query)))
    assert len(every) == 7
    assert found == (every - joined if negated else joined)


def test_node_names_keep_joining(knot):
    rows = knot.cypher("MATCH (a:N {id: 1}), (b:N) WHERE EXISTS { (a)-[:S]->(b) } RETURN b.id")
    assert ids(rows) == [(3,)]
    rows = knot.cypher("MATCH (a:N)-[r:S]->(b) WHERE EXISTS { (b)-[:R]->(a) } RETURN a.id, b.id")
    assert ids(rows) == [(1, 3)]


def test_a_relationship_dropped_by_an_aggregate_is_fresh(chain):
    rows = chain.cypher(
        "MATCH (a)-[r]->(b) WITH a, count(*) AS n WHERE EXISTS { (a)-[r]->() } RETURN a.id"
    )
    assert ids(rows) == [(1,), (2,)]


# A reuse MATCH refuses is refused in EXISTS with the same message: the
# prefix, then the reuse as a MATCH and as an EXISTS.
REFUSED = [
    ("MATCH (a)-[r]->(b)", "(x)-[a]->(y)"),
    ("MATCH (a)-[r]->(b)", "(r)-[]->(c)"),
    ("MATCH (a)-[r]->(b)", "(a)-[r*1..2]->(c)"),
    ("MATCH (a)-[r*1..2]->(b)", "(x)-[r]->(y)"),
    ("MATCH (a)-[r*1..2]->(b)", "(r)-[]->(y)"),
    ("MATCH (a)-[r*1..2]->(b)", "(x)-[r*1..2]->(y)"),
    ("MATCH p = (a)-[*1..2]->(b)", "(p)-[]->(y)"),
    ("MATCH p = (a)-[*1..2]->(b)", "(x)-[p]->(y)"),
    ("MATCH (a)-[r]->(b) WITH a, r", "(r)-[]->(c)"),
    ("MATCH (a)-[r]->(b) WITH r, count(*) AS n", "(r)-[]->(c)"),
    ("MATCH (a)-[r]->(b) WITH b AS r", "(r)-[]->(c)"),
]


@pytest.mark.parametrize("prefix, pattern", REFUSED)
@pytest.mark.parametrize(
    "form",
    [
        "{p} WHERE EXISTS {{ {e} }} RETURN 1 AS one",
        "{p} WHERE NOT EXISTS {{ {e} }} RETURN 1 AS one",
        "{p} WITH * WHERE EXISTS {{ {e} }} RETURN 1 AS one",
        "{p} RETURN CASE WHEN EXISTS {{ {e} }} THEN 1 END AS one",
    ],
)
@pytest.mark.parametrize("empty", [False, True])
def test_reuse_refused_as_match_refuses_it(chain, prefix, pattern, form, empty):
    g = KnowledgeGraph() if empty else chain
    expected = execution_error(chain, f"{prefix} MATCH {pattern} RETURN 1 AS one")
    # Refused before the run: also where no row would reach the EXISTS.
    assert execution_error(g, form.format(p=prefix, e=pattern)) == expected


@pytest.mark.parametrize(
    "query, message",
    [
        # The rows hold no binding here, where a MATCH would let the rows
        # decide; EXISTS, refused before the run, refuses the query itself.
        (
            "OPTIONAL MATCH (a)-[r:NONE]->(b) WHERE EXISTS { (r)-[]->(c) } RETURN 1 AS one",
            "Variable `r` already names a relationship and cannot name a node",
        ),
        (
            "MATCH p = (a)-[]->(b) WHERE EXISTS { (p)-[]->(c) } RETURN 1 AS one",
            "Variable `p` already names a path and cannot name a node",
        ),
        (
            "MATCH p = (a)-[]->(b) WHERE EXISTS { (a)-[p]->(c) } RETURN 1 AS one",
            "Variable `p` already names a path and cannot name a relationship",
        ),
        # A value is no relationship: the pattern could not join it.
        (
            "UNWIND [1] AS r MATCH (a) WHERE EXISTS { (a)-[r]->() } RETURN a.id AS x",
            "Variable `r` holds a value, not a relationship (WITH and UNWIND give values), and"
            " cannot name one in a pattern; to use a relationship again, pass it on under its own"
            " name (`WITH k`, not `WITH k AS r`)",
        ),
    ],
)
def test_reuse_refused_whatever_the_rows_hold(chain, query, message):
    assert execution_error(chain, query) == message


def test_refused_query_writes_nothing(chain):
    message = execution_error(
        chain, "MATCH (a)-[r]->(b) CREATE (:Mark) WITH a, r WHERE EXISTS { (x)-[a]->(y) } RETURN 1"
    )
    assert message == "Variable `a` already names a node and cannot name a relationship"
    assert chain.cypher("MATCH (m:Mark) RETURN count(m) AS n") == [{"n": 0}]


@pytest.mark.parametrize(
    "query",
    [
        # The name is bound only in the other branch of the UNION.
        "MATCH (a)-[r]->(b) RETURN a.id AS x"
        " UNION MATCH (a) WHERE EXISTS { (r)-[]->() } RETURN a.id AS x",
        # Dropped by an aggregate: fresh.
        "MATCH (a)-[r]->(b) WITH a.id AS x, count(*) AS n WHERE EXISTS { (r)-[]->() } RETURN x",
    ],
)
def test_unbound_names_stay_fresh(chain, query):
    assert chain.cypher(query)


# The patterns of one EXISTS make one pattern, as those of one MATCH do: a
# fresh name written in two of them is one node or relationship.


@pytest.fixture
def reach():
    """a1 -T-> Q, a2 -T-> P, a3 -T-> P and a3 -U-> Q, each end node reaching a
    node 9 (P -V-> 9 from a2's end only)."""
    g = KnowledgeGraph()
    g.cypher(
        "CREATE (a1:A {id: 1})-[:T {k: 1}]->(:Q {id: 11}),"
        " (a2:A {id: 2})-[:T {k: 2}]->(p2:P {id: 12}), (p2)-[:V]->(:Z {id: 9}),"
        " (a3:A {id: 3})-[:T {k: 3}]->(:P {id: 13}), (a3)-[:U]->(:Q {id: 14})"
    )
    return g


@pytest.mark.parametrize(
    "patterns, wanted",
    [
        ("(a)-[:T]->(x), (x:P)", [2, 3]),
        ("(x:P), (a)-[:T]->(x)", [2, 3]),
        ("(a)-[:T]->(x), (x:Q)", [1]),
        ("(a)-[:T]->(x), (x)-[:V]->()", [2]),
        # Three patterns, each holding the one before it.
        ("(a)-[:T]->(x), (x:P), (x)-[:V]->(z)", [2]),
        ("(a)-[:T]->(x), (x)-[:V]->(z), (z:Q)", []),
        # A pattern that shares no fresh name needs a match of its own.
        ("(a)-[:T]->(x:P), (:Z)", [2, 3]),
        ("(a)-[:T]->(x), (y:P)-[:V]->()", [1, 2, 3]),
        ("(a)-[:T]->(x), (y:Q)-[:V]->()", []),
    ],
)
def test_exists_patterns_share_names_as_match_does(reach, patterns, wanted):
    found = reach.cypher(f"MATCH (a:A) WHERE EXISTS {{ {patterns} }} RETURN a.id AS id")
    joined = reach.cypher(f"MATCH (a:A) MATCH {patterns} RETURN DISTINCT a.id AS id")
    assert sorted(r["id"] for r in found) == sorted(r["id"] for r in joined) == wanted
    negated = reach.cypher(f"MATCH (a:A) WHERE NOT EXISTS {{ {patterns} }} RETURN a.id AS id")
    assert sorted(r["id"] for r in negated) == sorted({1, 2, 3} - set(wanted))


@pytest.mark.parametrize(
    "patterns, wanted",
    [
        # The row's relationship, written in the second pattern, must reach
        # the node the first one found.
        ("(a)-[:T]->(x), (x)<-[r]-()", [(1, 1), (2, 2), (3, 3)]),
        ("(a)-[:U]->(x), (x)<-[r]-()", [(3, None)]),
        ("(a)-[t:T]->(x), ()-[r]->(x), (x:P)", [(2, 2), (3, 3)]),
    ],
)
def test_exists_patterns_join_the_rows_relationship(reach, patterns, wanted):
    query = f"MATCH (a:A)-[r]->() WHERE EXISTS {{ {patterns} }} RETURN a.id AS id, r.k AS k"
    joined = f"MATCH (a:A)-[r]->() MATCH {patterns} RETURN DISTINCT a.id AS id, r.k AS k"
    for q in (query, joined):
        assert sorted((row["id"], row["k"]) for row in reach.cypher(q)) == wanted


SHARED = "EXISTS { (a)-[:T]->(x), (x:P) }"


@pytest.mark.parametrize(
    "query, read",
    [
        (f"MATCH (a:A) WHERE {SHARED} RETURN a.id AS id", "id"),
        (f"MATCH (a:A) WITH a WHERE {SHARED} RETURN a.id AS id", "id"),
        (f"MATCH (a:A) WITH a, a.id AS i WHERE {SHARED} RETURN i AS id", "id"),
        (f"MATCH (a:A) RETURN a.id AS id, CASE WHEN {SHARED} THEN 1 ELSE 0 END AS hit", "hit"),
        (
            f"MATCH (a:A) RETURN a.id AS id ORDER BY CASE WHEN {SHARED} THEN 0 ELSE 1 END, a.id"
            " LIMIT 2",
            "id",
        ),
    ],
)
def test_shared_names_wherever_exists_stands(reach, query, read):
    rows = reach.cypher(query)
    if read == "hit":
        assert sorted(r["id"] for r in rows if r["hit"]) == [2, 3]
    else:
        assert sorted(r["id"] for r in rows) == [2, 3]


@pytest.mark.parametrize(
    "query",
    [
        f"MATCH (a:A) SET a.hit = CASE WHEN {SHARED} THEN true ELSE false END",
        f"MATCH (a:A) MERGE (m:Mark {{of: a.id}}) ON CREATE SET a.hit = CASE WHEN {SHARED}"
        " THEN true ELSE false END",
    ],
)
def test_shared_names_in_writes(reach, query):
    reach.cypher(query)
    rows = reach.cypher("MATCH (a:A) RETURN a.id AS id, a.hit AS hit")
    assert sorted((r["id"], r["hit"]) for r in rows) == [(1, False), (2, True), (3, True)]
