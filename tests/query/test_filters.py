"""The filtering part of the query chain: condition and sort orders,
filter, type_filter, sort, max_nodes, filter_orphans, valid_at and
valid_during, with their plan steps."""

import datetime
import math

import pandas as pd
import pytest

import tamblewick


NO_PLAN = "No query operations recorded"
BETWEEN_LIST = "'between' operator requires a list of [min, max] values"
BETWEEN_TWO = "'between' operator requires a list of exactly 2 values [min, max]"


def people_frame():
    return pd.DataFrame(
        {
            "pid": [1, 2, 3, 4, 5, 6],
            "name": ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay"],
            "age": [34, 17, 65, 34, 52, 29],
            "score": [1.5, 2.0, float("nan"), 4.0, 2.0, 0.5],
            "status": ["Active", "Active", "Closed", "Active", None, "Closed"],
            "city": ["Oslo", "Rome", "Oslo", "Oslo", "Rome", "Oslo"],
            "joined": pd.to_datetime(
                ["2019-03-01", "2020-06-15", "2021-01-01", None, "2020-06-14", "2018-12-31"]
            ),
        }
    )


@pytest.fixture
def graph():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(people_frame(), "Person", "pid", "name")
    g.add_nodes(
        pd.DataFrame({"rid": [10, 11], "name": ["R1", "R2"], "age": [34, 3]}),
        "Robot",
        "rid",
        "name",
    )
    return g


def titles(g):
    return [node["title"] for node in g.get_nodes()]


# ---------------------------------------------------------------------------
# Condition dictionaries


@pytest.mark.parametrize(
    "conditions, expected",
    [
        ({"status": "Active"}, ["Ann", "Bob", "Dee"]),
        ({"age": 34.0}, ["Ann", "Dee", "R1"]),
        ({"age": {">": 18, "<": 60}}, ["Ann", "Dee", "Eve", "Fay", "R1"]),
        ({"age": {"<": 60, ">": 18}, "city": "Oslo"}, ["Ann", "Dee", "Fay"]),
        ({"age": {">=": 34, "<=": 34}}, ["Ann", "Dee", "R1"]),
        ({"age": {"==": [17, 65]}}, ["Bob", "Cid"]),
        ({"age": {"in": [17, "x", None, 3.0]}}, ["Bob", "R2"]),
        ({"age": {"in": []}}, []),
        ({"age": {"between": [29, 34]}}, ["Ann", "Dee", "Fay", "R1"]),
        ({"age": {"between": [34, 29]}}, []),
        ({"age": {"!=": 34}, "type": "Person"}, ["Bob", "Cid", "Eve", "Fay"]),
        ({"status": {"is_null": "ignored"}}, ["Eve", "R1", "R2"]),
        ({"status": {"is_not_null": None}}, ["Ann", "Bob", "Cid", "Dee", "Fay"]),
        ({"name": {"contains": "e"}}, []),
        ({"title": {"contains": "e"}}, ["Dee", "Eve"]),
        ({"title": {"starts_with": "R"}}, ["R1", "R2"]),
        ({"title": {"ends_with": "y"}}, ["Fay"]),
        ({"title": {"contains": ""}}, ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay", "R1", "R2"]),
        ({"age": {"contains": 3}}, []),
        ({"id": 10}, ["R1"]),
        ({"type": "Robot"}, ["R1", "R2"]),
        ({"score": float("nan")}, []),
        ({"score": {">": float("nan")}}, []),
        ({"joined": {">=": datetime.date(2020, 6, 15)}}, ["Bob", "Cid"]),
        ({"joined": {"<": datetime.datetime(2019, 3, 1, 12, 30)}}, ["Fay"]),
        ({"joined": pd.Timestamp("2020-06-14")}, ["Eve"]),
        ({"joined": {"between": ["2020-06-14", datetime.date(2020, 6, 15)]}}, ["Bob", "Eve"]),
        ({"nobody": {"is_null": True}}, ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay", "R1", "R2"]),
        ({}, ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay", "R1", "R2"]),
    ],
)
def test_filter_selects(graph, conditions, expected):
    assert titles(graph.filter(conditions)) == expected


@pytest.mark.parametrize(
    "conditions, error, message",
    [
        ({"age": {}}, ValueError, "Empty operator dictionary"),
        ({"x": {"LIKE": "a"}}, ValueError, "Unsupported operator: LIKE"),
        ({"x": {"=": 1}}, ValueError, "Unsupported operator: ="),
        ({"x": {">": 1, "~": 1}}, ValueError, "Unsupported operator: ~"),
        ({"x": {"in": (1, 2)}}, ValueError, "'in' operator requires a list value"),
        ({"x": {"between": (1, 5)}}, ValueError, BETWEEN_LIST),
        ({"x": {"between": [1]}}, ValueError, BETWEEN_TWO),
        ({"x": {"between": [1, 2, 3]}}, ValueError, BETWEEN_TWO),
        ({5: "a"}, TypeError, "'int'"),
        ({"x": {5: 1}}, TypeError, "'int'"),
        ({"tags": [1, 2]}, TypeError, "'tags'"),
        ({"tags": (1, 2)}, TypeError, "'tags'"),
        ({"x": {"==": (1, 2)}}, TypeError, "'x'"),
        ({"x": {"in": [1, object()]}}, TypeError, "'x'"),
        ({"x": {"between": [1, {}]}}, TypeError, "'x'"),
        ({"x": {"contains": [1]}}, TypeError, "'x'"),
    ],
)
def test_bad_conditions_raise(graph, conditions, error, message):
    with pytest.raises(error) as raised:
        graph.filter(conditions)
    if error is ValueError:
        assert str(raised.value) == message
    else:
        assert message in str(raised.value)


def test_first_error_wins_and_the_receiver_is_untouched(graph):
    with pytest.raises(ValueError, match="Unsupported operator: bad"):
        graph.filter({"a": {"bad": 1}, "b": {"in": 5}})
    assert graph.explain() == NO_PLAN


# ---------------------------------------------------------------------------
# Sort orders


@pytest.mark.parametrize(
    "sort, expected",
    [
        ("age", ["Bob", "Fay", "Ann", "Dee", "Eve", "Cid"]),
        (("age", False), ["Cid", "Eve", "Ann", "Dee", "Fay", "Bob"]),
        ([("city", True), ["age", False]], ["Cid", "Ann", "Dee", "Fay", "Eve", "Bob"]),
        (["city", "title"], ["Ann", "Cid", "Dee", "Fay", "Bob", "Eve"]),
        (["age", "age"], ["Bob", "Fay", "Ann", "Dee", "Eve", "Cid"]),
        ("nobody", ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay"]),
        ("joined", ["Dee", "Fay", "Ann", "Eve", "Bob", "Cid"]),  # Dee has no date: first
    ],
)
def test_sort_forms(graph, sort, expected):
    people = graph.type_filter("Person")
    assert titles(people.sort(sort)) == expected
    assert titles(graph.type_filter("Person", sort=sort)) == expected


def test_sort_with_ascending_flag(graph):
    people = graph.type_filter("Person")
    assert titles(people.sort("age", ascending=False)) == ["Cid", "Eve", "Ann", "Dee", "Fay", "Bob"]
    assert titles(people.sort("age", False)) == titles(people.sort(("age", False)))


@pytest.mark.parametrize(
    "sort, error, message",
    [
        ([], ValueError, "Sort specification cannot be empty"),
        (["a", ("b", "x")], ValueError, "Invalid sort specification"),
        ([("a", True, 1)], ValueError, "Invalid sort specification"),
        ([5], ValueError, "Invalid sort specification"),
        ([["a"]], ValueError, "List specification must have exactly 2 elements"),
        ([["a", True, False]], ValueError, "List specification must have exactly 2 elements"),
        ([[1, True]], TypeError, None),
        ([["a", 1]], TypeError, None),
        (("a", 1), TypeError, None),
        (("a", True, False), TypeError, None),
        (5, TypeError, None),
        (None, TypeError, None),
    ],
)
def test_bad_sort_orders_raise(graph, sort, error, message):
    with pytest.raises(error) as raised:
        graph.sort(sort)
    if message is not None:
        assert str(raised.value) == message
    if sort is not None:
        with pytest.raises(error):
            graph.filter({}, sort=sort)


def test_sort_with_ascending_takes_only_a_text(graph):
    with pytest.raises(TypeError):
        graph.sort(["age"], ascending=True)
    with pytest.raises(TypeError):
        graph.sort("age", ascending=1)


# ---------------------------------------------------------------------------
# Plan steps and the whole-graph rule


def test_type_filter_then_filter_records_two_steps(graph):
    active = graph.type_filter("Person").filter({"status": "Active"})
    assert active.explain() == "TYPE_FILTER Person (6 nodes) -> FILTER (3 nodes)"
    assert titles(active) == ["Ann", "Bob", "Dee"]
    assert graph.explain() == NO_PLAN
    assert graph.indices() == []


def test_filter_on_a_fresh_graph_reads_the_whole_graph(graph):
    assert graph.filter({"age": 34}).explain() == "FILTER (3 nodes)"


def test_unknown_type_empties_until_the_next_type_filter(graph):
    nothing = graph.type_filter("Nope")
    assert nothing.explain() == "TYPE_FILTER Nope (0 nodes)"
    assert nothing.filter({}).indices() == []
    assert nothing.sort("age").indices() == []
    assert nothing.max_nodes(3).indices() == []
    again = nothing.type_filter("Robot")
    assert titles(again) == ["R1", "R2"]
    assert again.explain() == "TYPE_FILTER Robot (2 nodes)"


def test_second_type_filter_narrows_the_first_and_replaces_the_plan(graph):
    both = graph.type_filter("Person").type_filter("Robot")
    assert both.indices() == []
    assert both.explain() == "TYPE_FILTER Robot (0 nodes)"


def test_type_filter_sorts_and_cuts(graph):
    youngest = graph.type_filter("Person", sort="age", max_nodes=2)
    assert titles(youngest) == ["Bob", "Fay"]
    assert youngest.explain() == "TYPE_FILTER Person (2 nodes)"


def test_filter_sorts_and_cuts_and_counts_before_and_after(graph):
    step = graph.type_filter("Person").filter({"city": "Oslo"}, sort=("age", False), max_nodes=3)
    assert titles(step) == ["Cid", "Ann", "Dee"]
    assert step.explain().endswith("-> FILTER (3 nodes)")


def test_sort_max_nodes_and_orphans_record_no_step(graph):
    chain = graph.sort("age").max_nodes(3).filter_orphans()
    assert chain.explain() == NO_PLAN
    assert titles(graph.sort("age").max_nodes(3)) == ["R2", "Bob", "Fay"]
    assert titles(graph.max_nodes(2)) == ["Ann", "Bob"]


@pytest.mark.parametrize(
    "emptying",
    [
        lambda g: g.max_nodes(0),
        lambda g: g.filter_orphans(False),
        lambda g: g.max_nodes(0).sort("age"),
    ],
    ids=["max_nodes(0)", "filter_orphans without match", "max_nodes(0).sort"],
)
def test_a_level_emptied_without_plan_step_stays_empty(graph, emptying):
    empty = emptying(graph)
    assert empty.indices() == []
    assert titles(empty) == []
    assert empty.filter({}).indices() == []
    assert empty.sort("age").indices() == []
    assert empty.max_nodes(5).indices() == []
    assert empty.filter_orphans().indices() == []
    assert titles(empty.type_filter("Robot")) == ["R1", "R2"]


# ---------------------------------------------------------------------------
# Indexes answer exactly as the scan


@pytest.mark.parametrize("operand", [34, 34.0, 34.5, True, "34", None, float("nan"), 2**63 + 1])
def test_indexed_equality_matches_the_scan(graph, operand):
    scanned = graph.type_filter("Person").filter({"age": operand}).indices()
    scanned_whole = graph.filter({"age": operand}).indices()
    graph.create_index("Person", "age")
    graph.create_composite_index("Person", ["city", "age"])
    assert graph.type_filter("Person").filter({"age": operand}).indices() == scanned
    assert graph.filter({"age": operand}).indices() == scanned_whole
    both = {"age": operand, "city": "Oslo"}
    in_oslo = graph.filter({"city": "Oslo"}).indices()
    assert graph.filter(both).indices() == [n for n in scanned_whole if n in in_oslo]


def test_indexed_result_keeps_the_level_order(graph):
    by_name_desc = graph.type_filter("Person", sort=("title", False))
    expected = by_name_desc.filter({"city": "Oslo"}).indices()
    graph.create_index("Person", "city")
    assert by_name_desc.filter({"city": "Oslo"}).indices() == expected
    assert titles(by_name_desc.filter({"city": "Oslo"})) == ["Fay", "Dee", "Cid", "Ann"]


@pytest.mark.parametrize(
    "conditions",
    [{"v": {">": 50}}, {"v": {">=": 10, "<": 60.5}}, {"v": {">": 20.5}}, {"v": 7},
     {"v": {"is_null": True}}],
)
def test_a_type_scanned_by_rows_agrees_with_its_nodes_tested_one_by_one(conditions):
    cells = [60, 51.5, math.nan, 10, 50, 60.5, -4, 7, 99]
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(45), "name": [f"p{i:02}" for i in range(45)],
                              "v": [cells[i % 9] for i in range(45)]}),
                "P", "id", "name")
    g.cypher("MATCH (n:P) WHERE n.id IN [2, 9, 30] DELETE n")
    g.add_nodes(pd.DataFrame({"id": [100, 101], "name": ["q0", "q1"], "v": [75, None]}),
                "P", "id", "name")
    by_rows = g.type_filter("P").filter(conditions).indices()
    # A level in another order is tested node by node.
    one_by_one = set(g.type_filter("P", sort=("title", False)).filter(conditions).indices())
    assert by_rows == [n for n in g.type_filter("P").indices() if n in one_by_one]
    assert len(by_rows) == len(one_by_one) > 0


@pytest.mark.parametrize(
    "conditions",
    [{"v": {">": 50}}, {"v": {">=": -3, "<=": 3}}, {"v": 0}, {"v": {"<": -(2**63) + 1}},
     {"v": {">": 60, "<": 40}}],
)
@pytest.mark.parametrize("odd_cell", [None, 12.0, "7"], ids=["integers", "a float", "a text"])
def test_an_integer_column_scanned_by_blocks_agrees_with_its_nodes_one_by_one(conditions,
                                                                               odd_cell):
    values = [(i * 7919) % 201 - 100 for i in range(3000)]
    column = pd.Series(values, dtype="int64" if odd_cell is None else object)
    if odd_cell is not None:
        column[1200] = odd_cell
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(3000), "name": [f"p{i:04}" for i in range(3000)],
                              "v": column}), "P", "id", "name")
    g.cypher("MATCH (n:P) WHERE n.id IN [2, 900, 2999] DELETE n")
    g.add_nodes(pd.DataFrame({"id": [5000], "name": ["q"], "v": [75]}), "P", "id", "name")
    by_rows = g.type_filter("P").filter(conditions).indices()
    # A level in another order is tested node by node.
    one_by_one = set(g.type_filter("P", sort=("title", False)).filter(conditions).indices())
    assert by_rows == [n for n in g.type_filter("P").indices() if n in one_by_one]


@pytest.mark.parametrize("mode", ["update", "replace", "skip", "preserve"])
def test_index_stays_true_to_the_data_across_loads(mode):
    # Enough nodes per value that the index, not the scan, answers.
    def frame(keys, shift):
        return pd.DataFrame({"k": keys, "c": [f"v{(k + shift) % 10}" for k in keys]})

    def build(indexed):
        g = tamblewick.KnowledgeGraph()
        g.add_nodes(frame(range(100), 0), "P", "k")
        if indexed:
            g.create_index("P", "c")
        g.add_nodes(frame([*range(20), *range(100, 110)], 3), "P", "k", conflict_handling=mode)
        return g

    plain, indexed = build(False), build(True)
    for value in [f"v{i}" for i in range(10)]:
        assert indexed.filter({"c": value}).indices() == plain.filter({"c": value}).indices()


# ---------------------------------------------------------------------------
# Validity periods


@pytest.fixture
def contracts():
    g = tamblewick.KnowledgeGraph()
    frame = pd.DataFrame(
        {
            "cid": [1, 2, 3, 4, 5, 6],
            "date_from": pd.to_datetime(
                ["2020-01-01", "2019-12-01", "2020-02-01", "2020-01-01", None, "2020-06-15"]
            ),
            "date_to": pd.to_datetime(
                ["2020-06-15", "2020-01-01", "2020-12-31", None, "2020-12-31", "2020-06-15"]
            ),
            "start": ["2020-06-15", "2019-12-01", "2020-02-01", "2020-01-01", "2020-01-01", "x"],
            "end": ["2020-12-31", "2020-01-01", "2020-12-31", "2020-01-02", None, "y"],
        }
    )
    g.add_nodes(frame, "Contract", "cid")
    return g


@pytest.mark.parametrize(
    "call, expected, step",
    [
        (lambda g: g.valid_at("2020-06-15"), [1, 3, 6], "VALID_AT"),
        (lambda g: g.valid_at("15-06-2020"), [1, 3, 6], "VALID_AT"),
        (lambda g: g.valid_at("someday"), [], "VALID_AT"),
        (lambda g: g.valid_at("2020-06-15", "start", "end"), [1, 3], "VALID_AT"),
        (lambda g: g.valid_during("2020-01-01", "2020-01-31"), [1, 2], "VALID_DURING"),
        (
            lambda g: g.valid_during(
                "2020-01-02", "2020-01-31", date_from_field="start", date_to_field="end"
            ),
            [4],
            "VALID_DURING",
        ),
        (lambda g: g.valid_at("2020-06-15", "date_to", "date_to"), [1, 6], "VALID_AT"),
    ],
)
def test_validity_filters(contracts, call, expected, step):
    result = call(contracts)
    assert [node["id"] for node in result.get_nodes()] == expected
    assert result.explain() == f"{step} ({len(expected)} nodes)"


# ---------------------------------------------------------------------------
# Arguments


@pytest.mark.parametrize(
    "call",
    [
        lambda g: g.filter([("a", 1)]),
        lambda g: g.filter(None),
        lambda g: g.filter({}, max_nodes="3"),
        lambda g: g.type_filter(5),
        lambda g: g.filter_orphans(include_orphans=1),
        lambda g: g.filter_orphans("yes"),
        lambda g: g.max_nodes(2.5),
        lambda g: g.valid_at(datetime.date(2020, 1, 1)),
        lambda g: g.valid_during("2020-01-01", None),
        lambda g: g.valid_at("2020-01-01", date_from_field=5),
    ],
)
def test_arguments_of_the_wrong_kind_raise_type_error(graph, call):
    with pytest.raises(TypeError, match="argument '"):
        call(graph)


def test_negative_count_is_refused(graph):
    with pytest.raises(OverflowError):
        graph.max_nodes(-1)
    with pytest.raises(OverflowError):
        graph.filter({}, max_nodes=-1)


def test_huge_limit_keeps_everything(graph):
    assert len(graph.filter({}, max_nodes=2**64 - 1).indices()) == 8


# ---------------------------------------------------------------------------
# Orphans (needs connections)

needs_connections = pytest.mark.skipif(
    not hasattr(tamblewick.KnowledgeGraph, "add_connections"), reason="connections not built yet"
)


@needs_connections
def test_filter_orphans_sees_both_directions_and_self_loops(graph):
    links = pd.DataFrame({"src": [1, 3], "dst": [2, 3]})
    graph.add_connections(links, "KNOWS", "Person", "src", "Person", "dst")
    assert titles(graph.filter_orphans()) == ["Dee", "Eve", "Fay", "R1", "R2"]
    assert titles(graph.filter_orphans(False)) == ["Ann", "Bob", "Cid"]
    people = graph.type_filter("Person")
    assert titles(people.filter_orphans(True, sort=("age", False), max_nodes=2)) == ["Eve", "Dee"]
    assert graph.filter_orphans().explain() == NO_PLAN


# ---------------------------------------------------------------------------
# A type's selection read from its table, after every kind of store change


def many_people(first, count):
    return pd.DataFrame(
        {
            "pid": range(first, first + count),
            "name": [f"p{i}" for i in range(first, first + count)],
            "age": [None if i % 7 == 3 else (i * 13) % 100 for i in range(first, first + count)],
            "score": [None if i % 5 == 1 else float(i % 11) for i in range(first, first + count)],
        }
    )


def remove_young(g):
    g.cypher("MATCH (n:Person) WHERE n.age < 20 DETACH DELETE n")


def reuse_freed_row(g):
    remove_young(g)
    g.add_nodes(many_people(500, 1), "Person", "pid", "name")


def vacuumed(g):
    remove_young(g)
    g.vacuum()


def write_through_the_sharer(g, sel):
    g.cypher("MATCH (n:Person) WHERE n.age > 60 SET n.age = 1")
    return sel


def in_place(change):
    def run(g, sel):
        change(sel)
        # Writes that leave the selection standing meet it with changed rows.
        return sel if sel.indices() else sel.type_filter("Person")

    return run


def saved_and_loaded(g, sel, tmp_path):
    sel.save(str(tmp_path / "g.bin"))
    return tamblewick.load(str(tmp_path / "g.bin")).type_filter("Person")


STORE_CHANGES = {
    "none": lambda g, sel: sel,
    "write on a graph sharing the store": write_through_the_sharer,
    "append": in_place(lambda s: s.add_nodes(many_people(400, 3), "Person", "pid", "name")),
    "reuse a freed row": in_place(reuse_freed_row),
    "detach delete": in_place(remove_young),
    "set a property": in_place(lambda s: s.cypher("MATCH (n:Person) SET n.age = n.age + 1")),
    "vacuum": in_place(vacuumed),
    "reindex": in_place(lambda s: s.reindex()),
    "sort": lambda g, sel: sel.sort("score"),
    "max_nodes": lambda g, sel: sel.max_nodes(30),
    "filter": lambda g, sel: sel.filter({"score": {">": 2}}),
    "copied then changed": lambda g, sel: in_place(remove_young)(g, sel.sort("title").sort("id")),
}


@pytest.mark.parametrize("change", list(STORE_CHANGES) + ["save and load"])
def test_type_selection_agrees_with_its_listed_nodes_after_store_changes(change, tmp_path):
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(many_people(0, 80), "Person", "pid", "name")
    g.add_nodes(pd.DataFrame({"rid": [1, 2], "name": ["R1", "R2"], "age": [90, 99]}), "Robot", "rid", "name")
    sel = g.type_filter("Person")
    if change == "save and load":
        sel = saved_and_loaded(g, sel, tmp_path)
    else:
        sel = STORE_CHANGES[change](g, sel)
    listed = sel.get_nodes()
    older = [n["title"] for n in listed if n.get("age") is not None and n["age"] > 50]
    assert titles(sel.filter({"age": {">": 50}})) == older
    scores = [n["score"] for n in listed if n.get("score") is not None and not math.isnan(n["score"])]
    got = sel.calculate("sum(score)")["result_0"]
    assert got == pytest.approx(sum(scores)) if scores else got is None or math.isnan(got)
    assert sel.calculate("count(score)")["result_0"] == len(scores)
    assert sel.calculate("max(score)")["result_0"] == (max(scores) if scores else None)
