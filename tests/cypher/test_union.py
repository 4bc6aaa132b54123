"""cypher(): UNION and UNION ALL: the rows kept, the columns they need, and
a right side that runs read-only."""

import pytest

from cypher_checks import column, count, execution_error


pytestmark = pytest.mark.graph("people_at_work")


@pytest.mark.parametrize(
    "query, expected",
    [
        ("RETURN 1 AS x UNION RETURN 1 AS x", [1]),
        ("RETURN 1 AS x UNION ALL RETURN 1 AS x", [1, 1]),
        ("RETURN 1 AS x UNION RETURN '1' AS x", [1]),
        ("RETURN 1 AS x UNION RETURN 1.0 AS x", [1, 1.0]),
        ("UNWIND [1, 1, 2] AS x RETURN x UNION RETURN 3 AS x", [1, 2, 3]),
        ("UNWIND [1, 1, 2] AS x RETURN x UNION ALL RETURN 2 AS x", [1, 1, 2, 2]),
        ("UNWIND [2, 0] AS x RETURN x UNION UNWIND [3, 2, 3, '0', 4] AS x RETURN x", [2, 0, 3, 4]),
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


@pytest.mark.graph("three_people")
def test_union_right_side_never_mutates(graph):
    assert execution_error(graph, "MATCH (a:Person) RETURN a UNION CREATE (b:X) RETURN b") == (
        "Mutation clauses cannot be executed in read-only mode"
    )
    assert count(graph, "MATCH (n:X) RETURN count(n) AS c") == 0


# Every query after a UNION runs read-only, whatever the first one does: a
# write there, or other columns after a first query that writes, is refused
# before any query runs, so that the first one writes nothing.
WRITE_REFUSED = "Mutation clauses cannot be executed in read-only mode"
COLUMNS_DIFFER = "All sub queries in an UNION must have the same column names"


@pytest.mark.parametrize(
    "query, message",
    [
        ("CREATE (a:T {id: 1, title: 'x'}) RETURN a.id AS x "
         "UNION ALL CREATE (b:T {id: 2, title: 'y'}) RETURN b.id AS x", WRITE_REFUSED),
        ("MATCH (n:Person {name: 'Ann'}) SET n.age = 99 RETURN n.age AS x "
         "UNION MATCH (m:Person {name: 'Bob'}) DETACH DELETE m RETURN 0 AS x", WRITE_REFUSED),
        ("CREATE (a:T {id: 1}) RETURN 1 AS x UNION RETURN 2 AS x "
         "UNION ALL MERGE (b:T {id: 3}) RETURN 3 AS x", WRITE_REFUSED),
        ("MATCH (n:Person {name: 'Ann'}) RETURN n.age AS x "
         "UNION ALL MATCH (n:Person {name: 'Ann'}) REMOVE n.age RETURN 1 AS x", WRITE_REFUSED),
        ("CREATE (a:T {id: 1}) RETURN a.id AS x UNION RETURN 1 AS y", COLUMNS_DIFFER),
        ("MATCH (n:Person {name: 'Ann'}) SET n.age = 99 RETURN n.age, n.name "
         "UNION RETURN 1 AS x UNION RETURN 1 AS `n.age`, 2 AS `n.name`", COLUMNS_DIFFER),
    ],
)
def test_union_that_cannot_run_is_refused_before_anything_runs(graph, query, message):
    graph.cypher("MATCH (n:Person {name: 'Fay'}) SET n.city = 'Bergen'")
    stats_before = graph.last_mutation_stats
    people = "MATCH (n) RETURN n.name AS name, n.age AS age ORDER BY name"
    before = graph.cypher(people)
    assert execution_error(graph, query) == message
    assert graph.cypher(people) == before
    assert graph.last_mutation_stats == stats_before

