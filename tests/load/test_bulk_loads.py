"""The bulk loads (add_nodes_bulk, add_connections_bulk, add_connections_from_source,
add_connections_internal) read and check every entry before they load any: a
malformed entry fails the call with nothing loaded and its position in the message.
A failure found only while an entry loads keeps the entries before it."""
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


@pytest.fixture
def g():
    """Persons 1-3 (titled ann/bob/cid) and Cities 'osl'/'rom'."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"pid": [1, 2, 3], "name": ["ann", "bob", "cid"]}), "Person", "pid",
                "name")
    g.add_nodes(pd.DataFrame({"cid": ["osl", "rom"], "city": ["Oslo", "Rome"]}), "City", "cid",
                "city")
    return g


def node_spec(**changes):
    spec = {"node_type": "Q", "unique_id_field": "id", "node_title_field": "name",
            "data": pd.DataFrame({"id": [7, 8], "name": ["q7", "q8"], "age": [1, 2]})}
    return without_missing({**spec, **changes})


def link_spec(**changes):
    spec = {"source_type": "Person", "target_type": "Person", "connection_name": "KNOWS",
            "data": pd.DataFrame({"source_id": [1, 2], "target_id": [2, 3], "w": [0.5, 1.5]})}
    return without_missing({**spec, **changes})


MISSING = object()


def without_missing(spec):
    return {key: value for key, value in spec.items() if value is not MISSING}


LOADS = {
    "add_nodes_bulk": lambda g, specs: g.add_nodes_bulk(specs),
    "add_connections_bulk": lambda g, specs: g.add_connections_bulk(specs),
    "add_connections_from_source": lambda g, specs: g.add_connections_from_source(specs),
    "internal_all": lambda g, specs: g.add_connections_internal(specs, False),
    "internal_loaded": lambda g, specs: g.add_connections_internal(specs, True),
}
CONNECTION_LOADS = [name for name in LOADS if name != "add_nodes_bulk"]
# The loads that need every named node type to exist (the others leave the
# entry out).
NEEDING_TYPES = ["add_connections_bulk", "internal_all"]


def state(g):
    """What a load could change, read through several read-outs."""
    return (g.node_type_counts(), g.graph_info()["node_count"], g.graph_info()["edge_count"],
            g.cypher("MATCH (n) RETURN count(n) AS n"),
            g.cypher("MATCH ()-[r]->() RETURN count(r) AS n"), g.get_schema())


def message_of(error):
    return error.args[0] if isinstance(error, KeyError) else str(error)


NODE_FAULTS = [
    ("not_a_dict", "P", TypeError, "nodes[1]: 'str' object cannot be converted to 'dict'"),
    ("missing_type", node_spec(node_type=MISSING), KeyError,
     "nodes[1]: Missing 'node_type' in node spec"),
    ("missing_title_field", node_spec(node_title_field=MISSING), KeyError,
     "nodes[1]: Missing 'node_title_field' in node spec"),
    ("missing_data", node_spec(data=MISSING), KeyError, "nodes[1]: Missing 'data' in node spec"),
    ("type_not_a_str", node_spec(node_type=1), TypeError,
     "nodes[1]['node_type']: 'int' object cannot be converted to 'str'"),
    ("title_field_none", node_spec(node_title_field=None), TypeError,
     "nodes[1]['node_title_field']: 'NoneType' object cannot be converted to 'str'"),
    ("data_not_a_frame", node_spec(data={"id": [1]}), TypeError,
     "nodes[1]['data']: 'dict' object cannot be converted to 'DataFrame'"),
    ("column_name_not_a_str", node_spec(data=pd.DataFrame({"id": [1], 5: [2]})), TypeError,
     "nodes[1]['data']: column name 5 at position 1: 'int' object cannot be converted to 'str'"),
    ("no_id_column", node_spec(unique_id_field="key"), ValueError,
     "nodes[1]: Column 'key' not found in DataFrame. Available columns: [id, name, age]"),
    ("no_title_column", node_spec(node_title_field="label"), ValueError,
     "nodes[1]: Column 'label' not found"),
    ("empty_type", node_spec(node_type=""), ValueError, "nodes[1]: Node type cannot be empty"),
]

LINK_FAULTS = [
    ("not_a_dict", ("KNOWS",), TypeError,
     "connections[1]: 'tuple' object cannot be converted to 'dict'"),
    ("missing_source_type", link_spec(source_type=MISSING), KeyError,
     "connections[1]: Missing 'source_type' in connection spec"),
    ("missing_data", link_spec(data=MISSING), KeyError,
     "connections[1]: Missing 'data' in connection spec"),
    ("name_not_a_str", link_spec(connection_name=5), TypeError,
     "connections[1]['connection_name']: 'int' object cannot be converted to 'str'"),
    ("data_not_a_frame", link_spec(data=[(1, 2)]), TypeError,
     "connections[1]['data']: 'list' object cannot be converted to 'DataFrame'"),
    ("no_target_id", link_spec(connection_name="NEAR",
                               data=pd.DataFrame({"source_id": [1], "w": [1.0]})), ValueError,
     "connections[1]: Connection spec for 'NEAR' missing required 'target_id' column. "
     "Available: [source_id, w]"),
]

# Node types that do not exist: refused where the call needs them.
TYPE_FAULTS = [
    ("unknown_target", link_spec(target_type="Ghost"), ValueError,
     "connections[1]: Target type 'Ghost' does not exist in graph"),
    ("unknown_source", link_spec(source_type="Ghost", target_type="City"), ValueError,
     "connections[1]: Source type 'Ghost' does not exist in graph"),
    ("empty_type", link_spec(source_type=""), ValueError,
     "connections[1]: Node types cannot be empty"),
]

CASES = (
    [pytest.param("add_nodes_bulk", *case[1:], id=f"add_nodes_bulk-{case[0]}")
     for case in NODE_FAULTS]
    + [pytest.param(load, *case[1:], id=f"{load}-{case[0]}")
       for load in CONNECTION_LOADS for case in LINK_FAULTS]
    + [pytest.param(load, *case[1:], id=f"{load}-{case[0]}")
       for load in NEEDING_TYPES for case in TYPE_FAULTS]
)


@pytest.mark.parametrize("load, bad, error, message", CASES)
def test_a_malformed_entry_after_a_good_one_loads_nothing(g, load, bad, error, message):
    good = node_spec() if load == "add_nodes_bulk" else link_spec()
    chained = g.type_filter("Person")
    before = state(chained)
    with pytest.raises(error) as raised:
        LOADS[load](chained, [good, bad, good])
    assert message_of(raised.value) == message
    assert state(chained) == before
    assert chained.explain() != "No query operations recorded", "the selection is kept"


@pytest.mark.parametrize("load", CONNECTION_LOADS)
def test_the_first_malformed_entry_is_the_one_named(g, load):
    specs = [link_spec(), link_spec(data=MISSING), "KNOWS"]
    with pytest.raises(KeyError) as raised:
        LOADS[load](g, specs)
    assert raised.value.args[0] == "connections[1]: Missing 'data' in connection spec"
    assert g.graph_info()["edge_count"] == 0


def test_entries_left_out_for_their_node_types_are_not_read_past_their_keys(g):
    # Only the keys and type names of an entry the call leaves out are read.
    specs = [link_spec(), link_spec(target_type="Ghost", data=None),
             link_spec(source_type="Ghost", data=pd.DataFrame({"x": [1]}))]
    for load in ("add_connections_from_source", "internal_loaded"):
        assert LOADS[load](g, specs) == {"KNOWS": 2}
    assert g.cypher("MATCH ()-[r:KNOWS]->() RETURN count(r) AS n") == [{"n": 2}]


def test_good_entries_all_load(g):
    nodes = [node_spec(), node_spec(node_type="R"), node_spec(data=pd.DataFrame(
        {"id": [9], "name": ["q9"]}))]
    assert g.add_nodes_bulk(nodes) == {"Q": 1, "R": 2}
    assert g.node_type_counts() == {"Person": 3, "City": 2, "Q": 3, "R": 2}
    links = [link_spec(), link_spec(connection_name="IN", target_type="City",
                                    data=pd.DataFrame({"source_id": [1, 3],
                                                       "target_id": ["osl", "nowhere"]}))]
    assert g.add_connections_bulk(links) == {"KNOWS": 2, "IN": 1}
    assert g.add_connections_from_source(links + [link_spec(target_type="Ghost")]) == {
        "KNOWS": 2, "IN": 1}
    assert g.add_connections_internal(links, False) == {"KNOWS": 2, "IN": 1}
    assert g.cypher("MATCH (a)-[r]->(b) RETURN a.id AS a, type(r) AS t, b.id AS b, r.w AS w "
                    "ORDER BY a, t") == [
        {"a": 1, "t": "IN", "b": "osl", "w": None},
        {"a": 1, "t": "KNOWS", "b": 2, "w": 0.5},
        {"a": 2, "t": "KNOWS", "b": 3, "w": 1.5},
    ]


class Interrupted(BaseException):
    """Stands for KeyboardInterrupt without stopping pytest."""


class StopsWhenRead(pd.DataFrame):
    """A DataFrame whose rows cannot be read: the checks pass, the load stops."""

    def reset_index(self, *args, **kwargs):
        raise Interrupted


COMPLEX = pd.DataFrame({"id": [5], "name": ["z"], "source_id": [1], "target_id": [3],
                        "z": [1 + 2j]})


@pytest.mark.parametrize("load", list(LOADS))
@pytest.mark.parametrize(
    "data, error, message",
    [
        (COMPLEX, ValueError, "[1]: Unsupported column type 'complex128' for column 'z'. "),
        (StopsWhenRead(COMPLEX), Interrupted, None),
    ],
    ids=["unsupported_column", "interrupted"],
)
def test_a_failure_found_while_loading_keeps_the_entries_before(g, load, data, error, message):
    nodes = load == "add_nodes_bulk"
    good, failing = (node_spec(), node_spec(node_type="Z", data=data)) if nodes else (
        link_spec(), link_spec(connection_name="Z", data=data))
    with pytest.raises(error) as raised:
        LOADS[load](g, [good, failing, good])
    if message:
        assert message in str(raised.value)
        assert str(raised.value).startswith("nodes[1]" if nodes else "connections[1]")
    if nodes:
        assert g.node_type_counts() == {"Person": 3, "City": 2, "Q": 2}
    else:
        assert g.cypher("MATCH ()-[r]->() RETURN type(r) AS t, count(r) AS n") == [
            {"t": "KNOWS", "n": 2}]
