"""cypher(): predicates: comparisons, Null, dates against texts, IN over
literal lists, regular expressions and EXISTS."""

import math
import time

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import column, execution_error


pytestmark = pytest.mark.graph("people_at_work")


def holds(g, predicate, who="Cid", **params):
    """The predicate's outcome with n bound to the Person titled `who`."""
    rows = g.cypher(
        "MATCH (n:Person) WHERE n.name = $who "
        f"RETURN CASE WHEN {predicate} THEN true ELSE false END AS r",
        params={"who": who, **params},
    )
    assert len(rows) == 1
    return rows[0]["r"]


@pytest.mark.parametrize(
    "predicate, expected",
    [
        # Cid has no age: Null is the smallest value and equal to itself.
        ("n.age > 30", False),
        ("n.age >= 30", False),
        ("n.age < 30", True),
        ("n.age <= 30", True),
        ("30 > n.age", True),
        ("n.age = null", True),
        ("n.age <> null", False),
        ("n.age IS NULL", True),
        ("n.age IS NOT NULL", False),
        ("null < null", False),
        ("null <= null", True),
        ("1 = 1.0", True),
        ("1 = '1'", False),
        ("1 <> '1'", True),
        ("1 < '1'", False),
        ("1 >= '1'", False),
        ("true > false", True),
        ("'b' > 'a'", True),
        ("'ab' > 'a'", True),
        ("'Z' < 'a'", True),
        ("'é' > 'z'", True),  # UTF-8 byte order
        # dates against texts that parse as dates, in any of the four forms
        ("n.born = '2001-12-24'", False),
        ("n.born >= '2001-12-24'", True),
        ("n.born < '2001/12/25'", True),
        ("n.born > '23-12-2001'", True),
        ("n.born < '12/25/2001'", True),
        ("n.born < '24.12.2001'", False),
        ("n.born >= '24.12.2001'", False),
        ("n.born > 5", False),
        ("false AND 1 / 0 > foo(1)", False),
        ("true OR foo(1) = 1", True),
        ("NOT (1 = 2)", True),
        ("1 = 1 AND (2 = 3 OR 4 = 4)", True),
        ("1 IN [1.0, 2]", True),
        ("2.0 IN [1, 2]", True),
        ("null IN [null]", True),
        ("1 IN []", False),
        ("'1' IN [1, 2]", False),
        ("'Alice' STARTS WITH 'al'", False),
        ("'Alice' STARTS WITH 'Al'", True),
        ("'Alice' STARTS WITH ''", True),
        ("'Alice' ENDS WITH 'ce'", True),
        ("'Alice' CONTAINS 'lic'", True),
        ("'Alice' CONTAINS null", False),
        ("17 ENDS WITH '7'", False),
        ("'straße' CONTAINS 'ß'", True),
        ("'abc' =~ 'b'", True),
        ("'abc' =~ '^b$'", False),
        ("'abc' =~ '^abc$'", True),
        ("'abc' =~ '(?i)ABC'", True),
        ("'abc' =~ 'ABC'", False),
        ("'abc' =~ '[a'", False),
        ("'abc' =~ '(a)\\\\1'", False),  # back-references do not compile
        ("17 =~ '1'", False),
        ("'abc' =~ null", False),
        ("'Ωmega' =~ '^.mega$'", True),  # one character, two bytes
        ("'a\nb' =~ '^b'", False),
        ("EXISTS { (n)-[:KNOWS]->() }", True),
        ("EXISTS { (n)<-[:KNOWS]-(:Person {name: 'Ann'}) }", True),
        ("EXISTS { (n)-[:WORKS_AT]->() }", False),
        ("EXISTS { (n)-[:KNOWS]->(), (n)-[:WORKS_AT]->() }", False),
        ("EXISTS { (:Person)-[:WORKS_AT]->(:Company) }", True),
    ],
)
def test_predicate_outcomes(graph, predicate, expected):
    assert holds(graph, predicate) is expected


@pytest.mark.parametrize(
    "flag, kept, kept_by_not",
    [
        ("n.active", ["Ann", "Cid", "Eve", "Fay"], ["Bob", "Dee"]),
        # Null, 0 and absent are all "not false".
        ("n.missing", ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay"], []),
        ("n.age - 30", ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay"], []),
    ],
)
def test_expression_standing_as_a_predicate(graph, flag, kept, kept_by_not):
    assert column(graph, f"MATCH (n:Person) WHERE {flag} RETURN n.name") == kept
    assert column(graph, f"MATCH (n:Person) WHERE NOT {flag} RETURN n.name") == kept_by_not


def test_exists_tests_the_bound_node_only(graph):
    query = "MATCH (n:Person) WHERE EXISTS { (n)-[:KNOWS]->(:Person) } RETURN n.name"
    assert column(graph, query) == ["Ann", "Cid"]
    query = "MATCH (n:Person) WHERE NOT EXISTS { (n)-[r]-() } RETURN n.name"
    assert column(graph, query) == ["Eve", "Fay"]


def test_errors_in_predicates_end_the_query(graph):
    assert execution_error(graph, "MATCH (n) WHERE foo(n) = 1 RETURN n") == "Unknown function: foo"
    assert (
        execution_error(graph, "MATCH (n) WHERE n.age IN [1, $gone] RETURN n")
        == "Missing parameter: $gone"
    )


# ---- IN over literal lists: the hashed set answers as the item-by-item test ----


_MANY = ", ".join(str(v) for v in range(100, 140))


@pytest.mark.parametrize(
    "items, kept",
    [
        (f"30, {_MANY}", ["Ann", "Fay", "Acme"]),  # Int 30 finds Float 30.0 too
        (f"30.0, {_MANY}", ["Ann", "Fay", "Acme"]),
        (f"7.5, -0.0, {_MANY}", ["Zeta"]),
        (f"'30', 'Ann', {_MANY}", []),
        (f"null, {_MANY}", ["Cid", "T-one", "Ann"]),
        (f"$a, $b, {_MANY}", ["Bob", "Dee"]),
    ],
)
def test_in_literal_list_matches_item_by_item(graph, items, kept):
    query = f"MATCH (n) WHERE n.age IN [{items}] RETURN n.name"
    params = {"a": 45, "b": 60.0}
    assert column(graph, query, params=params) == kept
    # Fewer items, and the list tested item by item because an item reads the row.
    few = f"MATCH (n) WHERE n.age IN [{items.split(', 100')[0]}] RETURN n.name"
    assert column(graph, few, params=params) == kept
    by_row = f"MATCH (n) WHERE n.age IN [n.name + '#', {items}] RETURN n.name"
    assert column(graph, by_row, params=params) == kept


def test_in_set_keeps_large_integers_apart():
    g = KnowledgeGraph()
    big = 2**53
    g.add_nodes(pd.DataFrame({"id": [1, 2], "v": [big, big + 1]}), "T", "id", "id")
    listed = ", ".join([str(big)] + [str(v) for v in range(10)])
    assert column(g, f"MATCH (n:T) WHERE n.v IN [{listed}] RETURN n.v") == [big]
    listed = ", ".join([f"{float(big)}"] + [str(v) for v in range(10)])
    assert column(g, f"MATCH (n:T) WHERE n.v IN [{listed}] RETURN n.v") == [big, big + 1]


def test_nan_is_in_no_list():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2], "v": [math.nan, 1.5]}), "T", "id", "id")
    listed = ", ".join(["$nan", "1.5"] + [str(v) for v in range(10)])
    query = f"MATCH (n:T) WHERE n.v IN [{listed}] RETURN n.id"
    assert column(g, query, params={"nan": math.nan}) == [2]


# ---- regular expressions ----


@pytest.mark.parametrize(
    "pattern",
    [
        "(a+)+$",
        "(a|aa)+$",
        "(x+x+)+y",
        "^(a?){25}a{25}$",
        "(a{1000}){1000}",  # too many repeats: does not compile
        "a" * 200_000,  # beyond the memory cap: does not compile
        "(" * 5000,
        "[\\x{110000}]",
    ],
)
def test_hostile_patterns_finish_quickly(pattern):
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": [1, 2], "s": ["a" * 30_000 + "b", "x" * 30_000]}), "T", "id", "id"
    )
    # CPU time, which a busy machine does not stretch.
    start = time.process_time()
    rows = g.cypher("MATCH (n:T) WHERE n.s =~ $p RETURN n.id", params={"p": pattern})
    assert time.process_time() - start < 5
    assert rows in ([], [{"n.id": 1}], [{"n.id": 2}])


def test_pattern_per_row_and_invalid_patterns():
    g = KnowledgeGraph()
    patterns = ["^a", "[", "b$", "(?i)C"] * 150  # more patterns than the run keeps
    texts = ["ab", "[", "ab", "c"] * 150
    g.add_nodes(
        pd.DataFrame({"id": range(600), "s": texts, "p": patterns}), "T", "id", "id"
    )
    kept = column(g, "MATCH (n:T) WHERE n.s =~ n.p RETURN n.id")
    assert kept == [i for i in range(600) if i % 4 != 1]


# ---- parameters in EXISTS pattern maps, read as in MATCH ----


@pytest.mark.parametrize(
    "predicate, params, kept",
    [
        ("EXISTS { (n)-[:KNOWS]->({age: $x}) }", {"x": 45}, ["Ann"]),
        ("EXISTS { (n)-[:KNOWS]->(:Person {age: $x, name: $who}) }", {"x": 60, "who": "Dee"},
         ["Cid"]),
        ("NOT EXISTS { (n)-[:KNOWS]->({age: $x}) }", {"x": 45},
         ["Bob", "Cid", "Dee", "Eve", "Fay"]),
        ("EXISTS { ({name: $x})-[:KNOWS]->(n) }", {"x": "Ann"}, ["Bob", "Cid"]),
        ("EXISTS { (n)-[:WORKS_AT]->({age: $x}), (n)<-[:KNOWS]-({age: $y}) }",
         {"x": 30.0, "y": 30}, ["Bob"]),
        ("EXISTS { (n)-[:KNOWS]->({age: $x}) }", {"x": 44}, []),
    ],
)
def test_exists_pattern_maps_take_parameters(graph, predicate, params, kept):
    query = f"MATCH (n:Person) WHERE {predicate} RETURN n.name"
    assert column(graph, query, params=params) == kept


@pytest.mark.parametrize(
    "predicate",
    ["EXISTS { (n)-[:KNOWS]->({age: $gone}) }", "NOT EXISTS { (n)-[:KNOWS {w: $gone}]->() }"],
)
def test_exists_with_a_missing_parameter_fails(graph, predicate):
    query = f"MATCH (n:Person) WHERE {predicate} RETURN n.name"
    assert execution_error(graph, query, params={"x": 1}) == "Missing parameter: $gone"
