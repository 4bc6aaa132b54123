"""Louvain and label-propagation communities and their modularity."""

import random

import networkx as nx
import pandas as pd
import pytest

import tamblewick

METHODS = ["louvain_communities", "label_propagation"]


def build(names, edges, weights=None):
    """Nodes N with ids 0.. in the order of `names`; each edge gets its own
    connection type (so repeated pairs stay parallel) and, when given, its
    weight as the property "w" (None leaves it out)."""
    g = tamblewick.KnowledgeGraph()
    if names:
        g.add_nodes(pd.DataFrame({"nid": range(len(names)), "name": names}), "N", "nid", "name")
    for k, (s, t) in enumerate(edges):
        frame = {"s": [names.index(s)], "t": [names.index(t)]}
        columns = None
        if weights is not None and weights[k] is not None:
            frame["w"] = [weights[k]]
            columns = ["w"]
        g.add_connections(pd.DataFrame(frame), f"E{k}", "N", "s", "N", "t", columns=columns)
    return g


def groups(result):
    """Community id -> member titles."""
    return {c: [node["title"] for node in nodes] for c, nodes in result["communities"].items()}


TRIANGLES = ("abcdef", [("a", "b"), ("b", "c"), ("c", "a"), ("d", "e"), ("e", "f"), ("f", "d")])
CHAIN = ("abcd", [("a", "b"), ("b", "c"), ("c", "d")])


@pytest.mark.parametrize("method", METHODS)
def test_empty_graph(method):
    result = getattr(tamblewick.KnowledgeGraph(), method)()
    assert list(result.items()) == [("communities", {}), ("modularity", 0.0), ("num_communities", 0)]


@pytest.mark.parametrize("method", METHODS)
def test_nodes_without_edges_stay_alone(method):
    result = getattr(build(list("abc"), []), method)()
    assert groups(result) == {0: ["a"], 1: ["b"], 2: ["c"]}
    assert result["num_communities"] == 3
    assert result["modularity"] == 0.0


@pytest.mark.parametrize(
    "method, graph, expected, modularity",
    [
        ("louvain_communities", TRIANGLES, {0: list("abc"), 1: list("def")}, 0.5),
        ("label_propagation", TRIANGLES, {0: list("abc"), 1: list("def")}, 0.5),
        ("louvain_communities", ("ab", [("a", "b")]), {0: ["a", "b"]}, 0.0),
        ("label_propagation", ("ab", [("a", "b")]), {0: ["a", "b"]}, 0.0),
        ("louvain_communities", CHAIN, {0: ["a", "b"], 1: ["c", "d"]}, 1 / 6),
        ("label_propagation", CHAIN, {0: list("abcd")}, 0.0),
    ],
)
def test_partitions_and_standard_modularity(method, graph, expected, modularity):
    result = getattr(build(list(graph[0]), graph[1]), method)()
    assert groups(result) == expected
    assert result["num_communities"] == len(expected)
    assert result["modularity"] == pytest.approx(modularity, abs=1e-12)


@pytest.mark.parametrize("resolution, count", [(1.9, 1), (3, 2), (0, 1)])
def test_resolution_uses_the_standard_gain(resolution, count):
    # Joining a and b gains 1 - resolution / 2: they merge below 2, not above.
    result = build(["a", "b"], [("a", "b")]).louvain_communities(resolution=resolution)
    assert result["num_communities"] == count
    assert result["modularity"] == 0.0 if count == 1 else -0.5


def test_reported_modularity_has_no_resolution_term():
    g = build(*[list(TRIANGLES[0]), TRIANGLES[1]])
    assert g.louvain_communities(resolution=0.5)["modularity"] == pytest.approx(0.5)


def test_weights_change_the_partition():
    # A heavy middle edge pulls b to c, and a and d follow.
    g = build(list("abcd"), CHAIN[1], weights=[1.0, 10, 1.0])
    assert groups(g.louvain_communities(weight_property="w")) == {0: list("abcd")}
    assert groups(g.louvain_communities()) == {0: ["a", "b"], 1: ["c", "d"]}


@pytest.mark.parametrize("weights", [[None, None, None], ["heavy", None, "x"], [1, 1.0, None]])
def test_missing_or_text_weights_weigh_one(weights):
    g = build(list("abcd"), CHAIN[1], weights=weights)
    assert g.louvain_communities(weight_property="w") == g.louvain_communities()
    assert g.louvain_communities(weight_property="nowhere") == g.louvain_communities()


def test_cancelling_weights_give_the_trivial_partition():
    g = build(list("abc"), [("a", "b"), ("b", "c")], weights=[1.0, -1.0])
    result = g.louvain_communities(weight_property="w")
    assert groups(result) == {0: ["a"], 1: ["b"], 2: ["c"]}
    assert result["modularity"] == 0.0


def test_label_propagation_without_passes_keeps_every_node_alone():
    g = build(*[list(TRIANGLES[0]), TRIANGLES[1]])
    result = g.label_propagation(max_iterations=0)
    assert result["num_communities"] == 6
    peer = nx.MultiGraph(TRIANGLES[1])
    assert result["modularity"] == pytest.approx(
        nx.community.modularity(peer, [{v} for v in peer]))


def test_node_entries_in_index_order_with_text_titles_only():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"nid": [5, 6], "name": ["x", "y"]}), "N", "nid", "name")
    g.add_nodes(pd.DataFrame({"nid": [7], "name": [1.5]}), "M", "nid", "name")
    g.add_connections(pd.DataFrame({"s": [7], "t": [5]}), "E", "M", "s", "N", "t")
    g.add_connections(pd.DataFrame({"s": [6], "t": [5]}), "E", "N", "s", "N", "t")
    (members,) = g.label_propagation()["communities"].values()
    assert [list(m.items()) for m in members] == [
        [("type", "N"), ("title", "x"), ("id", 5)],
        [("type", "N"), ("title", "y"), ("id", 6)],
        [("type", "M"), ("title", ""), ("id", 7)],
    ]


@pytest.mark.parametrize(
    "method, kwargs, error, message",
    [
        ("louvain_communities", {"weight_property": 5}, TypeError, "argument 'weight_property'"),
        ("louvain_communities", {"resolution": "high"}, TypeError, "argument 'resolution'"),
        ("label_propagation", {"max_iterations": 1.5}, TypeError, "argument 'max_iterations'"),
        ("label_propagation", {"max_iterations": -1}, OverflowError, None),
    ],
)
def test_bad_arguments(method, kwargs, error, message):
    with pytest.raises(error, match=message):
        getattr(build(*CHAIN[:1], []), method)(**kwargs)


@pytest.fixture(scope="module")
def random_multigraph():
    """Seeded edges with parallel edges and self-loops, weighted, and the same
    undirected multigraph in networkx."""
    rng = random.Random(1604)
    n = 40
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(120)]
    edges += [(3, 3), (7, 7), edges[0], edges[1]]
    weights = [rng.choice([0.5, 1.0, 2.0, 3]) for _ in edges]
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"nid": range(n), "name": [f"n{i}" for i in range(n)]}),
                "N", "nid", "name")
    for k, ((s, t), w) in enumerate(zip(edges, weights)):
        g.add_connections(pd.DataFrame({"s": [s], "t": [t], "w": [w]}), f"E{k}", "N", "s", "N",
                          "t", columns=["w"])
    peer = nx.MultiGraph()
    peer.add_nodes_from(range(n))
    for (s, t), w in zip(edges, weights):
        peer.add_edge(s, t, w=w)
    return g, peer


def partition(result):
    return [{node["id"] for node in nodes} for nodes in result["communities"].values()]


@pytest.mark.parametrize(
    "call, weight",
    [
        (lambda g: g.louvain_communities(weight_property="w"), "w"),
        (lambda g: g.louvain_communities(), None),
        (lambda g: g.louvain_communities(resolution=2.0), None),
        (lambda g: g.label_propagation(), None),
        (lambda g: g.label_propagation(max_iterations=1), None),
    ],
)
def test_modularity_equals_networkx(random_multigraph, call, weight):
    g, peer = random_multigraph
    result = call(g)
    parts = partition(result)
    assert sorted(v for p in parts for v in p) == list(range(40))
    assert result["num_communities"] == len(parts)
    expected = nx.community.modularity(peer, parts, weight=weight)
    assert result["modularity"] == pytest.approx(expected, rel=1e-12, abs=1e-12)


def test_louvain_finds_a_partition_better_than_singletons(random_multigraph):
    g, peer = random_multigraph
    result = g.louvain_communities(weight_property="w")
    alone = nx.community.modularity(peer, [{v} for v in peer], weight="w")
    assert result["modularity"] > alone
    # Ids follow the first appearance along node index order.
    firsts = [min(p) for p in partition(result)]
    assert firsts == sorted(firsts) and firsts[0] == 0
