"""cypher(): OPTIONAL MATCH: joins, rows passed on unmatched, and the
OPTIONAL MATCH + count the planner fuses into one clause."""

import pytest


pytestmark = pytest.mark.graph("people")


def test_optional_match_joins_and_passes_unmatched_rows(graph):
    rows = graph.cypher(
        "MATCH (p:Person) WHERE p.age >= 45 "
        "OPTIONAL MATCH (p)-[:KNOWS]->(f), (f)-[:LIKES]->(g) RETURN p.name, f.name, g.name"
    )
    assert rows == [
        {"p.name": "Bob", "f.name": "Bob", "g.name": "Dee"},
        {"p.name": "Dee", "f.name": None, "g.name": None},
    ]


def test_optional_match_with_count(graph):
    rows = graph.cypher(
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(f) "
        "WITH p, count(f) AS friends RETURN p.name, friends"
    )
    assert [(r["p.name"], r["friends"]) for r in rows] == [
        ("Ann", 2), ("Bob", 1), ("Cid", 2), ("Dee", 0), ("Eve", 0), ("Eve", 0)]


# ---- the fused OPTIONAL MATCH + count ----


# Each case runs twice: as written, where the planner fuses the OPTIONAL MATCH
# with the counting WITH (or decides not to), and with a row-keeping WITH in
# between, which prevents the fusion. Both must give the same rows.
FUSION_CASES = [
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f:Robot)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p:Robot)-[:KNOWS]->(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p:Person)-[:KNOWS]->(f:Person)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)<-[:KNOWS]-(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(f)-[:KNOWS]->(p)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(f:Robot)-[:KNOWS]->(p:Person)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)<-[:LIKES]-(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[]->(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:MISSING]->(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]-(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS*1..2]->(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f)-[:KNOWS]->(g)", "p, count(g) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f), (f)-[:LIKES]->(g)", "p, count(g) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "p, count(p) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[r:KNOWS]->(f)", "p, count(r) AS c", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "count(f) AS c", "c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "DISTINCT p, count(f) AS c WHERE c > 0", "p.name, c", True),
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "p AS who, count(f) AS c", "who, p.name, c", True),
    # Incoming rows that share their grouping variable are one group.
    ("MATCH (x)-[:KNOWS]->(p)", "(p)-[:KNOWS]->(f)", "p, count(f) AS c", "p.name, c", True),
    ("MATCH (x)-[:KNOWS]->(p)", "(p)-[:KNOWS]->(f)", "count(f) AS c", "c", True),
    ("MATCH (p)-[:KNOWS]->(x)", "(p)-[:KNOWS]->(f)", "p, x, count(f) AS c", "p.name, x.name, c",
     True),
    # A grouping variable the pattern binds: the clauses run unfused.
    ("MATCH (p)", "(q)-[:KNOWS]->(p)", "q, count(p) AS c", "q.name, c", True),
    ("MATCH (p:Missing)", "(p)-[:KNOWS]->(f)", "p, count(f) AS c", "c", True),
    ("MATCH (p:Missing)", "(p)-[:KNOWS]->(f)", "count(f) AS c", "c", True),
    # Not fused by the planner.
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "p, count(DISTINCT f) AS c", "p.name, c", False),
    ("MATCH (p)", "(p)-[r:KNOWS]->(f)", "r, count(f) AS c", "c", False),
    ("MATCH (p)", "(p)-[:KNOWS]->(f)", "p, count(f.age) AS c", "p.name, c", False),
]


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("before, pattern, items, returned, fuses", FUSION_CASES)
def test_fused_count_equals_unfused_clauses(graph, before, pattern, items, returned, fuses):
    fused = f"{before} OPTIONAL MATCH {pattern} WITH {items} RETURN {returned}"
    unfused = f"{before} OPTIONAL MATCH {pattern} WITH 0 AS zz WITH {items} RETURN {returned}"
    plan = graph.cypher("EXPLAIN " + fused)
    assert ("FusedOptionalMatchAggregate" in plan) == fuses, plan
    assert "FusedOptionalMatchAggregate" not in graph.cypher("EXPLAIN " + unfused)
    assert graph.cypher(fused) == graph.cypher(unfused)


@pytest.mark.graph("people_and_robot")
def test_fused_count_star_counts_matches(graph):
    rows = graph.cypher(
        "MATCH (p) OPTIONAL MATCH (p)-[:KNOWS]->(f) WITH p, count(*) AS c, count(f) AS d "
        "RETURN p.name, c, d"
    )
    assert [(r["p.name"], r["c"], r["d"]) for r in rows] == [
        ("Ann", 2, 2), ("Bob", 1, 1), ("Cid", 1, 1), ("Dee", 0, 0), ("Émile", 0, 0),
        ("Rob", 1, 1)]


@pytest.mark.graph("people_and_robot")
def test_fused_count_tests_the_bound_ends_label(graph):
    # Rob's KNOWS edge does not count when the bound end must be a Person,
    # whether the edge list is walked or the matcher runs.
    for pattern in ["(p:Person)-[:KNOWS]->(f)", "(p:Person)-[:KNOWS {}]->(f)"]:
        rows = graph.cypher(
            f"MATCH (p) OPTIONAL MATCH {pattern} WITH p, count(f) AS c RETURN p.name, c")
        assert {r["p.name"]: r["c"] for r in rows}["Rob"] == 0, pattern
        assert {r["p.name"]: r["c"] for r in rows}["Ann"] == 2, pattern


@pytest.mark.graph("people_and_robot")
def test_fused_count_keeps_bindings_for_later_clauses(graph):
    rows = graph.cypher(
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(f) WITH p, count(f) AS c "
        "MATCH (p)-[:LIKES]->(q) RETURN p.name, c, q.name"
    )
    assert rows == [{"p.name": "Bob", "c": 1, "q.name": "Dee"},
                    {"p.name": "Cid", "c": 1, "q.name": "Ann"}]
