"""cypher(): predicates, WHERE with its index cut, ORDER BY, SKIP, LIMIT,
UNWIND and UNION."""

import math
import subprocess
import sys
import time

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


def _people():
    return pd.DataFrame(
        {
            "pid": [1, 2, 3, 4, 5, 6],
            "name": ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay"],
            "age": pd.array([30, 45, None, 60, 20, 30], dtype="Int64"),
            "city": ["Oslo", "Lima", "Oslo", None, "Rome", "Oslo"],
            "active": [True, False, True, False, True, True],
            "code": ["17", "a,b", 'q"t', "ß", "Ωmega", "x\\y"],
            "born": pd.to_datetime(
                ["2024-01-31", "1990-05-01", "2001-12-24", "1979-02-28", "2010-07-07", "1999-09-09"]
            ),
        }
    )


@pytest.fixture
def graph():
    """Persons Ann..Fay (Cid has no age, Dee no city), Companies Acme and
    Zeta (city, and a Float64 age), Tags whose `name` property differs from
    their title; Ann KNOWS Bob and Cid, Cid KNOWS Dee, Bob WORKS_AT Acme."""
    g = KnowledgeGraph()
    g.add_nodes(_people(), "Person", "pid", "name", column_types={"pid": "integer"})
    g.add_nodes(
        pd.DataFrame({"cid": [10, 11], "name": ["Acme", "Zeta"], "city": ["Oslo", "Lima"],
                      "age": [30.0, 7.5]}),
        "Company", "cid", "name",
    )
    g.add_nodes(
        pd.DataFrame({"tid": [20, 21], "title": ["T-one", "Ann"], "name": ["Ann", "zzz"]}),
        "Tag", "tid", "title",
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3], "t": [2, 3, 4]}), "KNOWS", "Person", "s", "Person", "t"
    )
    g.add_connections(pd.DataFrame({"s": [2], "t": [10]}), "WORKS_AT", "Person", "s", "Company", "t")
    return g


def column(g, query, **kwargs):
    return [next(iter(r.values())) for r in g.cypher(query, **kwargs)]


def holds(g, predicate, who="Cid", **params):
    """The predicate's outcome with n bound to the Person titled `who`."""
    rows = g.cypher(
        "MATCH (n:Person) WHERE n.name = $who "
        f"RETURN CASE WHEN {predicate} THEN true ELSE false END AS r",
        params={"who": who, **params},
    )
    assert len(rows) == 1
    return rows[0]["r"]


def execution_error(g, query, **kwargs):
    with pytest.raises(RuntimeError, match=r"^Cypher execution error: ") as err:
        g.cypher(query, **kwargs)
    return str(err.value)[len("Cypher execution error: "):]


# ---- predicates ----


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
    start = time.perf_counter()
    rows = g.cypher("MATCH (n:T) WHERE n.s =~ $p RETURN n.id", params={"p": pattern})
    assert time.perf_counter() - start < 5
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


# ---- WHERE: the index cut never changes the result ----

_CUT_CASES = [
    ("MATCH (n) WITH n WHERE n.city = 'Oslo'", ["Acme", "Ann", "Cid", "Fay"]),
    ("MATCH (n) WITH n WHERE 'Oslo' = n.city", ["Acme", "Ann", "Cid", "Fay"]),
    # The first row holds a Company, later ones Persons.
    ("MATCH (n) WITH n ORDER BY n.type WITH n WHERE n.city = 'Lima'", ["Bob", "Zeta"]),
    ("MATCH (n) WITH n WHERE n.city = 'Oslo' AND n.age = 30", ["Acme", "Ann", "Fay"]),
    ("MATCH (n) WITH n WHERE n.age = 30", ["Acme", "Ann", "Fay"]),
    ("MATCH (n) WITH n WHERE n.age = 30.0", ["Acme", "Ann", "Fay"]),
    ("MATCH (n) WITH n WHERE n.name = 'Ann'", ["Ann", "Ann"]),
    ("MATCH (n) WITH n WHERE n.title = 'T-one'", ["T-one"]),
    ("MATCH (n) WITH n WHERE n.type = 'Tag'", ["Ann", "T-one"]),
    ("MATCH (n) WITH n WHERE n.city = 'Nowhere'", []),
    ("MATCH (n) WITH n WHERE n.city = null", ["Ann", "Dee", "T-one"]),
    ("MATCH (n) WITH n WHERE n.city = 'Oslo' OR n.age = 45", ["Acme", "Ann", "Bob", "Cid", "Fay"]),
    ("MATCH (n) WITH n WHERE NOT n.city = 'Oslo'", ["Ann", "Bob", "Dee", "Eve", "T-one", "Zeta"]),
    ("MATCH (n) WITH n WHERE n.active = true", ["Ann", "Cid", "Eve", "Fay"]),
    ("MATCH (n) WITH n, n.city AS c WHERE c = 'Oslo'", ["Acme", "Ann", "Cid", "Fay"]),
    (
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:WORKS_AT]->(n) WITH p, n WHERE n.city = 'Oslo' "
        "RETURN p.name AS name ORDER BY name",
        ["Bob"],
    ),
    (
        "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(n) WITH n WHERE n.city = 'Oslo'",
        ["Cid"],
    ),
]


def _cut_query(query):
    return query if "RETURN" in query else query + " RETURN n.name AS name ORDER BY name"


@pytest.mark.parametrize("query, expected", _CUT_CASES)
def test_where_equality_with_and_without_indexes(graph, query, expected):
    unindexed = column(graph, _cut_query(query))
    for node_type, prop in [
        ("Person", "city"), ("Person", "age"), ("Person", "active"), ("Company", "city"),
        ("Tag", "name"), ("Tag", "title"), ("Tag", "type"),
    ]:
        graph.create_index(node_type, prop)
    assert column(graph, _cut_query(query)) == unindexed == expected


def test_where_cut_on_an_empty_row_set(graph):
    graph.create_index("Person", "city")
    assert graph.cypher("MATCH (n:Missing) WITH n WHERE n.city = 'Oslo' RETURN n") == []


def test_where_keeps_rows_in_order_with_their_values(graph):
    graph.create_index("Person", "city")
    rows = graph.cypher(
        "MATCH (n:Person) WITH n, n.age AS age ORDER BY age DESC WHERE n.city = 'Oslo' "
        "RETURN n.name AS name, age"
    )
    assert rows == [{"name": "Ann", "age": 30}, {"name": "Fay", "age": 30}, {"name": "Cid", "age": None}]


_STREAMED_WHERE_CASES = [
    ("(a:Person), (b:Person)", "a, b", "a.id < b.id AND b.id < 4", "a.name, b.name"),
    ("(a:Person), (b:Person), (c:Company)", "a, b, c",
     "a.age = b.age AND a <> b OR c.age < 8 AND a.id = 2", "a.name, b.name, c.name"),
    ("(a:Person)-[:KNOWS]->(b), (c:Person)", "a, b, c", "b.city = c.city", "a.name, c.name"),
    ("p = (a:Person)-[:KNOWS*1..2]->(b)", "p, a, b", "length(p) = 2", "a.name, b.name"),
    ("(a:Person), (b:Tag)", "a, b", "a.name = b.name", "a.name, b.title"),
    # rows are kept before the one that fails
    ("(a:Person), (b:Person)", "a, b",
     "a.id = 1 AND [0][CASE WHEN b.id < 3 THEN 0 ELSE 'x' END] = 0", "a.name"),
    ("(a:Person), (b:Person)", "a, b", "b.id > 5 AND foo(a)", "a.name"),
]


@pytest.mark.parametrize("pattern, names, predicate, shown", _STREAMED_WHERE_CASES)
@pytest.mark.parametrize("indexed", [False, True])
def test_where_after_match_agrees_with_where_after_with(graph, pattern, names, predicate, shown,
                                                        indexed):
    """A WHERE right after MATCH tests rows as they are made; after WITH it
    tests the rows once all are made. Both keep the same rows in the same
    order, or fail with the same error."""
    if indexed:
        graph.create_index("Tag", "name")

    def outcome(query):
        try:
            return [tuple(r.values()) for r in graph.cypher(query)]
        except RuntimeError as error:
            return str(error)

    streamed = outcome(f"MATCH {pattern} WHERE {predicate} RETURN {shown}")
    held = outcome(f"MATCH {pattern} WITH {names} WHERE {predicate} RETURN {shown}")
    assert streamed == held


_PRODUCT_MEMORY = """
import resource, sys
import pandas as pd
from tamblewick import KnowledgeGraph
g = KnowledgeGraph()
n = 1500
g.add_nodes(pd.DataFrame({"id": range(n), "title": [str(i) for i in range(n)]}), "P", "id", "title")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
count = g.cypher(sys.argv[1])[0]["c"]
print(count, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
"""


@pytest.mark.parametrize(
    "query",
    [
        "MATCH (a), (b) WHERE a.id + b.id = -1 RETURN count(*) AS c",
        "MATCH (a:P), (b:P) WHERE a.id >= 0 AND a.id + b.id = -1 RETURN count(*) AS c",
    ],
)
def test_where_after_match_never_holds_the_rows_it_drops(query):
    # Run in a process of its own, whose peak size is the query's alone:
    # 2.25 million dropped pairs must not all be held at once.
    done = subprocess.run([sys.executable, "-c", _PRODUCT_MEMORY, query],
                          capture_output=True, text=True, check=True)
    count, growth_kib = map(int, done.stdout.split())
    assert count == 0
    assert growth_kib < 64 * 1024


# ---- ORDER BY ----


def test_order_by_nulls_ties_and_several_keys(graph):
    query = "MATCH (n:Person) RETURN n.name AS name, n.age AS age ORDER BY age"
    assert column(graph, query) == ["Cid", "Eve", "Ann", "Fay", "Bob", "Dee"]
    query = "MATCH (n:Person) RETURN n.name AS name, n.age AS age ORDER BY age DESC"
    assert column(graph, query) == ["Dee", "Bob", "Ann", "Fay", "Eve", "Cid"]
    query = "MATCH (n:Person) RETURN n.name ORDER BY n.city, n.age DESC"
    assert column(graph, query) == ["Dee", "Bob", "Ann", "Fay", "Cid", "Eve"]


def test_order_by_failing_or_unbound_keys_keeps_order(graph):
    names = column(graph, "MATCH (n:Person) RETURN n.name")
    assert column(graph, "MATCH (n:Person) RETURN n.name ORDER BY foo(n)") == names
    query = "MATCH (n:Person) RETURN n.city AS c, count(*) AS k ORDER BY n.age DESC"
    assert column(graph, query) == ["Oslo", "Lima", None, "Rome"]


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


# ---- UNWIND ----


@pytest.mark.parametrize(
    "source, params, expected",
    [
        ("[1, 2, 3]", {}, [1, 2, 3]),
        ("[]", {}, []),
        ("null", {}, [None]),
        ("'plain'", {}, ["plain"]),
        ("['a, b', 'c']", {}, ["a, b", "c"]),
        ("[1.0, null, true, 'x\"y', '\\\\']", {}, [1.0, None, True, 'x"y', "\\"]),
        ("[[1, 2], [3]]", {}, [[1, 2], [3]]),
        ("$xs", {"xs": [1, "a,b", None, "é"]}, [1, "a,b", None, "é"]),
        ("$xs", {"xs": []}, []),
        ("$xs", {"xs": "[1, 2]"}, [1, 2]),
        ("[x IN [1, 2, 3] WHERE x > 1 | x * 10]", {}, [20, 30]),
    ],
)
def test_unwind_values(graph, source, params, expected):
    assert column(graph, f"UNWIND {source} AS x RETURN x", params=params) == expected


def test_unwind_extends_each_row(graph):
    rows = graph.cypher(
        "MATCH (n:Person) WHERE n.id <= 2 UNWIND [n.age, 1] AS x RETURN n.name AS name, x"
    )
    assert rows == [
        {"name": "Ann", "x": 30}, {"name": "Ann", "x": 1},
        {"name": "Bob", "x": 45}, {"name": "Bob", "x": 1},
    ]


def test_unwind_over_no_rows_gives_none(graph):
    assert graph.cypher("MATCH (n:Missing) UNWIND [1, 2] AS x RETURN x") == []


def test_unwind_errors_end_the_query(graph):
    assert execution_error(graph, "UNWIND $gone AS x RETURN x") == "Missing parameter: $gone"


# ---- UNION ----


@pytest.mark.parametrize(
    "query, expected",
    [
        ("RETURN 1 AS x UNION RETURN 1 AS x", [1]),
        ("RETURN 1 AS x UNION ALL RETURN 1 AS x", [1, 1]),
        ("RETURN 1 AS x UNION RETURN '1' AS x", [1]),
        ("RETURN 1 AS x UNION RETURN 1.0 AS x", [1, 1.0]),
        ("UNWIND [1, 1, 2] AS x RETURN x UNION RETURN 3 AS x", [1, 2, 3]),
        ("UNWIND [1, 1, 2] AS x RETURN x UNION ALL RETURN 2 AS x", [1, 1, 2, 2]),
        ("RETURN 1 AS x UNION ALL RETURN 1 AS x UNION RETURN 1 AS x", [1, 1]),
        (
            "MATCH (n:Company) RETURN n.name AS name UNION MATCH (m:Person) "
            "RETURN m.name AS name ORDER BY name DESC LIMIT 1",
            ["Acme", "Zeta", "Fay"],
        ),
        ("MATCH (n:Missing) RETURN n.name AS name UNION RETURN 'x' AS name", ["x"]),
    ],
)
def test_union_rows(graph, query, expected):
    assert column(graph, query) == expected


def test_union_columns_in_another_order(graph):
    rows = graph.cypher("RETURN 1 AS a, 2 AS b UNION RETURN 2 AS b, 1 AS a")
    assert rows == [{"a": 1, "b": 2}]


@pytest.mark.parametrize(
    "query",
    [
        "RETURN 1 AS x UNION RETURN 1 AS y",
        "RETURN 1 AS x UNION ALL RETURN 1 AS x, 2 AS y",
        "MATCH (n:Person) RETURN n.name UNION MATCH (n:Company) RETURN n.name AS name",
    ],
)
def test_union_of_other_columns_is_refused(graph, query):
    message = "All sub queries in an UNION must have the same column names"
    assert execution_error(graph, query) == message


def test_union_right_side_runs_read_only(graph):
    message = "Mutation clauses cannot be executed in read-only mode"
    assert execution_error(graph, "RETURN 1 AS x UNION CREATE (b:X) RETURN 1 AS x") == message
    assert column(graph, "MATCH (n:X) RETURN n") == []
