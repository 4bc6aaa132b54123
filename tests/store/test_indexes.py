"""Property and composite index management, and indexes kept current by loads."""
import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

STATS_KEYS = ["type", "property", "unique_values", "total_entries", "avg_entries_per_value"]
COMPOSITE_STATS_KEYS = [
    "type",
    "properties",
    "unique_combinations",
    "total_entries",
    "avg_entries_per_combination",
]


def needs(*methods):
    missing = [m for m in methods if not hasattr(KnowledgeGraph, m)]
    return pytest.mark.skipif(bool(missing), reason=f"not built yet: {', '.join(missing)}")


def derived(g):
    """A graph returned by a chain method: it shares g's store."""
    if hasattr(g, "type_filter"):
        return g.type_filter("T")
    if hasattr(g, "within_bounds"):
        return g.within_bounds(-90.0, 90.0, -180.0, 180.0)
    pytest.skip("no chain method built yet")


def load(g, frame, mode=None):
    g.add_nodes(pd.DataFrame(frame), "T", "id", conflict_handling=mode)


def counts(g, prop):
    stats = g.index_stats("T", prop)
    return stats["unique_values"], stats["total_entries"]


def composite_counts(g, props):
    stats = g.composite_index_stats("T", props)
    return stats["unique_combinations"], stats["total_entries"]


@pytest.fixture
def colours():
    """Nodes of T: red, red, blue, one without colour; a and b on some of them."""
    if not hasattr(KnowledgeGraph, "add_nodes"):
        pytest.skip("add_nodes is not built yet")
    g = KnowledgeGraph()
    load(g, {"id": [1, 2, 3], "colour": ["red", "red", "blue"], "a": [1, 1, 1], "b": [2, 2, 5]})
    load(g, {"id": [4], "other": ["x"]})
    return g


# ---- without data ----


def test_index_on_a_type_without_nodes():
    g = KnowledgeGraph()
    created = g.create_index("Ghost", "colour")
    assert list(created) == ["type", "property", "unique_values", "created"]
    assert created == {"type": "Ghost", "property": "colour", "unique_values": 0, "created": True}
    assert g.has_index("Ghost", "colour") is True
    assert g.list_indexes() == [{"type": "Ghost", "property": "colour"}]
    stats = g.index_stats("Ghost", "colour")
    assert list(stats) == STATS_KEYS
    assert stats == {
        "type": "Ghost",
        "property": "colour",
        "unique_values": 0,
        "total_entries": 0,
        "avg_entries_per_value": 0.0,
    }
    assert isinstance(stats["avg_entries_per_value"], float)
    assert g.graph_info()["property_index_count"] == 1


def test_composite_index_on_a_type_without_nodes():
    g = KnowledgeGraph()
    created = g.create_composite_index("Ghost", ("a", "b"))
    assert list(created) == ["type", "properties", "unique_combinations"]
    assert created == {"type": "Ghost", "properties": ["a", "b"], "unique_combinations": 0}
    assert g.list_composite_indexes() == [{"type": "Ghost", "properties": ["a", "b"]}]
    stats = g.composite_index_stats("Ghost", ["a", "b"])
    assert list(stats) == COMPOSITE_STATS_KEYS
    assert stats["avg_entries_per_combination"] == 0.0
    assert g.create_composite_index("Ghost", [])["unique_combinations"] == 0
    assert g.has_composite_index("Ghost", []) is True
    assert g.graph_info()["composite_index_count"] == 2


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda g: g.has_index("Nope", "colour"), False),
        (lambda g: g.has_index("T", "never_named"), False),
        (lambda g: g.index_stats("Nope", "colour"), None),
        (lambda g: g.drop_index("Nope", "never_named"), False),
        (lambda g: g.has_composite_index("T", ["colour", "never_named"]), False),
        (lambda g: g.composite_index_stats("Nope", ["colour"]), None),
        (lambda g: g.drop_composite_index("T", ["never_named"]), False),
        (lambda g: g.list_indexes(), []),
        (lambda g: g.list_composite_indexes(), []),
        (lambda g: g.rebuild_indexes(), 0),
    ],
)
def test_unknown_indexes_are_answered_without_error(call, expected):
    g = KnowledgeGraph()
    g.create_index("T", "colour")
    g.drop_index("T", "colour")
    assert call(g) == expected


@pytest.mark.parametrize(
    "method, args, message",
    [
        ("create_index", ("T", 5), "argument 'property': 'int' object cannot be converted"),
        ("has_index", (None, "p"), "argument 'node_type': 'NoneType' object cannot be converted"),
        ("create_composite_index", ("T", "ab"), "argument 'properties': "),
        ("has_composite_index", ("T", "a"), "argument 'properties': "),
        ("composite_index_stats", ("T", ["a", 1]), "argument 'properties': 'int' object"),
        ("drop_composite_index", ("T", 7), "argument 'properties': "),
    ],
)
def test_argument_errors_name_the_argument(method, args, message):
    g = KnowledgeGraph()
    with pytest.raises(TypeError) as err:
        getattr(g, method)(*args)
    assert str(err.value).startswith(message)
    assert g.list_indexes() == [] and g.list_composite_indexes() == []


# ---- property indexes over nodes ----


def test_index_counts_values_of_nodes_holding_the_property(colours):
    assert colours.create_index("T", "colour")["unique_values"] == 2
    stats = colours.index_stats("T", "colour")
    assert stats == {
        "type": "T",
        "property": "colour",
        "unique_values": 2,
        "total_entries": 3,
        "avg_entries_per_value": 1.5,
    }
    assert colours.create_index("T", "id")["unique_values"] == 0  # the id is no property


def test_drop_and_rebuild(colours):
    colours.create_index("T", "colour")
    colours.create_index("T", "a")
    colours.create_composite_index("T", ["a", "b"])
    assert sorted(map(tuple, (d.values() for d in colours.list_indexes()))) == [
        ("T", "a"),
        ("T", "colour"),
    ]
    assert colours.rebuild_indexes() == 2
    assert colours.drop_index("T", "a") is True
    assert colours.drop_index("T", "a") is False
    assert colours.index_stats("T", "a") is None
    assert colours.rebuild_indexes() == 1
    assert colours.has_composite_index("T", ["a", "b"]) is True


# ---- composite indexes over nodes ----


def test_composite_index_files_combinations(colours):
    load(colours, {"id": [5], "a": [1]})
    created = colours.create_composite_index("T", ["a", "b"])
    assert created == {"type": "T", "properties": ["a", "b"], "unique_combinations": 3}
    stats = colours.composite_index_stats("T", ["a", "b"])
    assert list(stats) == COMPOSITE_STATS_KEYS
    assert (stats["unique_combinations"], stats["total_entries"]) == (3, 4)
    assert math.isclose(stats["avg_entries_per_combination"], 4 / 3)


def test_composite_property_order_matters(colours):
    colours.create_composite_index("T", ["a", "b"])
    assert colours.has_composite_index("T", ["a", "b"]) is True
    assert colours.has_composite_index("T", ["b", "a"]) is False
    assert colours.composite_index_stats("T", ["b", "a"]) is None
    assert colours.drop_composite_index("T", ["b", "a"]) is False
    assert colours.list_composite_indexes() == [{"type": "T", "properties": ["a", "b"]}]
    assert colours.drop_composite_index("T", ["a", "b"]) is True
    assert colours.list_composite_indexes() == []


# ---- copy on write ----


def test_index_changes_stay_with_the_object_that_made_them(colours):
    colours.create_index("T", "colour")
    other = derived(colours)
    other.create_index("T", "a")
    other.create_composite_index("T", ["a", "b"])
    assert other.drop_index("T", "colour") is True
    assert colours.list_indexes() == [{"type": "T", "property": "colour"}]
    assert colours.list_composite_indexes() == []
    assert colours.has_index("T", "a") is False
    assert other.list_indexes() == [{"type": "T", "property": "a"}]


# ---- indexes stay current through loads ----


def test_load_of_new_nodes_is_indexed(colours):
    colours.create_index("T", "colour")
    colours.create_composite_index("T", ["a", "b"])
    load(colours, {"id": [10, 11, 12], "colour": ["green", "red", None], "a": [1, 1, 2]})
    assert counts(colours, "colour") == (3, 5)
    assert composite_counts(colours, ["a", "b"]) == (4, 6)


@pytest.mark.parametrize(
    "mode, colour_counts, composite",
    [
        # Rows: node 1 red -> blue; node 3 keeps blue unless replaced, a 1 -> 7;
        # node 4 gains green and a. Replace drops every property not in the row.
        (None, (3, 4), (3, 4)),
        ("update", (3, 4), (3, 4)),
        ("replace", (3, 3), (3, 4)),
        ("skip", (2, 3), (2, 3)),
        ("preserve", (3, 4), (3, 4)),
    ],
)
def test_updates_by_a_load_keep_indexes_current(colours, mode, colour_counts, composite):
    colours.create_index("T", "colour")
    colours.create_composite_index("T", ["a", "b"])
    load(colours, {"id": [1, 3, 4], "colour": ["blue", None, "green"], "a": [1, 7, 1]}, mode)
    assert counts(colours, "colour") == colour_counts
    assert composite_counts(colours, ["a", "b"]) == composite


def test_replace_dropping_the_last_holder_removes_the_value(colours):
    colours.create_index("T", "colour")
    load(colours, {"id": [3], "other": ["y"]}, "replace")
    assert counts(colours, "colour") == (1, 2)
    assert colours.index_stats("T", "colour")["avg_entries_per_value"] == 2.0


@needs("add_nodes_bulk")
def test_bulk_loads_keep_indexes_current(colours):
    colours.create_index("T", "colour")
    colours.add_nodes_bulk(
        [
            {
                "node_type": "T",
                "unique_id_field": "id",
                "node_title_field": "id",
                "data": pd.DataFrame({"id": [2, 20], "colour": ["blue", "blue"]}),
            }
        ]
    )
    assert counts(colours, "colour") == (2, 4)


@pytest.mark.parametrize("mode", [None, "replace"])
def test_large_update_loads_keep_indexes_exact(mode):
    n = 3000
    g = KnowledgeGraph()
    load(g, {"id": range(n), "a": [i % 7 for i in range(n)], "b": [i % 3 for i in range(n)]})
    g.create_index("T", "a")
    g.create_composite_index("T", ["a", "b"])
    # Update every node and add as many new ones, in one load.
    load(g, {"id": range(2 * n), "a": [i % 5 for i in range(2 * n)], "b": [1] * (2 * n)}, mode)

    assert counts(g, "a") == (5, 2 * n)
    stats = g.composite_index_stats("T", ["a", "b"])
    assert (stats["unique_combinations"], stats["total_entries"]) == (5, 2 * n)
    indexed = g.type_filter("T").filter({"a": 3, "b": 1}).indices()
    g.drop_index("T", "a")
    g.drop_composite_index("T", ["a", "b"])
    assert indexed == g.type_filter("T").filter({"a": 3, "b": 1}).indices()
    assert len(indexed) == len([i for i in range(2 * n) if i % 5 == 3])
