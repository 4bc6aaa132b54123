"""cypher(): the rows of a MATCH go on as they are made, through WITHs that
make one row of each, into an aggregating RETURN or WITH, or into an ORDER BY
that keeps only what its LIMIT can show; and, through every clause that makes
its rows of each row (MATCH, OPTIONAL MATCH, WHERE, UNWIND, RETURN and WITH
without DISTINCT or aggregates), up to the rows a SKIP and LIMIT keep,
instead of being held all at once. The rows, their order and the errors stay
those of running the clauses one after the other."""

import re

import json
import subprocess
import sys

import pytest
import tamblewick

from cypher_checks import execution_error, stats


pytestmark = pytest.mark.graph("people_at_work")


def fails_on(variable, node_id, tag):
    """An expression that fails only on rows binding `variable` to the node
    of that id, with a message naming `tag`."""
    return f"[1][CASE WHEN {variable}.id = {node_id} THEN '{tag}' ELSE 0 END]"


def outcome(graph, query, params=None):
    try:
        return graph.cypher(query, params=params)
    except RuntimeError as error:
        return str(error)


def run_on_copy(graph, tmp_path, query, params=None):
    """The outcome of the query on a copy of the graph, and the nodes after it."""
    path = tmp_path / "before"
    if not path.exists():
        graph.save(str(path))
    fresh = tamblewick.load(str(path))
    done = outcome(fresh, query, params)
    after = fresh.cypher("MATCH (n) RETURN n.id AS id, n.seen, n.younger, n.c ORDER BY id")
    return done, after


# Each query runs as written, and again with an ORDER BY of a constant right
# after the MATCH (and its WHERE): it keeps the order, and every row is held
# before the clauses after it run.
HEADS = [
    "MATCH (a:Person), (b:Person)",
    "MATCH (a:Person), (b:Person) WHERE a.age < b.age",
    "MATCH (a:Person)-[:KNOWS]->(b), (c:Company)",
    "MATCH (a:Person), (b) WHERE b.city = 'Oslo' AND a.age > 20",
    "UNWIND [1, 2] AS u MATCH (a:Person), (b:Company)",
    f"MATCH (a:Person), (b:Person) WHERE {fails_on('a', 3, 'where')} IS NOT NULL",
]
TAILS = [
    "RETURN count(*) AS c, sum(b.age) AS s, collect(DISTINCT a.city) AS cities",
    "RETURN a.name AS n, count(b) AS c, max(b.age) AS m ORDER BY n",
    "RETURN DISTINCT count(*) AS c",
    "RETURN DISTINCT a.city AS city, count(*) AS c",
    "WITH a, count(*) AS c WHERE c > 2 RETURN a.name AS n, c",
    "WITH count(*) AS c WHERE c > 1000 RETURN c",
    "RETURN count(*) + 1 AS c",
    f"RETURN sum({fails_on('b', 4, 'sum')}) AS s",
    f"RETURN a.name AS n, sum({fails_on('b', 4, 'sum')}) AS s",
    "RETURN a.name AS x, b.name AS y LIMIT 3",
    "RETURN a.name AS x SKIP 4 LIMIT 3",
    "RETURN a.name AS x LIMIT 0",
    "WITH a, b RETURN a.name AS x, b.age + 1 AS y SKIP 1 LIMIT 2",
    "RETURN a.name AS x, b.name AS y ORDER BY y LIMIT 2",
    "RETURN DISTINCT a.name AS x LIMIT 2",
    f"RETURN a.name AS x, {fails_on('b', 4, 'late')} AS y LIMIT 1",
    "RETURN a.name AS x LIMIT -1",
    "WITH a, b WHERE a.age < b.age RETURN a.name AS x, b.name AS y",
    "WITH a, b WHERE a.city = 'Oslo' WITH b, a.age + b.age AS s WHERE s > 50 "
    "RETURN count(*) AS c, sum(s) AS t",
    "WITH a, b WHERE b.city = 'Oslo' RETURN a.name AS x, b.name AS y LIMIT 3",
    "RETURN a.name AS x, b.name AS y ORDER BY a.city DESC, y SKIP 2 LIMIT 4",
    "WITH a, b ORDER BY b.age LIMIT 3 RETURN a.name AS x, b.name AS y",
    "WITH a, b, a.age AS n WHERE n > 20 RETURN a.name AS x, n ORDER BY n DESC SKIP 30 LIMIT 9",
    f"RETURN a.name AS x ORDER BY {fails_on('b', 2, 'key')}, x DESC LIMIT 2",
    f"WITH a, b, {fails_on('b', 4, 'with')} AS f WHERE f = 1 RETURN count(*) AS c",
    f"WITH a, b WHERE {fails_on('a', 2, 'with where')} = 1 RETURN a.name AS x ORDER BY x LIMIT 1",
]


@pytest.mark.parametrize("tail", TAILS)
@pytest.mark.parametrize("head", HEADS)
def test_rows_handed_on_give_what_held_rows_give(graph, head, tail):
    assert outcome(graph, f"{head} {tail}") == outcome(graph, f"{head} ORDER BY 0 {tail}")


@pytest.mark.parametrize(
    "query, tag",
    [
        # The WHERE tests every row before the projection reads any.
        (f"MATCH (a:Person), (b:Person) WHERE {fails_on('a', 3, 'where')} IS NOT NULL "
         f"RETURN a.name AS n, sum({fails_on('b', 3, 'sum')}) AS s", "where"),
        (f"MATCH (a:Person), (b:Person) WHERE {fails_on('a', 3, 'where')} IS NOT NULL "
         f"RETURN count({fails_on('b', 3, 'count')}) AS c", "where"),
        # Aggregates alone: each item reads every row before the next item.
        (f"MATCH (a:Person), (b:Person) RETURN sum({fails_on('a', 3, 'first')}) AS s, "
         f"count({fails_on('b', 3, 'second')}) AS c", "first"),
        # Grouped: row after row, every item of a row before the next row.
        (f"MATCH (a:Person), (b:Person) RETURN a.name AS n, sum({fails_on('a', 3, 'first')}) "
         f"AS s, max({fails_on('b', 2, 'second')}) AS m", "second"),
        # A LIMIT does not spare the rows after it an item or WHERE that may fail.
        (f"MATCH (a:Person), (b:Person) RETURN a.name AS n, {fails_on('a', 6, 'late')} AS x "
         f"LIMIT 1", "late"),
        (f"MATCH (a:Person), (b:Person) WHERE {fails_on('a', 6, 'late')} IS NOT NULL "
         f"RETURN a.name AS n LIMIT 1", "late"),
        # A WITH projects every row before its WHERE tests one, and both
        # wait for the clauses before them to make every row.
        (f"MATCH (a:Person), (b:Person) WITH a, b WHERE {fails_on('a', 2, 'where')} = 1 "
         f"WITH a, {fails_on('a', 1, 'second')} AS x RETURN count(*) AS c", "where"),
        (f"MATCH (a:Person), (b:Person) WITH a, b, {fails_on('a', 5, 'first')} AS x "
         f"WITH a, {fails_on('a', 1, 'second')} AS y RETURN a.name AS n LIMIT 1", "first"),
        (f"MATCH (a:Person), (b:Person) WITH a, b, {fails_on('b', 6, 'item')} AS x "
         f"WHERE {fails_on('a', 1, 'where')} = 1 RETURN a.name AS n ORDER BY n LIMIT 1", "item"),
        (f"MATCH (a:Person), (b:Person) WHERE {fails_on('b', 6, 'match')} IS NOT NULL "
         f"WITH a, b, {fails_on('a', 1, 'item')} AS x RETURN count(*) AS c", "match"),
    ],
)
def test_the_error_met_first_row_by_row_is_raised(graph, query, tag):
    assert execution_error(graph, query) == f'Index must be an integer, got String("{tag}")'


@pytest.mark.parametrize(
    "keys, order, skip, limit",
    [
        # The first ten rows stay among the best while a long run keeps beating
        # the others, so the rows held are cut and moved many times over.
        ([-5, -5] + list(range(700, 0, -1)), "key", 1, 20),
        (list(range(700, 0, -1)), "key DESC", 0, 1500),
        ([i % 3 for i in range(700)], "key DESC", 5, 1100),
        ([i % 4 for i in range(700)], "key", 400, 3),
    ],
)
def test_order_by_limit_keeps_tied_rows_in_the_order_they_came(graph, keys, order, skip, limit):
    query = (f"UNWIND $keys AS k MATCH (a:Person) WITH k, a WHERE a.id <> 3 "
             f"RETURN k AS key, a.id AS p ORDER BY {order} SKIP {skip} LIMIT {limit}")
    came = [{"key": k, "p": p} for k in keys for p in (1, 2, 4, 5, 6)]
    # Python's sort is stable, descending too.
    ordered = sorted(came, key=lambda row: row["key"], reverse=order.endswith("DESC"))
    assert graph.cypher(query, params={"keys": keys}) == ordered[skip:skip + limit]


@pytest.mark.parametrize(
    "query",
    [
        "MATCH (a:Person), (b:Person) WITH a, b LIMIT 3 SET a.seen = true "
        "RETURN a.name AS n, b.name AS m",
        "MATCH (a:Person), (b:Company) WITH count(*) AS c CREATE (:Tally {c: c}) RETURN c",
        "MATCH (a:Person), (b:Person) WHERE a.age > b.age WITH a, count(b) AS younger "
        "SET a.younger = younger RETURN a.name AS n, younger",
    ],
)
def test_writes_after_a_handed_on_match_see_the_same_rows(graph, tmp_path, query):
    held = query.replace(" WITH", " ORDER BY 0 WITH", 1)
    assert run_on_copy(graph, tmp_path, query) == run_on_copy(graph, tmp_path, held)


# ---- toward a LIMIT ----


def unstreamed(query):
    """The query with an ORDER BY of a constant before each SKIP and LIMIT:
    it keeps the order, and the clauses before it make every row."""
    return re.sub(r" (SKIP|LIMIT) ", r" ORDER BY 0 \1 ", query)


LIMITED = [
    "MATCH (n:Person) RETURN n.name AS x LIMIT 2",
    "MATCH (n:Person) WHERE n.age > 25 RETURN n.name AS x SKIP 1 LIMIT 2",
    "MATCH (a:Person), (b) WHERE b.city = 'Oslo' RETURN a.name AS x, b.name AS y SKIP 3 LIMIT 4",
    "MATCH (a:Person) MATCH (a)-[:KNOWS]->(b) RETURN a.name AS x, b.name AS y SKIP 1 LIMIT 1",
    "MATCH (a:Person) OPTIONAL MATCH (a)-[:KNOWS]->(b) RETURN a.name AS x, b.name AS y "
    "SKIP 1 LIMIT 3",
    "MATCH (a:Person) OPTIONAL MATCH (a)-[:KNOWS]->(b) MATCH (b)-[:WORKS_AT]->(c) "
    "RETURN a.name AS x, c.name AS y LIMIT 3",
    "MATCH (a:Person) OPTIONAL MATCH (a)-[:KNOWS]->(b) WHERE b.age > 40 RETURN a.name AS x, "
    "b.name AS y LIMIT 3",
    "MATCH (a:Person) UNWIND [1, 2, 3] AS k RETURN a.name AS x, k SKIP 4 LIMIT 5",
    "MATCH (a:Person) UNWIND a.city AS c WITH a, c WHERE c <> 'Oslo' RETURN a.name AS x, c "
    "LIMIT 2",
    "UNWIND [3, 1, 2] AS k MATCH (a:Person) RETURN k, a.name AS x SKIP 2 LIMIT 4",
    "UNWIND $ks AS k UNWIND [k, k * 10] AS m RETURN k, m SKIP 1 LIMIT 3",
    "MATCH (a:Person) WITH a, a.age AS g WHERE g > 20 WITH a.name AS x, g RETURN x, g LIMIT 2",
    "MATCH (a:Person) WITH a LIMIT 2 MATCH (a)-[:KNOWS]->(b) RETURN a.name AS x, b.name AS y",
    "MATCH p = (a:Person)-[:KNOWS*1..2]->(b) RETURN a.name AS x, b.name AS y, p LIMIT 2",
    "OPTIONAL MATCH (a:Company) RETURN a.name AS x LIMIT 1",
    "OPTIONAL MATCH (a:Missing) RETURN a.name AS x LIMIT 1",
    # LIMIT 0, SKIP past the rows, parameters, counts that are refused
    "MATCH (a:Person), (b:Person) RETURN a.name AS x LIMIT 0",
    "MATCH (a:Person) RETURN a.name AS x SKIP 10 LIMIT 3",
    "MATCH (a:Person), (b:Person) RETURN a.name AS x, b.name AS y SKIP $n LIMIT $n",
    "MATCH (a:Person), (b:Person) RETURN a.name AS x LIMIT -1",
    "MATCH (a:Person) RETURN a.name AS x SKIP $gone LIMIT 1",
]
# An error on a row past the cut, and the one that the clause by clause run
# meets first.
ERRORS_PAST_THE_CUT = [
    (f"MATCH (a:Person) RETURN a.name AS x, {fails_on('a', 6, 'late')} AS y LIMIT 1", "late"),
    (f"UNWIND [1, 2, 3] AS k MATCH (a:Person) RETURN a.name AS x, {fails_on('a', 6, 'late')} "
     f"AS y LIMIT 2", "late"),
    (f"MATCH (a:Person) UNWIND [1, 2] AS k WITH a, k, {fails_on('a', 5, 'with')} AS f "
     f"UNWIND [{fails_on('a', 3, 'unwind')}] AS u RETURN a.name AS x LIMIT 1", "with"),
    (f"MATCH (a:Person) UNWIND [{fails_on('a', 4, 'unwind')}] AS u MATCH (a)-[:KNOWS]->(b) "
     f"RETURN b.name AS x, {fails_on('b', 2, 'item')} AS y LIMIT 1", "unwind"),
    (f"MATCH (a:Person) OPTIONAL MATCH (a)-[:KNOWS]->(b) WHERE {fails_on('a', 6, 'where')} = 1 "
     f"RETURN a.name AS x LIMIT 1", "where"),
]


@pytest.mark.parametrize("query", LIMITED + [query for query, _ in ERRORS_PAST_THE_CUT])
def test_a_limit_keeps_the_rows_and_errors_of_the_whole_run(graph, query):
    params = {"ks": [4, 5, 6], "n": 2}
    assert outcome(graph, query, params) == outcome(graph, unstreamed(query), params)


@pytest.mark.parametrize("query, tag", ERRORS_PAST_THE_CUT)
def test_an_error_past_the_cut_is_raised(graph, query, tag):
    assert execution_error(graph, query) == f'Index must be an integer, got String("{tag}")'


@pytest.mark.parametrize(
    "query",
    [
        # the write sees every row, the LIMIT after it keeps two
        "MATCH (a:Person) SET a.seen = a.age RETURN a.name AS x LIMIT 2",
        "MATCH (a:Person), (b:Person) WITH a, b SKIP 2 LIMIT 3 SET a.seen = b.name "
        "RETURN a.name AS n, b.name AS m",
        "MATCH (a:Person) WHERE a.age > 20 WITH a SKIP 1 LIMIT 2 SET a.seen = true "
        "RETURN a.name AS x",
        "UNWIND [1, 2, 3] AS k CREATE (t:Tally {c: k}) WITH t MATCH (p:Person) "
        "RETURN t.c AS x, p.name AS y LIMIT 4",
        "MATCH (a:Person) MERGE (t:Tally {c: a.age}) RETURN a.name AS x, t.c AS y LIMIT 2",
        f"MATCH (a:Person) SET a.seen = 1 WITH a MATCH (a)-[:KNOWS]->(b) "
        f"RETURN b.name AS x, {fails_on('b', 4, 'late')} AS y LIMIT 1",
    ],
)
def test_writes_and_a_limit_give_what_the_whole_run_gives(graph, tmp_path, query):
    assert run_on_copy(graph, tmp_path, query) == run_on_copy(graph, tmp_path, unstreamed(query))


CHILD = """
import json, sys, time
import pandas as pd
import tamblewick

def resident_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])

g = tamblewick.KnowledgeGraph()
n = int(sys.argv[2])
g.add_nodes(pd.DataFrame({"id": range(n), "title": [f"n{i}" for i in range(n)],
                          "v": [i % 7 for i in range(n)]}), "P", "id", "title")
before = resident_kib("VmRSS")
start = time.process_time()
rows = g.cypher(sys.argv[1])
seconds = time.process_time() - start
print(json.dumps([rows, seconds, (resident_kib("VmHWM") - before) / 1024]))
"""


def run_alone(query, nodes):
    """(rows, CPU seconds, peak growth in MiB) of the query on `nodes` nodes,
    run in a process of its own, so that its peak resident size is its own
    and its time one that a busy machine does not stretch."""
    done = subprocess.run([sys.executable, "-c", CHILD, query, str(nodes)], capture_output=True,
                          text=True, check=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize(
    "query, expected, most_seconds",
    [
        ("MATCH (a:P), (b:P) RETURN count(*) AS c", [{"c": 4_000_000}], None),
        ("MATCH (a:P), (b:P) RETURN a.title AS t, count(*) AS c",
         [{"t": f"n{i}", "c": 2000} for i in range(2000)], None),
        ("MATCH (a:P), (b:P) RETURN a.id AS x LIMIT 1", [{"x": 0}], 0.5),
        ("MATCH (a:P), (b:P) WHERE b.id > 10 RETURN a.id AS x, b.id AS y SKIP 2 LIMIT 2",
         [{"x": 0, "y": 13}, {"x": 0, "y": 14}], 0.5),
        ("MATCH (a:P), (b:P) UNWIND [1, 2] AS k RETURN a.id AS x, k LIMIT 1",
         [{"x": 0, "k": 1}], 0.5),
        ("MATCH (a:P), (b:P) MATCH (c:P) RETURN c.id AS x SKIP 1 LIMIT 1", [{"x": 1}], 0.5),
        ("MATCH (a:P), (b:P) OPTIONAL MATCH (a)-[:R]->(c) WITH a, c RETURN a.id AS x, c AS y "
         "LIMIT 1", [{"x": 0, "y": None}], 0.5),
        ("MATCH (a:P) SET a.s = 1 WITH a LIMIT 1 MATCH (b:P), (c:P) UNWIND [1, 2] AS k "
         "RETURN b.id AS x LIMIT 1", {"rows": [{"x": 0}], "stats": stats(properties_set=2000)},
         0.5),
    ],
)
def test_a_product_of_millions_of_rows_is_not_held(query, expected, most_seconds):
    rows, seconds, growth_mib = run_alone(query, 2000)
    assert rows == expected
    # Held, its four million rows would take well over 500 MiB.
    assert growth_mib < 200
    if most_seconds is not None:
        assert seconds < most_seconds


@pytest.mark.parametrize(
    "query, expected",
    [
        ("MATCH (a:P) RETURN a.id AS x LIMIT 1", [{"x": 0}]),
        ("MATCH (a:P) WITH a, a.v AS v RETURN a.id AS x LIMIT 1", [{"x": 0}]),
        ("MATCH (a:P) WHERE a.v > 2 RETURN a.id AS x SKIP 1 LIMIT 2", [{"x": 4}, {"x": 5}]),
    ],
)
def test_a_limit_stops_reading_a_type_of_many_nodes(query, expected):
    rows, seconds, _ = run_alone(query, 400_000)
    assert rows == expected
    # A row made of every node, or a test of every node, first takes tens of
    # milliseconds.
    assert seconds < 0.02


@pytest.mark.parametrize(
    "query, expected",
    [
        # Each remainder 0..6 of the 1400 ids divided by 7 is v of 200 nodes.
        ("MATCH (a:P), (b:P) WITH a, b WHERE a.v = b.v RETURN count(*) AS c",
         [{"c": 7 * 200**2}]),
        ("MATCH (a:P), (b:P) WITH a, b RETURN count(*) AS c", [{"c": 1400**2}]),
        ("MATCH (a:P), (b:P) RETURN a.id AS x, b.id AS y ORDER BY y DESC, x DESC LIMIT 1",
         [{"x": 1399, "y": 1399}]),
        ("MATCH (a:P), (b:P) RETURN a.id + b.id AS s ORDER BY s DESC LIMIT 1", [{"s": 2798}]),
        # Rows that keep beating the cut, each a copy for a while.
        ("MATCH (a:P), (b:P) WITH a, b.v AS v ORDER BY v DESC, a.id DESC SKIP 1 LIMIT 2 "
         "RETURN a.id AS x, v", [{"x": 1399, "v": 6}, {"x": 1399, "v": 6}]),
    ],
)
def test_a_product_through_a_with_or_a_cut_sort_is_not_held(query, expected):
    rows, _, growth_mib = run_alone(query, 1400)
    assert rows == expected
    # Held, its two million rows would take well over 350 MiB.
    assert growth_mib < 200
