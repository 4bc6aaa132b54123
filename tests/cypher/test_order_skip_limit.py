"""cypher(): ORDER BY, SKIP and LIMIT, and a limited order equal to the
full order cut."""

import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import column, execution_error


pytestmark = pytest.mark.graph("people_at_work")


# ---- ORDER BY ----


def test_order_by_nulls_ties_and_several_keys(graph):
    query = "MATCH (n:Person) RETURN n.name AS name, n.age AS age ORDER BY age"
    assert column(graph, query) == ["Cid", "Eve", "Ann", "Fay", "Bob", "Dee"]
    query = "MATCH (n:Person) RETURN n.name AS name, n.age AS age ORDER BY age DESC"
    assert column(graph, query) == ["Dee", "Bob", "Ann", "Fay", "Eve", "Cid"]
    query = "MATCH (n:Person) RETURN n.name ORDER BY n.city, n.age DESC"
    assert column(graph, query) == ["Dee", "Bob", "Ann", "Fay", "Cid", "Eve"]


def test_order_by_unbound_keys_keeps_order(graph):
    query = "MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY n.age DESC"
    assert column(graph, query) == ["Oslo", "Lima", None, "Rome"]


# Cities by first appearance: Oslo (3 people, ages 30, None, 30), Lima (45),
# None (60), Rome (20).
@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k, max(n.age) AS m "
         "ORDER BY count(*) DESC, max(n.age)", ["Oslo", "Rome", "Lima", None]),
        ("MATCH (n:Person) RETURN n.city, count(*) ORDER BY count(*), n.city DESC",
         ["Rome", "Lima", None, "Oslo"]),
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY n.city DESC",
         ["Rome", "Oslo", "Lima", None]),
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY -count(*), c DESC",
         ["Oslo", "Rome", "Lima", None]),
        ("MATCH (n:Person) RETURN n.city AS c, Count(*) AS k ORDER BY COUNT(*) DESC, c DESC",
         ["Oslo", "Rome", "Lima", None]),
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY count(*) * -1, c DESC",
         ["Oslo", "Rome", "Lima", None]),
        ("MATCH (n:Person) RETURN n.city AS c, size(collect(n.name)) AS k "
         "ORDER BY size(collect(n.name)) DESC, c DESC", ["Oslo", "Rome", "Lima", None]),
        ("MATCH (n:Person) RETURN n.city AS c, max(n.age) AS m "
         "ORDER BY CASE WHEN max(n.age) > 40 THEN 0 ELSE 1 END, c DESC",
         ["Lima", None, "Rome", "Oslo"]),
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY count(*) DESC, c DESC "
         "LIMIT 2", ["Oslo", "Rome"]),
        ("MATCH (n:Person) WITH n.city AS c, max(n.age) AS m ORDER BY max(n.age) DESC LIMIT 2 "
         "RETURN c", [None, "Lima"]),
        ("MATCH (n:Person) WITH n.city AS c, count(*) AS k ORDER BY count(*) DESC, c DESC "
         "SKIP 1 RETURN c", ["Rome", "Lima", None]),
        ("MATCH (n:Person) WITH n.city + '!' AS c, count(*) AS k ORDER BY n.city + '!' DESC "
         "RETURN c", ["Rome!", "Oslo!", "Lima!", None]),
    ],
)
def test_order_by_items_written_out(graph, query, expected):
    assert column(graph, query) == expected


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:Person) RETURN n.name ORDER BY foo(n)", "Unknown function: foo"),
        ("MATCH (n:Person) RETURN n.name ORDER BY foo(n) LIMIT 2", "Unknown function: foo"),
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY c, n.city[c]",
         'Index must be an integer, got String("Oslo")'),
        ("MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY sum(n.age)",
         "ORDER BY cannot compute the aggregate in 'sum(n.age)': sort by an item of the RETURN "
         "or WITH before it, by its alias or its expression written the same way"),
        ("MATCH (n:Person) RETURN n.name AS name ORDER BY count(*) DESC LIMIT 1",
         "ORDER BY cannot compute the aggregate in 'count(*)': sort by an item of the RETURN "
         "or WITH before it, by its alias or its expression written the same way"),
    ],
)
def test_order_by_keys_that_cannot_be_computed_fail(graph, query, message):
    assert execution_error(graph, query) == message


def test_order_by_aggregate_alias(graph):
    query = (
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(f) "
        "RETURN p.name AS name, count(f) AS friends ORDER BY friends DESC, name"
    )
    assert column(graph, query)[:3] == ["Ann", "Cid", "Bob"]


def test_order_by_unicode_texts_and_mixed_kinds(graph):
    assert column(graph, "MATCH (n:Person) RETURN n.code AS c ORDER BY c") == [
        '17', 'a,b', 'q"t', 'x\\y', 'ß', 'Ωmega'
    ]
    mixed = column(graph, "UNWIND [3, 'b', null, 1.5, true, 'a', 2] AS x RETURN x ORDER BY x")
    assert sorted(map(repr, mixed)) == sorted(map(repr, [3, 'b', None, 1.5, True, 'a', 2]))
    assert mixed[0] is None


@pytest.mark.parametrize("direction", ["", " DESC"])
def test_order_by_nan_and_infinities(direction):
    g = KnowledgeGraph()
    values = [1.0, math.inf, math.nan, -math.inf, None, 0.0, math.nan, -2.5]
    g.add_nodes(pd.DataFrame({"id": range(8), "v": values}), "T", "id", "id")
    got = column(g, f"MATCH (n:T) RETURN n.id AS id ORDER BY n.v{direction}")
    assert sorted(got) == list(range(8))
    finite = column(g, f"MATCH (n:T) WHERE n.v IS NOT NULL AND n.v = n.v RETURN n.v AS v ORDER BY v{direction}")
    ordered = [-math.inf, -2.5, 0.0, 1.0, math.inf]
    assert finite == (ordered if not direction else ordered[::-1])


@pytest.fixture(scope="module")
def many():
    """3000 T nodes with small integer keys g and h (many ties), a text or
    number or null s, floats w, floats f with infinities and gaps; and 50 U nodes."""
    g = KnowledgeGraph()
    n = 3000
    g.add_nodes(
        pd.DataFrame({
            "id": range(n),
            "g": [(i * 7919) % 13 for i in range(n)],
            "h": [(i * 31) % 5 for i in range(n)],
            "s": [["b", 2, None, "a"][i % 4] for i in range(n)],
            "w": [((i * 7919) % 1000) / 7 for i in range(n)],
            "f": [[math.inf, 1.5, None, -math.inf][i % 4] if i % 3 else i / 3 for i in range(n)],
        }),
        "T", "id", "id", column_types={"s": "string"},
    )
    g.add_nodes(pd.DataFrame({"id": range(n, n + 50), "g": [i % 3 for i in range(50)]}),
                "U", "id", "id")
    return g


def _paged(rows, paging, params):
    skip, limit = 0, None
    words = paging.split()
    for word, value in zip(words[::2], words[1::2]):
        number = params["n"] if value == "$n" else int(value)
        if word == "SKIP":
            skip = number
        else:
            limit = number
    return rows[skip: skip + limit]


@pytest.mark.parametrize(
    "paging",
    ["LIMIT 5", "SKIP 3 LIMIT 4", "LIMIT 0", "LIMIT 2999", "LIMIT 5000", "SKIP 2990 LIMIT 20",
     "LIMIT $n", "SKIP $n LIMIT $n"],
)
@pytest.mark.parametrize(
    "query",
    [
        "MATCH (n:T) RETURN n.id AS id ORDER BY n.g",
        "MATCH (n:T) RETURN n.id AS id ORDER BY n.g DESC",
        "MATCH (n:T) RETURN n.id AS id ORDER BY n.g, n.h DESC",
        "MATCH (n:T) RETURN n.id AS id ORDER BY n.s",
        "MATCH (n:T) RETURN n.id AS id, n.w AS w ORDER BY w",
        "MATCH (n:T) RETURN n.id AS id, n.f AS f ORDER BY f DESC",
        "MATCH (n:T) WHERE n.h > 1 RETURN n.id AS id ORDER BY n.g DESC",
        "MATCH (n:T {h: 2}) RETURN n.id AS id ORDER BY n.g",
        "MATCH (n) RETURN n.id AS id ORDER BY n.type DESC, n.g",
        "MATCH (n:T) RETURN n.id AS id, n AS t ORDER BY t DESC",
        "MATCH (n:T) RETURN n.id AS id ORDER BY id DESC",
        "MATCH (n:T) RETURN n.id AS id, 1 AS one, n.g AS n ORDER BY one, n.h, n",
        "MATCH (n:T) RETURN n.id AS id, n.g AS g ORDER BY g.h, n.h",
        "MATCH (n:T) RETURN DISTINCT n.g AS id ORDER BY id",
        "MATCH (n:T) RETURN n.id AS id, n.g + 1 AS g ORDER BY g",
        "MATCH (n:T) WITH n, n.h AS h ORDER BY h, n.g DESC {paging} RETURN n.id AS id",
        "MATCH (n:T) WITH n WHERE n.g > 3 ORDER BY n.w {paging} RETURN n.id AS id",
    ],
)
def test_limited_order_equals_full_order(many, query, paging):
    params = {"n": 7}
    if "{paging}" not in query:
        query += " {paging}"
    full = column(many, query.replace("{paging}", ""))
    paged = column(many, query.replace("{paging}", paging), params=params)
    assert paged == _paged(full, paging, params)


# ---- SKIP and LIMIT ----


@pytest.mark.parametrize(
    "paging, expected",
    [
        ("SKIP 0", ["Ann", "Bob", "Cid"]),
        ("SKIP 2", ["Cid"]),
        ("SKIP 5", []),
        ("LIMIT 0", []),
        ("LIMIT 2", ["Ann", "Bob"]),
        ("LIMIT 9", ["Ann", "Bob", "Cid"]),
        ("SKIP 1 LIMIT 1", ["Bob"]),
        ("LIMIT 2 SKIP 1", ["Bob"]),
        ("LIMIT 1 + 1", ["Ann", "Bob"]),
        ("LIMIT $n", ["Ann", "Bob"]),
    ],
)
def test_skip_and_limit(graph, paging, expected):
    query = f"MATCH (n:Person) WHERE n.id <= 3 RETURN n.name AS name {paging}"
    assert column(graph, query, params={"n": 2}) == expected


@pytest.mark.parametrize("clause", ["SKIP", "LIMIT"])
@pytest.mark.parametrize(
    "count, params",
    [("-1", {}), ("2.0", {}), ("null", {}), ("'2'", {}), ("true", {}), ("$n", {"n": -3}),
     ("$n", {"n": 2.0}), ("$n", {"n": None}), ("$n", {"n": [1]}), ("$n", {"n": 2**70})],
)
def test_bad_counts_are_refused(graph, clause, count, params):
    query = f"MATCH (n:Missing) RETURN n {clause} {count}"
    assert execution_error(graph, query, params=params) == f"{clause} requires a non-negative integer"


def test_count_errors_pass_through(graph):
    assert (
        execution_error(graph, "MATCH (n) RETURN n ORDER BY n.age LIMIT $gone")
        == "Missing parameter: $gone"
    )
    assert execution_error(graph, "RETURN 1 AS x SKIP n.age") != ""
