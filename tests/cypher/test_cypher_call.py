"""cypher(): its arguments, parameters and the Python shapes of its results."""

import numpy as np
import pandas as pd
import pytest

from cypher_checks import execution_error


pytestmark = pytest.mark.graph("people")


# ---- entry, arguments and result shapes ----


def test_rows_are_dicts_in_column_order(graph):
    rows = graph.cypher("MATCH (n:Person {name: 'Ann'}) RETURN n.age AS age, n.name, n")
    assert rows == [{"age": 30, "n.name": "Ann", "n": "Ann"}]
    assert list(rows[0]) == ["age", "n.name", "n"]


def test_to_df_and_empty_frame_keep_columns(graph):
    df = graph.cypher("MATCH (n:Person) WHERE n.age > 40 RETURN n.name AS name, n.age", to_df=True)
    assert list(df.columns) == ["name", "n.age"]
    assert df["name"].tolist() == ["Bob", "Dee"]
    empty = graph.cypher("MATCH (n:Missing) RETURN n.name AS name", to_df=np.bool_(True))
    assert isinstance(empty, pd.DataFrame) and list(empty.columns) == ["name"] and len(empty) == 0


@pytest.mark.parametrize(
    "query",
    [
        "MATCH (n:Person) RETURN n.id AS id, n.age AS age, n.age / 2 AS half, true AS yes",
        "MATCH (n:Person) RETURN n.city AS city, n.missing AS missing, n.age AS age",
        "MATCH (n:Person) WHERE n.age > 40 RETURN n.age AS age, n.city AS city",
        "MATCH (a)-[k:KNOWS]->(b) RETURN k.since AS since, b AS b, [a.age] AS ages",
    ],
)
def test_to_df_columns_match_a_frame_of_the_rows(graph, query):
    rows = graph.cypher(query)
    df = graph.cypher(query, to_df=True)
    pd.testing.assert_frame_equal(df, pd.DataFrame(rows, columns=list(rows[0])))


def test_explain_returns_plan_text(graph):
    text = graph.cypher("EXPLAIN MATCH (n) RETURN n", to_df=True)
    assert isinstance(text, str) and text.startswith("Query Plan:")


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({"query": 5}, "query"),
        ({"query": "RETURN 1 AS x", "to_df": None}, "to_df"),
        ({"query": "RETURN 1 AS x", "to_df": 1}, "to_df"),
        ({"query": "RETURN 1 AS x", "params": [("a", 1)]}, "params"),
    ],
)
def test_bad_arguments_name_the_argument(graph, kwargs, name):
    with pytest.raises(TypeError, match=name):
        graph.cypher(**kwargs)


def test_syntax_error_wins_over_bad_parameter_key(graph):
    with pytest.raises(ValueError, match=r"^Cypher syntax error: "):
        graph.cypher("MATCH (n RETURN n", params={1: 2})
    with pytest.raises(TypeError):
        graph.cypher("RETURN 1 AS x", params={1: 2})


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n) RETURN $missing", "Missing parameter: $missing"),
        ("RETURN foo(1) AS x", "Unknown function: foo"),
        ("RETURN [1, 2]['1'] AS x", 'Index must be an integer, got String("1")'),
        ("MATCH (a) RETURN a UNION CREATE (b:X) RETURN b", None),
        ("MATCH p = shortestPath((a)) RETURN p",
         "shortestPath requires a pattern like (a)-[:REL*..N]->(b)"),
    ],
)
def test_execution_errors(graph, query, message):
    with pytest.raises(RuntimeError, match=r"^Cypher execution error: ") as err:
        graph.cypher(query)
    if message:
        assert str(err.value) == "Cypher execution error: " + message


def test_last_mutation_stats_is_none_without_mutations(graph):
    graph.cypher("MATCH (n) RETURN n")
    assert graph.last_mutation_stats is None


def test_query_without_return_shows_bindings(graph):
    rows = graph.cypher("MATCH (a:Person {name: 'Bob'})-[r]->(b)")
    assert rows == [{"a": "Bob", "b": "Dee", "r": None}, {"a": "Bob", "b": "Bob", "r": None}]


# ---- parameters ----


@pytest.mark.parametrize(
    "value, expected",
    [
        (None, None),
        (True, True),
        (7, 7),
        (2**70, float(2**70)),
        (2.5, 2.5),
        ("héllo ✓", "héllo ✓"),
        ([1, "a,b", None, True, 'q"uote'], [1, "a,b", None, True, 'q"uote']),
        ((1, 2.5), [1, 2.5]),
        ([], []),
    ],
)
def test_parameter_values(graph, value, expected):
    assert graph.cypher("RETURN $p AS p", params={"p": value}) == [{"p": expected}]


@pytest.mark.parametrize("value", [{"a": 1}, [[1, 2]], object(), {1, 2}])
def test_unconvertible_parameter_names_it(graph, value):
    with pytest.raises(TypeError, match="'bad'"):
        graph.cypher("RETURN $bad AS x", params={"bad": value})


# A parameter the call did not pass fails the query before anything runs,
# wherever the query names it: in a pattern map it would otherwise match
# nothing, and where no row reaches it would never be looked up.
@pytest.mark.parametrize(
    "query",
    [
        "MATCH (n:Person {name: $x}) RETURN n.name",
        "OPTIONAL MATCH (n:Person {name: $x}) RETURN n.name",
        "MATCH (n:Person) OPTIONAL MATCH (n)-[:KNOWS]->(m {name: $x}) RETURN n.name, m.name",
        "MATCH (n:Person {name: $x}) DETACH DELETE n",
        "MATCH (n:Person) WHERE n.age > 100 AND EXISTS { (n)-[:KNOWS]->({name: $x}) } "
        "RETURN n.name",
        "MATCH (n:Person) WHERE n.age > 100 RETURN $x AS v",
        "MATCH (n:Person) WHERE n.age > 100 WITH n, $x AS v RETURN v",
        "RETURN CASE WHEN false THEN $x ELSE 1 END AS v",
        "MATCH (n:Person) WHERE n.age > 100 RETURN n.name SKIP $x",
        "MATCH (n:Person) WHERE n.age > 100 RETURN n.name LIMIT $x",
        "CREATE (a:T {v: 1}) WITH a WHERE a.v > 5 CREATE (b:T {v: $x})",
        "CREATE (a:T {v: 1}) CREATE (b:T {v: $x})",
        "MATCH (n:Person) WHERE n.age > 100 MERGE (m:T {v: $x})",
        "MERGE (m:T {v: 1}) ON CREATE SET m.w = 2 ON MATCH SET m.w = $x",
        "MATCH (n:Person) SET n.age = 1 WITH n WHERE n.age > 5 SET n.city = $x",
        "MATCH (n:Person {name: 'Dee'}) DETACH DELETE n WITH count(*) AS c WHERE c > 5 "
        "RETURN $x AS v",
        "MATCH (n:Person {name: 'Ann'}) REMOVE n.city WITH n WHERE n.age > 100 "
        "RETURN $x AS v",
        "RETURN 1 AS v UNION MATCH (n:Person {name: $x}) RETURN n.age AS v",
        "MATCH (n:Person {name: 'Ann'}) SET n.age = 1 RETURN n.age AS v "
        "UNION ALL RETURN $x AS v",
        "MATCH (n:Person) WHERE n.age > 100 MATCH p = shortestPath((n)-[*]->(m {name: $x})) "
        "RETURN p",
    ],
)
def test_missing_parameter_fails_before_anything_runs(graph, query):
    graph.cypher("MATCH (n:Person {name: 'Bob'}) SET n.city = 'Bergen'")
    stats_before = graph.last_mutation_stats
    state = [
        "MATCH (n) RETURN n.id AS id, n.name AS name, n.age AS age, n.city AS city ORDER BY id",
        "MATCH (a)-[r]->(b) RETURN a.id, type(r) AS t, b.id ORDER BY a.id, b.id, t",
    ]
    before = [graph.cypher(q) for q in state]
    assert execution_error(graph, query, params={"unused": 1}) == "Missing parameter: $x"
    assert [graph.cypher(q) for q in state] == before
    assert graph.last_mutation_stats == stats_before


@pytest.mark.parametrize(
    "params, missing",
    [({}, "$y"), ({"y": "Ann"}, "$x"), ({"x": 1}, "$y"), ({"y": None}, "$x")],
)
def test_first_missing_parameter_in_query_order_is_named(graph, params, missing):
    query = "MATCH (n:Person {name: $y}) WHERE n.age > $x RETURN n.name, $y AS y, $x AS x"
    assert execution_error(graph, query, params=params) == "Missing parameter: " + missing


def test_parameter_passed_as_none_is_null_and_explain_needs_none(graph):
    assert graph.cypher("MATCH (n:Person {name: $x}) RETURN n.name", params={"x": None}) == []
    assert graph.cypher("RETURN $x AS v", params={"x": None}) == [{"v": None}]
    plan = graph.cypher("EXPLAIN MATCH (n:Person {name: $x}) RETURN n.name, $y AS y")
    assert isinstance(plan, str) and plan


def test_list_parameter_indexes_and_counts(graph):
    rows = graph.cypher("RETURN $p[1] AS second, size($p) AS n", params={"p": [1, "a,b", 3]})
    assert rows == [{"second": "a,b", "n": 3}]


def test_reentrant_call_from_a_parameter_is_refused(graph):
    class Sneaky:
        def __float__(self):
            graph.cypher("RETURN 1 AS x")
            return 1.0

    # The refusal inside __float__ reaches the caller as it was raised.
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        graph.cypher("RETURN $p AS x", params={"p": Sneaky()})
    assert graph.cypher("RETURN 1 AS x") == [{"x": 1}]
