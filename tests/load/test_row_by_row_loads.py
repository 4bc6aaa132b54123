"""Small writes into a large graph: loading row by row, and creating and
deleting node by node, must leave the graph as the same writes done at once.

A load of a few rows into a type of many nodes looks its ids up in the type's
id index instead of a snapshot of the whole type, and a deleted node leaves
its type's list only when the list is next read: these tests hold both paths
to the answers of the one-shot ones.
"""

import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

BASE = 300  # nodes already in the type: a one-row load is a few probes next to it


def base_frames(id_kind="int"):
    """BASE nodes P (ids 0..BASE-1 as ints or texts) and a ring of E."""
    ids = list(range(BASE))
    if id_kind == "str":
        ids = [f"p{i}" for i in ids]
    nodes = pd.DataFrame({"id": ids, "name": [f"n{i}" for i in range(BASE)], "age": range(BASE)})
    return ids, nodes, pd.DataFrame({"s": ids, "t": ids[1:] + ids[:1]})


def base_graph(id_kind="int"):
    ids, nodes, ring = base_frames(id_kind)
    graph = KnowledgeGraph()
    graph.add_nodes(nodes, "P", "id", "name")
    graph.add_connections(ring, "E", "P", "s", "P", "t")
    return graph, ids


def one_shot(id_kind, node_rows, edge_rows, mode):
    """The base and the later rows in one load of each kind, which looks the
    ids up in a snapshot of the type."""
    _, nodes, ring = base_frames(id_kind)
    graph = KnowledgeGraph()
    graph.add_nodes(pd.concat([nodes, node_rows], ignore_index=True), "P", "id", "name",
                    conflict_handling=mode)
    edges = pd.concat([ring, edge_rows], ignore_index=True)
    connections = graph.add_connections(edges, "E", "P", "s", "P", "t", columns=["w"],
                                        conflict_handling=mode)
    return graph, connections


def state(graph):
    """Everything the writes can change, as plain values."""
    nodes = graph.type_filter("P").to_df()
    return {
        "columns": list(nodes.columns),
        "rows": nodes.astype(object).where(nodes.notna(), None).values.tolist(),
        "titles": graph.type_filter("P").get_titles(),
        "ids": graph.type_filter("P").id_values(),
        "counts": graph.node_type_counts(),
        "edges": graph.cypher(
            "MATCH (a:P)-[r:E]->(b:P) RETURN a.id AS a, b.id AS b, r.w AS w ORDER BY a, b"
        ),
        "matched": graph.cypher("MATCH (n:P) WHERE n.age > 5 RETURN n.id AS id, n.age AS age"),
    }


# Rows of the later load: new ids, ids of the base (updates) and an id twice.
def extra_rows(ids):
    new = [ids[0][:1] + "x" + str(i) if isinstance(ids[0], str) else BASE + i for i in range(5)]
    chosen = [new[0], ids[7], new[1], ids[3], new[1], new[2], ids[7], new[3], new[4]]
    return pd.DataFrame(
        {
            "id": chosen,
            "name": [f"m{i}" for i in range(len(chosen))],
            "age": [1000 + i for i in range(len(chosen))],
            "city": ["Lima", None, "Oslo", "Rome", None, "Lima", "Kyiv", None, "Oslo"],
        }
    )


@pytest.mark.parametrize("id_kind", ["int", "str"])
@pytest.mark.parametrize("mode", [None, "replace", "skip", "preserve"])
def test_nodes_loaded_row_by_row_agree_with_one_load(id_kind, mode):
    by_row, ids = base_graph(id_kind)
    rows = extra_rows(ids)
    at_once, _ = one_shot(id_kind, rows, pd.DataFrame({"s": [], "t": [], "w": []}), mode)
    created = updated = 0
    for i in range(len(rows)):
        report = by_row.add_nodes(rows.iloc[i : i + 1], "P", "id", "name", conflict_handling=mode)
        created += report["nodes_created"]
        updated += report["nodes_updated"]
    assert created == 5 and updated == (0 if mode == "skip" else 4)
    assert state(by_row) == state(at_once)
    for node_id in rows["id"]:
        assert by_row.get_node_by_id("P", node_id) == at_once.get_node_by_id("P", node_id)


def test_an_integer_id_of_another_kind_finds_the_loaded_node_one_row_at_a_time():
    """Ids read from an int column are unsigned; the same ids forced to
    'integer' are signed 64-bit: each finds the other's node."""
    graph, _ = base_graph()
    report = graph.add_nodes(
        pd.DataFrame({"id": [7], "age": [-1]}), "P", "id", column_types={"id": "integer"}
    )
    assert (report["nodes_created"], report["nodes_updated"]) == (0, 1)
    assert graph.get_node_by_id("P", 7)["age"] == -1
    # A text id is no integer id: it makes a node of its own.
    report = graph.add_nodes(pd.DataFrame({"id": ["8"], "age": [-2]}), "P", "id")
    assert (report["nodes_created"], report["nodes_updated"]) == (1, 0)
    assert graph.get_node_by_id("P", 8)["age"] == 8
    assert graph.get_node_by_id("P", "8")["age"] == -2


@pytest.mark.parametrize("mode", [None, "replace", "skip", "preserve"])
def test_connections_loaded_row_by_row_agree_with_one_load(mode):
    by_row, ids = base_graph()
    rows = pd.DataFrame(
        {
            # An existing pair, new pairs, a repeated pair, unknown ends.
            "s": [ids[0], ids[5], ids[9], ids[5], BASE + 50, ids[2], ids[4]],
            "t": [ids[1], ids[6], ids[2], ids[6], ids[3], BASE + 60, ids[4]],
            "w": [0.5, 1.5, 2.5, 3.5, 4.5, 5.5, np.nan],
        }
    )
    at_once, whole = one_shot("int", rows.iloc[:0][["s"]].rename(columns={"s": "id"}), rows, mode)
    created = skipped = 0
    for i in range(len(rows)):
        report = by_row.add_connections(rows.iloc[i : i + 1], "E", "P", "s", "P", "t",
                                        columns=["w"], conflict_handling=mode)
        created += report["connections_created"]
        skipped += report["connections_skipped"]
    assert (created + BASE, skipped) == (whole["connections_created"], whole["connections_skipped"])
    assert state(by_row) == state(at_once)


def test_connection_ends_of_two_types_found_one_row_at_a_time():
    graph, ids = base_graph()
    graph.add_nodes(pd.DataFrame({"id": [f"c{i}" for i in range(BASE)]}), "C", "id")
    report = graph.add_connections(
        pd.DataFrame({"s": [ids[4], -3], "t": ["c9", "c1"]}), "AT", "P", "s", "C", "t"
    )
    assert (report["connections_created"], report["connections_skipped"]) == (1, 1)
    assert graph.cypher("MATCH (a:P)-[:AT]->(c:C) RETURN a.id AS a, c.id AS c") == [
        {"a": ids[4], "c": "c9"}
    ]


def writes(graph):
    """Creates and deletes, some in freed slots, each its own call."""
    for i in range(0, 40, 3):
        graph.cypher("MATCH (n:P {id: $id}) DETACH DELETE n", params={"id": i})
        graph.cypher("CREATE (:P {id: $id, age: $id})", params={"id": 1000 + i})
        if i % 2:
            graph.cypher("CREATE (:Q {id: $id})", params={"id": i})
    graph.add_nodes(pd.DataFrame({"id": [2000, 6], "age": [1, 2]}), "P", "id")
    graph.cypher("MATCH (n:Q) DELETE n")
    graph.cypher("MATCH (n:P {id: 1003}) DETACH DELETE n")
    graph.cypher("CREATE (:P {id: 3000, age: 3})")


def test_deletes_and_creates_read_alike_whenever_the_type_is_read():
    """Reading the type after every write or only at the end gives the same
    nodes in the same order."""
    read_at_end, _ = base_graph()
    read_each_time, _ = base_graph()
    writes(read_at_end)
    original_cypher = read_each_time.cypher

    class Reading:
        def cypher(self, query, params=None):
            out = original_cypher(query, params=params)
            read_each_time.type_filter("P").id_values()
            read_each_time.node_type_counts()
            return out

        def add_nodes(self, *args):
            out = read_each_time.add_nodes(*args)
            read_each_time.type_filter("P").id_values()
            return out

    writes(Reading())
    assert state(read_at_end) == state(read_each_time)
    listed = read_at_end.type_filter("P").id_values()
    assert len(listed) == len(set(listed)) == read_at_end.node_type_counts()["P"]
    assert read_at_end.type_filter("Q").node_count() == 0
    assert read_at_end.get_node_by_id("P", 3) is None
    assert read_at_end.get_node_by_id("P", 3000)["age"] == 3


@pytest.mark.parametrize("mode", [None, "replace", "skip", "preserve"])
def test_a_new_connection_type_loaded_with_few_rows_ends_as_a_used_one(mode):
    """A few rows into a type without connections, next to many nodes, are
    each looked up; they must end as the same rows into a type in use."""
    graph, ids = base_graph()
    graph.add_connections(pd.DataFrame({"s": [ids[-1]], "t": [ids[-1]]}), "OLD", "P", "s", "P",
                          "t")
    pairs = [(0, 1), (2, 3), (0, 1), (4, 4), (2, 3), (0, 1), (BASE + 1, 2), (4, 4)]
    rows = pd.DataFrame({"s": [s for s, _ in pairs], "t": [t for _, t in pairs],
                         "w": [float(i) for i in range(len(pairs))]})
    reports = {}
    for connection_type in ("NEW", "OLD"):
        report = graph.add_connections(rows, connection_type, "P", "s", "P", "t", columns=["w"],
                                       conflict_handling=mode)
        reports[connection_type] = report["connections_created"], report["connections_skipped"]
    assert reports["NEW"] == reports["OLD"]

    def loaded(kind):
        return graph.cypher(
            f"MATCH (a:P)-[r:{kind}]->(b:P) WHERE a.id < {BASE - 1} "
            "RETURN a.id AS a, b.id AS b, r.w AS w ORDER BY a, b"
        )

    assert loaded("NEW") == loaded("OLD")
    assert len(loaded("NEW")) == 3
