"""cypher(): read-only queries, the row pipeline, MATCH forms, expressions,
list text, projection and the Python result shapes."""

import json
import time

import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


@pytest.fixture
def graph():
    """Persons 1-4 (Ann, Bob, Cid, Dee) and two Persons titled "Eve" (5, 6).

    KNOWS, oldest first: Ann -> Bob, Ann -> Cid, Cid -> Ann, Bob -> Bob, Cid -> Dee.
    LIKES: Bob -> Dee.
    """
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3, 4, 5, 6],
                "name": ["Ann", "Bob", "Cid", "Dee", "Eve", "Eve"],
                "age": [30, 45, 25, 60, 20, 21],
                "city": ["Lima", "Oslo", "Lima", None, "Rome", "Rome"],
            }
        ),
        "Person",
        "pid",
        "name",
        column_types={"pid": "integer"},
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3, 2, 3], "t": [2, 3, 1, 2, 4], "since": [2010, 2020, 1, 2, 3]}),
        "KNOWS",
        "Person",
        "s",
        "Person",
        "t",
        columns=["since"],
    )
    g.add_connections(pd.DataFrame({"s": [2], "t": [4]}), "LIKES", "Person", "s", "Person", "t")
    return g


def column(g, query, name=None, **kwargs):
    rows = g.cypher(query, **kwargs)
    return [next(iter(r.values())) if name is None else r[name] for r in rows]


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


# ---- pipeline start and empty row sets ----


@pytest.mark.parametrize(
    "query, expected",
    [
        ("RETURN 1 AS x", [{"x": 1}]),
        ("WITH 1 AS x RETURN x", [{"x": 1}]),
        ("MATCH (a:Missing) MATCH (b:Person) RETURN b", []),
        ("MATCH (a:Missing), (b:Person) RETURN b", []),
        ("MATCH (n:Missing) WITH n RETURN n", []),
        ("MATCH (n:Missing) RETURN count(*) AS c", [{"c": 0}]),
        ("MATCH (n:Missing) WITH count(*) AS c RETURN c", [{"c": 0}]),
        ("MATCH (n:Missing) RETURN n.city, count(*)", []),
        ("OPTIONAL MATCH (a:Missing) RETURN a", []),
    ],
)
def test_empty_row_sets_stay_empty(graph, query, expected):
    assert graph.cypher(query) == expected


def test_query_without_return_shows_bindings(graph):
    rows = graph.cypher("MATCH (a:Person {name: 'Bob'})-[r]->(b)")
    assert rows == [{"a": "Bob", "b": "Dee", "r": None}, {"a": "Bob", "b": "Bob", "r": None}]


# ---- MATCH ----


@pytest.mark.parametrize(
    "pattern, params",
    [("(c:City {id: 10})", None), ("(c:City {id: $id})", {"id": 10}), ("(c {id: 10})", None)],
)
def test_id_in_a_property_map_finds_ids_of_either_integer_kind(pattern, params):
    # Ids read from an integer column are stored as UniqueIds; a query writes Int64s.
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"cid": [10, 11], "name": ["Oslo", "Rome"]}), "City", "cid", "name")
    assert g.cypher("MATCH (c:City) WHERE c.id = 10 RETURN c") == [{"c": "Oslo"}]
    assert g.cypher(f"MATCH {pattern} RETURN c", params=params) == [{"c": "Oslo"}]
    assert g.cypher("MATCH (c:City {id: '10'}) RETURN c") == []


def test_comma_patterns_join_on_shared_variables(graph):
    rows = graph.cypher(
        "MATCH (a:Person)-[:KNOWS]->(b), (b)-[:KNOWS]->(c) RETURN a.name, b.name, c.name"
    )
    assert {tuple(r.values()) for r in rows} == {
        ("Ann", "Cid", "Ann"), ("Ann", "Cid", "Dee"), ("Ann", "Bob", "Bob"),
        ("Bob", "Bob", "Bob"), ("Cid", "Ann", "Bob"), ("Cid", "Ann", "Cid"),
    }


def test_comma_patterns_join_with_incoming_rows(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Ann'}) WITH a "
        "MATCH (a)-[:KNOWS]->(b), (b)-[:KNOWS]->(c) RETURN b.name, c.name"
    )
    assert sorted(tuple(r.values()) for r in rows) == [
        ("Bob", "Bob"), ("Cid", "Ann"), ("Cid", "Dee")]


def test_bound_node_constrains_later_match(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Cid'}) MATCH (a)-[:KNOWS]->(b) RETURN a.name, b.name"
    )
    assert rows == [{"a.name": "Cid", "b.name": "Dee"}, {"a.name": "Cid", "b.name": "Ann"}]


def test_bound_edge_constrains_later_match(graph):
    rows = graph.cypher("MATCH ()-[r:KNOWS]->() MATCH (x)-[r]->(y) RETURN r.since, x, y")
    assert sorted((r["r.since"], r["x"], r["y"]) for r in rows) == [
        (1, "Cid", "Ann"), (2, "Bob", "Bob"), (3, "Cid", "Dee"), (2010, "Ann", "Bob"),
        (2020, "Ann", "Cid")]


ANN = "MATCH (n:Person {name: 'Ann'}) "
LIKES = "MATCH ()-[r:LIKES]->() "
LIKES_PATH = "MATCH p = ()-[:LIKES*1..2]->() "


@pytest.mark.parametrize(
    "query, name, bound, used",
    [
        (LIKES + "MATCH (x)-[r*1..3]->(y) RETURN x", "r", "relationship",
         "variable-length relationship"),
        (LIKES + "MATCH (r) RETURN r", "r", "relationship", "node"),
        (LIKES + "OPTIONAL MATCH (x)-[r*1..3]->(y) RETURN x", "r", "relationship",
         "variable-length relationship"),
        (LIKES + "WITH r MATCH (r)-[:KNOWS]->() RETURN r", "r", "relationship", "node"),
        (ANN + "MATCH ()-[n]->() RETURN n", "n", "node", "relationship"),
        (ANN + "MATCH ()-[n*1..2]->() RETURN n", "n", "node", "variable-length relationship"),
        (ANN + "MATCH n = ()-[*1..2]->() RETURN n", "n", "node", "path"),
        (ANN + "OPTIONAL MATCH ()-[n]->() RETURN n", "n", "node", "relationship"),
        ("MATCH ()-[r:LIKES*1..2]->() MATCH (r) RETURN r", "r", "path", "node"),
        (LIKES_PATH + "MATCH (p) RETURN p", "p", "path", "node"),
        (LIKES_PATH + "MATCH ()-[p]->() RETURN p", "p", "path", "relationship"),
        (ANN + "MATCH n = shortestPath((a {name: 'Ann'})-[*]->(b {name: 'Dee'})) RETURN n",
         "n", "node", "path"),
        (LIKES + "CREATE (r) RETURN r", "r", "relationship", "node"),
        (ANN + "CREATE (:X)-[n:X]->(:X) RETURN n", "n", "node", "relationship"),
        (LIKES_PATH + "CREATE (p:X) RETURN p", "p", "path", "node"),
        (LIKES + "MERGE (r:Person {name: 'Zed'}) RETURN r", "r", "relationship", "node"),
        (ANN + "MATCH (m:Person {name: 'Bob'}) MERGE (m)-[n:X]->(m) RETURN n", "n", "node",
         "relationship"),
    ],
)
def test_a_bound_variable_reused_as_another_kind_fails(graph, query, name, bound, used):
    with pytest.raises(RuntimeError) as err:
        graph.cypher(query)
    assert str(err.value) == (
        f"Cypher execution error: Variable `{name}` already names a {bound} "
        f"and cannot name a {used}"
    )
    assert graph.cypher("MATCH (n:X) RETURN count(n) AS c") == [{"c": 0}]


@pytest.mark.parametrize(
    "query, name, bound, used",
    [
        ("MATCH (a)-[a]->(b) RETURN a", "a", "node", "relationship"),
        ("MATCH (a)-[r]->(b), (r) RETURN a", "r", "relationship", "node"),
        ("MATCH (a)-[r]->(b), ()-[r*1..2]->() RETURN a", "r", "relationship",
         "variable-length relationship"),
        ("MATCH p = (p)-[*1..2]->() RETURN p", "p", "path", "node"),
        ("OPTIONAL MATCH ()-[r*1..2]->(r) RETURN r", "r", "variable-length relationship", "node"),
        ("CREATE (a:X)-[a:Y]->(b:X)", "a", "node", "relationship"),
        ("MERGE (a:X)-[a:Y]->(b:X)", "a", "node", "relationship"),
    ],
)
def test_one_clause_naming_a_variable_as_two_kinds_does_not_parse(graph, query, name, bound, used):
    with pytest.raises(ValueError) as err:
        graph.cypher(query)
    assert str(err.value) == (
        f"Cypher syntax error: Variable `{name}` already names a {bound} and cannot name a {used}"
    )


@pytest.mark.parametrize(
    "query, expected",
    [
        (LIKES + "MATCH (a)-[r]->(b) RETURN a.name AS a, b.name AS b", [{"a": "Bob", "b": "Dee"}]),
        (ANN + "WITH count(*) AS c MATCH ()-[n:LIKES]->() RETURN c", [{"c": 1}]),
        ("MATCH (a:Person {name: 'Ann'}) OPTIONAL MATCH (a)-[:LIKES]->(n) "
         "WITH n MATCH ()-[n:LIKES]->() RETURN count(*) AS c", [{"c": 1}]),
    ],
)
def test_a_name_free_of_other_kinds_binds_as_written(graph, query, expected):
    assert graph.cypher(query) == expected


@pytest.mark.parametrize(
    "pattern, source, target",
    [("(a)<-[r:LIKES]-(b)", "Bob", "Dee"), ("(a)-[r:LIKES]-(b)", "Bob", "Dee")],
)
def test_edge_binding_keeps_stored_ends(graph, pattern, source, target):
    rows = graph.cypher(f"MATCH {pattern} RETURN r.type AS t, a.name, b.name")
    assert {r["t"] for r in rows} == {"LIKES"}
    assert all({r["a.name"], r["b.name"]} == {source, target} for r in rows)


def test_named_path_binds_first_variable_length_edge(graph):
    rows = graph.cypher(
        "MATCH p = (a:Person {name: 'Bob'})-[:LIKES*1..1]->(b)<-[:KNOWS*1..2]-(c) "
        "RETURN p.hops AS hops, c.name"
    )
    assert rows and all(r["hops"] == 1 for r in rows)
    assert graph.cypher("MATCH p = (a)-[:LIKES]->(b) RETURN p.length AS n") == [{"n": None}]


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


# ---- shortestPath ----


def shortest(graph, pattern, ret="b.name, p.length AS hops"):
    return graph.cypher(f"MATCH p = shortestPath({pattern}) RETURN {ret}")


def test_shortest_path_layout(graph):
    rows = graph.cypher(
        "MATCH p = shortestPath((a:Person {name: 'Cid'})-[:KNOWS*..3]->(b:Person {name: 'Bob'})) "
        "RETURN p.hops AS hops, b.name"
    )
    assert rows == [{"hops": 2, "b.name": "Bob"}]


@pytest.mark.parametrize(
    "pattern, expected",
    [
        ("(a:Person {name: 'Ann'})-[:KNOWS*..5]->(b:Person)",
         [("Cid", 1), ("Bob", 1), ("Dee", 2)]),
        ("(a:Person {name: 'Ann'})-[:KNOWS*..1]->(b:Person)", [("Cid", 1), ("Bob", 1)]),
        ("(a:Person {name: 'Ann'})-[:KNOWS*2..5]->(b:Person)", [("Dee", 2)]),
        ("(a:Person {name: 'Ann'})-[:LIKES*..5]->(b:Person)", []),
        ("(a:Person {name: 'Dee'})<-[:KNOWS*..5]-(b:Person)", [("Cid", 1), ("Ann", 2)]),
        ("(a:Person {name: 'Dee'})-[*..5]-(b:Person)", [("Bob", 1), ("Cid", 1), ("Ann", 2)]),
        ("(a:Person {name: 'Dee'})-[:MISSING*..5]-(b:Person)", []),
    ],
)
def test_shortest_path_follows_type_direction_and_hops(graph, pattern, expected):
    rows = shortest(graph, pattern)
    assert sorted((r["b.name"], r["hops"]) for r in rows) == sorted(expected)


def test_shortest_path_uses_bound_ends(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Cid'}), (b:Person {name: 'Bob'}) "
        "MATCH p = shortestPath((a)-[:KNOWS*..5]->(b)) RETURN a.name, b.name, p.hops AS hops"
    )
    assert rows == [{"a.name": "Cid", "b.name": "Bob", "hops": 2}]


# ---- expressions ----


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("7 / 2", 3.5),
        ("6 / 3", 2.0),
        ("1 / 0", None),
        ("1 / 0.0", None),
        ("9223372036854775807 + 1", -9223372036854775808),
        ("'a' + 'b'", "ab"),
        ("'a' + 1", None),
        ("1 + null", None),
        ("true + 1", None),
        ("-(2.5)", -2.5),
        ("[10, 20, 30][-1]", 30),
        ("[10, 20, 30][3]", None),
        ("[10, 20, 30][-4]", None),
        ("[10, 20, 30][1.9]", 20),
        ("'abc'[0]", None),
        ("CASE WHEN false THEN 1 END", None),
        ("CASE 2 WHEN 2.0 THEN 'yes' END", "yes"),
        ("CASE null WHEN null THEN 1 END", 1),
        ("[x IN [1, 2, 3] WHERE x > 1 | x * 10]", [20, 30]),
        ("[x IN 'nolist' | x]", []),
        ("[x IN ['a,b'] | x]", ["a,b"]),
        ("[1, 2.0, 'a\"b\\\\c', null, true]", [1, 2.0, 'a"b\\c', None, True]),
        ("[[1, 2], [3]]", [[1, 2], [3]]),
        ("[[1, 2], [3]][0][1]", 2),
        ("['x, y', 'z'][0]", "x, y"),
        ("[null, true, 'q'][0]", None),
        ("[null, true, 'q'][1]", True),
        ("size([1, 'a,b', [2, 3]])", 3),
        ("[]", []),
    ],
)
def test_expression_values(graph, expression, expected):
    assert graph.cypher(f"RETURN {expression} AS v") == [{"v": expected}]


def test_list_text_is_written_exactly(graph):
    rows = graph.cypher("RETURN [1, 2.0, 'a\"b\\\\c', null, true, -0.0] AS v", to_df=False)
    # json.loads read it: compare with the text the writer must produce.
    assert rows[0]["v"] == json.loads('[1, 2.0, "a\\"b\\\\c", null, true, -0.0]')


def nested(depth, inner):
    return "[" * depth + inner + "]" * depth


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("[[1, 2], [3]][0]", [1, 2]),
        ("[[1, 2], [3]][1][0]", 3),
        ("[x IN [[1, 2], [3]] | x[0]]", [1, 3]),
        ("size([[1, 2], [3]])", 2),
        ("[['x\"y', [], null]]", [['x"y', [], None]]),
        ("[['x\"y']][0][0]", 'x"y'),
        ("[['a, b'], ['[q]']]", [["a, b"], ["[q]"]]),
        ("[['[q]']][0][0]", "[q]"),
        ("['[1, 2]'][0]", [1, 2]),
    ],
)
def test_nested_list_values(graph, expression, expected):
    assert graph.cypher(f"RETURN {expression} AS v") == [{"v": expected}]


def test_lists_holding_dates_nest_as_quoted_texts():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "d": pd.to_datetime(["2024-01-02"])}), "T", "id")
    rows = g.cypher("MATCH (n) RETURN [[n.d], [1]] AS v, [[n.d]][0][0] AS d", to_df=False)
    assert rows == [{"v": ["[2024-01-02]", [1]], "d": "2024-01-02"}]


@pytest.mark.parametrize("depth", [28, 300])
def test_deep_list_literals_cost_their_length(graph, depth):
    start = time.perf_counter()
    rows = graph.cypher(
        f"RETURN {nested(depth, chr(39) + 's' + chr(39))} AS v, "
        f"{nested(depth, '1')}{'[0]' * 20} AS inner",
        to_df=False,
    )
    expected = {"v": json.loads(nested(depth, '"s"')), "inner": json.loads(nested(depth - 20, "1"))}
    assert rows == [expected]
    assert time.perf_counter() - start < 2


@pytest.mark.parametrize("depth", [28, 300])
def test_deep_lists_that_must_stay_quoted_fail_clearly(depth):
    # A date keeps each level quoted, so every level escapes the one below.
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "d": pd.to_datetime(["2024-01-02"])}), "T", "id")
    start = time.perf_counter()
    message = "^Cypher execution error: List value longer than 64 MiB$"
    with pytest.raises(RuntimeError, match=message):
        g.cypher("MATCH (n) RETURN " + "[n.d, " * depth + "'a\\\\b'" + "]" * depth + " AS v")
    assert time.perf_counter() - start < 10


def test_variable_and_property_reads(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'})-[r:KNOWS]->(m {name: 'Bob'}) "
        "RETURN n, n.title, n.type, n.label, n.node_type, n.id, r, r.type, r.since, r.missing"
    )
    assert list(rows[0].values()) == [
        "Ann", "Ann", "Person", "Person", "Person", 1, None, "KNOWS", 2010, None]


def test_value_hides_node_for_variable_not_for_property(graph):
    rows = graph.cypher("MATCH (n:Person {name: 'Ann'}) WITH n, 5 AS n RETURN n, n.age")
    assert rows == [{"n": 5, "n.age": 30}]


# ---- projection ----


def test_default_column_names(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'}) "
        "RETURN n.name, count(DISTINCT n.city), -n.age, $limit, [1, 'a'], 'abc'",
        params={"limit": 3},
    )
    assert list(rows[0]) == [
        "n.name", "count(DISTINCT n.city)", "-n.age", "$limit", "[1, a]", "abc"]


def test_grouping_keeps_first_appearance_order(graph):
    rows = graph.cypher("MATCH (n:Person) RETURN n.city AS city, count(*) AS c")
    assert rows == [
        {"city": "Lima", "c": 2}, {"city": "Oslo", "c": 1}, {"city": None, "c": 1},
        {"city": "Rome", "c": 2}]


def test_node_variables_group_and_count_by_node(graph):
    rows = graph.cypher("MATCH (n:Person) WHERE n.name = 'Eve' RETURN n, count(*) AS c")
    assert rows == [{"n": "Eve", "c": 1}, {"n": "Eve", "c": 1}]
    counts = graph.cypher(
        "MATCH (n:Person) WHERE n.name = 'Eve' RETURN count(n) AS a, count(DISTINCT n) AS b"
    )
    assert counts == [{"a": 2, "b": 2}]
    assert graph.cypher("MATCH (n:Person) WHERE n.name = 'Eve' RETURN DISTINCT n") == [
        {"n": "Eve"}, {"n": "Eve"}]


def test_distinct_compares_value_texts(graph):
    assert column(graph, "MATCH (n:Person) RETURN DISTINCT n.city") == [
        "Lima", "Oslo", None, "Rome"]
    rows = graph.cypher(
        "MATCH (n:Person) RETURN DISTINCT CASE WHEN n.age > 40 THEN 1 ELSE '1' END AS v")
    assert rows == [{"v": "1"}]


def test_with_keeps_bindings_and_grouped_variable(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'}) WITH n, count(*) AS c MATCH (n)-[:KNOWS]->(m) "
        "RETURN m.name, c"
    )
    assert rows == [{"m.name": "Cid", "c": 1}, {"m.name": "Bob", "c": 1}]
    aliased = graph.cypher(
        "MATCH (n:Person {name: 'Ann'}) WITH n AS m, count(*) AS c RETURN n.age, m")
    assert aliased == [{"n.age": 30, "m": "Ann"}]
    dropped = graph.cypher(
        "MATCH (n:Person {name: 'Ann'}) WITH n.name AS name, count(*) AS c RETURN n.age")
    assert dropped == [{"n.age": None}]


def test_with_where_filters_projected_rows(graph):
    rows = graph.cypher("MATCH (n:Person) WITH n.age AS age WHERE age > 40 RETURN age")
    assert rows == [{"age": 45}, {"age": 60}]


def test_star_and_equal_column_names(graph):
    assert graph.cypher("RETURN *") == [{"*": 1}]
    rows = graph.cypher("MATCH (n:Person {name: 'Ann'}) RETURN n.age AS x, n.city AS x")
    assert rows == [{"x": "Lima"}]


def test_unicode_and_large_results(graph):
    assert graph.cypher("RETURN 'Ωmega ✓' AS u") == [{"u": "Ωmega ✓"}]
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(50_000), "name": ["x"] * 50_000}), "N", "id", "name")
    assert g.cypher("MATCH (n:N) RETURN count(n) AS c") == [{"c": 50_000}]
    assert len(g.cypher("MATCH (n:N) RETURN n.id", to_df=True)) == 50_000
