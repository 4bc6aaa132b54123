"""Traversal, expansion by hops and the set operations of the query chain."""

import pandas as pd
import pytest

import tamblewick


@pytest.fixture
def graph():
    """Four people and two cities.

    KNOWS: Ann -> Bob (since 2010), Ann -> Cid (since 2020), Cid -> Ann (no
    since). LIVES_IN: Ann, Bob -> Oslo; Cid -> Rome. Dee has no connection.
    """
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {"pid": [1, 2, 3, 4], "name": ["Ann", "Bob", "Cid", "Dee"], "age": [30, 45, 25, 60]}
        ),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"cid": [10, 11], "name": ["Oslo", "Rome"]}), "City", "cid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3], "t": [2, 3, 1], "since": [2010, 2020, None]}),
        "KNOWS",
        "Person",
        "s",
        "Person",
        "t",
        columns=["since"],
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 2, 3], "t": [10, 10, 11]}), "LIVES_IN", "Person", "s", "City", "t"
    )
    return g


def reached(g):
    """Parent title -> sorted child titles of the current level."""
    return {parent: sorted(children) for parent, children in g.get_titles().items()}


def titles(g):
    """The sorted titles of every group of the current level."""
    return sorted(t for group in g.get_titles().values() for t in group)


def state(g):
    return g.get_selection(), g.explain()


# ---------------------------------------------------------------------------
# traverse


@pytest.mark.parametrize(
    "direction, expected",
    [
        (None, {"Ann": ["Bob", "Cid"], "Bob": ["Ann"], "Cid": ["Ann"]}),
        ("outgoing", {"Ann": ["Bob", "Cid"], "Cid": ["Ann"]}),
        ("incoming", {"Ann": ["Cid"], "Bob": ["Ann"], "Cid": ["Ann"]}),
    ],
)
def test_traverse_groups_reached_nodes_by_source(graph, direction, expected):
    people = graph.type_filter("Person")
    result = people.traverse("KNOWS", direction=direction)
    assert reached(result) == expected
    assert result.explain() == (
        f"TYPE_FILTER Person (4 nodes) -> TRAVERSE KNOWS ({result.node_count()} nodes)"
    )
    assert people.explain() == "TYPE_FILTER Person (4 nodes)"  # the receiver is unchanged


def test_a_limit_gives_sources_that_reach_nothing_an_empty_group(graph):
    people = graph.type_filter("Person")
    plain = people.traverse("KNOWS")
    limited = people.traverse("KNOWS", max_nodes=10)
    assert "Dee" not in plain.get_titles()
    assert limited.get_titles()["Dee"] == []
    assert limited.node_count() == plain.node_count() == 4
    assert all(v == [] for v in people.traverse("KNOWS", max_nodes=0).get_titles().values())


def test_sort_then_limit_per_source(graph):
    cities = graph.type_filter("City")
    oldest = cities.traverse("LIVES_IN", direction="incoming", sort_target=("age", False), max_nodes=1)
    assert oldest.get_titles() == {"Oslo": ["Bob"], "Rome": ["Cid"]}
    youngest = cities.traverse("LIVES_IN", sort_target="age")
    assert youngest.get_titles()["Oslo"] == ["Ann", "Bob"]


@pytest.mark.parametrize(
    "filter_connection, expected",
    [
        ({"since": {">": 2015}}, {"Ann": ["Cid"], "Cid": ["Ann"]}),
        ({"since": {"is_null": True}}, {"Ann": ["Cid"], "Cid": ["Ann"]}),
        ({"since": 2010}, {"Ann": ["Bob"], "Bob": ["Ann"]}),
        ({}, {"Ann": ["Bob", "Cid"], "Bob": ["Ann"], "Cid": ["Ann"]}),
    ],
)
def test_connection_conditions_choose_the_connections_followed(graph, filter_connection, expected):
    result = graph.type_filter("Person").traverse("KNOWS", filter_connection=filter_connection)
    assert {k: v for k, v in reached(result).items() if v} == expected


def test_target_conditions_filter_each_group(graph):
    result = graph.type_filter("Person").traverse("KNOWS", filter_target={"age": {">": 28}})
    assert reached(result) == {"Ann": ["Bob"], "Bob": ["Ann"], "Cid": ["Ann"], "Dee": []}


def test_in_place_traversal_keeps_parents_and_replaces_members(graph):
    lives = graph.type_filter("City").traverse("LIVES_IN", direction="incoming")
    known = lives.traverse("KNOWS", direction="outgoing", new_level=False)
    assert reached(known) == {"Oslo": ["Bob", "Cid"], "Rome": ["Ann"]}
    assert known.get_selection().count("Level ") == 2
    assert "Traverse: type=KNOWS, dir=outgoing" in known.get_selection()
    assert "LIVES_IN" not in known.get_selection()
    assert known.explain().endswith("TRAVERSE KNOWS (3 nodes)")

    root_only = graph.type_filter("Person").traverse("KNOWS", new_level=False)
    assert root_only.indices() == graph.type_filter("Person").indices()


@pytest.mark.parametrize(
    "step",
    [
        lambda hop: hop.filter({"age": {">": 28}}),
        lambda hop: hop.sort("age"),
        lambda hop: hop.max_nodes(1),
        lambda hop: hop.filter_orphans(include_orphans=False),
        lambda hop: hop.traverse("LIVES_IN", new_level=False),
        lambda hop: hop.traverse("LIVES_IN"),
        lambda hop: hop.intersection(hop.filter({"age": {"<": 40}})),
    ],
)
def test_a_step_after_a_traversal_leaves_the_levels_it_shares_alone(graph, step):
    hop = graph.type_filter("Person").traverse("KNOWS")
    before = (state(hop), reached(hop))
    changed = step(hop)
    assert (state(hop), reached(hop)) == before
    assert state(step(hop)) == state(changed)


def test_traverse_from_an_earlier_level(graph):
    two = graph.type_filter("City").traverse("LIVES_IN").traverse("KNOWS", level_index=0)
    assert two.get_selection().count("Level ") == 3
    assert "Oslo" not in two.get_titles()  # cities have no KNOWS connections


@pytest.mark.parametrize(
    "make, kwargs, error, message",
    [
        (lambda g: g, {"connection_type": "NOPE", "direction": "x"}, ValueError,
         "Connection type 'NOPE' does not exist in graph"),
        (lambda g: g, {"connection_type": "KNOWS"}, ValueError,
         "No source nodes available for traversal"),
        (lambda g: g.type_filter("Person"), {"connection_type": "KNOWS", "level_index": 5,
         "direction": "x"}, ValueError, "No valid source level found for traversal"),
        (lambda g: g.type_filter("Person"), {"connection_type": "KNOWS", "direction": "Outgoing"},
         ValueError, "Invalid direction: Outgoing. Must be 'incoming' or 'outgoing'"),
        (lambda g: g.type_filter("Person"), {"connection_type": "KNOWS", "filter_target": [1]},
         TypeError, "argument 'filter_target'"),
        (lambda g: g.type_filter("Person"), {"connection_type": "KNOWS", "filter_connection": 1},
         TypeError, "argument 'filter_connection'"),
        (lambda g: g.type_filter("Person"), {"connection_type": 5}, TypeError,
         "argument 'connection_type'"),
        (lambda g: g.type_filter("Person"), {"connection_type": "KNOWS", "level_index": -1},
         OverflowError, ""),
    ],
)
def test_bad_traversals_raise_and_leave_the_receiver_unchanged(graph, make, kwargs, error, message):
    receiver = make(graph)
    before = state(receiver)
    with pytest.raises(error) as raised:
        receiver.traverse(**kwargs)
    assert str(raised.value).startswith(message)
    assert state(receiver) == before


def test_rebuilt_stores_still_know_their_connection_types(graph):
    graph.reindex()
    assert graph.type_filter("Person").traverse("KNOWS").node_count() == 4
    graph.vacuum()
    assert graph.type_filter("Person").traverse("LIVES_IN").node_count() == 3


# ---------------------------------------------------------------------------
# expand


@pytest.fixture
def chain():
    """A -> B -> C, C -> C, and D alone."""
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"k": [1, 2, 3, 4], "name": list("ABCD")}), "N", "k", "name")
    g.add_connections(pd.DataFrame({"s": [1, 2, 3], "t": [2, 3, 3]}), "E", "N", "s", "N", "t")
    return g


@pytest.mark.parametrize(
    "start, hops, expected",
    [
        (["A"], None, ["A", "B"]),
        (["A"], 2, ["A", "B", "C"]),
        (["C"], 1, ["B", "C"]),
        (["C"], 0, ["C"]),
        (["A", "D"], 100, ["A", "B", "C", "D"]),
    ],
)
def test_expand_adds_nodes_within_the_hops_in_both_directions(chain, start, hops, expected):
    selected = chain.filter({"title": {"in": start}})
    grown = selected.expand() if hops is None else selected.expand(hops)
    assert titles(grown) == expected
    assert grown.explain().endswith(f"EXPAND ({len(expected)} nodes)")


def test_expand_merges_groups_into_one_without_parent(chain):
    traversed = chain.filter({"title": {"in": ["A", "C"]}}).traverse("E")
    merged = traversed.expand(0)
    assert list(merged.get_titles()) == ["Root"]
    assert titles(merged) == ["B", "C"]
    last_level = merged.get_selection().split("Level 1:")[1]
    assert last_level.count("Root Selection") == 1 and "Parent" not in last_level


def test_expand_on_a_fresh_graph_and_bad_hops(chain):
    fresh = tamblewick.KnowledgeGraph()
    assert fresh.expand().explain() == "EXPAND (0 nodes)"
    with pytest.raises(OverflowError):
        chain.expand(-1)
    with pytest.raises(TypeError, match="argument 'hops'"):
        chain.expand("2")


# ---------------------------------------------------------------------------
# set operations


@pytest.mark.parametrize(
    "operation, left, right, expected",
    [
        ("union", ["Ann", "Bob"], ["Bob", "Cid"], ["Ann", "Bob", "Cid"]),
        ("intersection", ["Ann", "Bob"], ["Bob", "Cid"], ["Bob"]),
        ("difference", ["Ann", "Bob"], ["Bob", "Cid"], ["Ann"]),
        ("symmetric_difference", ["Ann", "Bob"], ["Bob", "Cid"], ["Ann", "Cid"]),
        ("intersection", ["Ann"], ["Dee"], []),
        ("symmetric_difference", ["Ann"], ["Dee"], ["Ann", "Dee"]),
    ],
)
def test_set_operations_combine_current_levels(graph, operation, left, right, expected):
    a = graph.filter({"title": {"in": left}})
    b = graph.filter({"title": {"in": right}})
    result = getattr(a, operation)(b)
    assert titles(result) == expected
    assert result.explain() == a.explain()
    assert titles(a) == left


def test_union_of_a_grouped_level_lists_each_node_once(graph):
    traversed = graph.type_filter("Person").traverse("KNOWS")  # Ann stands in two groups
    merged = traversed.union(graph.filter({"title": "Dee"}))
    assert titles(merged) == ["Ann", "Bob", "Cid", "Dee"]
    assert merged.get_selection().count("Level ") == 2
    assert merged.explain() == traversed.explain()


def test_set_operations_with_itself_and_a_fresh_graph(graph):
    people = graph.type_filter("Person")
    nothing = people.difference(people)
    assert nothing.node_count() == 0
    assert "Root Selection" in nothing.get_selection()
    assert nothing.sort("age").node_count() == 0
    fresh = tamblewick.KnowledgeGraph()
    with pytest.raises(ValueError, match="different graphs"):
        people.union(fresh)


def test_other_must_be_a_graph(graph):
    with pytest.raises(TypeError, match="argument 'other'"):
        graph.union(3)
