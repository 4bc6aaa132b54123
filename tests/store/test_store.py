"""Storage health of the graph store: node types and counts, graph_info, vacuum,
reindex and build_id_indices."""
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

GRAPH_INFO_KEYS = [
    "node_count",
    "node_capacity",
    "node_tombstones",
    "edge_count",
    "fragmentation_ratio",
    "type_count",
    "property_index_count",
    "composite_index_count",
    "format_version",
    "library_version",
]


def needs(*methods):
    missing = [m for m in methods if not hasattr(KnowledgeGraph, m)]
    return pytest.mark.skipif(bool(missing), reason=f"not built yet: {', '.join(missing)}")


def derived(g):
    """A graph returned by a chain method: it shares g's store."""
    if hasattr(g, "type_filter"):
        return g.type_filter("Person")
    if hasattr(g, "within_bounds"):
        return g.within_bounds(-90.0, 90.0, -180.0, 180.0)
    pytest.skip("no chain method built yet")


@pytest.fixture
def loaded():
    """Three Persons and two Cities."""
    if not hasattr(KnowledgeGraph, "add_nodes"):
        pytest.skip("add_nodes is not built yet")
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"pid": [1, 2, 3], "age": [30, 40, 50]}), "Person", "pid")
    cities = pd.DataFrame({"cid": [10, 11], "name": ["Oslo", "Rome"], "pop": [7, 3]})
    g.add_nodes(cities, "City", "cid", "name")
    return g


def test_new_store_reports_empty_health():
    g = KnowledgeGraph()
    info = g.graph_info()
    assert list(info) == GRAPH_INFO_KEYS
    assert info == {
        "node_count": 0,
        "node_capacity": 0,
        "node_tombstones": 0,
        "edge_count": 0,
        "fragmentation_ratio": 0.0,
        "type_count": 0,
        "property_index_count": 0,
        "composite_index_count": 0,
        "format_version": 1,
        "library_version": "0.4.21",
    }
    assert isinstance(info["fragmentation_ratio"], float)
    assert g.node_types == []
    assert g.node_type_counts() == {}


def test_vacuum_without_tombstones_changes_nothing():
    g = KnowledgeGraph()
    result = g.vacuum()
    assert list(result) == ["nodes_remapped", "tombstones_removed"]
    assert result == {"nodes_remapped": 0, "tombstones_removed": 0}
    assert g.reindex() is None
    assert g.graph_info()["node_count"] == 0


def test_loaded_store_counts_nodes_per_type(loaded):
    info = loaded.graph_info()
    assert (info["node_count"], info["node_capacity"], info["node_tombstones"]) == (5, 5, 0)
    assert info["type_count"] == 2 and info["fragmentation_ratio"] == 0.0
    assert sorted(loaded.node_types) == ["City", "Person"]
    assert loaded.node_type_counts() == {"Person": 3, "City": 2}


def test_vacuum_on_a_dense_store_keeps_nodes_and_indexes(loaded):
    loaded.create_index("Person", "age")
    assert loaded.vacuum() == {"nodes_remapped": 0, "tombstones_removed": 0}
    assert loaded.node_type_counts() == {"Person": 3, "City": 2}
    assert loaded.index_stats("Person", "age")["unique_values"] == 3


def test_reindex_keeps_indexes_current(loaded):
    loaded.create_index("Person", "age")
    loaded.create_composite_index("City", ["pop"])
    assert loaded.reindex() is None
    assert loaded.index_stats("Person", "age")["total_entries"] == 3
    assert loaded.composite_index_stats("City", ["pop"])["unique_combinations"] == 2
    assert loaded.graph_info()["property_index_count"] == 1
    assert loaded.graph_info()["composite_index_count"] == 1


@pytest.mark.parametrize("node_types", [None, [], ["Person"], ["Person", "Nope", "Person"]])
def test_build_id_indices_returns_none(loaded, node_types):
    assert loaded.build_id_indices(node_types) is None
    assert loaded.node_type_counts() == {"Person": 3, "City": 2}


@needs("get_node_by_id")
def test_id_index_built_in_advance_sees_later_loads(loaded):
    loaded.build_id_indices(["Person", "Nope"])
    loaded.add_nodes(pd.DataFrame({"pid": [4]}), "Person", "pid")
    loaded.add_nodes(pd.DataFrame({"nid": [7]}), "Nope", "nid")
    assert loaded.get_node_by_id("Person", 4) is not None
    assert loaded.get_node_by_id("Person", 2.0) is not None
    assert loaded.get_node_by_id("Nope", 7) is not None
    assert loaded.get_node_by_id("Person", "2") is None


@pytest.mark.parametrize(
    "node_types, message",
    [
        ("Person", "argument 'node_types': "),
        (["Person", 3], "argument 'node_types': 'int' object cannot be converted to 'str'"),
        (5, "argument 'node_types': "),
    ],
)
def test_build_id_indices_refuses_non_lists(node_types, message):
    with pytest.raises(TypeError) as err:
        KnowledgeGraph().build_id_indices(node_types)
    assert str(err.value).startswith(message)


@pytest.mark.parametrize("method", ["vacuum", "reindex", "graph_info", "node_type_counts"])
def test_health_methods_take_no_arguments(method):
    with pytest.raises(TypeError):
        getattr(KnowledgeGraph(), method)(1)


def test_shared_store_is_copied_before_a_write(loaded):
    other = derived(loaded)
    other.create_index("Person", "age")
    assert other.reindex() is None
    assert other.vacuum() == {"nodes_remapped": 0, "tombstones_removed": 0}
    assert loaded.graph_info()["property_index_count"] == 0
    assert other.graph_info()["property_index_count"] == 1
