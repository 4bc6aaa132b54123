"""Selection tools of the query chain: update, clear, get_selection,
selection_to_new_connections, to_subgraph and subgraph_stats."""

import datetime

import pandas as pd
import pytest

import tamblewick

FRESH_TEXT = "Selection State:\n\nLevel 0:\n    Selections:\n"


@pytest.fixture
def graph():
    """Ann, Bob, Cid (indices 0 to 2) and the city Oslo (3).

    KNOWS: Ann -> Bob, Ann -> Cid, Bob -> Ann. LIVES_IN: everyone -> Oslo.
    """
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {"pid": [1, 2, 3], "name": ["Ann", "Bob", "Cid"], "age": [30, 45, 25],
             "city": ["Oslo", "Rome", "Oslo"]}
        ),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"cid": [10], "name": ["Oslo"]}), "City", "cid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 2], "t": [3, 2, 1]}), "KNOWS", "Person", "s", "Person", "t"
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 2, 3], "t": [10, 10, 10]}), "LIVES_IN", "Person", "s", "City", "t"
    )
    return g


def people_by_title(g):
    return {node["title"]: node for node in g.type_filter("Person").get_nodes()}


def titles(g):
    return sorted(t for group in g.get_titles().values() for t in group)


# ---------------------------------------------------------------------------
# update


def test_update_writes_every_property_to_every_selected_node(graph):
    people = graph.type_filter("Person")
    index_before = people.get_operation_index()
    result = people.update({"score": 1.5, "tag": "x"})
    assert list(result) == ["graph", "nodes_updated", "report_index"]
    assert result["nodes_updated"] == 6
    assert result["report_index"] == index_before + 1
    report = result["graph"].get_last_report()
    assert (report["operation"], report["nodes_updated"], report["has_errors"]) == ("update", 6, False)
    assert people.get_operation_index() == index_before  # the receiver records nothing
    for node in people_by_title(people).values():  # the receiver sees the new values
        assert (node["score"], node["tag"]) == (1.5, "x")
    assert result["graph"].get_selection() == FRESH_TEXT


def test_update_counts_node_property_writes_of_repeated_nodes(graph):
    traversed = graph.type_filter("Person").traverse("KNOWS")  # Ann reached twice
    assert traversed.update({"seen": True})["nodes_updated"] == traversed.node_count() == 4


@pytest.mark.parametrize(
    "value, stored",
    [
        (datetime.date(2020, 1, 2), "2020-01-02"),
        (datetime.datetime(2021, 5, 6, 7, 8), "2021-05-06"),
        (pd.Timestamp("2019-12-31 23:00"), "2019-12-31"),
        (None, None),
        (True, True),
        (7, 7),
        (2**70, float(2**70)),
        ("text", "text"),
    ],
)
def test_update_converts_dates_and_scalars(graph, value, stored):
    people = graph.type_filter("Person")
    people.update({"age": value})
    assert {node["age"] for node in people_by_title(people).values()} == {stored}


@pytest.mark.parametrize("value", [[1, 2], {"a": 1}, {1}, object(), b"bytes"])
def test_update_refuses_values_it_cannot_store_and_writes_nothing(graph, value):
    people = graph.type_filter("Person")
    with pytest.raises(TypeError, match="'age'"):
        people.update({"tag": "x", "age": value})
    nodes = people_by_title(people)
    assert [nodes[t]["age"] for t in ("Ann", "Bob", "Cid")] == [30, 45, 25]
    assert all("tag" not in node for node in nodes.values())


@pytest.mark.parametrize(
    "make, properties, error, message",
    [
        (lambda g: g, {"x": 1}, ValueError, "No nodes selected for update"),
        (lambda g: g.type_filter("Nobody"), {"x": 1}, ValueError, "No nodes selected for update"),
        (lambda g: g.type_filter("Person"), {"x": 1, 1: 2}, ValueError,
         "Property names must be strings"),
        (lambda g: g.type_filter("Person"), [("x", 1)], TypeError, "argument 'properties'"),
    ],
)
def test_bad_updates_change_nothing(graph, make, properties, error, message):
    receiver = make(graph)
    with pytest.raises(error) as raised:
        receiver.update(properties)
    assert str(raised.value).startswith(message)
    assert all("x" not in node for node in people_by_title(graph).values())


def test_update_keeps_the_selection_on_request(graph):
    people = graph.type_filter("Person").traverse("KNOWS")
    kept = people.update({"x": 1}, keep_selection=True)["graph"]
    assert kept.get_selection() == people.get_selection()
    assert kept.explain() == people.explain()


def test_update_records_boolean_and_date_types_without_false_mismatches(graph):
    people = graph.type_filter("Person")
    for value in (True, False, datetime.date(2020, 1, 1), datetime.date(2021, 1, 1)):
        report = people.update({"flag" if isinstance(value, bool) else "day": value})["graph"]
        assert not report.get_last_report()["has_errors"]
    people.update({"flag": None})
    changed = people.update({"flag": 3})["graph"].get_last_report()
    assert changed["errors"] == [
        "Type mismatch for property 'flag': existing schema has 'Boolean', but data has 'Int64'"
    ]


@pytest.mark.parametrize("composite", [False, True])
def test_update_keeps_indexes_current(graph, composite):
    graph.create_index("Person", "city")
    if composite:
        graph.create_composite_index("Person", ["city", "age"])
    # Each update changes the store of its receiver, which the result shares.
    moved = graph.filter({"title": "Bob"}).update({"city": "Oslo"})["graph"]
    same_age = moved.type_filter("Person").update({"age": 30})["graph"]
    assert titles(same_age.filter({"city": "Oslo"})) == ["Ann", "Bob", "Cid"]
    assert titles(same_age.filter({"city": "Rome"})) == []
    assert titles(same_age.filter({"city": "Oslo", "age": 30})) == ["Ann", "Bob", "Cid"]
    stats = same_age.index_stats("Person", "city")
    same_age.rebuild_indexes()
    assert same_age.index_stats("Person", "city") == stats
    assert titles(graph.filter({"city": "Rome"})) == ["Bob"]  # the original store is untouched


# ---------------------------------------------------------------------------
# clear and get_selection


def test_clear_empties_only_the_receivers_selection(graph):
    people = graph.type_filter("Person")
    derived = people.traverse("KNOWS")
    text, plan = derived.get_selection(), derived.explain()
    assert people.clear() is None
    assert people.get_selection() == FRESH_TEXT
    assert people.explain() == "No query operations recorded"
    assert (derived.get_selection(), derived.explain()) == (text, plan)
    assert people.filter({}).node_count() == 4  # the whole graph again


def test_selection_text_after_a_type_filter_and_a_traversal(graph):
    text = graph.type_filter("Person").traverse("KNOWS", direction="outgoing").get_selection()
    lines = text.split("\n")
    assert lines[:8] == [
        "Selection State:",
        "",
        "Level 0:",
        "    Operations:",
        '        Filter: type=Equals(String("Person"))',
        "    Selections:",
        "        Root Selection",
        "            Children: 3 (Person): [0, 1, 2]",
    ]
    assert lines[8:13] == ["", "Level 1:", "    Operations:", "        Traverse: type=KNOWS, dir=outgoing",
                           "    Selections:"]
    groups = sorted(zip(lines[13:-1:2], lines[14:-1:2]))
    assert [header for header, _ in groups] == ["        Parent [0]: Person - Ann",
                                                "        Parent [1]: Person - Bob"]
    assert groups[1][1] == "            Children: 1 (Person): [0]"
    assert groups[0][1] in ("            Children: 2 (Person): [1, 2]",
                            "            Children: 2 (Person): [2, 1]")
    assert text.endswith("\n")


def test_selection_text_shows_five_children_and_elides_more():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"k": range(6), "n": list("abcdef")}), "T", "k", "n")
    six = g.type_filter("T", sort="title").get_selection()
    five = g.type_filter("T", sort="title", max_nodes=5).get_selection()
    assert "            Children: 6 (T), e.g. [0, 1, 2, 3, 4, ...]\n" in six
    assert "            Children: 5 (T): [0, 1, 2, 3, 4]\n" in five
    sorted_text = g.type_filter("T").sort([("n", True), ("k", False)]).get_selection()
    assert "        Sort: n \u2191, k \u2193\n" in sorted_text


# ---------------------------------------------------------------------------
# selection_to_new_connections


def test_new_connections_run_from_each_parent_to_its_group(graph):
    people = graph.type_filter("Person").traverse("KNOWS", direction="outgoing")
    history = people.get_report_history()
    result = people.selection_to_new_connections("FRIEND", None, None)
    report = result.get_last_report()
    assert report["operation"] == "selection_to_new_connections"
    assert report["connections_created"] == people.node_count() == 3
    assert report["connections_skipped"] == 0
    assert result.get_selection() == FRESH_TEXT
    assert people.get_report_history() == history
    friends = people.type_filter("Person").traverse("FRIEND", direction="outgoing")
    assert {k: sorted(v) for k, v in friends.get_titles().items()} == {
        "Ann": ["Bob", "Cid"], "Bob": ["Ann"]
    }
    kept = people.selection_to_new_connections("FRIEND", True, "skip")
    assert kept.get_last_report()["connections_created"] == 0
    assert kept.get_selection() == people.get_selection()


def test_new_connections_from_levels_without_parents(graph):
    root_only = graph.type_filter("Person").selection_to_new_connections("NONE", False, "update")
    report = root_only.get_last_report()
    assert (report["connections_created"], report["connections_skipped"]) == (0, 0)
    assert root_only.type_filter("Person").traverse("NONE").node_count() == 0  # type is known
    fresh = tamblewick.KnowledgeGraph().selection_to_new_connections("X", None, None)
    assert fresh.get_last_report()["connections_created"] == 0


def test_new_connections_refuse_an_unknown_conflict_mode(graph):
    people = graph.type_filter("Person").traverse("KNOWS")
    with pytest.raises(ValueError) as raised:
        people.selection_to_new_connections("FRIEND", None, "Update")
    assert str(raised.value) == (
        "Unknown conflict handling mode: 'Update'. "
        "Valid options: 'update' (default), 'replace', 'skip', 'preserve'"
    )
    with pytest.raises(ValueError, match="does not exist"):
        people.type_filter("Person").traverse("FRIEND")


# ---------------------------------------------------------------------------
# to_subgraph and subgraph_stats


def test_subgraph_copies_each_node_and_connection_once(graph):
    # Ann is reached from both Bob and Cid, so the level lists her twice.
    level = graph.type_filter("Person").traverse("KNOWS")
    assert level.node_count() == 4
    stats = level.subgraph_stats()
    assert stats == {
        "node_count": 3,
        "edge_count": 3,
        "node_types": {"Person": 3},
        "connection_types": {"KNOWS": 3},
    }
    sub = level.to_subgraph()
    assert sub.graph_info()["node_count"] == 3
    assert sub.graph_info()["edge_count"] == 3
    assert sub.explain() == "No query operations recorded"
    assert sub.get_report_history() == []
    assert sub.get_selection() == FRESH_TEXT
    assert sub.list_indexes() == []
    known = sub.type_filter("Person").traverse("KNOWS", direction="outgoing")
    assert {k: sorted(v) for k, v in known.get_titles().items()} == {
        "Ann": ["Bob", "Cid"], "Bob": ["Ann"]
    }


def test_subgraph_shares_nothing_and_keeps_types_and_schema(graph):
    graph.create_index("Person", "age")
    graph.define_schema({"nodes": {"Person": {"required": ["age"]}}})
    sub = graph.filter({"title": {"in": ["Ann", "City"]}}).union(graph.type_filter("City")).to_subgraph()
    assert sorted(sub.node_types) == ["City", "Person"]
    assert sub.type_filter("Person").traverse("LIVES_IN").node_count() == 1
    assert sub.get_schema_definition() == graph.get_schema_definition()
    assert not sub.has_index("Person", "age")
    sub.type_filter("Person").update({"age": 99})
    assert people_by_title(graph)["Ann"]["age"] == 30


def test_subgraph_of_a_fresh_selection_is_empty(graph):
    assert graph.subgraph_stats() == {
        "node_count": 0, "edge_count": 0, "node_types": {}, "connection_types": {}
    }
    assert graph.to_subgraph().graph_info()["node_count"] == 0
