"""Path methods: shortest paths, hop counts, reachability, path enumeration
and batched hop counts between nodes found by type and id."""

import signal

import numpy as np
import pandas as pd
import pytest

import tamblewick
from cpu_clock import cpu_time, ctrl_c_after, handler_every

TWO_NODE_METHODS = [
    "shortest_path",
    "shortest_path_length",
    "shortest_path_ids",
    "shortest_path_indices",
    "are_connected",
]


def make_graph(ids, edges, titles=None, node_type="P"):
    """Nodes of one type with the given ids (titles default to 'n<id>') and
    edges (source id, target id, connection type), linked in list order."""
    g = tamblewick.KnowledgeGraph()
    titles = titles if titles is not None else [f"n{i}" for i in ids]
    g.add_nodes(pd.DataFrame({"id": ids, "name": titles}), node_type, "id", "name")
    for source, target, conn in edges:
        g.add_connections(
            pd.DataFrame({"s": [source], "t": [target]}), conn, node_type, "s", node_type, "t"
        )
    return g


@pytest.fixture
def diamond():
    """1 -> 2 and then 1 -> 3, both leading on to 4; 5 points at 4 only
    (reachable from 1 only against edge directions); 6 is isolated."""
    return make_graph(
        [1, 2, 3, 4, 5, 6],
        [(1, 2, "A"), (1, 3, "B"), (2, 4, "C"), (3, 4, "D"), (5, 4, "E")],
    )


def node(i):
    return {"type": "P", "title": f"n{i}", "id": i}


def path_dict(ids, connections):
    return {"path": [node(i) for i in ids], "connections": connections, "length": len(ids) - 1}


# ---------------------------------------------------------------------------
# shortest paths


def test_shortest_path_takes_the_newest_edge_first(diamond):
    # 1 -> 3 was linked after 1 -> 2, so 3 comes first among 1's neighbours.
    assert diamond.shortest_path("P", 1, "P", 4) == path_dict([1, 3, 4], ["B", "D"])
    assert diamond.shortest_path_ids("P", 1, "P", 4) == [1, 3, 4]
    assert diamond.shortest_path_indices("P", 1, "P", 4) == [0, 2, 3]
    assert diamond.shortest_path_length("P", 1, "P", 4) == 2


def test_edges_are_followed_against_their_direction(diamond):
    # 1 -> 3 -> 4 <- 5: connection types still name the edges crossed.
    assert diamond.shortest_path("P", 1, "P", 5) == path_dict([1, 3, 4, 5], ["B", "D", "E"])
    assert diamond.shortest_path("P", 5, "P", 1) == path_dict([5, 4, 3, 1], ["E", "D", "B"])
    assert diamond.shortest_path_length("P", 5, "P", 1) == 3
    assert diamond.are_connected("P", 5, "P", 1) is True


@pytest.mark.parametrize(
    "method, expected",
    [
        ("shortest_path", path_dict([4], [])),
        ("shortest_path_length", 0),
        ("shortest_path_ids", [4]),
        ("shortest_path_indices", [3]),
        ("are_connected", True),
    ],
)
def test_a_node_and_itself(diamond, method, expected):
    assert getattr(diamond, method)("P", 4, "P", 4) == expected


@pytest.mark.parametrize(
    "method, expected",
    [
        ("shortest_path", None),
        ("shortest_path_length", None),
        ("shortest_path_ids", None),
        ("shortest_path_indices", None),
        ("are_connected", False),
    ],
)
def test_no_path(diamond, method, expected):
    assert getattr(diamond, method)("P", 1, "P", 6) == expected
    assert getattr(diamond, method)("P", 6, "P", 1) == expected


def test_path_across_node_types():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "name": ["Ann"]}), "Person", "id", "name")
    g.add_nodes(pd.DataFrame({"id": [1], "name": ["Oslo"]}), "City", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1], "t": [1]}), "LIVES_IN", "Person", "s", "City", "t")
    assert g.shortest_path("City", 1, "Person", 1) == {
        "path": [
            {"type": "City", "title": "Oslo", "id": 1},
            {"type": "Person", "title": "Ann", "id": 1},
        ],
        "connections": ["LIVES_IN"],
        "length": 1,
    }
    assert g.shortest_path_length("Person", 1, "City", 1) == 1


def test_titles_that_are_no_text_show_their_value_kind():
    g = make_graph([1, 2], [], titles=[7, 8])
    g.add_nodes(pd.DataFrame({"id": [3], "name": [None]}), "P", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1, 2], "t": [2, 3]}), "K", "P", "s", "P", "t")
    titles = [entry["title"] for entry in g.shortest_path("P", 1, "P", 3)["path"]]
    assert titles == ["Int64(7)", "Int64(8)", "Null"]


def test_self_loops_and_parallel_edges_do_not_lengthen_paths():
    g = make_graph([1, 2, 3], [(1, 1, "L"), (1, 2, "X"), (1, 2, "Y"), (2, 2, "L"), (2, 3, "Z")])
    assert g.shortest_path("P", 1, "P", 3) == path_dict([1, 2, 3], ["Y", "Z"])


def test_path_methods_change_nothing(diamond):
    selected = diamond.type_filter("P").filter({"id": 1})
    before = (selected.get_selection(), selected.get_ids())
    selected.shortest_path("P", 1, "P", 4)
    selected.all_paths("P", 1, "P", 4, 3)
    selected.shortest_path_lengths_batch("P", [(1, 4)])
    assert (selected.get_selection(), selected.get_ids()) == before


# ---------------------------------------------------------------------------
# finding the end nodes


@pytest.fixture
def typed_ids():
    """Ids of several kinds in one type: int 5, str '5', bool True; 1 -> all."""
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 5], "name": ["one", "five"]}), "P", "id", "name")
    g.add_nodes(pd.DataFrame({"id": ["5"], "name": ["text five"]}), "P", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1], "t": [5]}), "K", "P", "s", "P", "t")
    return g


@pytest.mark.parametrize("method", TWO_NODE_METHODS)
def test_int_and_str_ids_find_only_their_own_kind(typed_ids, method):
    assert getattr(typed_ids, method)("P", 1, "P", 5) not in (None, False)
    assert getattr(typed_ids, method)("P", 1, "P", "5") in (None, False)  # found, not linked
    with pytest.raises(ValueError, match=r"^Target node with id String\(\"6\"\) not found in type 'P'$"):
        getattr(typed_ids, method)("P", 1, "P", "6")


@pytest.mark.parametrize("build_index", [False, True])
def test_whole_float_finds_an_integer_id_with_or_without_an_id_index(typed_ids, build_index):
    if build_index:
        typed_ids.build_id_indices()
    assert typed_ids.shortest_path_length("P", 1.0, "P", 5.0) == 1
    assert typed_ids.shortest_path_ids("P", 1.0, "P", 5) == [1, 5]
    assert typed_ids.shortest_path_lengths_batch("P", [(1.0, 5.0)]) == [1]
    with pytest.raises(ValueError, match=r"^Source node with id Float64\(1.5\) not found"):
        typed_ids.shortest_path_length("P", 1.5, "P", 5)


def test_type_scan_takes_no_float_for_an_integer_id(typed_ids):
    with pytest.raises(ValueError, match=r"^Source node with id Float64\(1.0\) not found in type 'P'$"):
        typed_ids.shortest_path("P", 1.0, "P", 5)


@pytest.mark.parametrize("method", TWO_NODE_METHODS + ["all_paths"])
@pytest.mark.parametrize("unconvertible", [object(), [1], {"a": 1}])
def test_only_none_looks_for_a_null_id(typed_ids, method, unconvertible):
    extra = (3,) if method == "all_paths" else ()
    with pytest.raises(ValueError, match=r"^Source node with id Null not found in type 'P'$"):
        getattr(typed_ids, method)("P", unconvertible, "P", 5, *extra)
    with pytest.raises(ValueError, match=r"^Target node with id Null not found in type 'P'$"):
        getattr(typed_ids, method)("P", 1, "P", None, *extra)


@pytest.mark.parametrize(
    "method, args, message",
    [
        ("shortest_path", ("", 1, "P", 5), "Node type cannot be empty"),
        ("are_connected", ("", 99, "", 5), "Node type cannot be empty"),
        ("all_paths", ("P", 1, "", 5, 2), "Node type cannot be empty"),
        ("all_paths", ("P", 99, "", 5, 2), "Source node with id Int64(99) not found in type 'P'"),
        ("shortest_path", ("Q", 1, "P", 5), "Source node with id Int64(1) not found in type 'Q'"),
        ("shortest_path", ("P", 1, "P", 9), "Target node with id Int64(9) not found in type 'P'"),
        ("shortest_path_length", ("", 1, "P", 5), "Source node with id Int64(1) not found in type ''"),
        ("shortest_path_ids", ("P", 1, "", 5), "Target node with id Int64(5) not found in type ''"),
        ("shortest_path_indices", ("P", 1, "P", True), "Target node with id Boolean(true) not found in type 'P'"),
        ("shortest_path_length", ("P", 'a"b', "P", 5), 'Source node with id String("a\\"b") not found in type \'P\''),
    ],
)
def test_lookup_failures(typed_ids, method, args, message):
    with pytest.raises(ValueError) as raised:
        getattr(typed_ids, method)(*args)
    assert str(raised.value) == message


@pytest.mark.parametrize("method", TWO_NODE_METHODS)
def test_argument_types(typed_ids, method):
    with pytest.raises(TypeError, match="argument 'source_type'"):
        getattr(typed_ids, method)(1, 1, "P", 5)
    with pytest.raises(TypeError):
        getattr(typed_ids, method)("P", 1, "P")


# ---------------------------------------------------------------------------
# all_paths


def test_all_paths_in_depth_first_neighbour_order(diamond):
    # From 1: 3 (newest) before 2; from 4: its incoming 5 -> 4 (newest) first.
    assert diamond.all_paths("P", 1, "P", 5, 5) == [
        path_dict([1, 3, 4, 5], ["B", "D", "E"]),
        path_dict([1, 2, 4, 5], ["A", "C", "E"]),
    ]
    assert diamond.all_paths("P", 3, "P", 2, 5) == [
        path_dict([3, 4, 2], ["D", "C"]),
        path_dict([3, 1, 2], ["B", "A"]),
    ]


@pytest.mark.parametrize("max_hops, expected", [(0, 0), (1, 0), (2, 2), (5, 2), (None, 2), (10**18, 2)])
def test_all_paths_hop_budget(diamond, max_hops, expected):
    assert len(diamond.all_paths("P", 1, "P", 4, max_hops)) == expected


def test_all_paths_of_a_node_and_itself_is_that_node(diamond):
    for max_hops in (0, 3, None):
        assert diamond.all_paths("P", 1, "P", 1, max_hops) == [path_dict([1], [])]


def test_all_paths_repeats_a_path_per_parallel_or_opposite_edge():
    parallel = make_graph([1, 2], [(1, 2, "X"), (1, 2, "Y")])
    assert parallel.all_paths("P", 1, "P", 2, 1) == [path_dict([1, 2], ["Y"])] * 2
    opposite = make_graph([1, 2], [(1, 2, "X"), (2, 1, "Y")])
    assert opposite.all_paths("P", 1, "P", 2, 1) == [path_dict([1, 2], ["X"])] * 2


def test_all_paths_never_passes_through_the_target_or_repeats_a_node():
    chain = make_graph([1, 2, 3, 4], [(1, 2, "K"), (2, 3, "K"), (3, 4, "K")])
    assert chain.all_paths("P", 1, "P", 4, 2) == []
    assert chain.all_paths("P", 1, "P", 4, 3) == [path_dict([1, 2, 3, 4], ["K"] * 3)]
    assert chain.all_paths("P", 1, "P", 2, 10) == [path_dict([1, 2], ["K"])]
    assert chain.all_paths("P", 1, "P", 3, 10) == [path_dict([1, 2, 3], ["K"] * 2)]


def test_all_paths_along_a_long_chain():
    n = 20000
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(n), "name": [f"n{i}" for i in range(n)]}), "P", "id", "name")
    g.add_connections(pd.DataFrame({"s": range(n - 1), "t": range(1, n)}), "K", "P", "s", "P", "t")
    (found,) = g.all_paths("P", 0, "P", n - 1, 10**9)
    assert found["length"] == n - 1
    assert g.shortest_path_length("P", 0, "P", n - 1) == n - 1
    assert g.shortest_path_indices("P", n - 1, "P", 0) == list(range(n - 1, -1, -1))


@pytest.mark.parametrize(
    "max_hops, error",
    [(-1, OverflowError), ("3", TypeError), (1.5, TypeError), (10**30, OverflowError)],
)
def test_all_paths_bad_hop_budget(diamond, max_hops, error):
    with pytest.raises(error):
        diamond.all_paths("P", 1, "P", 4, max_hops)


def test_all_paths_needs_max_hops(diamond):
    with pytest.raises(TypeError):
        diamond.all_paths("P", 1, "P", 4)


# ---------------------------------------------------------------------------
# shortest_path_lengths_batch


def test_batch_lengths(diamond):
    pairs = [(1, 4), (1, 1), (1, 6), (5, 1), (6, 6)]
    assert diamond.shortest_path_lengths_batch("P", pairs) == [2, 0, None, 3, 0]
    assert diamond.shortest_path_lengths_batch("P", []) == []
    assert diamond.shortest_path_lengths_batch("P", iter([(1, 2)])) == [1]


@pytest.mark.parametrize(
    "node_type, pairs, message",
    [
        ("P", [(1, 4), (1, 99)], "Node with id Int64(99) not found in type 'P'"),
        ("P", [(98, 4), (1, 99)], "Node with id Int64(98) not found in type 'P'"),
        ("P", [(1, "4")], "Node with id String(\"4\") not found in type 'P'"),
        ("Q", [(1, 4)], "Node with id Int64(1) not found in type 'Q'"),
        ("", [(1, 4)], "Node with id Int64(1) not found in type ''"),
    ],
)
def test_batch_missing_id_fails_the_whole_call(diamond, node_type, pairs, message):
    with pytest.raises(ValueError) as raised:
        diamond.shortest_path_lengths_batch(node_type, pairs)
    assert str(raised.value) == message


@pytest.mark.parametrize("build_index", [False, True])
def test_batch_finds_each_id_as_the_single_pair_lookup_does(build_index):
    # Integer ids from a column, text ids and a float id in one type, looked
    # up as int, float, numpy integer and text.
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 5, 7, 2], "name": ["a", "b", "c", "d"]}), "P", "id", "name")
    g.add_nodes(pd.DataFrame({"id": ["5", "1"], "name": ["e", "f"]}), "P", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1, 5], "t": [5, 7]}), "K", "P", "s", "P", "t")
    g.add_connections(pd.DataFrame({"s": ["5"], "t": [2]}), "K", "P", "s", "P", "t")
    if build_index:
        g.build_id_indices()
    ids = [1, 5, 7, 2, "5", "1", 1.0, 7.0, np.int64(5), np.uint32(2)]
    pairs = [(s, t) for s in ids for t in ids]
    single = [g.shortest_path_length("P", s, "P", t) for s, t in pairs]
    assert g.shortest_path_lengths_batch("P", pairs) == single
    assert {None, 0, 1, 2}.issubset(single)
    with pytest.raises(ValueError, match=r"^Node with id Float64\(2.5\) not found in type 'P'$"):
        g.shortest_path_lengths_batch("P", pairs + [(1, 2.5), ("x", 1)])


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
def test_ctrl_c_stops_a_batch_that_finds_its_ids_by_scanning_the_type():
    nodes = 200_000
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(nodes)}), "P", "id")
    rng = np.random.default_rng(3)
    pairs = [tuple(p) for p in rng.integers(0, nodes, (20_000, 2)).tolist()]
    returned = []
    with pytest.raises(KeyboardInterrupt):
        # Due while the call converts its pairs or finds their ids.
        with ctrl_c_after(0.002) as due:
            returned.append(g.shortest_path_lengths_batch("P", pairs))
    took = cpu_time() - due
    assert returned == [] and took < 2.0, took
    assert g.shortest_path_lengths_batch("P", pairs[:3]) == [None] * 3


@pytest.mark.parametrize("pairs", ["ab", [(1, 2, 3)], [(1,)], [[1, 2]], [1], 5, None])
def test_batch_pairs_must_be_pairs(diamond, pairs):
    with pytest.raises(TypeError, match="argument 'pairs'"):
        diamond.shortest_path_lengths_batch("P", pairs)


# ---------------------------------------------------------------------------
# hop counts and reachability against the paths shortest_path finds


@pytest.fixture(scope="module")
def clustered():
    """Two dense clusters joined by one long chain, a hub, self-loops,
    parallel and opposite edges, and a separate pair: the pair searches
    widen many nodes per level before they meet."""
    import random

    rng = random.Random(7)
    ids = list(range(120))
    edges = [(a, b) for a in range(40) for b in range(40) if a < b and rng.random() < 0.3]
    edges += [(a, b) for a in range(60, 100) for b in range(60, 100) if a != b and rng.random() < 0.1]
    edges += [(i, i + 1) for i in range(39, 60)]
    edges += [(100, rng.randrange(40)) for _ in range(15)] + [(5, 5), (70, 70), (3, 4), (4, 3), (3, 4)]
    edges += [(118, 119)]
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in ids]}), "P", "id", "name")
    frame = pd.DataFrame(edges, columns=["s", "t"])
    g.add_connections(frame, "K", "P", "s", "P", "t")
    pairs = [(rng.choice(ids), rng.choice(ids)) for _ in range(400)] + [(118, 119), (7, 7), (0, 119)]
    return g, pairs


def test_hop_counts_and_reachability_agree_with_shortest_path(clustered):
    g, pairs = clustered
    expected = []
    for s, t in pairs:
        path = g.shortest_path_ids("P", s, "P", t)
        expected.append(None if path is None else len(path) - 1)
        assert g.shortest_path_length("P", s, "P", t) == expected[-1], (s, t)
        assert g.are_connected("P", s, "P", t) is (path is not None), (s, t)
    assert g.shortest_path_lengths_batch("P", pairs) == expected
    assert {None, 0, 1}.issubset(expected) and max(d for d in expected if d is not None) > 20


# ---------------------------------------------------------------------------
# a search started by a signal handler while another one runs


def random_graph(nodes, edges, seed):
    rng = np.random.default_rng(seed)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(nodes)}), "P", "id")
    ends = pd.DataFrame({"s": rng.integers(0, nodes, edges), "t": rng.integers(0, nodes, edges)})
    g.add_connections(ends, "K", "P", "s", "P", "t")
    return g


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
def test_a_search_started_by_a_signal_handler_leaves_the_running_one_right():
    # The handlers run at the Ctrl-C checks inside the outer search; the
    # inner search's store has more slots than the outer one's.
    g = random_graph(20_000, 100_000, 1)
    other = random_graph(60_000, 120_000, 2)
    paths = g.all_paths("P", 1, "P", 2, 6)
    hops = other.shortest_path_length("P", 0, "P", 59_999)
    assert paths and hops
    answers = []

    def search_from_handler(*_):
        answers.append(other.shortest_path_length("P", 0, "P", 59_999))

    rounds = 8
    # Each 2 ms of CPU time; a handler's search may outlast that, and the
    # timer waits for it to end.
    with handler_every(0.002, search_from_handler):
        outer = [g.all_paths("P", 1, "P", 2, 6) for _ in range(rounds)]
    # The timer is armed again only as a handler returns, so more handler
    # runs than outer calls means some of them ran inside a call.
    assert len(answers) > rounds
    assert answers == [hops] * len(answers)
    assert outer == [paths] * rounds
