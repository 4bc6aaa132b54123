"""Input built to break the conversions at the Python boundary: callbacks
that change the container being read, containers whose length lies, frames
whose columns disagree in length, and wrong kinds of input that must give
clear errors; and numpy's and pandas' values (booleans, dates, NaT, NA,
timedeltas, complex numbers, 0-d arrays), which must convert as their Python
counterparts."""

import datetime as dt
import sys
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


@pytest.fixture
def people():
    return pd.DataFrame({"id": [1, 2, 3], "name": ["Ann", "Bo", "Cy"], "age": [30, 40, 50]})


def people_graph(people):
    graph = KnowledgeGraph()
    graph.add_nodes(people, "Person", "id", "name")
    graph.add_connections(
        pd.DataFrame({"s": [1, 2], "t": [2, 3]}), "KNOWS", "Person", "s", "Person", "t"
    )
    return graph


@pytest.fixture
def g(people):
    return people_graph(people)


# ---------------------------------------------------------------------------
# Callbacks that change what is being read


def refilled_list(length=200):
    """A list whose first item's __index__ empties and refills the list, so
    that every item read after it would be a freed object."""
    items = []

    class Refill:
        def __index__(self):
            items.clear()
            items.extend(range(1000))
            return 0

    items[:] = [Refill()] + [0] * (length - 1)
    return items


@pytest.mark.parametrize(
    "read",
    [
        lambda g, indices: g.get_titles(indices=indices),
        lambda g, indices: g.get_nodes(indices=indices),
        lambda g, indices: g.get_properties(["age"], indices=indices),
        lambda g, indices: g.get_connections(indices=indices),
    ],
    ids=["get_titles", "get_nodes", "get_properties", "get_connections"],
)
def test_an_index_list_changed_by_index_reads_the_list_as_given(g, read):
    assert read(g, refilled_list()) == read(g, [0] * 200)


def test_an_empty_graph_reads_a_changed_index_list():
    assert KnowledgeGraph().get_titles(indices=refilled_list()) == {}


def test_a_condition_list_changed_by_its_items_is_read_as_given(g):
    values = [0, 0, 0]

    class Shrink:
        def __index__(self):
            values.clear()
            return 40

    values[:] = [Shrink(), 30, 50]
    kept = g.filter({"age": {"in": values}})
    assert sorted(kept.get_titles()["Root"]) == ["Ann", "Bo", "Cy"]


ZERO = {"__index__": 0, "__float__": 0.0}


def shrunk_by(protocol, rebuild):
    """A list whose first item's `protocol` (giving zero) cuts the rest of
    the list, so that every item read after it would be freed; `rebuild`
    makes the container the call gets from that list."""
    items = []

    def cut(self):
        del items[1:]
        return ZERO[protocol]

    item = type("Shrink", (), {protocol: cut})()
    items[:] = [item] + [str(i) * 50 for i in range(2000)]
    return rebuild(items)


@pytest.mark.parametrize("protocol", ["__index__", "__float__"])
@pytest.mark.parametrize("rebuild", [lambda items: items, tuple], ids=["list", "tuple"])
def test_a_cypher_list_parameter_cut_by_its_item_is_read_as_given(g, protocol, rebuild):
    given = shrunk_by(protocol, rebuild)
    rows = g.cypher("RETURN $p AS p, size($p) AS n", params={"p": given})
    plain = [ZERO[protocol]] + [str(i) * 50 for i in range(2000)]
    assert rows == g.cypher("RETURN $p AS p, size($p) AS n", params={"p": plain})
    assert rows[0]["n"] == 2001


# ---------------------------------------------------------------------------
# Containers whose __len__ lies: no memory is sized from it. Trusting a
# length no memory can hold fails at once (MemoryError), without allocating,
# under any build; the items themselves are read as given.


class Items:
    """A sequence that is neither a list nor a tuple."""

    def __init__(self, items):
        self._items = list(items)

    def __len__(self):
        return len(self._items)

    def __getitem__(self, index):
        return self._items[index]


def lying(base):
    """`base` with a __len__ that claims more items than memory can hold."""
    return type("Lying" + base.__name__.capitalize(), (base,), {"__len__": lambda _: sys.maxsize})


def outcome(call, graph, items):
    """The result of the call, or the kind of error it raised."""
    try:
        return call(graph, items)
    except Exception as error:  # noqa: BLE001 - the kind is the answer compared
        return type(error)


NODE_SPEC = {
    "node_type": "T",
    "unique_id_field": "id",
    "node_title_field": "id",
    "data": pd.DataFrame({"id": [7]}),
}


def load_columns(g, columns):
    g.add_nodes(pd.DataFrame({"id": [9], "x": [1], "y": [2]}), "T", "id", columns=columns)
    return g.type_filter("T").get_nodes()


@pytest.mark.parametrize("base", [list, tuple, Items])
@pytest.mark.parametrize(
    "call, items",
    [
        (lambda g, p: g.cypher("RETURN $p AS x, size($p) AS n", params={"p": p}), [1, "a", 2.5]),
        (lambda g, v: g.filter({"age": {"in": v}}).get_titles(), [30, 50]),
        (lambda g, v: g.filter({"age": {"between": v}}).get_titles(), [35, 50]),
        (lambda g, s: g.sort(s).get_titles(), [("age", False)]),
        (lambda g, pair: g.sort([pair]).get_titles(), ["age", False]),
        (lambda g, i: g.type_filter("Person").get_titles(indices=i), [0, 2]),
        (lambda g, n: g.type_filter("Person").get_properties(n), ["age", "name"]),
        (lambda g, p: g.shortest_path_lengths_batch("Person", p), [(1, 3), (3, 1)]),
        (lambda g, n: g.create_composite_index("Person", n), ["name", "age"]),
        (load_columns, ["id", "x"]),
        (lambda g, r: g.define_schema({"nodes": {"T": {"required": r}}}).get_schema_definition(),
         ["age"]),
        (lambda g, specs: g.add_nodes_bulk(specs), [NODE_SPEC]),
    ],
    ids=["cypher_params", "in", "between", "sort", "sort_pair", "indices", "texts", "pairs",
         "composite_index", "columns", "schema_texts", "bulk_specs"],
)
def test_a_container_whose_len_lies_is_read_at_its_real_length(people, call, items, base):
    # Each call on a graph of its own: some of them change it.
    told = outcome(call, people_graph(people), lying(base)(items))
    assert told == outcome(call, people_graph(people), base(items))


class Interrupted(BaseException):
    """Stands for KeyboardInterrupt without stopping pytest."""


def raising(protocol, error, fallback=None):
    """An object whose `protocol` raises `error`; `fallback` adds __float__."""
    def fail(self):
        raise error

    methods = {protocol: fail}
    if fallback is not None:
        methods["__float__"] = lambda self: fallback
    return type("Raising", (), methods)()


CONVERSION_CALLS = [
    pytest.param(lambda g, v: g.cypher("RETURN $p AS p", params={"p": v}), id="cypher_param"),
    pytest.param(lambda g, v: g.cypher("RETURN $p AS p", params={"p": [1, v]}), id="cypher_list"),
    pytest.param(lambda g, v: g.filter({"age": v}), id="filter_equals"),
    pytest.param(lambda g, v: g.filter({"age": {"in": [30, v]}}), id="filter_in"),
    pytest.param(lambda g, v: g.sort("age").filter({"age": {"between": [v, 50]}}),
                 id="filter_between"),
    pytest.param(lambda g, v: g.type_filter("Person").update({"age": v}), id="update"),
    pytest.param(lambda g, v: g.get_node_by_id("Person", v), id="node_by_id"),
    pytest.param(lambda g, v: g.match_pattern("(p:Person)", max_matches=v), id="max_matches"),
    pytest.param(lambda g, v: g.add_nodes(pd.DataFrame({"id": [9], "n": [v]}), "Person", "id",
                                          column_types={"n": "int"}), id="int_cell"),
]


@pytest.mark.parametrize("error", [Interrupted("stop"), KeyboardInterrupt("stop"),
                                   ZeroDivisionError("boom")], ids=lambda e: type(e).__name__)
@pytest.mark.parametrize("call", CONVERSION_CALLS)
def test_an_error_raised_by_index_reaches_the_caller_unchanged(g, call, error):
    before = g.get_nodes()
    value = raising("__index__", error, fallback=2.5)
    with pytest.raises(type(error)) as raised:
        call(g, value)
    assert raised.value is error
    assert g.get_nodes() == before


@pytest.mark.parametrize("call", CONVERSION_CALLS[:7])
def test_an_error_raised_by_float_reaches_the_caller_unchanged(g, call):
    error = Interrupted("stop")
    with pytest.raises(Interrupted) as raised:
        call(g, raising("__float__", error))
    assert raised.value is error


def test_only_a_type_error_from_index_lets_float_convert(g):
    value = raising("__index__", TypeError("not an integer"), fallback=2.5)
    assert g.cypher("RETURN $p AS p", params={"p": value}) == [{"p": 2.5}]
    assert g.filter({"age": value}).node_count() == 0


# ---------------------------------------------------------------------------
# numpy's boolean (what a frame cell gives) converts as the Python bool: it
# has the float protocol, which would make it 1.0 or 0.0.


def flagged_graph(people, **columns):
    """Ann and Cy active, Bo and Dee not; KNOWS from Ann to Bo and from Bo to
    Cy. Dee's id 0 and Ann's 1 are what a boolean read as a number finds.
    `columns`: more properties, one value per node in that order."""
    dee = pd.DataFrame({"id": [0], "name": ["Dee"], "age": [60]})
    return people_graph(pd.concat([people, dee]).assign(active=[True, False, True, False],
                                                        **columns))


def rows(g, query, value):
    return g.cypher(query, params={"f": value})


def ordered_ids(selection):
    return [node["id"] for node in selection.get_nodes()]


def ids(selection):
    return sorted(ordered_ids(selection))


def where(prop, condition):
    return f"MATCH (p:Person) WHERE p.{prop} {condition} RETURN p.id AS id"


def filtered(g, conditions):
    return ids(g.type_filter("Person").filter(conditions))


# Each reads the graph with a value: compared with the property `prop`, or
# as a node id.
VALUE_READS = [
    pytest.param(lambda g, prop, v: rows(g, "RETURN $f AS f", v), id="cypher_return"),
    pytest.param(lambda g, prop, v: rows(g, where(prop, "= $f"), v), id="cypher_where"),
    pytest.param(lambda g, prop, v: rows(g, where(prop, "IN [$f]"), v), id="cypher_in_list"),
    pytest.param(lambda g, prop, v: rows(g, where(prop, "= $f[0]"), [v]), id="cypher_list_item"),
    pytest.param(lambda g, prop, v: rows(g, "RETURN $f AS f", [1, v]), id="cypher_list_items"),
    pytest.param(lambda g, prop, v: rows(g, f"MATCH (p:Person {{{prop}: $f}}) RETURN p.id AS id",
                                         v), id="cypher_property_map"),
    pytest.param(lambda g, prop, v: filtered(g, {prop: v}), id="filter_equals"),
    pytest.param(lambda g, prop, v: filtered(g, {prop: {"in": [v]}}), id="filter_in"),
    pytest.param(lambda g, prop, v: filtered(g, {prop: {"!=": v}}), id="filter_not_equals"),
    pytest.param(lambda g, prop, v: filtered(g, {prop: {">=": v}}), id="filter_at_least"),
    pytest.param(lambda g, prop, v: filtered(g, {prop: {"between": [v, v]}}),
                 id="filter_between"),
    pytest.param(lambda g, prop, v: ids(g.type_filter("Person").traverse("KNOWS",
                                                                         filter_target={prop: v})),
                 id="traverse_target"),
    pytest.param(lambda g, prop, v: g.get_node_by_id("Person", v), id="node_by_id"),
    pytest.param(lambda g, prop, v: g.shortest_path_length("Person", v, "Person", 3),
                 id="path_end"),
]


def on_property(read, prop):
    return lambda g, v: read(g, prop, v)


NUMPY_BOOL_READS = [pytest.param(on_property(read.values[0], "active"), id=read.id)
                    for read in VALUE_READS] + [
    pytest.param(lambda g, v: ordered_ids(g.type_filter("Person").sort(("age", v))),
                 id="sort_flag"),
    pytest.param(lambda g, v: ordered_ids(g.type_filter("Person").sort([["age", v]])),
                 id="sort_list_flag"),
]


@pytest.mark.parametrize("truth", [True, False])
@pytest.mark.parametrize("read", NUMPY_BOOL_READS)
def test_a_numpy_bool_reads_as_the_python_bool(people, read, truth):
    expected = outcome(read, flagged_graph(people), truth)
    # repr tells True from 1.0, which compare equal.
    assert repr(outcome(read, flagged_graph(people), pd.Series([truth])[0])) == repr(expected)


def written(g, query, value):
    rows(g, query, value)
    return g


# Each writes the value to a property 'flag' and gives the graph that holds it.
NUMPY_BOOL_WRITES = [
    pytest.param(lambda g, v: written(g, "MATCH (p:Person {id: 2}) SET p.flag = $f", v),
                 id="cypher_set"),
    pytest.param(lambda g, v: written(g, "CREATE (p:Person {id: 4, flag: $f})", v),
                 id="cypher_create"),
    pytest.param(lambda g, v: written(g, "MERGE (p:Person {id: 2}) ON MATCH SET p.flag = $f", v),
                 id="cypher_merge"),
    pytest.param(lambda g, v: g.filter({"id": 2}).update({"flag": v})["graph"], id="update"),
]


@pytest.mark.parametrize("truth", [True, False])
@pytest.mark.parametrize("write", NUMPY_BOOL_WRITES)
def test_a_written_numpy_bool_is_stored_as_a_bool(people, write, truth):
    expected = write(flagged_graph(people), truth)
    graph = write(flagged_graph(people), np.bool_(truth))
    stored = graph.cypher("MATCH (p:Person) WHERE p.flag IS NOT NULL RETURN p.flag AS flag")
    assert [type(row["flag"]) for row in stored] == [bool]
    assert repr(graph.get_nodes()) == repr(expected.get_nodes())


# ---------------------------------------------------------------------------
# The other numpy values that the number protocols misread (a datetime64 of
# nanoseconds is its count, a complex its real part, a 0-d array a float),
# pandas' NaT (a datetime whose fields read 0001-01-01) and pandas' NA (which
# has no protocol at all) convert as their Python counterparts: a datetime64
# of any unit as the datetime of its instant, NaT of any kind and NA as None,
# a timedelta64 and a complex refused as a timedelta and a complex are, a 0-d
# array as the value it holds (a NaN stays a NaN).


def dated_graph(people):
    """flagged_graph with dates 'since': Ann's 2020-06-01, Bo's the last day
    before the epoch, Cy's 2020-01-01 and Dee's 0001-01-01 (the date that NaT's
    fields read)."""
    since = pd.to_datetime(["2020-06-01", "1969-12-31", "2020-01-01", "0001-01-01"]).as_unit("s")
    return flagged_graph(people, since=since)


LAST_INSTANT_OF_1969 = dt.datetime(1969, 12, 31, 23, 59, 59, 999999)


def zero_dim_array_of(value):
    array = np.empty((), dtype=object)
    array[()] = value
    return array


# (property compared, numpy value, its Python counterpart)
NUMPY_VALUES = [
    pytest.param("since", np.datetime64("2020", "Y"), dt.date(2020, 1, 1), id="datetime64[Y]"),
    pytest.param("since", np.datetime64("2020-06", "M"), dt.date(2020, 6, 1), id="datetime64[M]"),
    # Weeks count from Thursday 1970-01-01.
    pytest.param("since", np.datetime64("2020-01-02", "W"), dt.date(2020, 1, 2),
                 id="datetime64[W]"),
    pytest.param("since", np.datetime64("1969-12-31", "D"), dt.date(1969, 12, 31),
                 id="datetime64[D]"),
    pytest.param("since", np.datetime64("2020-06-01", "10D"), dt.date(2020, 5, 28),
                 id="datetime64[10D]"),
    pytest.param("since", np.datetime64("2020-06-01T13", "h"), dt.datetime(2020, 6, 1, 13),
                 id="datetime64[h]"),
    pytest.param("since", np.datetime64("2020-06-01T13:45", "m"),
                 dt.datetime(2020, 6, 1, 13, 45), id="datetime64[m]"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59", "s"),
                 dt.datetime(1969, 12, 31, 23, 59, 59), id="datetime64[s]"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59.999", "ms"), LAST_INSTANT_OF_1969,
                 id="datetime64[ms]"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59.999999", "us"),
                 LAST_INSTANT_OF_1969, id="datetime64[us]"),
    pytest.param("since", np.datetime64("2020-06-01", "ns"), pd.Timestamp("2020-06-01"),
                 id="datetime64[ns]"),
    pytest.param("since", pd.Series(pd.to_datetime(["2020-01-01"])).to_numpy()[0],
                 pd.Timestamp("2020-01-01"), id="datetime64[ns]_of_a_column"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59.999999999", "ns"),
                 LAST_INSTANT_OF_1969, id="datetime64[ns]_before_the_epoch"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59.999999999999", "ps"),
                 LAST_INSTANT_OF_1969, id="datetime64[ps]"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59.999999999999999", "fs"),
                 LAST_INSTANT_OF_1969, id="datetime64[fs]"),
    pytest.param("since", np.datetime64("1969-12-31T23:59:59.999999999999999999", "as"),
                 LAST_INSTANT_OF_1969, id="datetime64[as]"),
    pytest.param("since", pd.NaT, None, id="pandas_NaT"),
    pytest.param("since", np.datetime64("NaT"), None, id="datetime64_NaT"),
    pytest.param("since", np.datetime64("NaT", "ns"), None, id="datetime64[ns]_NaT"),
    pytest.param("since", np.datetime64("NaT", "D"), None, id="datetime64[D]_NaT"),
    pytest.param("since", np.timedelta64(5000, "ns"), dt.timedelta(microseconds=5),
                 id="timedelta64[ns]"),
    pytest.param("age", np.complex128(40), complex(40), id="complex128"),
    pytest.param("age", np.complex64(1 + 2j), 1 + 2j, id="complex64"),
    pytest.param("age", np.clongdouble(40), complex(40), id="clongdouble"),
    pytest.param("active", np.array(True), True, id="array_true"),
    pytest.param("active", np.array(False), False, id="array_false"),
    pytest.param("name", np.array("Bo"), "Bo", id="array_str"),
    pytest.param("since", np.array(np.datetime64("2020-06-01", "ns")), dt.datetime(2020, 6, 1),
                 id="array_datetime64"),
    pytest.param("since", np.array(np.datetime64("NaT")), None, id="array_NaT"),
    pytest.param("since", np.array(dt.date(2020, 1, 1), dtype=object), dt.date(2020, 1, 1),
                 id="array_of_a_date_object"),
    pytest.param("since", np.array(pd.NaT, dtype=object), None, id="array_of_pandas_NaT"),
    pytest.param("age", np.ma.masked, None, id="masked"),
    pytest.param("age", np.ma.array(40, mask=True), None, id="masked_0d_array"),
    pytest.param("age", np.ma.array(40, mask=False), 40, id="unmasked_0d_array"),
    pytest.param("age", zero_dim_array_of([40, 50]), [40, 50], id="array_of_a_list"),
    pytest.param("age", pd.NA, None, id="pandas_NA"),
    pytest.param("age", zero_dim_array_of(pd.NA), None, id="array_of_pandas_NA"),
    pytest.param("since", np.timedelta64("NaT"), None, id="timedelta64_NaT"),
    pytest.param("since", np.array(np.timedelta64("NaT", "ns")), None,
                 id="array_timedelta64_NaT"),
    pytest.param("age", np.array(np.nan), np.nan, id="array_nan"),
    pytest.param("age", zero_dim_array_of(Decimal("NaN")), Decimal("NaN"),
                 id="array_of_Decimal_NaN"),
]


@pytest.mark.parametrize("prop, value, counterpart", NUMPY_VALUES)
@pytest.mark.parametrize("read", VALUE_READS)
def test_a_numpy_value_reads_as_its_python_counterpart(people, read, prop, value, counterpart):
    call = on_property(read, prop)
    expected = outcome(call, dated_graph(people), counterpart)
    # repr tells True from 1.0 and a date from its count, which may compare equal.
    assert repr(outcome(call, dated_graph(people), value)) == repr(expected)


def stored_flags(write, people, value):
    """The property 'flag' of each node after the write, told apart by type
    and by whether it is a date or text, or the kind of error the write
    raised."""
    graph = outcome(write, dated_graph(people), value)
    if isinstance(graph, type):
        return graph
    # A date reads back as its text does; only the text has a size.
    sizes = graph.cypher("MATCH (p:Person) RETURN p.id AS id, size(p.flag) AS text_size")
    return repr((graph.get_nodes(), sizes))


# (numpy value, its Python counterpart), written
WRITTEN_NUMPY_VALUES = [
    pytest.param(np.datetime64("2020-06-01", "ns"), pd.Timestamp("2020-06-01"),
                 id="datetime64[ns]"),
    pytest.param(np.datetime64("1969-12-31T23:59:59.999999", "us"), LAST_INSTANT_OF_1969,
                 id="datetime64[us]"),
    pytest.param(np.datetime64("2020-06", "M"), dt.date(2020, 6, 1), id="datetime64[M]"),
    pytest.param(pd.NaT, None, id="pandas_NaT"),
    pytest.param(np.datetime64("NaT", "ns"), None, id="datetime64_NaT"),
    pytest.param(np.timedelta64(5000, "ns"), dt.timedelta(microseconds=5), id="timedelta64"),
    pytest.param(np.complex128(1 + 2j), 1 + 2j, id="complex128"),
    pytest.param(np.complex64(1 + 2j), 1 + 2j, id="complex64"),
    pytest.param(np.array(True), True, id="array_true"),
    pytest.param(np.array("x"), "x", id="array_str"),
    pytest.param(np.array(np.datetime64("2020-06-01", "ns")), dt.datetime(2020, 6, 1),
                 id="array_datetime64"),
    pytest.param(pd.NA, None, id="pandas_NA"),
    pytest.param(zero_dim_array_of(pd.NA), None, id="array_of_pandas_NA"),
    pytest.param([1, pd.NA], [1, None], id="list_holding_pandas_NA"),
    pytest.param(np.timedelta64("NaT", "ns"), None, id="timedelta64_NaT"),
]


@pytest.mark.parametrize("value, counterpart", WRITTEN_NUMPY_VALUES)
@pytest.mark.parametrize("write", NUMPY_BOOL_WRITES)
def test_a_written_numpy_value_is_stored_as_its_python_counterpart(people, write, value,
                                                                   counterpart):
    assert stored_flags(write, people, value) == stored_flags(write, people, counterpart)


def test_a_cell_whose_str_raises_stops_the_load(people):
    error = Interrupted("stop")
    graph = KnowledgeGraph()
    frame = pd.DataFrame({"id": [1, 2], "v": ["a", raising("__str__", error)]})
    with pytest.raises(Interrupted) as raised:
        graph.add_nodes(frame, "T", "id", column_types={"v": "string"})
    assert raised.value is error
    assert graph.node_type_counts() == {}


class HeldSeries(pd.Series):
    """A Series whose tolist() hands out a list the test keeps."""

    held = []

    @property
    def _constructor(self):
        return HeldSeries

    @property
    def _constructor_expanddim(self):
        return HeldFrame

    def tolist(self):
        HeldSeries.held[:] = super().tolist()
        return HeldSeries.held


class HeldFrame(pd.DataFrame):
    @property
    def _constructor(self):
        return HeldFrame

    @property
    def _constructor_sliced(self):
        return HeldSeries


class EmptyingCell:
    """A cell whose str() empties the list tolist() gave."""

    def __str__(self):
        HeldSeries.held.clear()
        return "x"


def test_cells_that_empty_the_column_list_are_each_read():
    frame = HeldFrame({"id": [1, 2, 3], "v": [EmptyingCell(), EmptyingCell(), EmptyingCell()]})
    assert isinstance(frame.reset_index(drop=True)["v"], HeldSeries)
    graph = KnowledgeGraph()
    graph.add_nodes(frame, "T", "id", column_types={"v": "string"})
    assert graph.type_filter("T").get_properties(["v"]) == {"Root": [("x",), ("x",), ("x",)]}


# ---------------------------------------------------------------------------
# Frames whose columns disagree in length


def ragged(frame, column, extra):
    """`frame` as a DataFrame subclass whose `column` has `extra` more (or,
    negative, fewer) values than the frame has rows."""

    class Ragged(pd.DataFrame):
        @property
        def _constructor(self):
            return Ragged

        def __getitem__(self, key):
            series = super().__getitem__(key)
            if key != column:
                return series
            values = list(series)
            values = values + values[:1] * extra if extra > 0 else values[:extra]
            return pd.Series(values)

    return Ragged(frame)


@pytest.mark.parametrize("column", ["id", "name", "age"])
@pytest.mark.parametrize("extra", [1000, -1])
@pytest.mark.parametrize("node_type", ["Person", "New"])
def test_a_ragged_node_frame_is_refused_before_anything_is_stored(g, people, column, extra,
                                                                  node_type):
    before = g.get_nodes()
    with pytest.raises(ValueError, match=f"^Column '{column}' has "):
        g.add_nodes(ragged(people, column, extra), node_type, "id", "name")
    assert g.get_nodes() == before
    assert g.node_type_counts() == {"Person": 3}


@pytest.mark.parametrize("column", ["s", "t", "w"])
@pytest.mark.parametrize("extra", [1000, -1])
def test_a_ragged_connection_frame_is_refused_before_anything_is_stored(g, column, extra):
    frame = ragged(pd.DataFrame({"s": [1, 2, 3], "t": [3, 1, 2], "w": [1.0, 2.0, 3.0]}),
                   column, extra)
    before = g.get_connections()
    with pytest.raises(ValueError, match=f"^Column '{column}' has "):
        g.add_connections(frame, "LIKES", "Person", "s", "Person", "t", columns=["w"])
    assert g.get_connections() == before


def test_a_ragged_bulk_frame_stops_the_bulk_load(g, people):
    spec = {"node_type": "New", "unique_id_field": "id", "node_title_field": "name",
            "data": ragged(people, "id", 5)}
    with pytest.raises(ValueError, match=r"^nodes\[0\]: Column 'id' has 8 values, but the DataFrame has 3 rows$"):
        g.add_nodes_bulk([spec])
    assert g.node_type_counts() == {"Person": 3}


def failing_lookup(frame, column, error):
    """`frame` as a DataFrame subclass whose lookup of `column` raises `error`."""

    class FailingLookup(pd.DataFrame):
        @property
        def _constructor(self):
            return FailingLookup

        def __getitem__(self, key):
            if key == column:
                raise error
            return super().__getitem__(key)

    return FailingLookup(frame)


FRAME_LOADS = [
    pytest.param(lambda g, frame: g.add_nodes(frame, "Person", "s"), id="add_nodes"),
    pytest.param(lambda g, frame: g.add_connections(frame, "LIKES", "Person", "s", "Person", "t"),
                 id="add_connections"),
]


@pytest.mark.parametrize("error", [KeyboardInterrupt(), Interrupted("stop"),
                                   ZeroDivisionError("boom")], ids=lambda e: type(e).__name__)
@pytest.mark.parametrize("column", ["s", "t"])
@pytest.mark.parametrize("load", FRAME_LOADS)
def test_an_error_of_a_column_lookup_reaches_the_caller_unchanged(g, load, column, error):
    before = g.get_nodes(), g.get_connections()
    frame = failing_lookup(pd.DataFrame({"s": [1, 2], "t": [2, 3]}), column, error)
    with pytest.raises(type(error)) as raised:
        load(g, frame)
    assert raised.value is error
    assert (g.get_nodes(), g.get_connections()) == before


@pytest.mark.parametrize("load", FRAME_LOADS)
def test_a_column_the_lookup_does_not_find_is_named(g, load):
    frame = failing_lookup(pd.DataFrame({"s": [1, 2], "t": [2, 3]}), "s", KeyError("s"))
    with pytest.raises(ValueError) as raised:
        load(g, frame)
    assert str(raised.value) == (
        "Failed to access column 's': 's'. If using a reserved name like 'shape', 'index', "
        "or 'columns', please rename your column.")


def frame_whose_column_raises(attribute, error):
    """A frame whose text column 'v' raises `error` when its `attribute` is read."""

    class RaisingSeries(pd.Series):
        def __getattribute__(self, name):
            if name == attribute:
                raise error
            return super().__getattribute__(name)

    class Frame(pd.DataFrame):
        @property
        def _constructor(self):
            return Frame

        def __getitem__(self, key):
            column = super().__getitem__(key)
            return RaisingSeries(column) if key == "v" else column

    return Frame({"id": [1, 2], "v": ["a", "b"]})


class RaisingRepr:
    def __init__(self, error):
        self.error = error

    def __repr__(self):
        raise self.error


@pytest.mark.parametrize(
    "frame_with",
    [
        pytest.param(lambda error: frame_whose_column_raises("dtype", error), id="dtype"),
        pytest.param(lambda error: frame_whose_column_raises("to_numpy", error), id="to_numpy"),
        pytest.param(lambda error: pd.DataFrame([[1, 2]], columns=["id", RaisingRepr(error)]),
                     id="column_name_repr"),
    ],
)
def test_an_interruption_while_a_frame_is_read_reaches_the_caller(frame_with):
    """Where an ordinary error of the frame's code has an answer (a fallback,
    a plainer message), an interruption still stops the load."""
    error = Interrupted("stop")
    graph = KnowledgeGraph()
    with pytest.raises(Interrupted) as raised:
        graph.add_nodes(frame_with(error), "T", "id")
    assert raised.value is error
    assert graph.node_type_counts() == {}


def test_an_ordinary_error_of_to_numpy_leaves_the_column_to_the_plain_reading():
    graph = KnowledgeGraph()
    graph.add_nodes(frame_whose_column_raises("to_numpy", ValueError("no array")), "T", "id")
    assert graph.type_filter("T").get_properties(["v"]) == {"Root": [("a",), ("b",)]}


# ---------------------------------------------------------------------------
# Clear errors for input of the wrong kind


@pytest.mark.parametrize("data", [None, {"id": [1]}, [[1]]])
def test_data_that_is_not_a_dataframe_names_the_argument(data):
    type_name = type(data).__name__
    message = f"argument 'data': '{type_name}' object cannot be converted to 'DataFrame'"
    graph = KnowledgeGraph()
    with pytest.raises(TypeError) as raised:
        graph.add_nodes(data, "T", "id")
    assert str(raised.value) == message
    with pytest.raises(TypeError) as raised:
        graph.add_connections(data, "C", "T", "s", "T", "t")
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "load, message",
    [
        (lambda g: g.add_nodes_bulk(
            [{"node_type": "T", "unique_id_field": "id", "node_title_field": "id", "data": None}]),
         "nodes[0]['data']: 'NoneType' object cannot be converted to 'DataFrame'"),
        (lambda g: g.add_nodes_bulk(
            [{"node_type": 1, "unique_id_field": "id", "node_title_field": "id", "data": None}]),
         "nodes[0]['node_type']: 'int' object cannot be converted to 'str'"),
        (lambda g: g.add_connections_bulk(
            [{"source_type": "T", "target_type": "T", "connection_name": "C", "data": {}}]),
         "connections[0]['data']: 'dict' object cannot be converted to 'DataFrame'"),
        (lambda g: g.add_connections_bulk([{}, "spec"]),
         "Missing 'source_type' in connection spec"),
        (lambda g: g.add_connections_from_source(["spec"]),
         "connections[0]: 'str' object cannot be converted to 'dict'"),
    ],
)
def test_bulk_errors_name_the_item_and_key(load, message):
    with pytest.raises((TypeError, KeyError)) as raised:
        load(KnowledgeGraph())
    assert message in str(raised.value)


def test_a_column_type_of_the_wrong_kind_names_its_key(people):
    with pytest.raises(TypeError) as raised:
        KnowledgeGraph().add_nodes(people, "T", "id", column_types={"age": 5})
    assert str(raised.value) == "column_types['age']: 'int' object cannot be converted to 'str'"


@pytest.mark.parametrize(
    "frame, error, message",
    [
        (pd.DataFrame([[1, 2]]), TypeError,
         "argument 'data': column name 0 at position 0: 'int' object cannot be converted to 'str'"),
        (pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("id", "a"), ("id", "b")])),
         TypeError, "argument 'data': column name ('id', 'a') at position 0: 'tuple' object "
         "cannot be converted to 'str'"),
    ],
)
def test_column_names_that_are_not_texts_are_named(frame, error, message):
    graph = KnowledgeGraph()
    for load in (lambda: graph.add_nodes(frame, "T", "id"),
                 lambda: graph.add_connections(frame, "C", "T", "id", "T", "id")):
        with pytest.raises(error) as raised:
            load()
        assert str(raised.value) == message
    assert graph.node_type_counts() == {}


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda g: g.filter({"age": {"a\0b": 1}}), ValueError, "Unsupported operator: a\0b"),
        (lambda g: g.add_nodes(pd.DataFrame({"id": [1]}), "T", "id", conflict_handling="x\0y"),
         ValueError, "Unknown conflict handling mode: 'x\0y'"),
        (lambda g: g.wkt_centroid("POINT (1\0 2)"), ValueError,
         "NUL character at offset 8 in 'POINT (1\0 2)'"),
    ],
)
def test_messages_keep_nul_characters_of_user_text(g, call, error, message):
    with pytest.raises(error) as raised:
        call(g)
    assert message in str(raised.value)


@pytest.mark.parametrize("prefix", ["", "x", "xx", "xxx"])
def test_wkt_messages_cut_between_characters(g, prefix):
    characters = "\u00e9\u20ac\U0001F600" * 40
    with pytest.raises(ValueError) as raised:
        g.wkt_centroid("POINT (" + prefix + characters + ")")
    assert str(raised.value).startswith("Failed to calculate centroid: Invalid WKT: ")
    with pytest.raises(ValueError) as raised:
        g.wkt_centroid("GEOMETRYCOLLECTION (" + prefix + characters)
    message = str(raised.value)
    assert message.endswith("...'") and "\ufffd" not in message
