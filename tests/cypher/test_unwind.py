"""cypher(): UNWIND: the values it unwinds and the rows it extends."""

import pytest

from cypher_checks import column, execution_error


pytestmark = pytest.mark.graph("people_at_work")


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
