"""cypher(): ORDER BY over keys that hold NaN. A NaN is ordered as the
largest number: after every number ascending and before them descending,
nulls staying first ascending and last descending. The same order with and
without LIMIT (the top-rows shortcut and the limited sort of the general
path) and with several keys."""
import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import column

NAN = float("nan")

# f of the F nodes of id 0..8 (None: no f); the NaNs are stored by update.
VALUES = [NAN, 2.0, NAN, 0.5, 4.0, None, 3, -math.inf, math.inf]
ASCENDING = [5, 7, 3, 1, 6, 4, 8, 0, 2]
DESCENDING = [0, 2, 8, 4, 6, 1, 3, 7, 5]


def with_values(g, name, values):
    for i, value in enumerate(values):
        if value is not None:
            g = g.type_filter("F").filter({"id": i}).update({name: value})["graph"]
    return g


@pytest.fixture(scope="module")
def graph():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(len(VALUES))}), "F", "id", "id")
    g = with_values(g, "f", VALUES)
    return with_values(g, "g", [1, 1, 2, 1, 1, None, 1, 1, 1])


# Query shapes that order F nodes by n.f: the top-rows shortcut (MATCH of one
# typed node, plain reads, ORDER BY and LIMIT), the general limited sort (a
# shape the shortcut does not take) and the general full sort.
SHAPES = {
    "top_rows": "MATCH (n:F) RETURN n.id AS id ORDER BY n.f{d} LIMIT {k}",
    "top_rows_alias": "MATCH (n:F) RETURN n.id AS id, n.f AS f ORDER BY f{d} SKIP 0 LIMIT {k}",
    "limited": "MATCH (n:F) WITH n, 1 AS one RETURN n.id AS id ORDER BY n.f{d} LIMIT {k}",
    "limited_unwind": "UNWIND [0] AS z MATCH (n:F) RETURN n.id AS id ORDER BY n.f{d} LIMIT {k}",
    "full": "MATCH (n:F) RETURN n.id AS id ORDER BY n.f{d}",
    "full_with": "MATCH (n:F) WITH n ORDER BY n.f{d} RETURN n.id AS id",
}


@pytest.mark.parametrize("shape", SHAPES.values(), ids=SHAPES.keys())
@pytest.mark.parametrize("direction, expected", [("", ASCENDING), (" ASC", ASCENDING), (" DESC", DESCENDING)],
                         ids=["default", "asc", "desc"])
@pytest.mark.parametrize("limit", [3, 8, 9, 20])
def test_nan_orders_as_the_largest_number(graph, shape, direction, expected, limit):
    query = shape.format(d=direction, k=limit)
    want = expected if "{k}" not in shape else expected[:limit]
    assert column(graph, query) == want


@pytest.mark.parametrize("limit", ["", " LIMIT 4"])
def test_nan_first_key_then_second_key(graph, limit):
    query = f"MATCH (n:F) RETURN n.id AS id ORDER BY n.f, n.g DESC{limit}"
    expected = [5, 7, 3, 1, 6, 4, 8, 2, 0]
    assert column(graph, query) == (expected[:4] if limit else expected)
    query = f"MATCH (n:F) RETURN n.id AS id ORDER BY n.f DESC, n.g DESC{limit}"
    expected = [2, 0, 8, 4, 6, 1, 3, 7, 5]
    assert column(graph, query) == (expected[:4] if limit else expected)


def test_nan_among_integers_and_nulls_from_expressions():
    values = "[3, toFloat('nan'), null, -1, 2.5, toFloat('nan')]"
    rows = column(KnowledgeGraph(), f"UNWIND {values} AS x RETURN x ORDER BY x")
    assert rows[0] is None and rows[1:4] == [-1, 2.5, 3] and all(math.isnan(x) for x in rows[4:])
    rows = column(KnowledgeGraph(), f"UNWIND {values} AS x RETURN x ORDER BY x DESC")
    assert all(math.isnan(x) for x in rows[:2]) and rows[2:5] == [3, 2.5, -1] and rows[5] is None


def test_many_nans_with_and_without_limit():
    g = KnowledgeGraph()
    n = 3000
    values = [NAN if i % 4 == 1 else float((i * 7919) % 997) for i in range(n)]
    g.add_nodes(pd.DataFrame({"id": range(n)}), "F", "id", "id")
    for value in {v for v in values if not math.isnan(v)}:
        ids = [i for i, v in enumerate(values) if v == value]
        g = g.type_filter("F").filter({"id": {"in": ids}}).update({"f": value})["graph"]
    g = g.type_filter("F").filter({"id": {"in": list(range(1, n, 4))}}).update({"f": NAN})["graph"]
    finite = sorted(v for v in values if not math.isnan(v))
    for limit in ["", " LIMIT 2990", " LIMIT 100"]:
        got = column(g, f"MATCH (n:F) RETURN n.f AS f ORDER BY n.f{limit}")
        assert got[: len(finite)] == finite[: len(got)]
        assert all(math.isnan(v) for v in got[len(finite):])
        got = column(g, f"MATCH (n:F) RETURN n.f AS f ORDER BY n.f DESC{limit}")
        nans = n - len(finite)
        assert all(math.isnan(v) for v in got[:nans])
        assert got[nans:] == finite[::-1][: max(0, len(got) - nans)]
