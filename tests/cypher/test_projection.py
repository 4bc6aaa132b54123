"""cypher(): RETURN and WITH: rows from no rows, column names, grouping,
DISTINCT and the bindings a WITH keeps."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import column


pytestmark = pytest.mark.graph("people")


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


def pairs_graph():
    """Nodes whose (x, y) texts differ only in where a byte sits between
    the two columns; the first pair comes twice. Every node has one R edge."""
    long_text = "p" * 40
    pairs = [
        ("a\x1f", "b"), ("a", "\x1fb"), ("a\x04", "b"), ("a", "\x04b"),
        (long_text + "\x1f", "q"), (long_text, "\x1fq"), ("", "a\x1fb"), ("a\x1fb", ""),
        ("a\x1f", "b"),
    ]
    g = KnowledgeGraph()
    ids = list(range(1, len(pairs) + 1))
    g.add_nodes(
        pd.DataFrame({"id": ids, "x": [x for x, _ in pairs], "y": [y for _, y in pairs]}),
        "N", "id")
    g.add_connections(pd.DataFrame({"s": ids, "t": [1] * len(ids)}), "R", "N", "s", "N", "t")
    return g, pairs


# Each query gives one row per distinct (x, y) pair, in order of first
# appearance; its c, where it has one, counts the nodes of the pair.
SPLIT_TEXT_QUERIES = {
    "distinct": "MATCH (n:N) RETURN DISTINCT n.x AS x, n.y AS y",
    "distinct of expressions": "MATCH (n:N) RETURN DISTINCT n.x + '' AS x, n.y + '' AS y",
    "with distinct": "MATCH (n:N) WITH DISTINCT n.x AS x, n.y AS y RETURN x, y",
    "distinct over a pattern": "MATCH (n:N)-[:R]->(m) RETURN DISTINCT n.x AS x, n.y AS y",
    "distinct of unwound lists": "UNWIND $at AS i RETURN DISTINCT $xs[i] AS x, $ys[i] AS y",
    "node scan count": "MATCH (n:N) RETURN n.x AS x, n.y AS y, count(*) AS c",
    "node scan aggregate": "MATCH (n:N) RETURN n.x AS x, n.y AS y, count(n.id) AS c",
    "pattern count": "MATCH (n:N)-[:R]->(m) RETURN n.x AS x, n.y AS y, count(*) AS c",
    "grouped rows": "UNWIND $at AS i RETURN $xs[i] AS x, $ys[i] AS y, count(*) AS c",
    "grouped expressions": "MATCH (n:N) RETURN n.x + '' AS x, n.y AS y, count(*) AS c",
    "with grouping": "MATCH (n:N) WITH n.x AS x, n.y AS y, count(*) AS c RETURN x, y, c",
    "distinct groups": "MATCH (n:N) RETURN DISTINCT n.x AS x, n.y AS y, count(*) AS c",
    "fused optional count": (
        "MATCH (n:N) WITH n, n.x AS x, n.y AS y OPTIONAL MATCH (n)-[:R]->(m) "
        "WITH x, y, count(m) AS c RETURN x, y, c"
    ),
    "union": "MATCH (n:N) RETURN n.x AS x, n.y AS y UNION MATCH (n:N) RETURN n.x AS x, n.y AS y",
}


@pytest.mark.parametrize("query", SPLIT_TEXT_QUERIES.values(), ids=SPLIT_TEXT_QUERIES)
def test_rows_whose_texts_differ_stay_apart_whatever_bytes_they_hold(query):
    g, pairs = pairs_graph()
    xs, ys = zip(*pairs)
    rows = g.cypher(query, params={"at": list(range(len(pairs))), "xs": list(xs), "ys": list(ys)})
    counts = {}
    for pair in pairs:
        counts[pair] = counts.get(pair, 0) + 1
    assert [(row["x"], row["y"]) for row in rows] == list(counts)
    if "c" in rows[0]:
        assert [row["c"] for row in rows] == list(counts.values())


@pytest.fixture
def twins():
    """P 1 and 2 both titled Ann, P 3 Bob; an A and a B edge each from 1 to 2
    and from 2 to 3, so relationships repeat ends and paths repeat lengths."""
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": [1, 2, 3], "name": ["Ann", "Ann", "Bob"], "x": [1, 1, 2]}),
        "P", "id", "name")
    for kind in ("A", "B"):
        g.add_connections(
            pd.DataFrame({"s": [1, 2], "t": [2, 3]}), kind, "P", "s", "P", "t")
    return g


def sorted_rows(rows):
    return sorted(rows, key=lambda row: [str(value) for value in row.values()])


# The WITH chains that hand the variable on: none, one, and two with an
# extra column in between.
NODE_VIA = ["", "WITH a", "WITH a, a.x AS x WITH a"]
EDGE_VIA = ["", "WITH r", "WITH a, r WITH r, a.x AS x"]
PATH_VIA = ["", "WITH p", "WITH p, a WITH p"]

# Per site: the MATCH, the chains it is run through, what follows them, and
# the rows wanted (in any order): each node, relationship and path counts
# once, however its title or value reads.
IDENTITY_SITES = {
    "node, return distinct": (
        "MATCH (a:P)", NODE_VIA, "RETURN DISTINCT a", [{"a": "Ann"}, {"a": "Ann"}, {"a": "Bob"}]),
    "node, with distinct": (
        "MATCH (a:P)", NODE_VIA, "WITH DISTINCT a RETURN a.id AS id",
        [{"id": 1}, {"id": 2}, {"id": 3}]),
    "node, grouping key": (
        "MATCH (a:P)", NODE_VIA, "RETURN a, count(*) AS c",
        [{"a": "Ann", "c": 1}, {"a": "Ann", "c": 1}, {"a": "Bob", "c": 1}]),
    "node, grouping key of a with": (
        "MATCH (a:P)", NODE_VIA, "WITH a, a.x AS x WITH a, sum(x) AS s RETURN a.id AS id, s",
        [{"id": 1, "s": 1.0}, {"id": 2, "s": 1.0}, {"id": 3, "s": 2.0}]),
    "node, count distinct": (
        "MATCH (a:P)", NODE_VIA, "RETURN count(DISTINCT a) AS n", [{"n": 3}]),
    "node, collect distinct": (
        "MATCH (a:P)", NODE_VIA, "RETURN collect(DISTINCT a) AS l", [{"l": ["Ann", "Ann", "Bob"]}]),
    "relationship, return distinct": (
        "MATCH (a)-[r]->(b)", EDGE_VIA, "RETURN DISTINCT r", [{"r": None}] * 4),
    "relationship, with distinct": (
        "MATCH (a)-[r]->(b)", EDGE_VIA, "WITH DISTINCT r RETURN type(r) AS t",
        [{"t": "A"}, {"t": "A"}, {"t": "B"}, {"t": "B"}]),
    "relationship, grouping key": (
        "MATCH (a)-[r]->(b)", EDGE_VIA, "WITH r, count(*) AS c RETURN type(r) AS t, c",
        [{"t": "A", "c": 1}, {"t": "A", "c": 1}, {"t": "B", "c": 1}, {"t": "B", "c": 1}]),
    "relationship, count distinct": (
        "MATCH (a)-[r]->(b)", EDGE_VIA, "RETURN count(DISTINCT r) AS n, count(r) AS m",
        [{"n": 4, "m": 4}]),
    "path, return distinct": (
        "MATCH p = (a:P)-[*1..2]->(c)", PATH_VIA, "RETURN DISTINCT p", [{"p": None}] * 3),
    "path, with distinct": (
        "MATCH p = (a:P)-[*1..2]->(c)", PATH_VIA, "WITH DISTINCT p RETURN length(p) AS l",
        [{"l": 1}, {"l": 1}, {"l": 2}]),
    "path, grouping key": (
        "MATCH p = (a:P)-[*1..2]->(c)", PATH_VIA, "WITH p, count(*) AS c RETURN length(p) AS l, c",
        [{"l": 1, "c": 1}, {"l": 1, "c": 1}, {"l": 2, "c": 1}]),
    "path, count distinct": (
        "MATCH p = (a:P)-[*1..2]->(c)", PATH_VIA, "RETURN count(DISTINCT p) AS n", [{"n": 3}]),
}


@pytest.mark.parametrize(
    "match, chains, tail, expected", IDENTITY_SITES.values(), ids=IDENTITY_SITES)
def test_variables_key_by_what_they_are_bound_to_after_any_with(
        twins, match, chains, tail, expected):
    for via in chains:
        query = " ".join(part for part in (match, via, tail) if part)
        assert sorted_rows(twins.cypher(query)) == sorted_rows(expected), query


@pytest.mark.parametrize(
    "query, expected",
    [
        # The bindings a DISTINCT or grouped row hands on still match.
        ("MATCH (a:P) WITH a WITH DISTINCT a MATCH (a)-[:A]->(b) RETURN a.id AS a, b.id AS b",
         [{"a": 1, "b": 2}, {"a": 2, "b": 3}]),
        ("MATCH (a:P) WITH a WITH a, count(*) AS c MATCH (a)-[r:B]->() "
         "RETURN a.id AS a, type(r) AS t, c", [{"a": 1, "t": "B", "c": 1}, {"a": 2, "t": "B", "c": 1}]),
        ("MATCH (a)-[r]->(b) WITH r WITH DISTINCT r MATCH (x)-[r]->(y) RETURN count(*) AS n",
         [{"n": 4}]),
        # A variable aliased is a value: its title; the projection that
        # aliases it still reads the node.
        ("MATCH (a:P) WITH a WITH DISTINCT a AS b RETURN count(*) AS n", [{"n": 3}]),
        ("MATCH (a:P) WITH a AS b WITH DISTINCT b RETURN b", [{"b": "Ann"}, {"b": "Bob"}]),
        ("MATCH (a:P) WITH a AS b, count(*) AS c RETURN count(DISTINCT b) AS n, sum(c) AS s",
         [{"n": 2, "s": 3.0}]),
        # A value under a bound name keys by the value.
        ("MATCH (a:P) WITH a WITH a.x AS a WITH DISTINCT a RETURN a", [{"a": 1}, {"a": 2}]),
        ("MATCH (a:P) WITH a WITH a.x AS a RETURN a, count(*) AS c",
         [{"a": 1, "c": 2}, {"a": 2, "c": 1}]),
        # UNION compares what the rows show.
        ("MATCH (a:P) WITH a RETURN a UNION MATCH (a:P) WITH a, count(*) AS c RETURN a",
         [{"a": "Ann"}, {"a": "Bob"}]),
    ],
)
def test_bindings_pass_on_and_values_stay_values(twins, query, expected):
    assert twins.cypher(query) == expected


@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (a:P {id: 1}) WITH a SET a.name = 'Zed' RETURN a", [{"a": "Zed"}]),
        ("MATCH (a:P {id: 1}) WITH a DETACH DELETE a RETURN a", [{"a": None}]),
    ],
)
def test_a_passed_node_shows_what_it_is_when_returned(twins, query, expected):
    assert twins.cypher(query)["rows"] == expected
