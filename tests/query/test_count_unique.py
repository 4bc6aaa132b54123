"""count and unique_values over selection levels, with and without store_as."""

import datetime

import pandas as pd
import pytest

import tamblewick


@pytest.fixture
def graph():
    """Authors Ann (index 4) and Bob (5), a third author titled 7 (6); books 0..3.

    WROTE: Ann -> Dune, Emma; Bob -> Dune 2, Emma 2; the author titled 7 -> Dune.
    """
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "bid": [1, 2, 3, 4],
                "name": ["Dune", "Emma", "Dune 2", "Emma 2"],
                "genre": ["scifi", "novel", "scifi", "scifi"],
            }
        ),
        "Book",
        "bid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"aid": [10, 11], "name": ["Ann", "Bob"]}), "Author", "aid", "name")
    g.add_nodes(pd.DataFrame({"aid": [12], "name": [7]}), "Other", "aid", "name")
    g.add_connections(
        pd.DataFrame({"s": [10, 10, 11, 11], "t": [1, 2, 3, 4]}), "WROTE", "Author", "s", "Book", "t"
    )
    g.add_connections(pd.DataFrame({"s": [12], "t": [1]}), "WROTE", "Other", "s", "Book", "t")
    return g


@pytest.fixture
def books(graph):
    return graph.type_filter("Book")


@pytest.fixture
def written(graph):
    return graph.type_filter("Author").traverse("WROTE")


def unique(g, prop, **kw):
    args = dict(group_by_parent=None, level_index=None, indices=None, store_as=None,
                max_length=None, keep_selection=None)
    args.update(kw)
    return g.unique_values(prop, **args)


def with_values(g, node_type, values):
    """The graph after storing values[title] as property v of each node so titled."""
    for title, value in values.items():
        g = g.type_filter(node_type).filter({"title": title}).update({"v": value})["graph"]
    return g


def sorted_lists(result):
    return {k: sorted(v, key=repr) for k, v in result.items()}


# ---------------------------------------------------------------------------
# count


def test_count_of_one_level(books, graph):
    assert books.count(None, None, None, None) == 4
    assert books.count(None, True, None, None) == {"result_0": 4}
    assert graph.count(None, None, None, None) == 0  # an untouched selection counts nothing


def test_count_groups_by_parent_after_a_traversal(graph):
    traversed = graph.type_filter("Author").union(graph.type_filter("Other")).traverse("WROTE")
    assert traversed.count(None, None, None, None) == {"Ann": 2, "Bob": 2, "node_6": 1}
    assert traversed.count(None, False, None, None) == 5
    assert traversed.count(0, None, None, None) == {"result_0": 3}


def test_count_past_the_last_level(written):
    with pytest.raises(ValueError, match="^No valid level found at index 5$"):
        written.count(5, False, None, None)
    assert written.count(5, True, None, None) == {}
    with pytest.raises(ValueError, match="^No valid nodes found to store 'n' count values.$"):
        written.count(5, True, "n", None)


def test_count_stored_per_parent(written):
    stored = written.count(None, None, "n", None)
    report = stored.get_last_report()
    assert (report["operation"], report["expression"], report["nodes_processed"],
            report["nodes_updated"], report["is_aggregation"]) == (
        "count", "count(current level)", 2, 2, True)
    assert {n["title"]: n["n"] for n in stored.type_filter("Author").get_nodes()} == {"Ann": 2, "Bob": 2}
    assert stored.node_count() == 0
    assert written.count(1, None, "m", True).get_last_report()["expression"] == "count(level 1)"
    assert written.count(1, None, "m", True).node_count() == 4


def test_count_stored_on_every_node(books):
    stored = books.count(None, False, "n", None)
    report = stored.get_last_report()
    assert (report["nodes_processed"], report["nodes_updated"], report["is_aggregation"]) == (4, 4, False)
    assert {n["n"] for n in stored.type_filter("Book").get_nodes()} == {4}


def test_grouped_count_of_one_level_stores_nothing(books):
    with pytest.raises(ValueError, match="^No valid nodes found to store 'n' count values.$"):
        books.count(None, True, "n", None)
    assert all("n" not in node for node in books.get_nodes())


def test_count_requires_every_argument(books):
    with pytest.raises(TypeError):
        books.count(None, None, None)


# ---------------------------------------------------------------------------
# unique_values


def test_unique_values_grouped_and_overall(books, written):
    assert sorted_lists(unique(books, "genre")) == {"Root": ["novel", "scifi"]}
    assert sorted_lists(unique(written, "genre")) == {"Ann": ["novel", "scifi"], "Bob": ["scifi"]}
    assert sorted_lists(unique(written, "genre", group_by_parent=False)) == {"All": ["novel", "scifi"]}
    assert sorted_lists(unique(written, "title", level_index=0)) == {"Root": ["Ann", "Bob"]}
    assert unique(written, "genre", level_index=9) == {}


def test_unique_values_are_distinct_by_kind(graph):
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1, 2, 3, 4, 5], "n": list("abcde")}), "T", "i", "n")
    level = with_values(g, "T", {"a": 1, "b": 1.0, "c": "1", "d": None}).type_filter("T")
    values = unique(level, "v")["Root"]
    assert sorted(values, key=repr) == sorted([1, 1.0, "1", None], key=repr)
    assert sorted(map(type, values), key=str) == sorted([int, float, str, type(None)], key=str)


def test_unique_values_with_indices(written):
    assert unique(written, "genre", indices=[1]) == {"Ann": ["novel"], "Bob": []}
    assert unique(written, "genre", indices=[]) == {"Ann": [], "Bob": []}
    assert unique(written, "genre", indices=[2**32 + 1]) == {"Ann": [], "Bob": []}
    with pytest.raises(TypeError):
        unique(written, "genre", indices="12")


def test_unique_values_stored_on_parents(written, capfd):
    stored = unique(written, "title", store_as="books", max_length=1)
    out = capfd.readouterr().out
    assert out.splitlines() == [
        "Warning: Truncating value list from 2 to 1 items for parent: Ann",
        "Warning: Truncating value list from 2 to 1 items for parent: Bob",
    ] or sorted(out.splitlines()) == sorted([
        "Warning: Truncating value list from 2 to 1 items for parent: Ann",
        "Warning: Truncating value list from 2 to 1 items for parent: Bob",
    ])
    # The receiver's own selection is reset and shared with the result.
    assert written.node_count() == 0 and stored.node_count() == 0
    authors = {n["title"]: n["books"] for n in stored.type_filter("Author").get_nodes()}
    assert authors == {"Ann": "Dune", "Bob": "Dune 2"}
    assert stored.get_operation_index() == written.get_operation_index()


def test_unique_values_write_back_texts():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1], "n": ["P"]}), "Parent", "i", "n")
    g.add_nodes(pd.DataFrame({"i": [1, 2, 3, 4, 5, 6], "n": list("abcdef")}), "Child", "i", "n")
    g.add_connections(pd.DataFrame({"s": [1] * 6, "t": [1, 2, 3, 4, 5, 6]}), "HAS",
                      "Parent", "s", "Child", "t")
    values = {"a": 1, "b": 1.0, "c": "1", "d": datetime.date(2024, 1, 31), "e": None, "f": 2.675}
    g = with_values(g, "Child", values)
    traversed = g.type_filter("Parent").traverse("HAS")
    stored = unique(traversed, "v", store_as="vs", keep_selection=True)
    assert stored.node_count() == 6  # kept
    stored.clear()
    parent = stored.type_filter("Parent").get_nodes()[0]
    assert parent["vs"] == '"2024-01-31", 1, 1.00, 2.67, NULL'


def test_unique_values_store_on_a_missing_level_fails(written):
    with pytest.raises(ValueError, match="^No nodes to update$"):
        unique(written, "genre", level_index=5, store_as="x")
    assert written.node_count() == 4  # unchanged after a failure


def test_unique_values_store_on_root_writes_nothing(books):
    stored = unique(books, "genre", store_as="g")
    assert books.node_count() == 0
    assert all("g" not in n for n in stored.type_filter("Book").get_nodes())


def test_unique_values_requires_every_argument(books):
    with pytest.raises(TypeError):
        books.unique_values("genre")
    with pytest.raises(TypeError):
        unique(books, None)
    with pytest.raises(OverflowError):
        unique(books, "genre", max_length=-1)
