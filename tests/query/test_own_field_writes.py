"""Writes by name from the chain onto the node's own fields. Every way of
writing given or computed values (update and the store_as paths) refuses
`id` and the names that read as the node's type, writing nothing; `title`
and `name` write the node's title, as Cypher's SET does, so that every read
of that name shows the value written."""
import re

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


@pytest.fixture
def graph():
    """Parents P 10 ("p1") and 11 ("p2"); children T 1, 2, 3 ("a", "b", "c",
    w 1, 2, 3); HAS from 10 to 1 and 2, from 11 to 3."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [10, 11], "name": ["p1", "p2"]}), "P", "id", "name")
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3], "name": ["a", "b", "c"], "w": [1, 2, 3]}), "T", "id", "name")
    g.add_connections(pd.DataFrame({"s": [10, 10, 11], "t": [1, 2, 3]}), "HAS", "P", "s", "T", "t")
    return g


class Keys(dict):
    """A dict subclass, which update takes as well."""


def children(g, empty):
    return g.type_filter("T").filter({"w": 99} if empty else {"w": {">": 0}})


def traversed(g, empty):
    return g.type_filter("P").traverse("HAS").filter({"w": 99} if empty else {"w": {">": 0}})


# name: (selection, write(selection, field) -> returned graph, values written by (type, id))
WRITERS = {
    "update": (children, lambda s, f: s.update({f: "Zed"})["graph"],
               {("T", 1): "Zed", ("T", 2): "Zed", ("T", 3): "Zed"}),
    "update_with_others_kept": (children, lambda s, f: s.update(Keys({"w": 0, f: "Zed"}), keep_selection=True)["graph"],
                                {("T", 1): "Zed", ("T", 2): "Zed", ("T", 3): "Zed"}),
    "calculate_per_node": (children, lambda s, f: s.calculate("w * 10", store_as=f),
                           {("T", 1): 10, ("T", 2): 20, ("T", 3): 30}),
    "calculate_per_parent": (traversed, lambda s, f: s.calculate("sum(w)", store_as=f, keep_selection=True),
                             {("P", 10): 3.0, ("P", 11): 3.0}),
    "count": (traversed, lambda s, f: s.count(None, None, f, None), {("P", 10): 2, ("P", 11): 1}),
    "unique_values": (traversed, lambda s, f: s.unique_values("w", None, None, None, f, None, None),
                      {("P", 10): "1, 2", ("P", 11): "3"}),
    "children_properties_to_list": (traversed, lambda s, f: s.children_properties_to_list(store_as=f),
                                    {("P", 10): "b, a", ("P", 11): "c"}),
}
REFUSED = {"id": "is the node's own id", "type": "names the node's own type",
           "node_type": "names the node's own type", "label": "names the node's own type"}


def state(g):
    """What a write could change on the object: its store (the data and the
    recorded property types, which note a property under any name), its
    selection and its report history."""
    return (g.export_string("d3", selection_only=False), g.get_schema(), g.get_selection(),
            g.get_report_history())


@pytest.mark.parametrize("field", REFUSED)
@pytest.mark.parametrize("empty", [False, True], ids=["several_nodes", "empty"])
@pytest.mark.parametrize("writer", WRITERS)
def test_own_id_and_type_are_refused_and_nothing_written(graph, writer, field, empty):
    select, write, _ = WRITERS[writer]
    selection = select(graph, empty)
    before = state(selection)
    if empty and writer.startswith("update"):
        message = "No nodes selected for update"
    else:
        message = (f"Cannot write '{field}': it {REFUSED[field]}, which cannot be changed; "
                   "store the value under another property name")
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        write(selection, field)
    assert state(selection) == before
    assert state(graph)[:2] == before[:2]


def reads(g, node_type, node_id, value):
    """The node's title as every read naming it shows it: get_nodes,
    get_properties, to_df, filter, unique_values and Cypher's n.title and
    n.name."""
    one = g.type_filter(node_type).filter({"id": node_id})
    [shown] = g.cypher(f"MATCH (n:{node_type}) WHERE n.id = {node_id} RETURN n.title AS t, n.name AS n")
    found = g.type_filter(node_type).filter({"title": value}).id_values()
    return {
        "get_node_by_id": g.get_node_by_id(node_type, node_id)["title"],
        "get_nodes": one.get_nodes()[0]["title"],
        "get_properties": one.get_properties(["title"])["Root"][0][0],
        "to_df": one.to_df()["title"][0],
        "unique_values": one.unique_values("title", None, None, None, None, None, None)["Root"][0],
        "cypher_title": shown["t"],
        "cypher_name": shown["n"],
        "filter": value if node_id in found else None,
    }


@pytest.mark.parametrize("field", ["title", "name"])
@pytest.mark.parametrize("writer", WRITERS)
def test_title_and_name_write_the_title_every_read_shows(graph, writer, field):
    select, write, written = WRITERS[writer]
    written_graph = write(select(graph, False), field)
    written_graph.clear()  # reads start from the whole graph, whatever selection it kept
    for (node_type, node_id), value in written.items():
        shown = reads(written_graph, node_type, node_id, value)
        assert shown == dict.fromkeys(shown, value), (node_type, node_id)
        node = written_graph.get_node_by_id(node_type, node_id)
        # "name" is a property too, as after Cypher's SET n.name; "title" is not.
        assert node.get("name") == (value if field == "name" else None)
    # Every node of the written type was written: sorting by title follows the values.
    for node_type in {node_type for node_type, _ in written}:
        titles = written_graph.type_filter(node_type).sort("title").get_titles()["Root"]
        assert titles == sorted(v for (t, _), v in written.items() if t == node_type)
    assert "- title:" not in written_graph.get_schema()
    # The graph the chain started from is unchanged.
    assert graph.get_node_by_id("T", 1)["title"] == "a"
    assert graph.get_node_by_id("P", 10)["title"] == "p1"


@pytest.mark.parametrize("field", ["title", "name"])
@pytest.mark.parametrize("writer", WRITERS)
def test_title_and_name_on_an_empty_selection_write_nothing(graph, writer, field):
    select, write, _ = WRITERS[writer]
    selection = select(graph, True)
    before = state(selection)
    with pytest.raises(ValueError):
        write(selection, field)
    assert state(selection) == before


def test_name_and_title_in_one_update_write_in_order(graph):
    """The later item wins the title; "name" stays a property and records its
    type like any other, a change of type noted in the report."""
    written = graph.type_filter("T").update({"name": 7, "title": "Zed"})
    assert written["nodes_updated"] == 6
    g = written["graph"]
    assert g.get_node_by_id("T", 2) == {"id": 2, "title": "Zed", "type": "T", "w": 2, "name": 7}
    assert "- name: Int64" in g.get_schema()
    assert g.get_last_report()["errors"] == [
        "Type mismatch for property 'name': existing schema has 'String', but data has 'Int64'"
    ]
