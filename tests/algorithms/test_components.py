"""Weakly and strongly connected components of the whole graph, and the
degrees of the selected nodes."""

import random

import pandas as pd
import pytest

import tamblewick


def make_graph(ids, edges, titles=None):
    """Nodes of type P with the given ids (titles default to 'n<id>'; given
    titles are loaded one node at a time to keep their kinds) and K edges
    (source id, target id), linked in list order."""
    g = tamblewick.KnowledgeGraph()
    if titles is None:
        g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in ids]}), "P", "id", "name")
    else:
        for i, title in zip(ids, titles):
            g.add_nodes(pd.DataFrame({"id": [i], "name": [title]}), "P", "id", "name")
    if edges:
        sources, targets = zip(*edges)
        g.add_connections(
            pd.DataFrame({"s": list(sources), "t": list(targets)}), "K", "P", "s", "P", "t"
        )
    return g


def titles(components):
    return [[f"n{i}" for i in component] for component in components]


# ---------------------------------------------------------------------------
# connected_components


@pytest.mark.parametrize("weak", [True, False, None])
def test_empty_graph(weak):
    assert tamblewick.KnowledgeGraph().connected_components(weak) == []


def test_weak_components_largest_first_each_in_index_order():
    g = make_graph([1, 2, 3, 4, 5, 6], [(4, 3), (2, 1), (5, 6), (6, 4)])
    assert g.connected_components(titles_only=True) == titles([[3, 4, 5, 6], [1, 2]])
    g = make_graph([1, 2, 3, 4, 5], [(1, 2), (3, 4)])
    found = g.connected_components(True, True)
    assert sorted(found[:2]) == titles([[1, 2], [3, 4]])
    assert found[2:] == titles([[5]])


def test_strong_components_sinks_first():
    g = make_graph([1, 2, 3], [(1, 2), (2, 1), (2, 3)])
    assert g.connected_components(weak=False, titles_only=True) == titles([[3], [1, 2]])
    assert g.connected_components(titles_only=True) == titles([[1, 2, 3]])


def test_strong_components_follow_the_condensation():
    # 1 -> {2, 3 cycle} -> 4 -> {5, 6 cycle}; 7 alone; 8 -> 7.
    g = make_graph(
        [1, 2, 3, 4, 5, 6, 7, 8],
        [(1, 2), (2, 3), (3, 2), (3, 4), (4, 5), (5, 6), (6, 5), (8, 7)],
    )
    found = g.connected_components(weak=False, titles_only=True)
    assert sorted(map(sorted, found)) == titles([[1], [2, 3], [4], [5, 6], [7], [8]])
    position = {title: i for i, component in enumerate(found) for title in component}
    for before, after in [("n5", "n4"), ("n4", "n2"), ("n2", "n1"), ("n7", "n8")]:
        assert position[before] < position[after]


def test_strong_components_without_edges_highest_index_first():
    g = make_graph([1, 2, 3], [])
    assert g.connected_components(False, True) == titles([[3], [2], [1]])


def test_component_entries():
    g = make_graph([1, 2, 3], [(1, 2)], titles=["a", 7, None])
    assert g.connected_components() == [
        [{"type": "P", "title": "a", "id": 1}, {"type": "P", "title": "", "id": 2}],
        [{"type": "P", "title": "", "id": 3}],
    ]
    assert g.connected_components(True, True) == [["a", ""], [""]]


def test_components_of_a_long_chain():
    n = 200000
    # Edges point down the chain, so the backward pass walks all of it at once.
    g = make_graph(list(range(n)), list(zip(range(1, n), range(n - 1))))
    assert [len(c) for c in g.connected_components(True, True)] == [n]
    strong = g.connected_components(False, True)
    assert strong == [[f"n{i}"] for i in range(n)]


@pytest.mark.parametrize("args", [{"weak": 1}, {"titles_only": "yes"}, {"weak": 0.0}])
def test_flags_must_be_bools(args):
    with pytest.raises(TypeError, match="argument '"):
        make_graph([1], []).connected_components(**args)


# ---------------------------------------------------------------------------
# get_degrees


def test_degrees_count_every_connection_of_the_selected_nodes():
    # 1 has a self-loop and an edge to the unselected 2; 3 -> 1 twice.
    g = make_graph([1, 2, 3], [(1, 1), (1, 2), (3, 1)])
    g.add_connections(pd.DataFrame({"s": [3], "t": [1]}), "J", "P", "s", "P", "t")
    assert g.type_filter("P").get_degrees() == {"n1": 5, "n2": 1, "n3": 2}
    assert g.type_filter("P").filter({"id": 1}).get_degrees() == {"n1": 5}


def test_degrees_of_a_fresh_or_empty_selection():
    g = make_graph([1, 2], [(1, 2)])
    assert g.get_degrees() == {}
    assert g.type_filter("P").filter({"id": 99}).get_degrees() == {}


def test_degrees_keyed_by_title_text():
    g = make_graph([1, 2, 3, 4], [(1, 2), (2, 3), (3, 4), (4, 1), (4, 2)], titles=[7, "x", "x", None])
    degrees = g.type_filter("P").get_degrees()
    # The later of two equal titles wins, the key keeps its first place.
    assert list(degrees.items()) == [("Int64(7)", 2), ("x", 2), ("Null", 3)]


def test_degrees_of_traversed_groups():
    g = make_graph([1, 2, 3], [(1, 2), (1, 3), (2, 3)])
    reached = g.type_filter("P").filter({"id": 1}).traverse("K")
    assert reached.get_degrees() == {"n3": 2, "n2": 2}


def test_degrees_follow_every_change_of_the_connections():
    # The counts of a large selection come from views of the connection
    # lists kept between calls: each change must show in the next call.
    g = make_graph([1, 2, 3, 4], [(1, 2), (2, 3)])
    assert g.type_filter("P").get_degrees() == {"n1": 1, "n2": 2, "n3": 1, "n4": 0}
    g.add_connections(pd.DataFrame({"s": [4, 4], "t": [4, 1]}), "J", "P", "s", "P", "t")
    assert g.type_filter("P").get_degrees() == {"n1": 2, "n2": 2, "n3": 1, "n4": 3}
    g.cypher("MATCH (a:P {id: 2})-[r:K]->(b:P) DELETE r")
    assert g.type_filter("P").get_degrees() == {"n1": 2, "n2": 1, "n3": 0, "n4": 3}
    g.cypher("MATCH (a:P {id: 1}) DETACH DELETE a")
    assert g.type_filter("P").get_degrees() == {"n2": 0, "n3": 0, "n4": 2}


def test_degrees_of_one_node_agree_with_the_whole_selection():
    # A small selection walks its nodes' lists, a large one reads the views:
    # both must give every node the same count, across vacant slots,
    # self-loops, parallel connections and several connection types.
    rng = random.Random(5)
    ids = list(range(40))
    g = make_graph(ids, [(rng.choice(ids), rng.choice(ids)) for _ in range(150)])
    g.add_connections(pd.DataFrame({"s": [3, 3, 5], "t": [3, 7, 7]}), "J", "P", "s", "P", "t")
    g.cypher("MATCH (a:P) WHERE a.id IN [4, 11, 30] DETACH DELETE a")
    everyone = g.type_filter("P").get_degrees()
    assert len(everyone) == 37
    for i in ids:
        assert g.type_filter("P").filter({"id": i}).get_degrees() == (
            {f"n{i}": everyone[f"n{i}"]} if f"n{i}" in everyone else {}
        )
    by_title = {e["title"]: e["score"] for e in g.degree_centrality(normalized=False)}
    assert by_title == {title: float(degree) for title, degree in everyone.items()}
