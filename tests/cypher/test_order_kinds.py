"""cypher(): ORDER BY puts rows in one order whatever the keys hold: null
(a missing property too) first ascending and last descending, then
booleans, numbers (a NaN the largest), texts and dates, each kind in its own
order, rows with equal keys in their order of arrival. The same order with
and without LIMIT and SKIP (the top-rows shortcut and the limited sort of the
general path). Checked on random graphs against the order worked out in
Python (tests/sort_cases.py)."""

import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import column
from sort_cases import expected_order, random_case

SEEDS = range(100)

# Query shapes ordering the T nodes; {order} is the ORDER BY list, {k} and
# {s} the LIMIT and SKIP counts. The top-rows shortcut takes a MATCH of one
# typed node with plain reads and a LIMIT; WITH or UNWIND first takes the
# general limited sort; without LIMIT the whole sort runs.
SHAPES = {
    "top_rows": "MATCH (n:T) RETURN n.id AS id ORDER BY {order} LIMIT {k}",
    "top_rows_skip": "MATCH (n:T) RETURN n.id AS id ORDER BY {order} SKIP {s} LIMIT {k}",
    "top_rows_alias": "MATCH (n:T) RETURN n.id AS id, n.a AS a, n.b AS b ORDER BY {alias} LIMIT {k}",
    "limited": "MATCH (n:T) WITH n, 1 AS one RETURN n.id AS id ORDER BY {order} LIMIT {k}",
    "limited_skip": "UNWIND [0] AS z MATCH (n:T) RETURN n.id AS id ORDER BY {order} SKIP {s} LIMIT {k}",
    "full": "MATCH (n:T) RETURN n.id AS id ORDER BY {order}",
    "full_skip": "MATCH (n:T) RETURN n.id AS id ORDER BY {order} SKIP {s}",
    "full_with": "MATCH (n:T) WITH n ORDER BY {order} RETURN n.id AS id",
}


def order_by(spec, prefix):
    return ", ".join(f"{prefix}{key}{'' if ascending else ' DESC'}" for key, ascending in spec)


@pytest.mark.parametrize("shape", SHAPES.values(), ids=SHAPES.keys())
def test_random_keys_order_as_the_reference(shape):
    for seed in SEEDS:
        g, values, spec = random_case(seed)
        skip, limit = seed % 7, 1 + seed % 11
        query = shape.format(order=order_by(spec, "n."), alias=order_by(spec, ""), k=limit, s=skip)
        expected = expected_order(column(g, "MATCH (n:T) RETURN n.id AS id"), values, spec)
        if "SKIP" in shape:
            expected = expected[skip:]
        if "LIMIT" in shape:
            expected = expected[:limit]
        assert column(g, query) == expected, f"seed {seed}: {query}"


NAN = float("nan")


@pytest.mark.parametrize(
    "direction, expected",
    [
        ("", [None, False, True, -1, 1.5, 2, 3, NAN, "2019-01-01", [1, 2], "a", "b"]),
        (" DESC", ["b", "a", [1, 2], "2019-01-01", NAN, 3, 2, 1.5, -1, True, False, None]),
    ],
    ids=["asc", "desc"],
)
@pytest.mark.parametrize("limit", ["", " LIMIT 20", " SKIP 0 LIMIT 12"])
def test_values_of_every_kind_from_a_list(direction, expected, limit):
    items = "[3, 'b', null, 1.5, true, toFloat('nan'), 'a', -1, 2, '2019-01-01', false, [1, 2]]"
    got = column(KnowledgeGraph(), f"UNWIND {items} AS x RETURN x ORDER BY x{direction}{limit}")
    assert list(map(repr, got)) == list(map(repr, expected))


def test_integers_past_two_to_the_53_against_floats():
    query = f"UNWIND [{2**53 + 1}, {float(2**53)!r}, {2**53}, 0.5, -2] AS x RETURN x ORDER BY x"
    got = column(KnowledgeGraph(), query)
    assert got == [-2, 0.5, float(2**53), 2**53, 2**53 + 1]
    assert [type(x) for x in got[2:4]] == [float, int]  # equal: in their order
