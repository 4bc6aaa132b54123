"""Degree, closeness, betweenness and PageRank over the whole graph."""

import math
import random

import networkx as nx
import pandas as pd
import pytest

import tamblewick


def build(names, edges, titles=None):
    """Nodes N with ids 0.. in the order of `names`; each edge (source, target)
    gets its own connection type, so repeated pairs stay parallel edges and
    edge indices follow the list."""
    g = tamblewick.KnowledgeGraph()
    if names:
        frame = pd.DataFrame({"nid": range(len(names)), "name": titles or names})
        g.add_nodes(frame, "N", "nid", "name")
    for k, (s, t) in enumerate(edges):
        frame = pd.DataFrame({"s": [names.index(s)], "t": [names.index(t)]})
        g.add_connections(frame, f"E{k}", "N", "s", "N", "t")
    return g


def scores(result):
    return [(entry["title"], entry["score"]) for entry in result]


CHAIN = (["a", "b", "c"], [("a", "b"), ("b", "c")])

MEASURES = ["degree_centrality", "closeness_centrality", "betweenness_centrality", "pagerank"]


@pytest.mark.parametrize("method", MEASURES)
def test_empty_graph_gives_empty_results(method):
    g = tamblewick.KnowledgeGraph()
    assert getattr(g, method)() == []
    assert getattr(g, method)(as_dict=True) == {}


@pytest.mark.parametrize(
    "method, edges, expected",
    [
        ("degree_centrality", [], 0.0),
        ("degree_centrality", [("a", "a")], 2.0),
        ("closeness_centrality", [], 0.0),
        ("betweenness_centrality", [], 0.0),
        ("pagerank", [], 1.0),
    ],
)
def test_single_node(method, edges, expected):
    assert scores(getattr(build(["a"], edges), method)()) == [("a", expected)]


@pytest.mark.parametrize(
    "method, kwargs, expected",
    [
        ("degree_centrality", {}, [("b", 1.0), ("a", 0.5), ("c", 0.5)]),
        ("degree_centrality", {"normalized": False}, [("b", 2.0), ("a", 1.0), ("c", 1.0)]),
        ("closeness_centrality", {}, [("c", 2 / 3), ("b", 0.5), ("a", 0.0)]),
        ("closeness_centrality", {"normalized": False}, [("b", 1.0), ("c", 2 / 3), ("a", 0.0)]),
        ("betweenness_centrality", {}, [("b", 0.5), ("a", 0.0), ("c", 0.0)]),
        ("betweenness_centrality", {"normalized": False}, [("b", 1.0), ("a", 0.0), ("c", 0.0)]),
        ("betweenness_centrality", {"sample_size": 1}, [("b", 1.5), ("a", 0.0), ("c", 0.0)]),
        ("betweenness_centrality", {"sample_size": 7}, [("b", 0.5), ("a", 0.0), ("c", 0.0)]),
    ],
)
def test_chain_scores_and_tie_order(method, kwargs, expected):
    result = scores(getattr(build(*CHAIN), method)(**kwargs))
    assert [t for t, _ in result] == [t for t, _ in expected]
    assert [s for _, s in result] == pytest.approx([s for _, s in expected])


@pytest.mark.parametrize("edges", [[], [("a", "b")], [("b", "a"), ("a", "b"), ("a", "a")]])
def test_two_nodes_have_no_betweenness(edges):
    assert scores(build(["a", "b"], edges).betweenness_centrality()) == [("a", 0.0), ("b", 0.0)]


def test_parallel_edges_count_as_separate_shortest_paths():
    g = build(["a", "b", "c", "d"], [("a", "b"), ("a", "b"), ("b", "c"), ("a", "d"), ("d", "c")])
    result = dict(scores(g.betweenness_centrality(normalized=False)))
    assert result["b"] == pytest.approx(2 / 3)
    assert result["d"] == pytest.approx(1 / 3)


def test_pagerank_of_one_edge():
    result = scores(build(["a", "b"], [("a", "b")]).pagerank())
    assert [t for t, _ in result] == ["b", "a"]
    assert [s for _, s in result] == pytest.approx([0.6491229, 0.3508771], abs=1e-7)
    parallel = scores(build(["a", "b"], [("a", "b"), ("a", "b")]).pagerank())
    assert parallel == result


def test_pagerank_without_iterations_is_uniform():
    g = build(["a", "b"], [("a", "b")])
    assert scores(g.pagerank(max_iterations=0)) == [("a", 0.5), ("b", 0.5)]


def test_pagerank_takes_int_arguments_and_stops_on_tolerance():
    g = build(*CHAIN)
    assert scores(g.pagerank(damping_factor=1, tolerance=1)) == scores(
        g.pagerank(damping_factor=1.0, tolerance=1.0))
    # A tolerance that is never beaten runs the iteration cap, no more.
    assert scores(g.pagerank(tolerance=-1.0, max_iterations=50)) == scores(
        g.pagerank(tolerance=0.0, max_iterations=50))


@pytest.mark.parametrize("damping", [float("nan"), -0.5, 2.0, float("inf")])
def test_pagerank_with_odd_damping_still_scores_every_node(damping):
    result = build(*CHAIN).pagerank(damping_factor=damping)
    assert sorted(entry["title"] for entry in result) == ["a", "b", "c"]


@pytest.mark.parametrize("method", MEASURES)
def test_top_k(method):
    g = build(*CHAIN)
    full = getattr(g, method)()
    assert getattr(g, method)(top_k=0) == []
    assert getattr(g, method)(top_k=0, as_dict=True) == {}
    assert getattr(g, method)(top_k=2) == full[:2]
    assert getattr(g, method)(top_k=10) == full


def test_entries_show_type_title_id_and_score():
    (entry,) = build(["a"], []).degree_centrality()
    assert list(entry.items()) == [("type", "N"), ("title", "a"), ("id", 0), ("score", 0.0)]


def test_non_text_titles_show_empty_and_share_one_dict_key():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"nid": [0, 1, 2], "name": [7, 8, 9]}), "N", "nid", "name")
    g.add_connections(pd.DataFrame({"s": [0, 0], "t": [1, 2]}), "E", "N", "s", "N", "t")
    assert [entry["title"] for entry in g.degree_centrality()] == ["", "", ""]
    # Ranked a (1.0), b (0.5), c (0.5): the one key keeps the last score.
    assert g.degree_centrality(as_dict=True) == {"": 0.5}
    assert g.degree_centrality(as_dict=True, top_k=1) == {"": 1.0}


def test_equal_titles_keep_first_place_and_last_score():
    # Degrees a 3, b 2, c 2, d 1; a and c share the title "x".
    g = build(["a", "b", "c", "d"], [("a", "b"), ("a", "c"), ("a", "d"), ("b", "c")],
              titles=["x", "y", "x", "z"])
    assert list(g.degree_centrality(as_dict=True, normalized=False).items()) == [
        ("x", 2.0), ("y", 2.0), ("z", 1.0)]


@pytest.mark.parametrize(
    "method, kwargs, error, message",
    [
        ("betweenness_centrality", {"sample_size": 0}, ValueError,
         "sample_size must be a positive integer"),
        ("pagerank", {"damping_factor": "0.85"}, TypeError, "argument 'damping_factor'"),
        ("pagerank", {"tolerance": [1]}, TypeError, "argument 'tolerance'"),
        ("pagerank", {"max_iterations": 2.5}, TypeError, "argument 'max_iterations'"),
        ("pagerank", {"max_iterations": -1}, OverflowError, None),
        ("degree_centrality", {"normalized": 1}, TypeError, "argument 'normalized'"),
        ("closeness_centrality", {"top_k": -1}, OverflowError, None),
        ("closeness_centrality", {"top_k": "3"}, TypeError, "argument 'top_k'"),
        ("betweenness_centrality", {"as_dict": "yes"}, TypeError, "argument 'as_dict'"),
        ("betweenness_centrality", {"sample_size": -2}, OverflowError, None),
    ],
)
def test_bad_arguments(method, kwargs, error, message):
    with pytest.raises(error, match=message):
        getattr(build(*CHAIN), method)(**kwargs)


def test_none_means_default():
    g = build(*CHAIN)
    assert g.pagerank(None, None, None, None, None) == g.pagerank()
    assert g.betweenness_centrality(None, None, None, None) == g.betweenness_centrality()


@pytest.fixture(scope="module")
def random_digraph():
    """A seeded directed graph without parallel edges or self-loops, with the
    same graph in networkx."""
    rng = random.Random(16)
    n = 60
    pairs = {(rng.randrange(n), rng.randrange(n)) for _ in range(240)}
    pairs = sorted(p for p in pairs if p[0] != p[1])
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"nid": range(n), "name": [f"n{i}" for i in range(n)]}),
                "N", "nid", "name")
    g.add_connections(pd.DataFrame(pairs, columns=["s", "t"]), "E", "N", "s", "N", "t")
    peer = nx.DiGraph()
    peer.add_nodes_from(range(n))
    peer.add_edges_from(pairs)
    return g, peer


def by_id(result):
    return {entry["id"]: entry["score"] for entry in result}


@pytest.mark.parametrize(
    "method, peer_measure",
    [
        ("degree_centrality", nx.degree_centrality),
        ("closeness_centrality", nx.closeness_centrality),
        ("betweenness_centrality", nx.betweenness_centrality),
        ("pagerank", lambda g: nx.pagerank(g, tol=1e-12, max_iter=1000)),
    ],
)
def test_scores_agree_with_networkx(random_digraph, method, peer_measure):
    g, peer = random_digraph
    kwargs = {"tolerance": 1e-13, "max_iterations": 1000} if method == "pagerank" else {}
    ours = by_id(getattr(g, method)(**kwargs))
    theirs = peer_measure(peer)
    assert ours.keys() == theirs.keys()
    for node, score in theirs.items():
        assert ours[node] == pytest.approx(score, rel=1e-9, abs=1e-12), node


def test_degree_centrality_follows_connection_changes():
    # The counts come from views of the connection lists kept between calls.
    g = build(*CHAIN)
    assert scores(g.degree_centrality(normalized=False)) == [("b", 2.0), ("a", 1.0), ("c", 1.0)]
    g.add_connections(pd.DataFrame({"s": [2, 2], "t": [2, 0]}), "X", "N", "s", "N", "t")
    assert scores(g.degree_centrality(normalized=False)) == [("c", 4.0), ("a", 2.0), ("b", 2.0)]
    g.cypher("MATCH (a:N)-[r:X]->(b:N) WHERE a.id <> b.id DELETE r")
    g.cypher("MATCH (a:N {id: 1}) DETACH DELETE a")
    assert scores(g.degree_centrality(normalized=False)) == [("c", 2.0), ("a", 0.0)]


def degree_read_outs(g):
    everything = g.type_filter("N")
    some = g.type_filter("N").filter({"id": {"<": 4}})
    return [
        g.degree_centrality(),
        g.degree_centrality(normalized=False, top_k=5),
        g.degree_centrality(as_dict=True),
        everything.get_degrees(),
        some.get_degrees(),
    ]


def test_degree_read_outs_agree_before_and_after_the_list_views_exist():
    # A fresh graph counts its degrees in one pass over the connections;
    # once a strong-components call has built the views of the lists in both
    # directions, they are read off those.
    rng = random.Random(5)
    n = 40
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"nid": range(n), "name": [f"n{i % 7}" for i in range(n)]}),
                "N", "nid", "name")
    pairs = [(rng.randrange(n), rng.randrange(n)) for _ in range(150)] + [(3, 3), (3, 3), (1, 2)]
    g.add_connections(pd.DataFrame(pairs, columns=["s", "t"]), "E", "N", "s", "N", "t")
    g.add_connections(pd.DataFrame({"s": [1, 4], "t": [2, 4]}), "F", "N", "s", "N", "t")
    g.cypher("MATCH (a:N {id: 9}) DETACH DELETE a")
    fresh = degree_read_outs(g)
    g.connected_components(weak=False)
    assert degree_read_outs(g) == fresh
    assert len(fresh[0]) == n - 1 and set(fresh[3]) == {f"n{i % 7}" for i in range(n)}


def test_ranking_is_sorted_and_stable(random_digraph):
    g, _ = random_digraph
    result = g.degree_centrality()
    keys = [(-entry["score"], entry["id"]) for entry in result]
    assert keys == sorted(keys)
    assert not any(math.isnan(entry["score"]) for entry in result)


def exact(result):
    """Keys in order, value types and values (by repr, so -0.0 and NaN count)."""
    if isinstance(result, dict):
        result = [result]
    return [[(k, type(v).__name__, repr(v)) for k, v in entry.items()] for entry in result]


def read_outs(g):
    return [exact(g.degree_centrality()), exact(g.degree_centrality(as_dict=True)),
            exact(g.pagerank(top_k=3)), exact(g.label_propagation()["communities"][0])]


def rename(g, node_id, title):
    g.cypher(f"MATCH (n:N {{id: {node_id}}}) SET n.title = {title!r}")


def delete(g, node_id):
    g.cypher(f"MATCH (n:N {{id: {node_id}}}) DETACH DELETE n")


def add(g, node_type, ids, titles, **kwargs):
    g.add_nodes(pd.DataFrame({"nid": ids, "name": titles}), node_type, "nid", "name", **kwargs)


@pytest.mark.parametrize(
    "change",
    [
        pytest.param(lambda g: rename(g, 1, "renamed"), id="title"),
        pytest.param(lambda g: rename(g, 1, 5), id="title-not-text"),
        pytest.param(lambda g: (rename(g, 2, 5), rename(g, 2, "back")), id="title-text-again"),
        pytest.param(lambda g: add(g, "N", [0, 3], ["A", "D"], conflict_handling="update"),
                     id="titles-updated-by-load"),
        # The vacated slot goes to the next node added.
        pytest.param(lambda g: (delete(g, 1), add(g, "N", [9], ["new"])), id="slot-reused"),
        pytest.param(lambda g: (delete(g, 1), add(g, "S", ["s9"], ["text id"])),
                     id="slot-reused-by-text-id"),
        pytest.param(lambda g: (delete(g, 0), g.vacuum()), id="slots-renumbered"),
        pytest.param(lambda g: g.cypher("CREATE (n:F {id: 2.5, title: 'float id'})"),
                     id="float-id"),
        pytest.param(lambda g: g.add_connections(pd.DataFrame({"s": [3], "t": [0]}), "X", "N",
                                                 "s", "N", "t"), id="connections"),
    ],
)
def test_read_outs_follow_store_changes_between_calls(change):
    # Node titles and ids are reused from one call to the next while the
    # store holds the same ones; a graph object made after the change has
    # nothing from earlier calls, so it shows what each call must show.
    g = tamblewick.KnowledgeGraph()
    add(g, "N", [0, 1, 2, 3], ["a", "b", "c", "d"])
    add(g, "S", ["s1", "s2"], ["e", 7])
    g.add_connections(pd.DataFrame({"s": [0, 0, 1], "t": [1, 2, 2]}), "E", "N", "s", "N", "t")
    before = read_outs(g)
    assert read_outs(g) == before
    change(g)
    assert read_outs(g) == read_outs(g.type_filter("N"))


def test_nodes_past_the_kept_objects_read_out_alike():
    # Title and id objects are kept for the first 131,072 node slots only;
    # the nodes past them are made anew and must read out the same.
    n = 131_072 + 5
    g = tamblewick.KnowledgeGraph()
    add(g, "N", list(range(n)), [f"t{i}" for i in range(n)])
    last = n - 1
    g.add_connections(pd.DataFrame({"s": [0, last], "t": [last, 1]}), "E", "N", "s", "N", "t")
    first = exact(g.degree_centrality())
    assert exact(g.degree_centrality()) == first
    rename(g, last, "renamed")
    assert exact(g.degree_centrality()) == exact(g.type_filter("N").degree_centrality())
    assert g.degree_centrality()[0] == {**g.degree_centrality()[0], "title": "renamed"}


def test_changing_a_returned_entry_leaves_the_next_result_alone():
    g = build(*CHAIN)
    first = g.degree_centrality()
    expected = exact(first)
    first[0]["title"] = "changed"
    first[1]["extra"] = 1
    del first[2]["score"]
    assert exact(g.degree_centrality()) == expected


def test_degree_keys_follow_title_changes_between_calls():
    selected = build(*CHAIN).type_filter("N")
    assert selected.get_degrees() == {"a": 1, "b": 2, "c": 1}
    for title in ["'renamed'", "5", "'c again'"]:
        selected.cypher(f"MATCH (n:N {{id: 1}}) SET n.title = {title}")
        # A graph object made now has nothing kept from earlier calls.
        assert exact(selected.get_degrees()) == exact(selected.type_filter("N").get_degrees())
    assert list(selected.get_degrees()) == ["a", "c again", "c"]
