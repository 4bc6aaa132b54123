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
    # A grouping variable the pattern binds: the clauses run as written.
    ("MATCH (p)", "(q)-[:KNOWS]->(p)", "q, count(p) AS c", "q.name, c", False),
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


def knows_count(name, keys="p"):
    return (f"MATCH (p:Person {{name: '{name}'}}) OPTIONAL MATCH (p)-[:KNOWS]->(f) "
            f"WITH {keys}, count(*) AS c RETURN p.name AS name, c")


# Dee and Émile know no one: their fused count(*) is 0; grouped by f too, the
# count is of rows, 1.
BRANCHES = [knows_count("Dee"), knows_count("Ann"), knows_count("Émile"),
            knows_count("Dee", "p, f")]


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("union", ["UNION", "UNION ALL"])
@pytest.mark.parametrize("first", range(len(BRANCHES)))
def test_each_union_branch_counts_as_it_does_alone(graph, union, first):
    branches = BRANCHES[first:] + BRANCHES[:first]
    alone = [row for branch in branches for row in graph.cypher(branch)]
    assert [r["c"] for r in alone] == [{"Dee": 0, "Ann": 2, "Émile": 0}[r["name"]]
                                       if "p, f" not in branch else 1
                                       for branch, r in zip(branches, alone)]
    assert graph.cypher(f" {union} ".join(branches)) == alone


@pytest.mark.graph("people_and_robot")
def test_explain_counts_the_fused_steps_of_every_branch(graph):
    plan = graph.cypher("EXPLAIN " + " UNION ALL ".join(BRANCHES))
    assert plan.splitlines()[-1] == "Optimizations: optional_match_fusion=3"


DEE = "MATCH (p:Person {name: 'Dee'})"


# EXPLAIN shows the fused step exactly where count(*) counts Dee's matches
# (0) rather than her row (1): where every grouping variable of the pattern
# is one the rows already hold.
@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize(
    "before, keys, fuses",
    [
        (DEE, "p", True),
        (DEE, "p AS who", True),
        (DEE + " WITH p", "p", True),
        (DEE, "p, c", False),
        (DEE, "c, p", False),
        (DEE, "c", False),
        (DEE, "p.name AS name", False),
        (DEE + ", (c:Person {name: 'Ann'})", "p, c", True),
        (DEE + ", (c:Person {name: 'Ann'}) WITH p, c, count(*) AS k", "p, c", True),
        (DEE + ", (c:Person {name: 'Ann'}) WITH p, count(*) AS k", "p, c", False),
        ("UNWIND [1] AS k " + DEE, "k, p", True),
    ],
)
def test_explain_shows_the_fused_step_where_the_run_counts_matches(graph, before, keys, fuses):
    query = f"{before} OPTIONAL MATCH (p)-[:KNOWS]->(c) WITH {keys}, count(*) AS n RETURN n"
    plan = graph.cypher("EXPLAIN " + query)
    assert ("FusedOptionalMatchAggregate" in plan) == ("optional_match_fusion=1" in plan) == fuses
    assert graph.cypher(query) == [{"n": 0 if fuses else 1}]


# ---- a variable OPTIONAL MATCH left null stays null ----


# After it, every Person `a` and its KNOWS edge `r` to `b`: (Ann, Bob),
# (Ann, Cid), (Bob, Cid), (Cid, Dee), and Dee and Émile with r and b null.
KNOWN = "MATCH (a:Person) OPTIONAL MATCH (a)-[r:KNOWS]->(b) "
ABC = "RETURN a.name, b.name, c.name"
LIKED_BY_B = [("Ann", "Bob", "Dee"), ("Ann", "Cid", "Ann"), ("Bob", "Cid", "Ann")]
UNMATCHED = [("Cid", "Dee", None), ("Dee", None, None), ("Émile", None, None)]

NULL_VARIABLE_CASES = [
    # A later OPTIONAL MATCH keeps the row, its own variables null; a MATCH
    # drops it. With a WITH in between.
    ("OPTIONAL MATCH (b)-[:LIKES]->(c) " + ABC, LIKED_BY_B + UNMATCHED),
    ("MATCH (b)-[:LIKES]->(c) " + ABC, LIKED_BY_B),
    ("WITH a, b OPTIONAL MATCH (b)-[:LIKES]->(c) " + ABC, LIKED_BY_B + UNMATCHED),
    ("WITH a, b MATCH (b)-[:LIKES]->(c) " + ABC, LIKED_BY_B),
    ("WITH DISTINCT a, b MATCH (c)-[:LIKES]->(b) " + ABC, [("Cid", "Dee", "Bob")]),
    ("OPTIONAL MATCH (b)-[:KNOWS*1..2]->(c) WHERE c.name = 'Dee' " + ABC,
     [("Ann", "Bob", "Dee"), ("Ann", "Cid", "Dee"), ("Bob", "Cid", "Dee")]),
    ("OPTIONAL MATCH (b)-[:LIKES]->(c) OPTIONAL MATCH (c)-[:KNOWS]->(d) "
     "RETURN a.name, c.name, d.name",
     [("Ann", "Dee", None), ("Ann", "Ann", "Bob"), ("Ann", "Ann", "Cid"), ("Bob", "Ann", "Bob"),
      ("Bob", "Ann", "Cid"), ("Cid", None, None), ("Dee", None, None), ("Émile", None, None)]),
    ("MATCH (c:Person {name: 'Ann'}) OPTIONAL MATCH (b)-[:LIKES]->(c) " + ABC,
     [("Ann", "Bob", "Ann"), ("Ann", "Cid", "Ann"), ("Bob", "Cid", "Ann"), ("Cid", "Dee", "Ann"),
      ("Dee", None, "Ann"), ("Émile", None, "Ann")]),
    # Counts and aggregates after it, also the OPTIONAL MATCH + count the
    # planner fuses (grouped by a bound and by a null variable).
    ("OPTIONAL MATCH (b)-[:LIKES]->(c) RETURN count(c)", [(3,)]),
    ("MATCH (b)-[:LIKES]->(c) RETURN count(*)", [(3,)]),
    ("OPTIONAL MATCH (b)-[:LIKES]->(c) RETURN a.name, count(c)",
     [("Ann", 2), ("Bob", 1), ("Cid", 0), ("Dee", 0), ("Émile", 0)]),
    ("OPTIONAL MATCH (b)-[:LIKES]->(c) WITH a, count(c) AS n RETURN a.name, n",
     [("Ann", 2), ("Bob", 1), ("Cid", 0), ("Dee", 0), ("Émile", 0)]),
    ("OPTIONAL MATCH (c)-[:LIKES]->(b) WITH a, count(c) AS n RETURN a.name, n",
     [("Ann", 0), ("Bob", 0), ("Cid", 1), ("Dee", 0), ("Émile", 0)]),
    ("OPTIONAL MATCH (b)-[:LIKES]->(c) WITH b, count(c) AS n RETURN b.name, n",
     [("Bob", 1), ("Cid", 2), ("Dee", 0), (None, 0)]),
    # EXISTS and shortestPath through it find nothing.
    ("WITH a, b WHERE EXISTS { (b)-[:LIKES]->() } RETURN a.name, b.name",
     [("Ann", "Bob"), ("Ann", "Cid"), ("Bob", "Cid")]),
    ("WITH a, b WHERE NOT EXISTS { (b)-[:LIKES]->() } RETURN a.name, b.name",
     [("Cid", "Dee"), ("Dee", None), ("Émile", None)]),
    ("WHERE NOT EXISTS { (b)-[:LIKES]->() } RETURN a.name, b.name",
     [("Cid", "Dee"), ("Dee", None), ("Émile", None)]),
    ("RETURN a.name, CASE WHEN EXISTS { (b)-[:LIKES]->() } THEN 1 ELSE 0 END",
     [("Ann", 1), ("Ann", 1), ("Bob", 1), ("Cid", 0), ("Dee", 0), ("Émile", 0)]),
    ("MATCH p = shortestPath((b)-[:KNOWS*..3]->(c:Person {name: 'Dee'})) "
     "RETURN a.name, b.name, length(p)",
     [("Ann", "Bob", 2), ("Ann", "Cid", 1), ("Bob", "Cid", 1)]),
    ("OPTIONAL MATCH p = shortestPath((b)-[:KNOWS*..3]->(c:Person {name: 'Dee'})) "
     "RETURN a.name, b.name, length(p)",
     [("Ann", "Bob", 2), ("Ann", "Cid", 1), ("Bob", "Cid", 1), ("Cid", "Dee", None),
      ("Dee", None, None), ("Émile", None, None)]),
    # A relationship variable left null, and the end of a path left null.
    ("OPTIONAL MATCH (x)-[r]->(y) RETURN a.name, x.name, y.name",
     [("Ann", "Ann", "Bob"), ("Ann", "Ann", "Cid"), ("Bob", "Bob", "Cid"), ("Cid", "Cid", "Dee"),
      ("Dee", None, None), ("Émile", None, None)]),
    ("WITH a, r MATCH ()-[r]->(y) RETURN a.name, y.name",
     [("Ann", "Bob"), ("Ann", "Cid"), ("Bob", "Cid"), ("Cid", "Dee")]),
    ("OPTIONAL MATCH p = (a)-[:LIKES]->(c) MATCH (c)-[:KNOWS]->(d) "
     "RETURN a.name, c.name, d.name", [("Cid", "Ann", "Bob"), ("Cid", "Ann", "Cid")]),
]


def _sorted_rows(rows):
    return sorted((tuple(row.values()) for row in rows), key=repr)


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("rest, expected", NULL_VARIABLE_CASES)
def test_variable_left_null_stays_null(graph, rest, expected):
    assert _sorted_rows(graph.cypher(KNOWN + rest)) == sorted(expected, key=repr)


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("clause", ["MATCH", "OPTIONAL MATCH"])
def test_variable_passed_on_under_another_name_is_a_value(graph, clause):
    # `WITH b AS x` passes b's title (here null) on, not b: the pattern is
    # refused before it runs rather than read as a new node.
    query = KNOWN + f"WITH a, b AS x WHERE x IS NULL {clause} (x)-[:LIKES]->(c) RETURN a.name, c.name"
    with pytest.raises(RuntimeError, match=r"^Cypher execution error: Variable `x` holds a value"):
        graph.cypher(query)


@pytest.mark.graph("people_and_robot")
def test_variable_left_null_reads_as_null(graph):
    rows = graph.cypher(
        KNOWN + "WITH a, b, r WHERE a.name = 'Dee' "
        "RETURN b, b.name, r, count(b), count(r), count(*)")
    assert rows == [{"b": None, "b.name": None, "r": None, "count(b)": 0, "count(r)": 0,
                     "count(*)": 1}]


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("write", [
    "CREATE (b)-[:LIKES]->(:Person {name: 'New'})",
    "CREATE (a)-[:LIKES]->(b)",
    "CREATE (b)",
    "MERGE (a)-[:LIKES]->(b)",
    "MERGE (b)",
])
def test_create_or_merge_through_a_null_variable_fails(graph, write):
    with pytest.raises(RuntimeError, match="'b': it is null"):
        graph.cypher(KNOWN + "WITH a, b WHERE a.name = 'Dee' " + write)
    assert graph.cypher("MATCH (n) RETURN count(n) AS n") == [{"n": 6}]
    assert graph.cypher("MATCH ()-[e:LIKES]->() RETURN count(e) AS n") == [{"n": 2}]


# ---- named paths of an OPTIONAL MATCH ----


# Every Person `a` and its KNOWS walks `p` of one or two hops to `b`: Ann to
# Bob, Cid, Bob-Cid and Cid-Dee; Bob to Cid and Cid-Dee; Cid to Dee; none
# for Dee and Émile.
WALKS = "MATCH (a:Person) OPTIONAL MATCH p = (a)-[:KNOWS*1..2]->(b) "
# Every Person `a` and its one shortest KNOWS path `p` to `d`, Dee: Ann's and
# Bob's through Cid, Cid's straight; none for Dee herself and Émile.
TO_DEE = ("MATCH (a:Person) "
          "OPTIONAL MATCH p = shortestPath((a)-[:KNOWS*..3]->(d:Person {name: 'Dee'})) ")
# The KNOWS targets of Persons: Bob, Cid twice, Dee.
KNOWN_ONES = "MATCH (x:Person)-[:KNOWS]->(a) "
WALK_COUNTS = [("Ann", 4), ("Bob", 2), ("Cid", 1), ("Dee", 0), ("Émile", 0)]
TO_DEE_LENGTHS = [("Ann", 2), ("Bob", 2), ("Cid", 1), ("Dee", None), ("Émile", None)]

OPTIONAL_PATH_CASES = [
    # Found paths, and the rows found none for with the path null.
    (WALKS + "RETURN a.name, length(p), nodes(p)",
     [("Ann", 1, ["Ann", "Bob"]), ("Ann", 1, ["Ann", "Cid"]), ("Ann", 2, ["Ann", "Bob", "Cid"]),
      ("Ann", 2, ["Ann", "Cid", "Dee"]), ("Bob", 1, ["Bob", "Cid"]),
      ("Bob", 2, ["Bob", "Cid", "Dee"]), ("Cid", 1, ["Cid", "Dee"]), ("Dee", None, None),
      ("Émile", None, None)]),
    (WALKS + "RETURN a.name, count(p)", WALK_COUNTS),
    (WALKS + "WITH a, count(p) AS n RETURN a.name, n", WALK_COUNTS),
    # One row per shortest path, not per walk.
    (TO_DEE + "RETURN a.name, d.name, length(p), nodes(p)",
     [("Ann", "Dee", 2, ["Ann", "Cid", "Dee"]), ("Bob", "Dee", 2, ["Bob", "Cid", "Dee"]),
      ("Cid", "Dee", 1, ["Cid", "Dee"]), ("Dee", None, None, None),
      ("Émile", None, None, None)]),
    (TO_DEE + "RETURN count(p), count(*)", [(3, 5)]),
    # Paths as values: the same path from two incoming rows is one.
    (KNOWN_ONES + "OPTIONAL MATCH p = (a)-[:KNOWS*1..2]->(b) "
     "WITH DISTINCT p RETURN length(p), nodes(p)",
     [(1, ["Bob", "Cid"]), (2, ["Bob", "Cid", "Dee"]), (1, ["Cid", "Dee"]), (None, None)]),
    (KNOWN_ONES + "OPTIONAL MATCH p = shortestPath((a)-[:KNOWS*..3]->(:Person {name: 'Dee'})) "
     "RETURN count(DISTINCT p), count(p), count(*)", [(2, 3, 4)]),
    # After a WITH, and passed on by one.
    ("MATCH (a:Person) WITH a WHERE a.age < 50 OPTIONAL MATCH p = (a)-[:KNOWS*2]->(b) "
     "RETURN a.name, b.name, length(p)",
     [("Ann", "Cid", 2), ("Ann", "Dee", 2), ("Bob", "Dee", 2), ("Cid", None, None),
      ("Émile", None, None)]),
    (TO_DEE + "WITH a, p RETURN a.name, length(p)", TO_DEE_LENGTHS),
    (WALKS + "WITH a, p WHERE length(p) IS NULL RETURN a.name", [("Dee",), ("Émile",)]),
    # A later pattern through the other new variables: the path stays null
    # where they are held null, and a MATCH does not bind them again.
    (WALKS + "OPTIONAL MATCH (b)-[:LIKES]->(c) RETURN a.name, b.name, c.name, length(p)",
     [("Ann", "Bob", "Dee", 1), ("Ann", "Cid", "Ann", 1), ("Ann", "Cid", "Ann", 2),
      ("Ann", "Dee", None, 2), ("Bob", "Cid", "Ann", 1), ("Bob", "Dee", None, 2),
      ("Cid", "Dee", None, 1), ("Dee", None, None, None), ("Émile", None, None, None)]),
    (WALKS + "MATCH (b)-[:LIKES]->(c) RETURN a.name, b.name, c.name, length(p)",
     [("Ann", "Bob", "Dee", 1), ("Ann", "Cid", "Ann", 1), ("Ann", "Cid", "Ann", 2),
      ("Bob", "Cid", "Ann", 1)]),
    (TO_DEE + "MATCH (d)<-[:LIKES]-(x) RETURN a.name, x.name, length(p)",
     [("Ann", "Bob", 2), ("Bob", "Bob", 2), ("Cid", "Bob", 1)]),
]


def _path_rows(rows):
    """The rows as sorted tuples, a list of nodes read as their titles."""
    def cell(value):
        return [node["title"] for node in value] if isinstance(value, list) else value
    return sorted((tuple(cell(value) for value in row.values()) for row in rows), key=repr)


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("query, expected", OPTIONAL_PATH_CASES)
def test_optional_match_binds_its_path(graph, query, expected):
    assert _path_rows(graph.cypher(query)) == sorted(expected, key=repr)


# Each writes what the OPTIONAL MATCH found, run before the write or after
# one; the Logs or Persons are read back, or the query's own rows.
WRITING_PATH_CASES = [
    (TO_DEE + "CREATE (:Log {who: a.name, n: length(p)})",
     "MATCH (l:Log) RETURN l.who, l.n", TO_DEE_LENGTHS),
    (TO_DEE + "SET a.hops = length(p)", "MATCH (a:Person) RETURN a.name, a.hops",
     TO_DEE_LENGTHS),
    (WALKS + "WITH a, count(p) AS n SET a.walks = n", "MATCH (a:Person) RETURN a.name, a.walks",
     WALK_COUNTS),
    # The OPTIONAL MATCH sees the edge written before it.
    ("MATCH (a:Person {name: 'Dee'}), (e:Person {name: 'Émile'}) CREATE (e)-[:KNOWS]->(a) "
     "WITH e OPTIONAL MATCH p = shortestPath((e)-[:KNOWS*..3]->(d:Person {name: 'Dee'})) "
     "CREATE (:Log {who: e.name, n: length(p)})",
     "MATCH (l:Log) RETURN l.who, l.n", [("Émile", 1)]),
    ("MATCH (a:Person {name: 'Dee'}) CREATE (a)-[:KNOWS]->(:Person {name: 'Gus'}) "
     "WITH a OPTIONAL MATCH p = (a)-[:KNOWS*1..2]->(b) RETURN b.name, length(p)",
     None, [("Gus", 1)]),
]


@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("write, read, expected", WRITING_PATH_CASES)
def test_optional_match_binds_its_path_around_writes(graph, write, read, expected):
    written = graph.cypher(write)
    rows = graph.cypher(read) if read else written["rows"]
    assert _path_rows(rows) == sorted(expected, key=repr)


# MATCH and OPTIONAL MATCH find the same paths in the same rows; only the
# Persons MATCH finds none for are added, their path null.
@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("pattern", [
    "p = (a)-[:KNOWS*1..2]->(b)",
    "p = (a)-[r:KNOWS*1..3]-(b)",
    "p = (b)-[*2..3]->(a)",
    "p = (a)-[:KNOWS*1..2]->(b)-[:LIKES]->(c)",
    "p = shortestPath((a)-[:KNOWS*..3]->(b:Person))",
    "p = shortestPath((a)-[*..3]-(b {name: 'Rob'}))",
    "p = shortestPath((a)<-[:KNOWS*2..3]-(b))",
])
def test_optional_match_finds_the_paths_match_finds(graph, pattern):
    tail = "RETURN a.name, b.name, length(p), nodes(p)"
    found = graph.cypher(f"MATCH (a:Person) MATCH {pattern} {tail}")
    rows = graph.cypher(f"MATCH (a:Person) OPTIONAL MATCH {pattern} {tail}")
    assert [row for row in rows if row["length(p)"] is not None] == found
    starts = {row["a.name"] for row in found}
    assert [row for row in rows if row["length(p)"] is None] == [
        {"a.name": name, "b.name": None, "length(p)": None, "nodes(p)": None}
        for name in ["Ann", "Bob", "Cid", "Dee", "Émile"] if name not in starts]


# A named path without a variable-length relationship is not bound, under
# MATCH as under OPTIONAL MATCH, also where a later pattern holds the
# OPTIONAL MATCH's unmatched variables null.
@pytest.mark.graph("people_and_robot")
@pytest.mark.parametrize("clause", ["MATCH", "OPTIONAL MATCH"])
@pytest.mark.parametrize("later", ["", "OPTIONAL MATCH (b)-[:LIKES]->(c) "])
def test_fixed_length_named_path_stays_unbound(graph, clause, later):
    rows = graph.cypher(
        f"MATCH (a:Person) WHERE a.name IN ['Bob', 'Dee'] {clause} p = (a)-[:KNOWS]->(b) "
        f"{later}RETURN a.name, b.name, length(p), count(p)")
    found = [("Bob", "Cid", None, 0)]
    assert _path_rows(rows) == found + ([("Dee", None, None, 0)] if clause != "MATCH" else [])
