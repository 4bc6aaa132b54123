"""Random graphs for the sort tests of the query chain and of Cypher: nodes
whose keys a and b hold values of every kind, or nothing, and the order a
sort must put them in, worked out in Python on the values as stored."""

import datetime
import functools
import math
import random

import pandas as pd

from tamblewick import KnowledgeGraph

MISSING = object()  # the node has no such key

# Stored values by kind; None is a stored null.
KINDS = {
    "missing": [MISSING, None],
    "boolean": [False, True],
    "integer": [-3, 0, 1, 2, 2**53 + 1, 2**60],
    "float": [-math.inf, -0.0, 0.0, 1.0, 2.0, 2.5, float(2**53), math.inf, math.nan],
    "text": ["", "10", "2", "a", "b", "\u00df", "2020-01-01", "nan"],
    "date": [datetime.date(1999, 5, 5), datetime.date(2019, 12, 31), datetime.date(2020, 1, 1)],
}
KEYS = ("a", "b")


def sort_key(value):
    """The place of a value in every sort: nulls (a missing key too), then
    booleans, numbers by exact value with a NaN the largest, texts in UTF-8
    byte order, dates."""
    if value is MISSING or value is None:
        return (0,)
    if isinstance(value, bool):
        return (1, value)
    if isinstance(value, (int, float)):
        nan = math.isnan(value)
        return (2, nan, 0 if nan else value)
    if isinstance(value, str):
        return (3, value.encode())
    return (4, value.toordinal())


def expected_order(ids, values, spec):
    """`ids` sorted stably by spec, a list of (key, ascending): one stable
    sort per key, the last key first."""
    order = list(ids)
    for key, ascending in reversed(spec):
        order.sort(key=lambda i: sort_key(values[key][i]), reverse=not ascending)
    return order


def random_values(rng, count):
    """`count` values drawn from a few kinds chosen at random."""
    kinds = rng.sample(sorted(KINDS), rng.randint(1, len(KINDS)))
    pool = [value for kind in kinds for value in KINDS[kind]]
    return [rng.choice(pool) for _ in range(count)]


def random_spec(rng):
    """One or both keys in either order, each ascending or descending."""
    keys = rng.sample(KEYS, rng.randint(1, 2))
    return [(key, rng.random() < 0.5) for key in keys]


def stored_as(value):
    """A value's identity for grouping the updates: 2, 2.0 and True apart."""
    return (type(value).__name__, repr(value))


def graph_with(values):
    """T nodes of id 0..n-1 whose keys hold values[key][id], all reached from
    one H node "hub" over HAS."""
    count = len(next(iter(values.values())))
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(count)}), "T", "id", "id")
    g.add_nodes(pd.DataFrame({"id": [0], "name": ["hub"]}), "H", "id", "name")
    g.add_connections(
        pd.DataFrame({"s": [0] * count, "t": list(range(count))}), "HAS", "H", "s", "T", "t"
    )
    for key, column in values.items():
        groups = {}
        for i, value in enumerate(column):
            if value is not MISSING:
                groups.setdefault(stored_as(value), (value, []))[1].append(i)
        for value, ids in groups.values():
            g = g.type_filter("T").filter({"id": {"in": ids}}).update({key: value})["graph"]
    return g


@functools.lru_cache(maxsize=None)
def random_case(seed, count=30):
    """(graph, values, spec): a graph_with random values of the keys a and b,
    and a random sort order of them."""
    rng = random.Random(seed)
    values = {key: random_values(rng, count) for key in KEYS}
    return graph_with(values), values, random_spec(rng)
