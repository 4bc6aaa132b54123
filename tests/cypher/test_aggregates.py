"""cypher(): aggregates (DISTINCT, Null, NaN and the infinities, grouping),
and aggregates over one node pattern equal to the row-by-row run."""

import pytest

from cypher_checks import INF, NAN, execution_error, same, single, values_graph


pytestmark = pytest.mark.graph("people_and_robot")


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
        ("MATCH (n:Person) RETURN n.city AS c, n.name + toString(count(*)) AS s", "n", "s"),
        ("MATCH (n:Person) RETURN coalesce(n.age, max(n.age)) AS s", "n", "s"),
        ("MATCH (n:Person) WITH n.city AS c, [n.age, count(*)] AS s RETURN c, s", "n", "s"),
        ("MATCH (n:Person) RETURN n.city AS c, CASE WHEN count(*) > n.age THEN 1 END AS s",
         "n", "s"),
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


# ---- aggregates inside functions, CASE and lists ----


# Each query also runs after a clause that makes the rows first, and with the
# rows sorted in between, so the shortcuts over a node scan, the streamed
# aggregate and the clause by clause projection all answer it.
def _ways_to_run(query):
    return [
        query,
        query.replace("MATCH (n", "WITH 1 AS one MATCH (n", 1),
        query.replace(") RETURN", ") WITH n ORDER BY n.name RETURN", 1).replace(
            ") WITH n.", ") WITH n ORDER BY n.name WITH n.", 1),
    ]


@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (n:Person) RETURN n.city AS city, size(collect(n.name)) AS k",
         [{"city": "Lima", "k": 2}, {"city": "Oslo", "k": 2}, {"city": "Zürich", "k": 1}]),
        ("MATCH (n:Person) RETURN n.city AS city, size(collect(n.name)) AS k, count(*) AS c",
         [{"city": "Lima", "k": 2, "c": 2}, {"city": "Oslo", "k": 2, "c": 2},
          {"city": "Zürich", "k": 1, "c": 1}]),
        ("MATCH (n:Person) RETURN coalesce(max(n.age), 0) AS m, count(*) AS c",
         [{"m": 60, "c": 5}]),
        ("MATCH (n:Person) RETURN [size(collect(n.name)) + count(*)] AS k", [{"k": [10]}]),
        ("MATCH (n:Missing) RETURN size(collect(n.name)) AS k", [{"k": 0}]),
        ("MATCH (n:Missing) RETURN coalesce(max(n.age), -1) AS m, [count(*)] AS c",
         [{"m": -1, "c": [0]}]),
        ("MATCH (n:Person) RETURN n.city AS city, "
         "CASE WHEN count(*) > 1 THEN 'many' ELSE 'one' END AS k",
         [{"city": "Lima", "k": "many"}, {"city": "Oslo", "k": "many"},
          {"city": "Zürich", "k": "one"}]),
        ("MATCH (n:Person) RETURN n.city AS city, CASE count(*) WHEN 1 THEN 'one' END AS k",
         [{"city": "Lima", "k": None}, {"city": "Oslo", "k": None},
          {"city": "Zürich", "k": "one"}]),
        ("MATCH (n:Person) RETURN n.city AS city, "
         "coalesce(CASE WHEN n.city = 'Lima' THEN min(n.age) END, max(n.age)) AS k",
         [{"city": "Lima", "k": 25}, {"city": "Oslo", "k": 60}, {"city": "Zürich", "k": 20}]),
        ("MATCH (n:Person) RETURN n.city AS city, [count(*), max(n.age)] AS k",
         [{"city": "Lima", "k": [2, 30]}, {"city": "Oslo", "k": [2, 60]},
          {"city": "Zürich", "k": [1, 20]}]),
        ("MATCH (n:Person) RETURN n.city AS city, "
         "toUpper(collect(n.name)[size(collect(n.name)) - 1]) AS k",
         [{"city": "Lima", "k": "CID"}, {"city": "Oslo", "k": "DEE"},
          {"city": "Zürich", "k": "ÉMILE"}]),
        ("MATCH (n:Person) RETURN n.city AS c, toUpper(n.city) + ':' + toString(count(*)) AS k",
         [{"c": "Lima", "k": "LIMA:2"}, {"c": "Oslo", "k": "OSLO:2"},
          {"c": "Zürich", "k": "ZÜRICH:1"}]),
        ("MATCH (n:Person) RETURN n.city AS city, "
         "coalesce([x IN collect(n.age) WHERE x > 25 | x + count(*)], []) AS k",
         [{"city": "Lima", "k": [32]}, {"city": "Oslo", "k": [47, 62]},
          {"city": "Zürich", "k": []}]),
        ("MATCH (n:Person) RETURN DISTINCT n.city AS city, toString(count(*)) AS k",
         [{"city": "Lima", "k": "2"}, {"city": "Oslo", "k": "2"}, {"city": "Zürich", "k": "1"}]),
        ("MATCH (n:Person) WITH n.city AS city, size(collect(n.name)) AS k WHERE k > 1 "
         "RETURN city, k",
         [{"city": "Lima", "k": 2}, {"city": "Oslo", "k": 2}]),
        ("MATCH (n:Person) WITH toString(max(n.age) - min(n.age)) AS spread RETURN spread",
         [{"spread": "40"}]),
    ],
)
def test_aggregates_nested_in_items(graph, query, expected):
    for way in _ways_to_run(query):
        assert graph.cypher(way) == expected, way


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:Person) WHERE count(*) > 1 RETURN n",
         "Aggregate function 'count' cannot be used outside of RETURN/WITH"),
        ("MATCH (n:Person) WITH n.city AS c WHERE size(collect(c)) > 1 RETURN c",
         "Aggregate function 'collect' cannot be used outside of RETURN/WITH"),
        ("MATCH (n:Person) RETURN n.city AS c, [x IN collect(n.age) WHERE x > count(*)] AS k",
         "Aggregate function 'count' cannot be used outside of RETURN/WITH"),
        ("MATCH (n:Person) RETURN count(count(*)) AS k",
         "Aggregates cannot be nested: an aggregate of 'k' holds another in its argument"),
        ("MATCH (n:Missing) RETURN n.city AS c, size(collect(sum(n.age))) AS k",
         "Aggregates cannot be nested: an aggregate of 'k' holds another in its argument"),
        ("MATCH (n:Person) RETURN n.name[n.city] AS k, count(*) AS c",
         'Index must be an integer, got String("Lima")'),
        ("MATCH (n:Person) RETURN size(collect(n.name)) AS k, $gone AS g",
         "Missing parameter: $gone"),
    ],
)
def test_aggregates_where_none_can_be_computed_and_failing_keys(graph, query, message):
    for way in _ways_to_run(query):
        assert execution_error(graph, way) == message, way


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
