"""What the Cypher tests of this folder share: reading result columns and
single values, comparing values by kind, catching execution errors, graphs
of one value per node, and the counters of a mutating query."""

import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


NAN = float("nan")
INF = float("inf")


def column(g, query, name=None, **kwargs):
    rows = g.cypher(query, **kwargs)
    return [next(iter(r.values())) if name is None else r[name] for r in rows]


def execution_error(g, query, **kwargs):
    with pytest.raises(RuntimeError, match=r"^Cypher execution error: ") as err:
        g.cypher(query, **kwargs)
    return str(err.value)[len("Cypher execution error: "):]


def values_graph(values):
    """One node per value, in order, each with the value as its property x
    (a node without x for None); every node is of its own type so that each
    value keeps its exact kind."""
    g = KnowledgeGraph()
    for i, value in enumerate(values):
        frame = pd.DataFrame({"id": [i]})
        if value is not None:
            frame["x"] = pd.Series([value], dtype=object if isinstance(value, str) else None)
        g.add_nodes(frame, f"T{i}", "id", "id")
    return g


def single(g, query, **kwargs):
    rows = g.cypher(query, **kwargs)
    assert len(rows) == 1 and len(rows[0]) == 1, rows
    return next(iter(rows[0].values()))


def same(actual, expected):
    """Equality that holds NaN equal to NaN and tells 3 from 3.0."""
    if isinstance(expected, float) and math.isnan(expected):
        return isinstance(actual, float) and math.isnan(actual)
    return type(actual) is type(expected) and actual == expected


STAT_KEYS = [
    "nodes_created",
    "relationships_created",
    "properties_set",
    "nodes_deleted",
    "relationships_deleted",
    "properties_removed",
]


def stats(**counts):
    return {key: counts.get(key, 0) for key in STAT_KEYS}


def count(g, query):
    return g.cypher(query)[0]["c"]
