"""Every sort of the query chain puts nodes in one order, whatever their keys
hold: a missing key sorts as null (first ascending, last descending), then
booleans, numbers (a NaN the largest), texts and dates, each kind in its own
order, and nodes with equal keys keep their order. Checked on random graphs
against the order worked out in Python (tests/sort_cases.py)."""

import math

import pytest

from sort_cases import MISSING, expected_order, graph_with, random_case

SEEDS = range(150)


def hub_children(g):
    return g.type_filter("H").traverse("HAS")


def listed_children(g, **kwargs):
    """The ids children_properties_to_list joins for the hub's children."""
    return [int(i) for i in hub_children(g).children_properties_to_list("id", **kwargs)["hub"].split(", ")]


# Every entry point that takes a sort order: (sorted ids, the unsorted ids
# the sort starts from), for a graph, a sort spec and a count to cut at.
ENTRIES = {
    "sort": (lambda g, spec, k: g.type_filter("T").sort(spec).id_values(), None),
    "type_filter": (lambda g, spec, k: g.type_filter("T", sort=spec).id_values(), None),
    "filter": (
        lambda g, spec, k: g.type_filter("T").filter({"id": {">=": 0}}, sort=spec).id_values(),
        None,
    ),
    "filter_orphans": (
        lambda g, spec, k: g.type_filter("T").filter_orphans(include_orphans=False, sort=spec).id_values(),
        None,
    ),
    "traverse": (
        lambda g, spec, k: g.type_filter("H").traverse("HAS", sort_target=spec).id_values(),
        hub_children,
    ),
    "children_properties_to_list": (lambda g, spec, k: listed_children(g, sort=spec), hub_children),
}
CUTS = {
    "max_nodes": lambda g, spec, k: g.type_filter("T", sort=spec, max_nodes=k).id_values(),
    "children_max_nodes": lambda g, spec, k: listed_children(g, sort=spec, max_nodes=k),
}


def unsorted_ids(g, start):
    return (start or (lambda h: h.type_filter("T")))(g).id_values()


@pytest.mark.parametrize("entry", ENTRIES.values(), ids=ENTRIES.keys())
def test_random_keys_sort_in_the_reference_order(entry):
    sort, start = entry
    for seed in SEEDS:
        g, values, spec = random_case(seed)
        expected = expected_order(unsorted_ids(g, start), values, spec)
        assert sort(g, spec, None) == expected, f"seed {seed}, {spec}"


@pytest.mark.parametrize("cut", CUTS.values(), ids=CUTS.keys())
def test_random_keys_cut_keeps_the_first_in_order(cut):
    for seed in SEEDS:
        g, values, spec = random_case(seed)
        start = hub_children if cut is CUTS["children_max_nodes"] else None
        expected = expected_order(unsorted_ids(g, start), values, spec)
        keep = 1 + seed % 12
        assert cut(g, spec, keep) == expected[:keep], f"seed {seed}, {spec}"


@pytest.mark.parametrize("ascending", [True, False], ids=["asc", "desc"])
def test_random_single_key_with_the_ascending_flag(ascending):
    for seed in SEEDS:
        g, values, _ = random_case(seed)
        expected = expected_order(g.type_filter("T").id_values(), values, [("a", ascending)])
        got = g.type_filter("T").sort("a", ascending=ascending).id_values()
        assert got == expected, f"seed {seed}"


NAN = math.nan


@pytest.mark.parametrize(
    "a, b, spec, expected",
    [
        # Nodes with both keys keep their order around one without a.
        ([2.0, MISSING, 1.0], [1, 1, 1], [("a", True), ("b", True)], [1, 2, 0]),
        ([2.0, MISSING, 1.0], [1, 1, 1], [("a", False), ("b", True)], [0, 2, 1]),
        (["b", 2.5, 2, 1, "a"], [0] * 5, [("a", True)], [3, 2, 1, 4, 0]),
        (["b", 2.5, 2, 1, "a"], [0] * 5, [("a", False)], [0, 4, 1, 2, 3]),
        ([MISSING, 3.0, None, 1.0], [0] * 4, [("a", True)], [0, 2, 3, 1]),
        ([MISSING, 3.0, None, 1.0], [0] * 4, [("a", False)], [1, 3, 0, 2]),
        ([True, NAN, "x", MISSING, 2**53 + 1, float(2**53)], [0] * 6, [("a", True)],
         [3, 0, 5, 4, 1, 2]),
    ],
)
def test_mixed_keys(a, b, spec, expected):
    assert graph_with({"a": a, "b": b}).type_filter("T").sort(spec).id_values() == expected
