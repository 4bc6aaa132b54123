"""Read-outs show a node's own id, title and type. CREATE stores `id` and
`title` as properties beside the node's own fields, and SET changes only the
node's own title; a property of one of those names (and one named `type`) never
replaces the node's field, never doubles a column, and never shows a value
that get_titles() and Cypher no longer give. The same after save and load."""
import json

import pandas as pd
import pytest

import tamblewick
from tamblewick import KnowledgeGraph


@pytest.fixture
def graph():
    """Loaded F nodes 10 ("a", w 1.5) and 11 ("b"); F node 1 made by CREATE
    with id, title and type properties, its title set to 'new' after; a hub
    H 100 connected to all three."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [10, 11], "name": ["a", "b"], "w": [1.5, 2.5]}), "F", "id", "name")
    g.cypher("CREATE (n:F {id: 1, title: 'old', type: 'x', w: 9.5})")
    g.cypher("MATCH (n:F) WHERE n.id = 1 SET n.title = 'new'")
    g.add_nodes(pd.DataFrame({"id": [100], "name": ["hub"]}), "H", "id", "name")
    g.add_connections(pd.DataFrame({"s": [100, 100, 100], "t": [10, 11, 1]}), "HAS", "H", "s", "F", "t")
    return g


def saved_and_loaded(g, tmp_path):
    path = str(tmp_path / "g.tw")
    g.save(path)
    return tamblewick.load(path)


@pytest.fixture(params=["in_memory", "saved_and_loaded"])
def store(request, graph, tmp_path):
    return graph if request.param == "in_memory" else saved_and_loaded(graph, tmp_path)


OWN = {
    10: {"id": 10, "title": "a", "type": "F", "w": 1.5},
    11: {"id": 11, "title": "b", "type": "F", "w": 2.5},
    1: {"id": 1, "title": "new", "type": "F", "w": 9.5},
}


def test_titles_and_cypher_give_the_new_title(store):
    assert store.type_filter("F").get_titles() == {"Root": ["a", "b", "new"]}
    assert store.cypher("MATCH (n:F) WHERE n.id = 1 RETURN n.title, n.id, n.type") == [
        {"n.title": "new", "n.id": 1, "n.type": "F"}
    ]


def by_id(nodes):
    return {node["id"]: node for node in nodes}


# Every read-out of whole node dicts, keyed by node id.
NODE_DICTS = {
    "get_nodes": lambda g: by_id(g.type_filter("F").get_nodes()),
    "get_nodes_whole_graph": lambda g: {k: v for k, v in by_id(g.get_nodes()).items() if v["type"] == "F"},
    "get_nodes_grouped": lambda g: by_id(g.type_filter("F").get_nodes(flatten_single_parent=False)["Root"]),
    "get_nodes_by_index": lambda g: by_id(g.type_filter("F").get_nodes(indices=g.type_filter("F").indices())),
    "get_nodes_children": lambda g: by_id(g.type_filter("H").traverse("HAS").get_nodes()),
    "get_node_by_id": lambda g: {i: g.get_node_by_id("F", i) for i in (10, 11, 1)},
}


@pytest.mark.parametrize("read", NODE_DICTS.values(), ids=NODE_DICTS.keys())
def test_node_dicts_show_the_own_fields(store, read):
    assert read(store) == OWN


def frame(rows, include_type=True, include_id=True):
    columns = ["title"] + ["type"] * include_type + ["id"] * include_id + ["w"]
    return pd.DataFrame({c: [OWN[i][c] for i in rows] for c in columns}, columns=columns)


@pytest.mark.parametrize("include_type", [True, False])
@pytest.mark.parametrize("include_id", [True, False])
def test_to_df_has_each_column_once(store, include_type, include_id):
    df = store.type_filter("F").to_df(include_type=include_type, include_id=include_id)
    assert list(df.columns) == list(dict.fromkeys(df.columns))
    pd.testing.assert_frame_equal(df, frame([10, 11, 1], include_type, include_id))


def test_ids_titles_and_chosen_fields(store):
    f = store.type_filter("F")
    assert f.get_ids() == [{k: OWN[i][k] for k in ("id", "title", "type")} for i in (10, 11, 1)]
    assert f.id_values() == [10, 11, 1]
    assert f.get_properties(["title", "id", "w"]) == {"Root": [("a", 10, 1.5), ("b", 11, 2.5), ("new", 1, 9.5)]}


def test_properties_of_connected_and_matched_nodes(store):
    connections = store.type_filter("H").get_connections()
    outgoing = connections["hub"]["outgoing"]["HAS"]
    assert outgoing["new"]["node_properties"] == {"w": 9.5}
    assert "old" not in outgoing
    matches = store.match_pattern("(h:H)-[:HAS]->(n:F)")
    made_node = [m["n"] for m in matches if m["n"]["id"] == 1]
    assert made_node == [{"type": "F", "title": "new", "id": 1, "properties": {"w": 9.5}}]


def test_exports_keep_one_field_of_each_name(store):
    nodes = json.loads(store.export_string("d3"))["nodes"]
    made_node = [n for n in nodes if n["id"] == 1 and n["type"] == "F"]
    assert made_node == [{"id": 1, "type": "F", "title": "new", "w": 9.5}]
    graphml = store.export_string("graphml")
    assert '<data key="node_title">new</data>' in graphml
