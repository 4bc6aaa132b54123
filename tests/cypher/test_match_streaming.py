"""cypher(): the rows of a MATCH go on as they are made, through WITHs that
make one row of each, into an aggregating RETURN or WITH, up to the rows a
LIMIT keeps, or into an ORDER BY that keeps only what its LIMIT can show,
instead of being held all at once; the rows, their order and the errors
stay those of running the clauses one after the other."""

import json
import subprocess
import sys

import pytest
import tamblewick

from cypher_checks import execution_error


pytestmark = pytest.mark.graph("people_at_work")


def fails_on(variable, node_id, tag):
    """An expression that fails only on rows binding `variable` to the node
    of that id, with a message naming `tag`."""
    return f"[1][CASE WHEN {variable}.id = {node_id} THEN '{tag}' ELSE 0 END]"


def outcome(graph, query):
    try:
        return graph.cypher(query)
    except RuntimeError as error:
        return str(error)


# Each query runs as written, and again with an UNWIND right after the MATCH
# (and its WHERE), where every row is held before the clauses after it run.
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
    assert outcome(graph, f"{head} {tail}") == outcome(graph, f"{head} UNWIND [0] AS held {tail}")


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
    graph.save(str(tmp_path / "before"))

    def run(text):
        fresh = tamblewick.load(str(tmp_path / "before"))
        rows = fresh.cypher(text)
        after = fresh.cypher("MATCH (n) RETURN n.id AS id, n.seen, n.younger, n.c ORDER BY id")
        return rows, after

    assert run(query) == run(query.replace(" WITH", " UNWIND [0] AS held WITH", 1))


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
