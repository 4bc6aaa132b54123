"""children_properties_to_list and statistics over the groups of a selection level."""

import datetime
import math

import pandas as pd
import pytest

import tamblewick

COLUMNS = ["parent_idx", "parent_type", "parent_title", "parent_id", "property", "value_type",
           "children_count", "property_count", "valid_count", "sum", "avg", "min", "max"]


@pytest.fixture
def graph():
    """People Ann (index 0) and Bob (1); books 2..5.

    READ: Ann -> Dune (2, 300 pages), Emma (3, 150), Dune (4, 80: a second Dune);
    Bob -> Zoë (5).
    """
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"pid": [1, 2], "name": ["Ann", "Bob"]}), "Person", "pid", "name")
    g.add_nodes(
        pd.DataFrame({"bid": [1, 2, 3, 4], "name": ["Dune", "Emma", "Dune", "Zoë"],
                      "pages": [300, 150, 80, 500]}),
        "Book", "bid", "name",
    )
    g.add_connections(pd.DataFrame({"s": [1, 1, 1, 2], "t": [1, 2, 3, 4]}), "READ",
                      "Person", "s", "Book", "t")
    return g


@pytest.fixture
def read(graph):
    return graph.type_filter("Person").traverse("READ")


def with_values(g, node_type, values):
    """The graph after storing values[title] as property v of each node so titled."""
    for title, value in values.items():
        g = g.type_filter(node_type).filter({"title": title}).update({"v": value})["graph"]
    return g


# ---------------------------------------------------------------------------
# children_properties_to_list


def test_child_titles_per_parent(read):
    assert read.children_properties_to_list() == {"Ann": "Dune, Emma, Dune", "Bob": "Zoë"}
    # In the order of the level: the newest connection first.
    assert read.children_properties_to_list("pages") == {"Ann": "80, 150, 300", "Bob": "500"}


def test_children_shaped_on_a_private_copy(read):
    assert read.children_properties_to_list(sort="pages", max_nodes=2) == {
        "Ann": "Dune, Emma", "Bob": "Zoë"}  # Dune (80 pages) first
    assert read.children_properties_to_list("pages", filter={"pages": {">": 100}},
                                            sort=[("pages", False)]) == {
        "Ann": "300, 150", "Bob": "500"}
    assert read.children_properties_to_list("pages", max_nodes=1) == {"Ann": "80", "Bob": "500"}
    assert read.node_count() == 4
    with pytest.raises(ValueError, match="Sort specification cannot be empty"):
        read.children_properties_to_list(sort=[])


def test_one_level_gives_no_lists(graph):
    people = graph.type_filter("Person")
    assert people.children_properties_to_list() == {}
    assert graph.children_properties_to_list(max_nodes=1) == {}
    with pytest.raises(ValueError, match="^No nodes to update$"):
        people.children_properties_to_list(store_as="x")


@pytest.mark.parametrize(
    "max_length, expected",
    [
        (None, "Dune, Emma, Dune"),
        (16, "Dune, Emma, Dune"),
        (10, "Dune, E..."),
        (4, "D..."),
        (3, "..."),
        (2, ".."),  # the text never grows past max_length
        (0, ""),
    ],
)
def test_max_length_counts_bytes_including_the_ellipsis(read, max_length, expected):
    assert read.children_properties_to_list(max_length=max_length)["Ann"] == expected


def test_cut_never_splits_a_character():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1], "n": ["P"]}), "P", "i", "n")
    g.add_nodes(pd.DataFrame({"i": [1], "n": ["ééé"]}), "C", "i", "n")
    g.add_connections(pd.DataFrame({"s": [1], "t": [1]}), "HAS", "P", "s", "C", "t")
    traversed = g.type_filter("P").traverse("HAS")
    assert traversed.children_properties_to_list(max_length=4) == {"P": "..."}
    assert traversed.children_properties_to_list(max_length=5) == {"P": "é..."}


def test_value_texts():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1], "n": ["P"]}), "P", "i", "n")
    g.add_nodes(pd.DataFrame({"i": [1, 2, 3, 4, 5], "n": list("abcde")}), "C", "i", "n")
    g.add_connections(pd.DataFrame({"s": [1] * 5, "t": [1, 2, 3, 4, 5]}), "HAS", "P", "s", "C", "t")
    g = with_values(g, "C", {"a": 1.0, "b": 2.5, "c": math.nan,
                             "d": datetime.date(2024, 1, 31), "e": None})
    texts = g.type_filter("P").traverse("HAS").children_properties_to_list("v")["P"]
    assert sorted(texts.split(", ")) == sorted(["1", "2.5", "NaN", "2024-01-31", "null"])


def test_children_lists_stored_on_parents(read):
    index = read.get_operation_index()
    stored = read.children_properties_to_list(store_as="books", max_length=10)
    report = stored.get_last_report()
    assert (report["operation"], report["nodes_updated"]) == ("update_node_properties", 2)
    assert stored.get_operation_index() == index + 1 == read.get_operation_index() + 1
    assert stored.node_count() == 0 and read.node_count() == 4
    people = {n["title"]: n["books"] for n in stored.type_filter("Person").get_nodes()}
    assert people == {"Ann": "Dune, E...", "Bob": "Zoë"}
    kept = read.children_properties_to_list(store_as="b2", max_nodes=1, keep_selection=True)
    assert kept.node_count() == 4  # the receiver's selection, unshaped


@pytest.mark.parametrize(
    "kwargs, error",
    [({"filter": "pages"}, TypeError), ({"property": 3}, TypeError), ({"max_length": -1}, OverflowError),
     ({"store_as": 1}, TypeError), ({"keep_selection": 1}, TypeError)],
)
def test_children_argument_errors(read, kwargs, error):
    with pytest.raises(error):
        read.children_properties_to_list(**kwargs)


# ---------------------------------------------------------------------------
# statistics


def rows(result):
    assert list(result) == COLUMNS
    return [dict(zip(COLUMNS, values)) for values in zip(*result.values())]


def test_statistics_of_one_level(graph):
    (row,) = rows(graph.type_filter("Book").statistics("pages", None))
    assert row == {"parent_idx": None, "parent_type": "", "parent_title": None, "parent_id": None,
                   "property": "pages", "value_type": "int64", "children_count": 4,
                   "property_count": 4, "valid_count": 4, "sum": 1030.0, "avg": 257.5,
                   "min": 80.0, "max": 500.0}


def test_statistics_per_parent(read):
    by_title = {row["parent_title"]: row for row in rows(read.statistics("pages", None))}
    assert by_title["Ann"]["parent_idx"] == 0 and by_title["Ann"]["parent_type"] == "Person"
    assert by_title["Ann"]["parent_id"] == 1
    assert (by_title["Ann"]["sum"], by_title["Ann"]["min"], by_title["Bob"]["max"]) == (530.0, 80.0, 500.0)
    # "title" is a property name here, not the nodes' titles.
    assert {row["valid_count"] for row in rows(read.statistics("title", None))} == {0}


@pytest.mark.parametrize(
    "values, expected",
    [
        ({"Dune": 10, "Emma": "n/a"},  # both Dunes; avg over the numeric values only
         {"valid_count": 3, "value_type": "mixed", "sum": 20.0, "avg": 10.0, "min": 10.0, "max": 10.0}),
        ({"Dune": "3.5", "Emma": "4"},
         {"valid_count": 3, "value_type": "string", "sum": 11.0, "avg": 11.0 / 3, "min": 3.5, "max": 4.0}),
        ({"Dune": True, "Emma": datetime.date(2024, 1, 1)},
         {"valid_count": 3, "value_type": "mixed", "sum": None, "avg": None, "min": None, "max": None}),
        ({"Dune": None, "Emma": ""},
         {"valid_count": 0, "value_type": "null", "sum": None, "avg": None, "min": None, "max": None}),
    ],
)
def test_statistics_value_kinds(graph, values, expected):
    g = with_values(graph, "Book", values)
    by_title = {row["parent_title"]: row for row in rows(g.type_filter("Person").traverse("READ").statistics("v", None))}
    ann = by_title["Ann"]
    assert ann["children_count"] == ann["property_count"] == 3
    for key, want in expected.items():
        assert ann[key] == (pytest.approx(want) if isinstance(want, float) else want), key


def test_statistics_of_nan_only(graph):
    g = with_values(graph, "Book", {"Zoë": math.nan})
    row = {r["parent_title"]: r for r in rows(g.type_filter("Person").traverse("READ").statistics("v", None))}["Bob"]
    assert math.isnan(row["sum"]) and math.isnan(row["avg"])
    assert math.isnan(row["min"]) and math.isnan(row["max"])


def test_statistics_without_groups(graph, read):
    empty = {column: [] for column in COLUMNS}
    assert graph.statistics("pages", None) == empty
    assert read.statistics("pages", 2) == empty
    with pytest.raises(TypeError):
        read.statistics(None, None)
    with pytest.raises(TypeError):
        read.statistics("pages")
    with pytest.raises(OverflowError):
        read.statistics("pages", -1)
