"""Sorting the selection by a key that holds NaN: a NaN is ordered as the
largest number, after every number ascending and before them descending, in
every entry point of the chain that sorts. It never stands between two
numbers and keeps them out of order. Nodes without the key sort as nulls:
first ascending, last descending."""
import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

NAN = float("nan")

# f per node F0..F8 (None: the node has no f). The NaNs are stored by update:
# the loader keeps none.
VALUES = [NAN, 2.0, NAN, 0.5, 4.0, None, 3, -math.inf, math.inf]


def in_sort_order(ids, ascending):
    """`ids` as a sort by f must give them: the nodes without f first, the
    numbers in order, the NaNs after them (all reversed descending), ties in
    input order."""
    def key(i):
        value = VALUES[i]
        if value is None:
            return (0, False, 0)
        return (1, math.isnan(value), 0 if math.isnan(value) else value)

    return sorted(ids, key=key, reverse=not ascending)


# The order of the ids 0..8 (node 5 has no f).
ASCENDING = [5, 7, 3, 1, 6, 4, 8, 0, 2]
DESCENDING = [0, 2, 8, 4, 6, 1, 3, 7, 5]


def test_the_reference_order():
    assert in_sort_order(range(len(VALUES)), True) == ASCENDING
    assert in_sort_order(range(len(VALUES)), False) == DESCENDING


def with_values(g, node_type, name, values):
    """Stores values[i] as `name` of the node of id i; None stores nothing."""
    for i, value in enumerate(values):
        if value is not None:
            g = g.type_filter(node_type).filter({"id": i}).update({name: value})["graph"]
    return g


@pytest.fixture
def graph():
    g = KnowledgeGraph()
    n = len(VALUES)
    g.add_nodes(pd.DataFrame({"id": range(n), "name": [f"F{i}" for i in range(n)]}), "F", "id", "name")
    g.add_nodes(pd.DataFrame({"id": [100], "name": ["hub"]}), "H", "id", "name")
    g.add_connections(pd.DataFrame({"s": [100] * n, "t": list(range(n))}), "HAS", "H", "s", "F", "t")
    return with_values(g, "F", "f", VALUES)


def f_of(g, ids):
    by_id = {node["id"]: node.get("f") for node in g.type_filter("F").get_nodes()}
    return [by_id[i] for i in ids]


def test_the_update_stores_nan(graph):
    stored = f_of(graph, range(len(VALUES)))
    assert math.isnan(stored[0]) and math.isnan(stored[2]) and stored[1] == 2.0 and stored[5] is None


# Every entry point of the chain that takes a sort order: (sorted, the same unsorted).
SORTS = {
    "sort": (lambda g, spec: g.type_filter("F").sort(spec), lambda g: g.type_filter("F")),
    "sort_ascending_flag": (
        lambda g, spec: g.type_filter("F").sort(spec[0], ascending=spec[1]),
        lambda g: g.type_filter("F"),
    ),
    "type_filter": (lambda g, spec: g.type_filter("F", sort=spec), lambda g: g.type_filter("F")),
    "filter": (
        lambda g, spec: g.type_filter("F").filter({"id": {">=": 0}}, sort=spec),
        lambda g: g.type_filter("F"),
    ),
    "filter_orphans": (
        lambda g, spec: g.type_filter("F").filter_orphans(include_orphans=False, sort=spec),
        lambda g: g.type_filter("F"),
    ),
    "traverse": (
        lambda g, spec: g.type_filter("H").traverse("HAS", sort_target=spec),
        lambda g: g.type_filter("H").traverse("HAS"),
    ),
    "max_nodes": (
        lambda g, spec: g.type_filter("F", sort=spec, max_nodes=len(VALUES)),
        lambda g: g.type_filter("F"),
    ),
}


@pytest.mark.parametrize("entry", SORTS.values(), ids=SORTS.keys())
@pytest.mark.parametrize("ascending", [True, False], ids=["asc", "desc"])
def test_nan_sorts_as_the_largest_number(graph, entry, ascending):
    sort, unsorted = entry
    expected = in_sort_order(unsorted(graph).id_values(), ascending)
    assert sort(graph, ("f", ascending)).id_values() == expected


@pytest.mark.parametrize("ascending", [True, False], ids=["asc", "desc"])
def test_children_lists_sort_nan_last(graph, ascending):
    children = graph.type_filter("H").traverse("HAS")
    expected = in_sort_order(children.id_values(), ascending)
    listed = children.children_properties_to_list("id", sort=[("f", ascending)])
    assert listed == {"hub": ", ".join(map(str, expected))}


@pytest.mark.parametrize("ascending", [True, False], ids=["asc", "desc"])
def test_cut_keeps_the_first_in_order(graph, ascending):
    expected = ASCENDING if ascending else DESCENDING
    assert graph.type_filter("F", sort=("f", ascending), max_nodes=3).id_values() == expected[:3]


def test_only_nans_and_numbers_sort_as_floats_do():
    """The one-key shortcut over Float64 keys (no node without the key)."""
    g = KnowledgeGraph()
    values = [NAN, 2.0, NAN, 0.5, 4.0, -0.0, NAN, -1.0]
    g.add_nodes(pd.DataFrame({"id": range(len(values))}), "F", "id", "id")
    g = with_values(g, "F", "f", values)
    numbers = sorted(i for i, v in enumerate(values) if not math.isnan(v))
    numbers.sort(key=lambda i: values[i])
    nans = [i for i, v in enumerate(values) if math.isnan(v)]
    assert g.type_filter("F").sort("f").id_values() == numbers + nans
    assert g.type_filter("F").sort("f", ascending=False).id_values() == nans + numbers[::-1]


@pytest.mark.parametrize("ascending", [True, False], ids=["asc", "desc"])
def test_second_key_orders_the_nans_of_the_first(graph, ascending):
    g = with_values(graph, "F", "g", [1, 1, 2, 1, 1, None, 1, 1, 1])
    got = g.type_filter("F").sort([("f", ascending), ("g", False)]).id_values()
    if ascending:
        assert got == [5, 7, 3, 1, 6, 4, 8, 2, 0]
    else:
        assert got == [2, 0, 8, 4, 6, 1, 3, 7, 5]


def test_many_nans_sort_completely():
    """Long runs go through the merge of sorted runs, not only insertion."""
    g = KnowledgeGraph()
    n = 400
    values = [NAN if i % 3 == 0 else float((i * 7919) % 101) for i in range(n)]
    frame = pd.DataFrame({"id": range(n)})
    g.add_nodes(frame, "F", "id", "id")
    # One update per value rather than per node.
    for value in {v for v in values if not math.isnan(v)}:
        ids = [i for i, v in enumerate(values) if v == value]
        g = g.type_filter("F").filter({"id": {"in": ids}}).update({"f": value})["graph"]
    g = g.type_filter("F").filter({"id": {"in": [i for i in range(0, n, 3)]}}).update({"f": NAN})["graph"]
    order = g.type_filter("F").sort("f").id_values()
    keys = [values[i] for i in order]
    finite = [k for k in keys if not math.isnan(k)]
    assert finite == sorted(finite) and all(math.isnan(k) for k in keys[len(finite):])
    assert order[len(finite):] == list(range(0, n, 3))
    down = [values[i] for i in g.type_filter("F").sort("f", ascending=False).id_values()]
    assert all(math.isnan(k) for k in down[: n - len(finite)])
    assert down[n - len(finite):] == sorted(finite, reverse=True)
