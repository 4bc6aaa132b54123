"""cypher(): WHERE: the index cut never changes the result, and a WHERE
right after MATCH keeps what a WHERE after WITH keeps without holding
the rows it drops."""

import subprocess
import sys

import pytest

from cypher_checks import column


pytestmark = pytest.mark.graph("people_at_work")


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
