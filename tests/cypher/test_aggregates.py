"""cypher(): scalar functions, aggregates (DISTINCT, Null, NaN and the
infinities, grouping) and the fused OPTIONAL MATCH + count."""

import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

NAN = float("nan")
INF = float("inf")


@pytest.fixture
def graph():
    """Persons 1-5 and one Robot 9 (Rob).

    KNOWS: Ann -> Bob, Ann -> Cid, Bob -> Cid, Cid -> Dee, Rob -> Ann.
    LIKES: Bob -> Dee, Cid -> Ann.
    """
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3, 4, 5],
                "name": ["Ann", "Bob", "Cid", "Dee", "Émile"],
                "city": ["Lima", "Oslo", "Lima", "Oslo", "Zürich"],
                "age": [30, 45, 25, 60, 20],
            }
        ),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"pid": [9], "name": ["Rob"]}), "Robot", "pid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 2, 3], "t": [2, 3, 3, 4]}), "KNOWS", "Person", "s", "Person", "t"
    )
    g.add_connections(pd.DataFrame({"s": [9], "t": [1]}), "KNOWS", "Robot", "s", "Person", "t")
    g.add_connections(
        pd.DataFrame({"s": [2, 3], "t": [4, 1]}), "LIKES", "Person", "s", "Person", "t"
    )
    return g


def values_graph(values):
    """One node per value, in order, each with the value as its property x
    (a node without x for None); every node is of its own type so that each
    value keeps its exact kind."""
    g = KnowledgeGraph()
    for i, value in enumerate(values):
        frame = pd.DataFrame({"id": [i]})
        if value is not None:
            frame["x"] = pd.Series([value], dtype=object if isinstance(value, str) else None)
        g.add_nodes(frame, f"T{i}", "id", "id")
    return g


def single(g, query, **kwargs):
    rows = g.cypher(query, **kwargs)
    assert len(rows) == 1 and len(rows[0]) == 1, rows
    return next(iter(rows[0].values()))


def same(actual, expected):
    """Equality that holds NaN equal to NaN and tells 3 from 3.0."""
    if isinstance(expected, float) and math.isnan(expected):
        return isinstance(actual, float) and math.isnan(actual)
    return type(actual) is type(expected) and actual == expected


# ---- scalar functions ----


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("toUpper('abc')", "ABC"),
        ("TOUPPER('abc')", "ABC"),
        ("toUpperCase('abc')", "ABC"),
        ("toUpper('straße')", "STRASSE"),
        ("toUpper('ﬁx ǆ')", "FIX Ǆ"),
        ("toLower('ΟΔΟΣ')", "οδος"),
        ("tolowercase('ÀÉÎ')", "àéî"),
        ("toLower('İ')", "i̇"),
        ("toUpper(5)", None),
        ("toLower(null)", None),
        ("size('abc')", 3),
        ("size('héllo')", 5),
        ("size('日本😀')", 3),
        ("size('')", 0),
        ("size([1, 2, 3])", 3),
        ("size([])", 0),
        ("size(['a, b', 'c'])", 2),
        ("size(5)", None),
        ("size(null)", None),
        ("length('abc')", 3),
        ("length('ÿé')", 2),
        ("length([1, 2])", 2),
        ("length(5)", None),
        ("toString(3)", "3"),
        ("toString(3.0)", "3.0"),
        ("toString(true)", "true"),
        ("toString(null)", "null"),
        ("toString('ω')", "ω"),
        ("toInteger('42')", 42),
        ("toInteger('+42')", 42),
        ("toInteger(' 42')", None),
        ("toInteger('4.2')", None),
        ("toInteger('٤٢')", None),
        ("toInteger(4.9)", 4),
        ("toInteger(-4.9)", -4),
        ("toInteger(true)", 1),
        ("toInteger(toFloat('1e300'))", 2**63 - 1),
        ("toInteger(toFloat('-1e300'))", -(2**63)),
        ("toInteger(toFloat('nan'))", 0),
        ("toInt('7')", 7),
        ("toFloat('1e3')", 1000.0),
        ("toFloat(' 1')", None),
        ("toFloat(true)", None),
        ("toFloat(2)", 2.0),
        ("toFloat('３.５')", None),
        ("toFloat('-inf')", -INF),
        ("toFloat('NaN')", NAN),
        ("coalesce(null, 3, 1 / 0)", 3),
        ("coalesce(null, 'ü')", "ü"),
        ("coalesce()", None),
        ("coalesce(null)", None),
        ("id(5)", None),
        ("type(5)", None),
        ("labels('x')", None),
        ("nodes(null)", None),
        ("rels(1)", None),
    ],
)
def test_scalar_function_values(graph, expression, expected):
    assert same(single(graph, f"RETURN {expression} AS v"), expected)


def test_case_mapping_of_a_final_sigma_and_of_a_node_value(graph):
    # A capital sigma at the end of a word lowers to the final form.
    assert single(graph, "RETURN toLower('ΣΊΣΥΦΟΣ ΣΑ') AS v") == "σίσυφος σα"
    rows = graph.cypher("MATCH (n:Person {name: 'Émile'}) RETURN toUpper(n.name) AS u, size(n) AS s")
    assert rows == [{"u": "ÉMILE", "s": 5}]


def test_node_edge_and_path_functions(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'})-[r:KNOWS]->(m {name: 'Bob'}) RETURN id(n) AS i, "
        "type(r) AS t, labels(n) AS l, labels(r) AS lr, id(r) AS ir, type(n) AS tn, "
        "id(n.id) AS inid, length(n) AS ln"
    )
    assert rows == [
        {"i": 1, "t": "KNOWS", "l": ["Person"], "lr": None, "ir": None, "tn": None,
         "inid": None, "ln": 3}]


def test_variable_length_paths_list_every_node_and_hop(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Ann'})-[r:KNOWS*2]->(b) RETURN b.name AS b, nodes(r) AS n, "
        "relationships(r) AS r, rels(r) AS r2, length(r) AS hops"
    )
    person = lambda pid, name: {"id": pid, "title": name, "type": "Person"}  # noqa: E731
    assert rows == [
        {"b": "Dee", "n": [person(1, "Ann"), person(3, "Cid"), person(4, "Dee")],
         "r": ["KNOWS", "KNOWS"], "r2": ["KNOWS", "KNOWS"], "hops": 2},
        {"b": "Cid", "n": [person(1, "Ann"), person(2, "Bob"), person(3, "Cid")],
         "r": ["KNOWS", "KNOWS"], "r2": ["KNOWS", "KNOWS"], "hops": 2},
    ]
    one_hop = graph.cypher(
        "MATCH (a:Robot)-[r*1]->(b) RETURN nodes(r) AS n, relationships(r) AS r")
    assert one_hop == [{"n": [{"id": 9, "title": "Rob", "type": "Robot"}, person(1, "Ann")],
                        "r": ["KNOWS"]}]


def test_named_and_shortest_paths_list_every_node_and_hop(graph):
    named = graph.cypher(
        "MATCH p = (a:Robot)-[:KNOWS*2]->(b {name: 'Bob'}) RETURN nodes(p) AS n, rels(p) AS r")
    assert [[node["title"] for node in row["n"]] for row in named] == [["Rob", "Ann", "Bob"]]
    assert named[0]["r"] == ["KNOWS", "KNOWS"]
    shortest = graph.cypher(
        "MATCH p = shortestPath((a:Robot)-[*..4]->(b:Person {name: 'Dee'})) "
        "RETURN nodes(p) AS n, relationships(p) AS r, length(p) AS hops"
    )
    assert [node["title"] for node in shortest[0]["n"]] == ["Rob", "Ann", "Cid", "Dee"]
    assert shortest[0]["r"] == ["KNOWS", "KNOWS", "KNOWS"]
    assert shortest[0]["hops"] == 3


@pytest.mark.parametrize(
    "node_id, title",
    [
        ('a"b\\c', 'say "hi"\\'),
        ("{\"id\": 1}", "\\u0041 ]"),
        ("ünï\ncode", "tab\there"),
    ],
)
def test_nodes_writes_valid_json_for_any_text(node_id, title):
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ["start", node_id], "t": ["S", title]}), "N", "id", "t")
    g.add_connections(pd.DataFrame({"s": ["start"], "t": [node_id]}), "R", "N", "s", "N", "t")
    rows = g.cypher("MATCH (a {id: 'start'})-[r*1]->(b) RETURN nodes(r) AS n")
    assert rows == [{"n": [{"id": "start", "title": "S", "type": "N"},
                           {"id": node_id, "title": title, "type": "N"}]}]


def test_labels_and_relationships_escape_their_items():
    unicode = KnowledgeGraph()
    unicode.add_nodes(pd.DataFrame({"id": [1]}), "Straße ΟΔΟΣ", "id", "id")
    assert unicode.cypher("MATCH (a) RETURN labels(a) AS l, toLower(a.type) AS t") == [
        {"l": ["Straße ΟΔΟΣ"], "t": "straße οδος"}]
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2]}), 'Odd"Type\\', "id", "id")
    g.add_connections(pd.DataFrame({"s": [1], "t": [2]}), 'REL"\\', 'Odd"Type\\', "s",
                      'Odd"Type\\', "t")
    rows = g.cypher("MATCH (a)-[r*1]->(b) RETURN labels(a) AS l, rels(r) AS r")
    assert rows == [{"l": ['Odd"Type\\'], "r": ['REL"\\']}]


@pytest.mark.parametrize(
    "query, message",
    [
        ("RETURN foo(1) AS x", "Unknown function: foo"),
        ("RETURN toupper_('a') AS x", "Unknown function: toupper_"),
        ("MATCH (n) WHERE count(n) > 1 RETURN n", "Aggregate function 'count' cannot be used "
         "outside of RETURN/WITH"),
        ("MATCH (n) RETURN toString(count(n)) AS x", "Aggregate function 'count' cannot be used "
         "outside of RETURN/WITH"),
        ("MATCH (n) WHERE average(n.age) > 1 RETURN n", "Unknown function: average"),
        ("MATCH (n) WHERE Std(n.age) > 1 RETURN n", "Aggregate function 'Std' cannot be used "
         "outside of RETURN/WITH"),
        ("RETURN size() AS x", "size() needs an argument"),
        ("RETURN toUpper() AS x", "toUpper() needs an argument"),
        ("RETURN toInteger() AS x", "toInteger() needs an argument"),
        ("MATCH (n) RETURN count() AS x", "count() needs an argument"),
        ("MATCH (n) RETURN n.city, sum() AS x", "sum() needs an argument"),
    ],
)
def test_function_errors(graph, query, message):
    with pytest.raises(RuntimeError) as err:
        graph.cypher(query)
    assert str(err.value) == "Cypher execution error: " + message


def test_functions_ignore_extra_arguments_and_bindings_of_other_kinds(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'})-[r:KNOWS]->(m {name: 'Bob'}) "
        "RETURN size('ab', 'cde') AS s, toUpper('a', 1) AS u, nodes(n) AS nn, rels(r) AS rr, "
        "id() AS i, type() AS t"
    )
    assert rows == [{"s": 2, "u": "A", "nn": None, "rr": None, "i": None, "t": None}]


# ---- aggregates ----


@pytest.mark.parametrize(
    "values, expression, expected",
    [
        ([], "count(*)", 0),
        ([None, None], "count(n.x)", 0),
        ([None, None], "count(*)", 2),
        ([1, "1", 1.0], "count(DISTINCT n.x)", 2),
        ([1, "1", 1.0, None], "count(n.x)", 3),
        ([], "sum(n.x)", 0),
        (["5"], "sum(n.x)", 0),
        ([1, 2], "sum(n.x)", 3.0),
        ([-0.0], "sum(n.x)", -0.0),
        ([2, 2.0, 3], "sum(DISTINCT n.x)", 5.0),
        ([0.0, -0.0], "sum(DISTINCT n.x)", 0.0),
        ([], "avg(n.x)", None),
        ([1, 2], "avg(n.x)", 1.5),
        ([1, 2, "x", True], "mean(n.x)", 1.5),
        ([1, 2], "AVERAGE(n.x)", 1.5),
        ([1, 1, 4], "avg(DISTINCT n.x)", 2.5),
        ([3], "std(n.x)", None),
        ([2, 4, 4, 4, 5, 5, 7, 9], "std(n.x)", 2.138089935299395),
        (["b", "a", 1], "min(n.x)", "a"),
        ([1, "a", 0], "min(n.x)", 0),
        ([2, 2.5], "max(n.x)", 2.5),
        ([2, 2.0], "min(n.x)", 2),
        ([], "max(n.x)", None),
        (["é", "z", "ä"], "min(n.x)", "z"),
        (["é", "z", "ä"], "max(n.x)", "é"),
        (["a", None, 1, True], "collect(n.x)", ["a", 1, True]),
        ([], "collect(n.x)", []),
        ([1, "1"], "collect(DISTINCT n.x)", [1]),
        (["日本", 'q"\\'], "collect(n.x)", ["日本", 'q"\\']),
        (["é", "e\u0301"], "count(DISTINCT n.x)", 2),
        ([1, 2], "COUNT(*)", 2),
        ([1, 2], "Sum(n.x)", 3.0),
        # NaN and the infinities follow IEEE arithmetic; min and max pass
        # over NaN unless nothing else came.
        ([1, INF], "sum(n.x)", INF),
        ([INF, -INF], "sum(n.x)", NAN),
        # The loader keeps no NaN: it comes from text.
        (["nan", 1], "avg(toFloat(n.x))", NAN),
        ([1, INF], "std(n.x)", NAN),
        (["nan", 1, 0], "min(toFloat(n.x))", 0.0),
        (["nan", 2], "max(toFloat(n.x))", 2.0),
        ([1, "nan", INF], "max(toFloat(n.x))", INF),
        ([-INF, 1], "min(n.x)", -INF),
        (["nan"], "min(toFloat(n.x))", NAN),
        (["nan", "-nan"], "count(DISTINCT toFloat(n.x))", 1),
        (["nan", "nan"], "sum(DISTINCT toFloat(n.x))", NAN),
        (["nan", 1], "collect(toFloat(n.x))", [NAN, 1.0]),
    ],
)
def test_aggregate_values(values, expression, expected):
    g = values_graph(values)
    actual = single(g, f"MATCH (n) RETURN {expression} AS v")
    if isinstance(expected, list):
        assert len(actual) == len(expected)
        assert all(same(a, e) for a, e in zip(actual, expected))
    else:
        assert same(actual, expected), actual


def test_count_and_collect_of_variables(graph):
    rows = graph.cypher(
        "MATCH (p:Person)-[r:KNOWS]->(f) RETURN count(r) AS edges, count(DISTINCT r) AS d, "
        "count(f) AS friends, count(DISTINCT f) AS distinct_friends, collect(DISTINCT f) AS names"
    )
    names = rows[0].pop("names")
    assert rows == [{"edges": 4, "d": 4, "friends": 4, "distinct_friends": 3}]
    assert sorted(names) == ["Bob", "Cid", "Dee"]
    paths = graph.cypher("MATCH (a:Robot)-[r:KNOWS*1..3]->(b) RETURN count(r) AS c")
    assert paths == [{"c": 5}]


def test_grouped_aggregates_keep_first_appearance_order(graph):
    rows = graph.cypher(
        "MATCH (n:Person) RETURN n.city AS city, count(*) AS c, sum(n.age) AS s, "
        "avg(n.age) AS a, min(n.name) AS lo, max(n.age) AS hi, collect(n.name) AS names, "
        "std(n.age) AS sd"
    )
    assert [(r["city"], r["c"], r["s"], r["a"], r["lo"], r["hi"], r["names"]) for r in rows] == [
        ("Lima", 2, 55.0, 27.5, "Ann", 30, ["Ann", "Cid"]),
        ("Oslo", 2, 105.0, 52.5, "Bob", 60, ["Bob", "Dee"]),
        ("Zürich", 1, 20.0, 20.0, "Émile", 20, ["Émile"]),
    ]
    assert [r["sd"] for r in rows][:2] == pytest.approx([3.5355339059327378, 10.606601717798213])
    assert rows[2]["sd"] is None


def test_grouping_by_value_text_and_distinct_aggregates():
    g = values_graph([1, "1", 1.0, None, None])
    rows = g.cypher("MATCH (n) RETURN n.x AS x, count(*) AS c, collect(DISTINCT n.type) AS t")
    assert rows == [
        {"x": 1, "c": 2, "t": ["T0", "T1"]},
        {"x": 1.0, "c": 1, "t": ["T2"]},
        {"x": None, "c": 2, "t": ["T3", "T4"]},
    ]


def test_aggregates_inside_expressions(graph):
    rows = graph.cypher(
        "MATCH (n:Person) RETURN n.city AS city, max(n.age) - min(n.age) AS spread")
    assert rows == [{"city": "Lima", "spread": 5}, {"city": "Oslo", "spread": 15},
                    {"city": "Zürich", "spread": 0}]


@pytest.mark.parametrize(
    "query, variable, item",
    [
        ("MATCH (n:Person) RETURN n.age + avg(n.age) AS s", "n", "s"),
        ("MATCH (n:Person) WITH n.age + avg(n.age) AS s RETURN s", "n", "s"),
        ("MATCH (n:Person) RETURN n.city AS city, n.age + count(*) AS s", "n", "s"),
        ("MATCH (n:Person) RETURN count(*) + n.age", "n", "count(*) + n.age"),
        ("MATCH (n:Person) RETURN count(*) * CASE WHEN n.age > 30 THEN 1 ELSE 2 END AS s",
         "n", "s"),
        ("MATCH (n:Person)-[:KNOWS]->(m) RETURN n, m.age - count(*) AS s", "m", "s"),
        ("MATCH (n:Person) WITH n, n.city AS city "
         "RETURN city, [x IN collect(n.age) WHERE x > n.age] AS s", "n", "s"),
        ("MATCH (n:Person) WITH n.age AS a RETURN a + count(*) AS s", "a", "s"),
        ("MATCH (n:Missing) RETURN n.age + count(*) AS s", "n", "s"),  # also over no rows
        ("CREATE (c:Tmp {v: 1}) RETURN c.v + count(*) AS s", "c", "s"),
    ],
)
def test_aggregate_mixed_with_an_ungrouped_variable_is_refused(graph, query, variable, item):
    with pytest.raises(RuntimeError) as err:
        graph.cypher(query)
    assert str(err.value) == (
        f"Cypher execution error: Variable '{variable}' is read outside the aggregates of "
        f"'{item}': it must be an aggregate or a grouping key"
    )
    assert graph.cypher("MATCH (c:Tmp) RETURN count(*) AS c") == [{"c": 0}]


@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (n:Person) WHERE n.age < 30 RETURN n.age AS a, n.age + count(*) AS s",
         [{"a": 25, "s": 26}, {"a": 20, "s": 21}]),
        ("MATCH (n:Person) WHERE n.age > 40 RETURN n, n.age * count(*) AS s",
         [{"n": "Bob", "s": 45}, {"n": "Dee", "s": 60}]),
        ("MATCH (n:Person) RETURN toUpper(n.city) AS c, count(*) + size(toUpper(n.city)) AS s",
         [{"c": "LIMA", "s": 6}, {"c": "OSLO", "s": 6}, {"c": "ZÜRICH", "s": 7}]),
        ("MATCH (n:Person) RETURN 1 + $k * count(*) - 0.5 AS s", [{"s": 10.5}]),
        ("MATCH (n:Person) RETURN n.city AS city, [x IN collect(n.age) WHERE x > 25 | x + 1] AS s",
         [{"city": "Lima", "s": [31]}, {"city": "Oslo", "s": [46, 61]},
          {"city": "Zürich", "s": []}]),
        ("MATCH (n:Person) WITH n.city AS city, count(*) AS c "
         "RETURN city, c, c + sum(c) AS s ORDER BY city",
         [{"city": "Lima", "c": 2, "s": 4}, {"city": "Oslo", "c": 2, "s": 4},
          {"city": "Zürich", "c": 1, "s": 2}]),
    ],
)
def test_aggregate_mixed_with_grouping_keys_and_constants(graph, query, expected):
    assert graph.cypher(query, params={"k": 2}) == expected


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


@pytest.mark.parametrize("before, pattern, items, returned, fuses", FUSION_CASES)
def test_fused_count_equals_unfused_clauses(graph, before, pattern, items, returned, fuses):
    fused = f"{before} OPTIONAL MATCH {pattern} WITH {items} RETURN {returned}"
    unfused = f"{before} OPTIONAL MATCH {pattern} WITH 0 AS zz WITH {items} RETURN {returned}"
    plan = graph.cypher("EXPLAIN " + fused)
    assert ("FusedOptionalMatchAggregate" in plan) == fuses, plan
    assert "FusedOptionalMatchAggregate" not in graph.cypher("EXPLAIN " + unfused)
    assert graph.cypher(fused) == graph.cypher(unfused)


def test_fused_count_star_counts_matches(graph):
    rows = graph.cypher(
        "MATCH (p) OPTIONAL MATCH (p)-[:KNOWS]->(f) WITH p, count(*) AS c, count(f) AS d "
        "RETURN p.name, c, d"
    )
    assert [(r["p.name"], r["c"], r["d"]) for r in rows] == [
        ("Ann", 2, 2), ("Bob", 1, 1), ("Cid", 1, 1), ("Dee", 0, 0), ("Émile", 0, 0),
        ("Rob", 1, 1)]


def test_fused_count_tests_the_bound_ends_label(graph):
    # Rob's KNOWS edge does not count when the bound end must be a Person,
    # whether the edge list is walked or the matcher runs.
    for pattern in ["(p:Person)-[:KNOWS]->(f)", "(p:Person)-[:KNOWS {}]->(f)"]:
        rows = graph.cypher(
            f"MATCH (p) OPTIONAL MATCH {pattern} WITH p, count(f) AS c RETURN p.name, c")
        assert {r["p.name"]: r["c"] for r in rows}["Rob"] == 0, pattern
        assert {r["p.name"]: r["c"] for r in rows}["Ann"] == 2, pattern


def test_fused_count_keeps_bindings_for_later_clauses(graph):
    rows = graph.cypher(
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(f) WITH p, count(f) AS c "
        "MATCH (p)-[:LIKES]->(q) RETURN p.name, c, q.name"
    )
    assert rows == [{"p.name": "Bob", "c": 1, "q.name": "Dee"},
                    {"p.name": "Cid", "c": 1, "q.name": "Ann"}]


# ---- MATCH of one node pattern with an aggregating projection ----

# At the start of a query these run without a row per node; after another
# clause the same projection runs over built rows. Both must agree.
@pytest.mark.parametrize(
    "query",
    [
        "MATCH (n:Person) RETURN n.city AS city, count(*) AS c, avg(n.age) AS a",
        "MATCH (n:Person) RETURN count(*) AS c, collect(n.name) AS names, min(n.name) AS lo",
        "MATCH (n) RETURN n.type AS t, count(n) AS c, collect(DISTINCT n.city) AS cities",
        "MATCH (n) RETURN n, count(*) AS c",
        "MATCH (n:Person {city: 'Lima'}) RETURN n.name AS name, sum(n.age) AS s",
        "MATCH (n:Person {city: $city}) RETURN n.city AS city, max(n.age) AS m",
        "MATCH (n:Missing) RETURN count(*) AS c, sum(n.age) AS s, collect(n) AS every",
        "MATCH (n:Missing) RETURN n.city AS city, count(*) AS c",
        "MATCH (n:Person) RETURN DISTINCT n.city AS city, count(*) AS c",
        "MATCH (n:Person) WITH n.city AS city, count(*) AS c WHERE c > 1 RETURN city, c",
        "MATCH (n:Person) WITH n, count(*) AS c MATCH (n)-[:LIKES]->(m) RETURN n.name, m.name, c",
        "MATCH (n:Person) RETURN n.city AS city, count(*) + 1 AS c",
    ],
)
def test_node_scan_aggregates_equal_row_by_row(graph, query):
    params = {"city": "Oslo"}
    row_by_row = query.replace("MATCH (n", "WITH 1 AS one MATCH (n", 1)
    assert graph.cypher(query, params=params) == graph.cypher(row_by_row, params=params)


def test_node_scan_groups_mixed_kinds_as_rows_do():
    g = values_graph([1, "1", 1.0, None, "x", 2, True, "true", "1.0", INF, "inf", 2])
    for query in [
        "MATCH (n) RETURN n.x AS x, count(*) AS c, count(DISTINCT n.x) AS d, min(n.x) AS m, "
        "collect(n.x) AS xs",
        "MATCH (n) RETURN n.x AS x, n.id AS i, sum(n.x) AS s, max(n.id) AS hi",
        "MATCH (n) RETURN count(DISTINCT n.x) AS d, collect(DISTINCT n.x) AS xs, avg(n.x) AS a",
    ]:
        row_by_row = query.replace("MATCH (n)", "WITH 1 AS one MATCH (n)")
        assert g.cypher(query) == g.cypher(row_by_row), query
    assert g.cypher("MATCH (n) RETURN n.x AS x, count(*) AS c") == [
        {"x": 1, "c": 2}, {"x": 1.0, "c": 2}, {"x": None, "c": 1}, {"x": "x", "c": 1},
        {"x": 2, "c": 2}, {"x": True, "c": 2}, {"x": INF, "c": 2}]
