"""A selection names nodes by their slots in the store it was made on: the set
operations combine only selections whose stores hold the same nodes in the
same slots, and a write through a graph object takes the nodes it deletes out
of that object's own selection, so that a slot taken again never joins it."""

import pandas as pd
import pytest

import tamblewick

OPERATIONS = ["union", "intersection", "difference", "symmetric_difference"]
REFUSAL = (
    r"different graphs, or to different versions of one graph .*make the older selection again"
)
# The ids each operation gives for {1, 2} and {2, 3}.
EXPECTED = {
    "union": [1, 2, 3],
    "intersection": [2],
    "difference": [1],
    "symmetric_difference": [1, 3],
}


def people():
    """P 1, 2, 3 (property i alike), one connection R: 1 -> 2."""
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3], "i": [1, 2, 3]}), "P", "id")
    g.add_connections(pd.DataFrame({"s": [1], "t": [2]}), "R", "P", "s", "P", "t")
    return g


def some(g, ids):
    return g.filter({"id": {"in": ids}})


# ---------------------------------------------------------------------------
# set operations


def another_graph():
    other = tamblewick.KnowledgeGraph()
    other.add_nodes(pd.DataFrame({"id": range(100), "i": range(100)}), "Q", "id")
    return people().type_filter("P"), other.type_filter("Q")


def a_fresh_graph():
    return people().type_filter("P"), tamblewick.KnowledgeGraph()


def delete_and_create(newer_first):
    g = people()
    older = g.type_filter("P")
    g.cypher("MATCH (n:P {id: 3}) DELETE n")
    g.cypher("CREATE (:Q {id: 9, i: 9})")  # takes the slot node 3 left
    newer = g.type_filter("P")
    return (newer, older) if newer_first else (older, newer)


def append(newer_first):
    g = people()
    older = g.type_filter("P")
    g.add_nodes(pd.DataFrame({"id": [7, 8]}), "Q", "id")
    newer = g.type_filter("Q")
    return (newer, older) if newer_first else (older, newer)


def written_through_the_receiver():
    g = people()
    older = g.type_filter("P")
    writer = g.type_filter("P")
    writer.cypher("CREATE (:Q {id: 9})")  # the writer's store is its own from now on
    return writer, older


@pytest.mark.parametrize("operation", OPERATIONS)
@pytest.mark.parametrize(
    "pair",
    [
        another_graph,
        a_fresh_graph,
        lambda: delete_and_create(newer_first=False),
        lambda: delete_and_create(newer_first=True),
        lambda: append(newer_first=False),
        lambda: append(newer_first=True),
        written_through_the_receiver,
    ],
    ids=[
        "another graph",
        "a fresh graph",
        "older with newer after delete and create",
        "newer with older after delete and create",
        "older with newer after an append",
        "newer with older after an append",
        "a writer with a selection made before its write",
    ],
)
def test_selections_of_other_graphs_or_versions_are_refused(operation, pair):
    left, right = pair()
    with pytest.raises(ValueError, match=REFUSAL):
        getattr(left, operation)(right)


def unchanged(g):
    return some(g, [1, 2]), some(g, [2, 3])


def after_a_store_copy_without_change(g):
    # Each write below copies the store the selection shares; no node moves.
    left = some(g, [1, 2])
    g.build_id_indices()
    g.create_index("P", "i")
    return left, some(g, [2, 3])


def after_property_writes(g):
    left = some(g, [1, 2])
    g.cypher("MATCH (n:P) SET n.k = 1")
    g.add_nodes(pd.DataFrame({"id": [1], "i": [1]}), "P", "id")  # updates node 1 in place
    g.create_index("P", "k")
    return left, some(g, [2, 3])


@pytest.mark.parametrize("operation", OPERATIONS)
@pytest.mark.parametrize(
    "pair",
    [unchanged, after_a_store_copy_without_change, after_property_writes],
)
def test_selections_of_one_graph_with_the_same_nodes_combine(operation, pair):
    left, right = pair(people())
    assert sorted(getattr(left, operation)(right).id_values()) == EXPECTED[operation]


@pytest.mark.parametrize("operation", OPERATIONS)
def test_a_writer_combines_its_own_selection_with_fresh_ones(operation):
    g = people()
    writer = g.type_filter("P")
    writer.cypher("MATCH (n:P {id: 3}) DETACH DELETE n")
    writer.cypher("CREATE (:Q {id: 9, i: 9})")  # takes the slot node 3 left
    fresh = writer.filter({"id": {"in": [2, 3]}})
    combined = getattr(writer, operation)(fresh)
    expected = {
        "union": [1, 2],
        "intersection": [2],
        "difference": [1],
        "symmetric_difference": [1],
    }[operation]
    assert sorted(combined.id_values()) == expected
    assert combined.node_count() == len(expected)


# ---------------------------------------------------------------------------
# deletes through a selection


def read_outs(selection):
    return {
        "node_count": selection.node_count(),
        "id_values": sorted(selection.id_values()),
        "get_ids": sorted(node["id"] for node in selection.get_ids()),
        "calculate": selection.calculate("sum(i)"),
        "to_df": sorted(selection.to_df()["i"]),
    }


AFTER_DELETE = {
    "node_count": 2,
    "id_values": [1, 2],
    "get_ids": [1, 2],
    "calculate": {"result_0": 3.0},
    "to_df": [1, 2],
}


@pytest.mark.parametrize(
    "query",
    [
        "MATCH (n:P {id: 3}) DELETE n",
        "MATCH (n:P {id: 3}) DETACH DELETE n",
        "MATCH (n:P) WHERE n.id = 3 DELETE n CREATE (:Q {id: 9, i: 9})",
    ],
)
def test_a_delete_through_a_selection_takes_the_node_out_of_it(query):
    selection = people().type_filter("P")
    selection.cypher(query)
    assert read_outs(selection) == AFTER_DELETE
    selection.cypher("CREATE (:Q {id: 10, i: 10})")  # takes the slot node 3 left, if still free
    assert read_outs(selection) == AFTER_DELETE


def test_a_delete_before_a_failing_clause_leaves_the_selection_too():
    selection = people().type_filter("P")
    with pytest.raises(RuntimeError, match="still has relationships"):
        selection.cypher("MATCH (n:P {id: 3}) DELETE n WITH 1 AS x MATCH (m:P {id: 1}) DELETE m")
    selection.cypher("CREATE (:Q {id: 9, i: 9})")
    assert read_outs(selection) == AFTER_DELETE


def test_a_delete_leaves_every_level_and_the_groups_under_the_deleted_node():
    # Level 0: P 1, 2, 3 in slots 0, 1, 2; level 1, along R both ways: slot 1
    # under slot 0 and slot 0 under slot 1.
    chain = people().type_filter("P").traverse("R")

    def check():
        level_0, level_1 = chain.get_selection().split("Level 1:")
        assert "Children: 2 (P): [1, 2]" in level_0
        assert "Parent [0]" not in level_1 and "Children" not in level_1
        assert chain.node_count() == 0 and chain.id_values() == []

    chain.cypher("MATCH (n:P {id: 1}) DETACH DELETE n")
    check()
    chain.cypher("CREATE (:P {id: 9, i: 9})")  # takes slot 0 again
    check()


def test_other_objects_keep_their_selection_and_their_store():
    g = people()
    selection = g.type_filter("P")
    kept = selection.filter({"i": {">": 0}})
    selection.cypher("MATCH (n:P {id: 3}) DELETE n")
    assert selection.node_count() == 2
    assert kept.node_count() == 3 and sorted(kept.id_values()) == [1, 2, 3]
    assert g.type_filter("P").node_count() == 3
