"""Read-outs of the selection: nodes, ids, titles, properties, connections, DataFrames."""
import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


def needs(*methods):
    missing = [m for m in methods if not hasattr(KnowledgeGraph, m)]
    return pytest.mark.skipif(bool(missing), reason=f"not built yet: {', '.join(missing)}")


@pytest.fixture
def people():
    """Four Persons (ids 1-4, two titled Alice) and two Companies with other properties."""
    if not hasattr(KnowledgeGraph, "add_nodes"):
        pytest.skip("add_nodes is not built yet")
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3, 4],
                "name": ["Alice", "Bob", "Alice", "Dan"],
                "age": [30, 40, 50, 60],
                "member": [True, False, True, True],
            }
        ),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(
        pd.DataFrame(
            {
                "cid": [10, 11],
                "cname": ["Acme", "Beta"],
                "Age": [1.5, 2.5],
                "founded": pd.to_datetime(["2024-01-31", "1999-12-01"]),
            }
        ),
        "Company",
        "cid",
        "cname",
    )
    return g


# ---- without data ----


def test_fresh_empty_object_reads_out_nothing():
    g = KnowledgeGraph()
    assert g.get_nodes() == {}
    assert g.get_nodes(flatten_single_parent=False) == {}
    assert g.get_ids() == [] and g.id_values() == [] and g.indices() == []
    assert g.node_count() == 0
    assert g.get_titles() == {} and g.get_properties(["age"]) == {}
    assert g.get_connections() == {}
    assert g.get_connections(indices=[0], parent_info=True) == {"parent_title": "Direct Lookup"}
    assert g.get_node_by_id("Person", 1) is None
    df = g.to_df()
    assert isinstance(df, pd.DataFrame) and df.empty and list(df.columns) == []


@pytest.mark.parametrize(
    "call, error, fragment",
    [
        (lambda g: g.get_nodes(indices="12"), TypeError, "argument 'indices'"),
        (lambda g: g.get_nodes(indices=[1, "x"]), TypeError, "argument 'indices'"),
        (lambda g: g.get_nodes(indices=[-1]), OverflowError, ""),
        (lambda g: g.get_nodes(max_nodes=-1), OverflowError, ""),
        (lambda g: g.get_nodes(max_nodes=1.5), TypeError, "argument 'max_nodes'"),
        (lambda g: g.get_nodes(parent_type=1), TypeError, "argument 'parent_type'"),
        (lambda g: g.get_nodes(parent_info=1), TypeError, "argument 'parent_info'"),
        (lambda g: g.get_nodes(flatten_single_parent="no"), TypeError, "argument 'flatten_single_parent'"),
        (lambda g: g.get_titles(indices="1"), TypeError, "argument 'indices'"),
        (lambda g: g.get_properties("age"), TypeError, "argument 'properties'"),
        (lambda g: g.get_properties([1]), TypeError, "argument 'properties'"),
        (lambda g: g.get_properties(), TypeError, "missing 1 required positional argument: 'properties'"),
        (lambda g: g.get_connections(indices="1"), TypeError, "argument 'indices'"),
        (lambda g: g.get_connections(include_node_properties=0), TypeError, "argument 'include_node_properties'"),
        (lambda g: g.get_node_by_id(1, 1), TypeError, "argument 'node_type'"),
        (lambda g: g.get_node_by_id("Person"), TypeError, "'node_id'"),
        (lambda g: g.to_df(True), TypeError, "positional"),
        (lambda g: g.to_df(include_type=None), TypeError, "argument 'include_type'"),
        (lambda g: g.to_df(include_id=1), TypeError, "argument 'include_id'"),
        (lambda g: g.to_df(columns=["a"]), TypeError, "unexpected keyword argument 'columns'"),
    ],
)
def test_argument_errors(call, error, fragment):
    with pytest.raises(error) as info:
        call(KnowledgeGraph())
    assert fragment in str(info.value)


def test_flags_accept_numpy_bools():
    g = KnowledgeGraph()
    assert g.get_nodes(parent_info=np.bool_(True), flatten_single_parent=np.bool_(False)) == {}
    assert g.get_connections(include_node_properties=np.bool_(False)) == {}
    assert g.to_df(include_type=np.bool_(False), include_id=np.bool_(True)).empty


# ---- the whole store of an untouched selection ----


def test_untouched_selection_gives_the_whole_store_to_get_nodes_only(people):
    nodes = people.get_nodes()
    assert [n["id"] for n in nodes] == [1, 2, 3, 4, 10, 11]
    assert people.get_nodes(max_nodes=2) == nodes[:2]
    assert people.get_nodes(max_nodes=0) == []
    assert people.get_nodes(parent_info=True) == nodes  # a Root group has no parent to describe
    assert people.get_nodes(flatten_single_parent=False) == {"Root": nodes}
    assert people.get_nodes(parent_type="idx", flatten_single_parent=False) == {"no_idx": nodes}
    assert people.get_nodes(parent_type="id", flatten_single_parent=False) == {"no_id": nodes}
    # No whole-store rule for the other read-outs.
    assert people.get_ids() == [] and people.id_values() == [] and people.indices() == []
    assert people.node_count() == 0
    assert people.get_titles() == {} and people.get_properties(["age"]) == {}
    assert people.get_connections() == {}
    assert list(people.to_df().columns) == []


def test_node_dictionaries(people):
    alice, *_ = people.get_nodes()
    assert list(alice) == ["id", "title", "type", "age", "member"]
    assert alice == {"id": 1, "title": "Alice", "type": "Person", "age": 30, "member": True}
    acme = people.get_nodes(indices=[4])[0]
    assert acme == {"id": 10, "title": "Acme", "type": "Company", "Age": 1.5, "founded": "2024-01-31"}


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"indices": [1, 1, 10**9]}, [2, 2]),
        ({"indices": [5, 0], "max_nodes": 1}, [11]),
        ({"indices": [3, 2, 1], "max_nodes": 0}, []),
        ({"indices": [], "max_nodes": 3}, {}),
        ({"indices": [10**9, 2**40]}, {}),
        ({"indices": [2**32 + 1]}, {}),  # never narrowed onto node 1
        ({"indices": (0,), "flatten_single_parent": False}, {"Direct Lookup": [1]}),
        ({"indices": [0], "parent_type": "idx"}, [1]),
    ],
)
def test_get_nodes_by_indices(people, kwargs, expected):
    result = people.get_nodes(**kwargs)
    if isinstance(result, dict):
        result = {key: [n["id"] for n in value] for key, value in result.items()}
    else:
        result = [n["id"] for n in result]
    assert result == expected


def test_get_node_by_id(people):
    assert people.get_node_by_id("Person", 3) == {
        "id": 3, "title": "Alice", "type": "Person", "age": 50, "member": True
    }
    assert people.get_node_by_id("Company", 11.0)["title"] == "Beta"
    assert people.get_node_by_id("Company", np.int64(10))["title"] == "Acme"
    assert people.get_node_by_id("Person", 10) is None
    assert people.get_node_by_id("Person", "1") is None
    assert people.get_node_by_id("Nobody", 1) is None
    assert people.get_node_by_id("age", 1) is None  # a known name that is no node type


def test_get_node_by_id_leaves_other_objects_alone(people):
    before = people.get_nodes()
    assert people.get_node_by_id("Person", 2)["title"] == "Bob"
    assert people.get_nodes() == before


def test_get_node_by_id_through_a_shared_store(people):
    if not hasattr(KnowledgeGraph, "type_filter"):
        pytest.skip("type_filter is not built yet")
    chained = people.type_filter("Person")  # shares the store with `people`
    for graph in (people, chained, people):
        assert graph.get_node_by_id("Person", 3)["title"] == "Alice"
        assert graph.get_node_by_id("Company", 11.0)["title"] == "Beta"
    # A write still goes to the writer's own copy only, id index included.
    people.add_nodes(pd.DataFrame({"id": [99], "name": ["Zed"]}), "Person", "id", "name")
    assert people.get_node_by_id("Person", 99)["title"] == "Zed"
    assert chained.get_node_by_id("Person", 99) is None
    assert chained.node_count() == 4


# ---- a chained selection ----


@pytest.fixture
def persons(people):
    if not hasattr(KnowledgeGraph, "type_filter"):
        pytest.skip("type_filter is not built yet")
    return people.type_filter("Person")


def test_level_read_outs(persons):
    ids = [1, 2, 3, 4]
    assert [n["id"] for n in persons.get_nodes()] == ids
    assert persons.get_ids()[1] == {"id": 2, "title": "Bob", "type": "Person"}
    assert persons.id_values() == ids
    assert persons.node_count() == 4
    assert len(persons.indices()) == 4
    assert persons.get_titles() == {"Root": ["Alice", "Bob", "Alice", "Dan"]}
    assert persons.get_titles(max_nodes=0) == {"Root": []}
    assert persons.get_properties(["id", "title", "age", "age"], max_nodes=1) == {
        "Root": [(1, "Alice", 30, 30)]
    }
    assert persons.get_properties(["type", "nothing"], max_nodes=1) == {"Root": [(None, None)]}
    assert persons.get_properties([]) == {"Root": [(), (), (), ()]}


def test_titles_with_indices_keep_level_order(persons):
    idx = persons.indices()
    assert persons.get_titles(indices=[idx[3], idx[0], 2**32 + idx[1]]) == {"Root": ["Alice", "Dan"]}


@needs("filter", "max_nodes", "filter_orphans", "sort")
@pytest.mark.parametrize(
    "emptying",
    [
        lambda g: g.filter({"age": 1000}),
        lambda g: g.max_nodes(0),
        lambda g: g.filter_orphans(False),
        lambda g: g.max_nodes(0).sort("age"),
    ],
    ids=["filter without match", "max_nodes(0)", "filter_orphans without match", "max_nodes(0).sort"],
)
def test_an_emptied_level_is_not_the_whole_store(people, emptying):
    nothing = emptying(people)
    assert nothing.node_count() == 0
    assert nothing.get_nodes() == []
    assert nothing.get_nodes(flatten_single_parent=False) == {}
    assert nothing.to_df().empty


@needs("type_filter", "union")
def test_to_df_columns_and_values(people):
    everything = people.type_filter("Person").union(people.type_filter("Company"))
    df = everything.to_df()
    assert list(df.columns) == ["title", "type", "id", "Age", "age", "founded", "member"]
    assert df["title"].tolist() == ["Alice", "Bob", "Alice", "Dan", "Acme", "Beta"]
    # Missing values reach pandas as None; how it shows them depends on its string dtype.
    assert df["founded"].isna().tolist() == [True] * 4 + [False] * 2
    assert df["founded"].tolist()[4:] == ["2024-01-31", "1999-12-01"]
    assert df["age"].tolist()[:4] == [30, 40, 50, 60] and df["age"].isna().tolist()[4:] == [True] * 2
    assert df["id"].tolist() == [1, 2, 3, 4, 10, 11]
    assert list(everything.to_df(include_type=False, include_id=False).columns) == [
        "title", "Age", "age", "founded", "member"
    ]
    for flags in ({}, {"include_type": False}, {"include_id": False}):
        pd.testing.assert_frame_equal(everything.to_df(**flags), frame_of(everything.get_nodes(), **flags))


def frame_of(nodes, include_type=True, include_id=True):
    """The frame pandas makes of the node dictionaries, one list per column."""
    names = sorted({key for node in nodes for key in node} - {"id", "title", "type"})
    columns = ["title"] + ["type"] * include_type + ["id"] * include_id + names
    return pd.DataFrame({c: [node.get(c) for node in nodes] for c in columns}, columns=columns)


def test_to_df_is_the_frame_of_the_node_dictionaries(persons):
    pd.testing.assert_frame_equal(persons.to_df(), frame_of(persons.get_nodes()))
    pd.testing.assert_frame_equal(
        persons.to_df(include_type=False, include_id=False),
        frame_of(persons.get_nodes(), include_type=False, include_id=False),
    )


@needs("add_nodes", "type_filter")
def test_properties_named_like_fixed_fields():
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"pid": [1, 2], "name": ["a", "b"], "type": ["x", "y"], "title": ["T1", "T2"]}),
        "Thing", "pid", "name",
    )
    things = g.type_filter("Thing")
    # Node read-outs show the node's own title and type in their place.
    assert things.get_nodes()[0] == {"id": 1, "title": "a", "type": "Thing"}
    df = things.to_df()
    assert list(df.columns) == ["title", "type", "id"]
    assert df.iloc[1].tolist() == ["b", "Thing", 2]
    assert list(things.to_df(include_type=False, include_id=False).columns) == ["title"]
    # get_properties names its fields: "title" the node's title, "type" only ever a property.
    assert things.get_properties(["title", "type"]) == {"Root": [("a", "x"), ("b", "y")]}


# ---- grouped results (need traversal) ----


@pytest.fixture
def knows(people):
    """Alice(1), Bob(2) and Alice(3) know people, Dan(4) nobody; traversed outwards from all Persons."""
    if not all(hasattr(KnowledgeGraph, m) for m in ("add_connections", "type_filter", "traverse")):
        pytest.skip("connections and traversal are not built yet")
    people.add_connections(
        pd.DataFrame({"src": [1, 1, 3, 2], "dst": [2, 4, 4, 2], "since": [2001, 2002, 2003, 2004]}),
        "KNOWS", "Person", "src", "Person", "dst", columns=["since"],
    )
    return people.type_filter("Person").traverse("KNOWS", direction="outgoing")


def non_empty(grouped):
    return {key: sorted(n["id"] for n in nodes) for key, nodes in grouped.items() if nodes}


def test_grouped_get_nodes(knows):
    assert sorted(n["id"] for n in knows.get_nodes()) == [2, 2, 4, 4]
    grouped = knows.get_nodes(flatten_single_parent=False)
    assert non_empty(grouped) == {"Alice": [2, 4], "Bob": [2], "Alice_2": [4]}
    assert list(grouped)[:3] == ["Alice", "Bob", "Alice_2"]
    assert non_empty(knows.get_nodes(parent_type="id")) == {"1": [2, 4], "2": [2], "3": [4]}
    assert set(non_empty(knows.get_nodes(parent_type="idx"))) == {"0", "1", "2"}
    info = knows.get_nodes(parent_info=True)
    assert list(info["Alice"]) == ["id", "title", "type", "children"]
    assert info["Bob"] == {"id": 2, "title": "Bob", "type": "Person", "children": grouped["Bob"]}
    none = knows.get_nodes(max_nodes=0, flatten_single_parent=False)
    assert list(none) == list(grouped) and not any(none.values())


def test_grouped_titles_and_connections(knows):
    titles = knows.get_titles()
    assert titles["Alice"] == ["Dan"] and titles["Bob"] == ["Bob"]  # the later Alice replaces the earlier
    conns = knows.get_connections(parent_info=True)
    assert conns["Bob"]["parent_id"] == 2 and conns["Bob"]["parent_type"] == "Person"
    bob = conns["Bob"]["connections"]["Bob"]
    assert bob["incoming"]["KNOWS"]["Bob"]["node_id"] == 2  # the self-loop, listed both ways
    assert bob["outgoing"]["KNOWS"]["Bob"]["connection_properties"] == {"since": 2004}
    assert "Alice" in bob["incoming"]["KNOWS"]


def test_connections_by_indices(knows):
    single = knows.get_connections(indices=[0])
    assert list(single) == ["Alice"]
    outgoing = single["Alice"]["outgoing"]["KNOWS"]
    assert list(outgoing) == ["Dan", "Bob"]  # newest first
    assert outgoing["Dan"]["node_properties"] == {"age": 60, "member": True}
    lean = knows.get_connections(indices=[0], include_node_properties=False)
    assert "node_properties" not in lean["Alice"]["outgoing"]["KNOWS"]["Dan"]
    assert knows.get_connections(indices=[0], parent_info=True)["parent_title"] == "Direct Lookup"
    assert knows.get_connections(indices=[2**32]) == {}
