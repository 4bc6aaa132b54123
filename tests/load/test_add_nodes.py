"""Loading nodes from pandas DataFrames: add_nodes and add_nodes_bulk."""

import datetime
import re
import warnings
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

MISSING = object()


class Shout(str):
    """A str subclass whose str() differs from its text."""

    def __str__(self):
        return self.upper()


class Fib(Decimal):
    """A Decimal whose str() differs from its value."""

    def __str__(self):
        return "5"
SKIP_TEXT = (
    "Skipped {} rows: could not parse ID field 'id'. If IDs are strings, pass "
    "column_types={{'id': 'string'}}"
)
UNENCODABLE = "Skipped {} {}: text that cannot be encoded as UTF-8 in {}"
UNKNOWN_MODE = (
    "Unknown conflict handling mode: '{}'. Valid options: 'update' (default), 'replace', "
    "'skip', 'preserve'"
)


@pytest.fixture
def people():
    return pd.DataFrame({"id": [1, 2, 3], "name": ["Ann", "Bo", "Cy"], "age": [30, 40, 50]})


@pytest.fixture
def g(people):
    graph = KnowledgeGraph()
    graph.add_nodes(people, "Person", "id", "name")
    return graph


def values(frame, column="v", **kwargs):
    """The stored value of `column` for each row (MISSING where absent);
    rows are keyed by a fresh int id 0..n-1."""
    frame = frame.assign(id=range(len(frame)))
    graph = KnowledgeGraph()
    graph.add_nodes(frame, "T", "id", **kwargs)
    return [graph.get_node_by_id("T", i).get(column, MISSING) for i in range(len(frame))]


def recorded_kind(frame, column, **kwargs):
    """The column kind a load gives `column`, read from the type-mismatch text
    against a first load that recorded the column as Boolean (String for the
    id column)."""
    graph = KnowledgeGraph()
    if column == "id":
        probe = pd.DataFrame({"id": ["x"]})
    else:
        probe = pd.DataFrame({"id": [0], column: [True]})
    graph.add_nodes(probe, "T", "id")
    report = graph.add_nodes(frame, "T", "id", **kwargs)
    for error in report.get("errors", []):
        found = re.fullmatch(
            rf"Type mismatch for property '{column}': existing schema has '\w+', "
            r"but data has '(\w+)'",
            error,
        )
        if found:
            return found.group(1)
    return "String" if column == "id" else "Boolean"


# ---------------------------------------------------------------------------
# Reports


def test_load_report_has_the_documented_keys(people):
    g = KnowledgeGraph()
    report = g.add_nodes(people, "Person", "id")
    assert list(report) == [
        "operation",
        "timestamp",
        "nodes_created",
        "nodes_updated",
        "nodes_skipped",
        "processing_time_ms",
        "has_errors",
    ]
    assert report["operation"] == "add_nodes"
    assert (report["nodes_created"], report["nodes_updated"], report["nodes_skipped"]) == (3, 0, 0)
    assert report["has_errors"] is False
    assert isinstance(report["processing_time_ms"], float)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00", report["timestamp"])
    assert g.get_report_history() == [g.get_last_report()]
    assert g.get_last_report()["nodes_created"] == 3
    assert g.node_type_counts() == {"Person": 3}


def test_reloading_updates_and_titles_follow_the_title_field(g):
    renamed = pd.DataFrame({"id": [1, 2, 3], "name": ["A", "B", "C"], "age": [31, 41, 51]})
    report = g.add_nodes(renamed, "Person", "id")
    assert (report["nodes_created"], report["nodes_updated"]) == (0, 3)
    assert g.get_node_by_id("Person", 1) == {"id": 1, "title": "Ann", "type": "Person",
                                             "name": "A", "age": 31}
    g.add_nodes(renamed, "Person", "id", "name")
    assert g.get_node_by_id("Person", 1)["title"] == "A"
    untitled = KnowledgeGraph()
    untitled.add_nodes(renamed, "Person", "id", columns=["age"])
    assert untitled.get_node_by_id("Person", 2) == {"id": 2, "title": 2, "type": "Person", "age": 41}


def test_unreadable_ids_are_skipped_with_one_text():
    frame = pd.DataFrame({"id": [1, None, "abc", 4]})
    g = KnowledgeGraph()
    report = g.add_nodes(frame, "T", "id", column_types={"id": "integer"})
    assert (report["nodes_created"], report["nodes_skipped"]) == (2, 2)
    assert report["errors"] == [SKIP_TEXT.format(2)]
    assert report["has_errors"] is True
    assert g.get_last_report()["errors"] == [SKIP_TEXT.format(2)]
    assert g.get_last_report()["has_errors"] is True


def test_float_ids_with_nan_skip_those_rows():
    report = KnowledgeGraph().add_nodes(pd.DataFrame({"id": [1.0, np.nan, 2.5]}), "T", "id")
    assert (report["nodes_created"], report["nodes_skipped"]) == (1, 2)


class Surrogate:
    """An object whose str() is a text without a UTF-8 form."""

    def __str__(self):
        return "s\ud800"


LONE = "x\ud800"  # one object in several cells


# A text with a lone surrogate has no UTF-8 form: its cell stays missing, and
# the report names each column that lost cells with their count; an id lost
# so skips its row with that reason rather than the column_types hint.
@pytest.mark.parametrize(
    "columns, kwargs, nodes, errors",
    [
        ({"id": [1, 2], "t": ["x\ud800", "ok"], "s": ["a\ud800", "\ud800"]},
         {"node_title_field": "t"},
         [{"id": 1, "title": None, "type": "T"}, {"id": 2, "title": "ok", "type": "T"}],
         [UNENCODABLE.format(1, "cells", "column 't'"), UNENCODABLE.format(2, "cells", "column 's'")]),
        ({"id": [1, 2, 3], "s": pd.Series([Shout("a\ud800"), Surrogate(), None], dtype=object),
          "k": pd.Series([LONE, "b", LONE], dtype=object)}, {},
         [{"id": 1, "title": 1, "type": "T"}, {"id": 2, "title": 2, "type": "T", "k": "b"},
          {"id": 3, "title": 3, "type": "T"}],
         [UNENCODABLE.format(2, "cells", "column 's'"), UNENCODABLE.format(2, "cells", "column 'k'")]),
        ({"id": ["\ud800", "k", None, LONE]}, {},
         [{"id": "k", "title": "k", "type": "T"}],
         [SKIP_TEXT.format(1), UNENCODABLE.format(2, "rows", "ID field 'id'")]),
        ({"id": pd.Series([Shout("\ud800"), "k"], dtype=object), "t": [5, "\ud800"]},
         {"node_title_field": "t", "column_types": {"t": "str"}},
         [{"id": "k", "title": None, "type": "T"}],
         [UNENCODABLE.format(1, "rows", "ID field 'id'"), UNENCODABLE.format(1, "cells", "column 't'")]),
    ],
    ids=["exact-texts", "str-subclass-and-repeats", "ids", "id-and-title"],
)
def test_texts_without_utf8_form_are_missing_and_reported(columns, kwargs, nodes, errors):
    g = KnowledgeGraph()
    report = g.add_nodes(pd.DataFrame(columns), "T", "id", **kwargs)
    assert g.get_nodes() == nodes
    assert report["errors"] == errors
    assert report["nodes_skipped"] == len(columns["id"]) - len(nodes)
    assert report["has_errors"] is True
    assert g.get_last_report()["errors"] == errors
    assert g.get_last_report()["has_errors"] is True


# ---------------------------------------------------------------------------
# Conflict modes


@pytest.mark.parametrize(
    "mode, counts, expected",
    [
        (None, (0, 1), {"title": "New", "age": 30, "city": "Y", "extra": 1}),
        ("update", (0, 1), {"title": "New", "age": 30, "city": "Y", "extra": 1}),
        ("replace", (0, 1), {"title": "New", "city": "Y", "extra": 1}),
        ("preserve", (0, 1), {"title": "Old", "age": 30, "city": "X", "extra": 1}),
        ("skip", (0, 0), {"title": "Old", "age": 30, "city": "X"}),
    ],
)
def test_conflict_modes_on_an_existing_node(mode, counts, expected):
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "name": ["Old"], "age": [30], "city": ["X"]}),
                "P", "id", "name")
    row = pd.DataFrame({"id": [1], "name": ["New"], "age": [np.nan], "city": ["Y"], "extra": [1]})
    report = g.add_nodes(row, "P", "id", "name", conflict_handling=mode)
    assert (report["nodes_created"], report["nodes_updated"], report["nodes_skipped"]) == (
        *counts,
        0,
    )
    node = g.get_node_by_id("P", 1)
    assert {k: v for k, v in node.items() if k not in ("id", "type")} == expected


def test_preserve_sets_a_null_title():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "name": [None]}), "P", "id", "name")
    assert g.get_node_by_id("P", 1)["title"] is None
    g.add_nodes(pd.DataFrame({"id": [1], "name": ["New"]}), "P", "id", "name",
                conflict_handling="preserve")
    assert g.get_node_by_id("P", 1)["title"] == "New"


@pytest.mark.parametrize("mode", ["Update", "SKIP", "merge", ""])
def test_unknown_conflict_mode_changes_nothing(g, people, mode):
    g2 = g.type_filter("Person")
    history = g2.get_report_history()
    with pytest.raises(ValueError) as raised:
        g2.add_nodes(people.assign(id=[7, 8, 9]), "Person", "id", conflict_handling=mode)
    assert str(raised.value) == UNKNOWN_MODE.format(mode)
    assert g2.graph_info()["node_count"] == 3
    assert g2.explain() != "No query operations recorded"
    assert g2.get_report_history() == history


# ---------------------------------------------------------------------------
# Duplicate ids within one load


@pytest.mark.parametrize(
    "mode, updated, expected",
    [
        ("update", 1, {"title": "b", "age": 1, "city": "X"}),
        ("replace", 1, {"title": "b", "city": "X"}),
        ("preserve", 1, {"title": "a", "age": 1, "city": "X"}),
        ("skip", 0, {"title": "a", "age": 1}),
    ],
)
def test_a_repeated_id_updates_the_node_made_by_its_first_row(mode, updated, expected):
    frame = pd.DataFrame({"id": [7, 7], "name": ["a", "b"], "age": [1, None],
                          "city": [None, "X"]})
    g = KnowledgeGraph()
    report = g.add_nodes(frame, "T", "id", "name", conflict_handling=mode)
    assert (report["nodes_created"], report["nodes_updated"]) == (1, updated)
    assert g.node_type_counts() == {"T": 1}
    node = g.get_node_by_id("T", 7)
    assert {k: v for k, v in node.items() if k not in ("id", "type")} == expected


# ---------------------------------------------------------------------------
# Refusals


def test_missing_title_column_changes_nothing():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "age": [1]}), "P", "id")
    with pytest.raises(ValueError, match=r"^Column 'name' not found$"):
        g.add_nodes(pd.DataFrame({"id": [2], "age": [1.5]}), "P", "id", "name")
    assert g.graph_info()["node_count"] == 1
    assert len(g.get_report_history()) == 1
    # The refused load recorded nothing: 'age' is still known as Int64.
    assert g.add_nodes(pd.DataFrame({"id": [3], "age": [2]}), "P", "id")["has_errors"] is False


@pytest.mark.parametrize(
    "frame, kwargs, message",
    [
        (pd.DataFrame({"a": [1], "b": [2]}), {"unique_id_field": "key"},
         "Column 'key' not found in DataFrame. Available columns: [a, b]"),
        (pd.DataFrame(), {}, "Column 'id' not found in DataFrame. Available columns: []"),
        (pd.DataFrame({"id": [1]}), {"node_type": ""}, "Node type cannot be empty"),
        (pd.DataFrame({"id": [1], "age": [2]}), {"columns": ["age", "id"], "skip_columns": ["id"]},
         "Column 'id' not found in DataFrame. Available columns: [age]"),
        (pd.DataFrame({"id": [1], "a": [2]}), {"columns": ["a", "a"]}, "Column a already exists"),
        (pd.DataFrame({"id": [1], "x": pd.Series(["a"], dtype="category")}), {},
         "Unsupported column type 'category' for column 'x'. Supported types: int, float, bool, "
         "datetime, string/object."),
        (pd.DataFrame({"id": np.array([1], dtype="timedelta64[ns]")}), {},
         "Unsupported column type 'timedelta64[ns]' for column 'id'. Supported types: int, "
         "float, bool, datetime, string/object."),
        (pd.DataFrame({"id": [1, 2], "x": np.array([1, 2**64 - 1], dtype=np.uint64)}), {},
         "Column 'x' holds 18446744073709551615, beyond the range of a 64-bit signed integer. "
         "Load it as float or str through column_types."),
        (pd.DataFrame({"id": [1, 2], "x": np.array([2**63 - 1, 2**63], dtype=np.uint64)}),
         {"column_types": {"x": "int"}},
         "Column 'x' holds 9223372036854775808, beyond the range of a 64-bit signed integer. "
         "Load it as float or str through column_types."),
        (pd.DataFrame({"id": [1], "x": [1]}), {"column_types": {"x": "long"}},
         "Unsupported column type 'long' specified for column 'x'"),
        (pd.DataFrame([[1, 2, 3]], columns=["id", "a", "a"]), {},
         "Could not determine type for column 'a'. The data may not be a valid pandas Series. "
         "If your column is named 'shape', 'index', 'columns', 'values', or 'dtype', please "
         "rename it as these conflict with pandas DataFrame attributes."),
    ],
)
def test_refused_loads_raise_value_error_and_change_nothing(g, frame, kwargs, message):
    arguments = {"node_type": "Person", "unique_id_field": "id", **kwargs}
    before = g.node_type_counts()
    with pytest.raises(ValueError) as raised:
        g.add_nodes(frame, **arguments)
    assert str(raised.value) == message
    assert g.node_type_counts() == before
    assert len(g.get_report_history()) == 1


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"columns": "age"}, "argument 'columns': "),
        ({"skip_columns": [1]}, "argument 'skip_columns': 'int' object cannot be converted to 'str'"),
        ({"column_types": ["id"]}, "argument 'column_types': 'list' object cannot be converted"),
        ({"column_types": {"id": None}},
         "column_types['id']: 'NoneType' object cannot be converted to 'str'"),
        ({"node_title_field": 5}, "argument 'node_title_field': 'int' object cannot be converted"),
    ],
)
def test_arguments_of_the_wrong_kind_raise_type_error(people, kwargs, message):
    with pytest.raises(TypeError) as raised:
        KnowledgeGraph().add_nodes(people, "Person", "id", **kwargs)
    assert str(raised.value).startswith(message)


def test_column_names_must_be_texts():
    with pytest.raises(TypeError, match="'int' object cannot be converted to 'str'"):
        KnowledgeGraph().add_nodes(pd.DataFrame([[1, 2]]), "T", "id")


# ---------------------------------------------------------------------------
# Column kinds and cell conversion


def zero_dim_array_of(value):
    array = np.empty((), dtype=object)
    array[()] = value
    return array


@pytest.mark.parametrize(
    "series, column_types, kind",
    [
        (pd.Series([1, 2]), None, "UniqueId"),
        (pd.Series([1.0, 2.0]), None, "UniqueId"),
        (pd.Series(["a", "b"], dtype=object), None, "String"),
        (pd.Series(["a", "b"]), None, "String"),
        (pd.Series([1, 2], dtype="uint8"), None, "UniqueId"),
        (pd.Series([1, 2**64 - 1], dtype="uint64"), None, "UniqueId"),
        (pd.Series([1, None], dtype="UInt32"), None, "UniqueId"),
        (pd.Series([1, 2]), {"id": "integer"}, "Int64"),
        (pd.Series([1, 2]), {"id": "TEXT"}, "String"),
    ],
)
def test_id_column_kinds(series, column_types, kind):
    assert recorded_kind(pd.DataFrame({"id": series}), "id", column_types=column_types) == kind


@pytest.mark.parametrize(
    "series, column_types, kind",
    [
        (pd.Series([1, 2], dtype="int8"), None, "Int64"),
        (pd.Series([1, None], dtype="Int64"), None, "Int64"),
        (pd.Series([1.5, 2.0], dtype="float32"), None, "Float64"),
        (pd.Series([True, None], dtype="boolean"), None, "Boolean"),
        (pd.Series(pd.to_datetime(["2024-03-01", None])), None, "DateTime"),
        (pd.Series(["a", 1], dtype=object), None, "String"),
        (pd.Series([1, 2]), {"v": "Float"}, "Float64"),
        (pd.Series([1, 2]), {"v": "unique_id"}, "UniqueId"),
        (pd.Series([1, 2], dtype=np.uint16), {"v": "int"}, "Int64"),
        (pd.Series(["2024-03-01"]), {"v": "Timestamp"}, "DateTime"),
    ],
)
def test_property_column_kinds(series, column_types, kind):
    frame = pd.DataFrame({"id": range(len(series)), "v": series})
    assert recorded_kind(frame, "v", column_types=column_types) == kind


@pytest.mark.parametrize(
    "series, column_types, expected",
    [
        # numeric, bool and date columns read through their buffers
        (pd.Series([1.0, np.nan, 2.5]), None, [1.0, MISSING, 2.5]),
        (pd.Series([1.0, np.nan, 2.5, 2.0**63, 9.3e18, -1e300, -(2.0**63), 2.0**63 - 1024]),
         "integer", [1, MISSING, MISSING, MISSING, MISSING, MISSING, -(2**63), 2**63 - 1024]),
        (pd.Series([2.0**63, -(2.0**63)], dtype="float32"), "int", [MISSING, -(2**63)]),
        (pd.Series([-1, 0, 2**32 - 1, 2**32]), "id", [MISSING, 0, 2**32 - 1, MISSING]),
        (pd.Series([1, 0, 2]), "bool", [True, False, MISSING]),
        (pd.Series([5, -7]), "str", ["5", "-7"]),
        (pd.Series([True, False]), "int", [1, 0]),
        (pd.Series([True, False]), "float", [1.0, 0.0]),
        (pd.Series([True, False]), "text", ["True", "False"]),
        (pd.Series([1.5, 1e16, 0.1]), "string", ["1.5", "1e+16", "0.1"]),
        (pd.Series([0.1, np.nan], dtype="float32"), "string", ["0.1", MISSING]),
        (pd.Series([1, None], dtype="Int64"), None, [1, MISSING]),
        (pd.Series([0.5, None], dtype="Float64"), "int", [MISSING, MISSING]),
        (pd.Series(pd.to_datetime(["2024-03-01 10:00", None, "1969-12-31 23:59"])), None,
         ["2024-03-01", MISSING, "1969-12-31"]),
        (pd.Series(pd.to_datetime(["2024-03-01 23:00"]).tz_localize("UTC").tz_convert("Asia/Tokyo")),
         None, ["2024-03-02"]),
        (pd.Series(pd.to_datetime(["2024-03-01"]).astype("datetime64[s]")), None, ["2024-03-01"]),
        # object and string columns read through tolist()
        (pd.Series(["yes", "No", "maybe", None], dtype=object), "bool",
         [True, False, MISSING, MISSING]),
        (pd.Series(["2024-03-01", "03/01/2024", "01-03-2024", "2024-03-01 10:00"]), "date",
         ["2024-03-01", "2024-03-01", "2024-03-01", MISSING]),
        (pd.Series([5, 1.0, "x", None, True], dtype=object), None, ["5", "1.0", "x", MISSING, "True"]),
        (pd.Series(["+7", " 7", "7.0", "-1", "4294967296"], dtype=object), "id",
         [7, MISSING, 7, MISSING, MISSING]),
        (pd.Series(["12", "-3", "1e3", "3.5", "+", 2**64], dtype=object), "int",
         [12, -3, 1000, MISSING, MISSING, MISSING]),
        (pd.Series(["1.5", "inf", "nan", 2, "x"], dtype=object), "float",
         [1.5, float("inf"), MISSING, 2.0, MISSING]),
        (pd.Series([1, 1.0, np.True_, "T"], dtype=object), "bool", [True, MISSING, True, True]),
        (pd.Series([pd.Timestamp("2024-05-06 22:00"), "x"], dtype=object), "date",
         ["2024-05-06", MISSING]),
        (pd.Series([datetime.date(2024, 5, 6), datetime.datetime(2024, 5, 7, 23)], dtype=object),
         "date", ["2024-05-06", "2024-05-07"]),
        (pd.Series([0.1, np.nan], dtype="float16"), "string", ["0.1", MISSING]),
        (pd.Series([2**64 - 1, 1, None], dtype="UInt64"), "float", [2.0**64, 1.0, MISSING]),
        (pd.Series([2**64 - 1, 1], dtype="uint64"), "str", ["18446744073709551615", "1"]),
        (pd.Series([2**64 - 1, 1], dtype="uint64"), "id", [MISSING, 1]),
        (pd.Series(["a", "\ud800", "b"], dtype=object), None, ["a", MISSING, "b"]),
        # text columns: exact str cells are read in place, anything else as above
        (pd.Series(["a", np.nan, "a", pd.NA, None], dtype=object), None,
         ["a", MISSING, "a", MISSING, MISSING]),
        (pd.Series(["a", "a", None, 5], dtype=object), None, ["a", "a", MISSING, "5"]),
        (pd.Series(["a", Shout("b")], dtype=object), None, ["a", "B"]),
        (pd.Series(["a", None], dtype="str"), None, ["a", MISSING]),
        (pd.Series(["a", "b"], dtype="category"), "str", ["a", "b"]),
        (pd.Series([3, 4], dtype="category"), "str", ["3", "4"]),
        (pd.Series([1.5, np.nan]), "string", ["1.5", MISSING]),
        # a 0-d array is missing exactly where the value it holds, as a cell
        # of its own, would be: isna() does not look inside it
        (pd.Series(["a", np.array(np.nan), np.array(np.float32("nan")), zero_dim_array_of(pd.NA),
                    zero_dim_array_of(Decimal("NaN")), np.array(np.timedelta64("NaT")),
                    np.array(complex("nan")), zero_dim_array_of(zero_dim_array_of(pd.NA)),
                    np.array(2.5), zero_dim_array_of("NaN"), zero_dim_array_of(Decimal("1.5"))],
                   dtype=object), None,
         ["a", MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, "2.5", "NaN",
          "1.5"]),
        # numbers that are no int, and number texts, by their exact value: a
        # whole one within 64 signed bits is that integer, never a neighbour
        (pd.Series([Decimal(2**63 - 1), "9223372036854775807.0", Decimal(2**60 + 1),
                    "1152921504606846977.0", Decimal(-(2**63) + 1), "-9223372036854775807.0",
                    Fraction(2**60 + 1), "12.000", "1e3", " 7", "1_000", Decimal("12.000"),
                    Decimal("1E+3"), Fib(2**60 + 1), Shout("7e0")], dtype=object), "int",
         [2**63 - 1, 2**63 - 1, 2**60 + 1, 2**60 + 1, -(2**63) + 1, -(2**63) + 1, 2**60 + 1, 12,
          1000, MISSING, MISSING, 12, 1000, 2**60 + 1, 7]),
        (pd.Series(["1e-400", "1e400", "1.0000000000000000001", Decimal("1.0000000000000000001"),
                    Decimal("1E-999999999"), Decimal("1E+999999999"), Decimal("NaN"),
                    Decimal("Infinity"), Fraction(1, 3), Fraction(-6, 2), np.longdouble(0.5)],
                   dtype=object), "int",
         [MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, -3,
          MISSING]),
        (pd.Series(["1e-400", "7.000", Decimal("4294967295.0"), Decimal("4294967296"),
                    Fraction(14, 2), "-0.0", Decimal("-1")], dtype=object), "id",
         [MISSING, 7, 2**32 - 1, MISSING, 7, 0, MISSING]),
        # a float column takes the nearest double of the exact value
        (pd.Series([Decimal("0.1"), Fraction(1, 3), Decimal(2**60 + 1), "1e-400", "1e400",
                    Decimal("-Infinity"), Decimal("NaN")], dtype=object), "float",
         [0.1, 1 / 3, 2.0**60, 0.0, float("inf"), float("-inf"), MISSING]),
    ],
)
def test_cells_convert_like_item_access_would(series, column_types, expected):
    kwargs = {"column_types": {"v": column_types}} if column_types else {}
    assert values(pd.DataFrame({"v": series}), **kwargs) == expected


# An integer column holds exactly the signed 64-bit range: a cell beyond it
# is missing however it is written, never the nearest Int64, in a property
# column and in an id column alike. A float is judged by its own value, so
# 2.0**63 lies beyond and -2.0**63 is the lowest Int64.
@pytest.mark.parametrize(
    "cell, expected",
    [
        (2**63, MISSING),
        (2.0**63, MISSING),
        (np.uint64(2**63), MISSING),
        ("9223372036854775808", MISSING),
        ("+9223372036854775808", MISSING),
        ("9223372036854775808.0", MISSING),
        (2**63 + 4096, MISSING),
        (2**70, MISSING),
        (-(2**63) - 1, MISSING),
        ("-9223372036854775809", MISSING),
        ("-00009223372036854775809", MISSING),
        (-(2.0**63), -(2**63)),
        ("-9223372036854775808", -(2**63)),
        (np.int64(2**63 - 1), 2**63 - 1),
        ("-9223372036854775809.0", MISSING),
        ("-9.223372036854775809e18", MISSING),
        ("9.223372036854775808e18", MISSING),
        (Decimal(-(2**63) - 1), MISSING),
        (Decimal(2**63), MISSING),
        (Fraction(-(2**63) - 1), MISSING),
        ("9223372036854775807.0", 2**63 - 1),
        ("0.9223372036854775807e19", 2**63 - 1),
        (Decimal(2**63 - 1), 2**63 - 1),
        (Fraction(2**63 - 1), 2**63 - 1),
        ("-9223372036854775807.0", -(2**63) + 1),
        (Decimal("-9223372036854775808.000"), -(2**63)),
        (np.array(2**63 - 1), 2**63 - 1),
    ],
)
def test_integers_beyond_64_signed_bits_are_missing(cell, expected):
    column = pd.Series([cell], dtype=object)
    assert values(pd.DataFrame({"v": column}), column_types={"v": "int"}) == [expected]
    g = KnowledgeGraph()
    report = g.add_nodes(pd.DataFrame({"id": column}), "T", "id", column_types={"id": "int"})
    assert [node["id"] for node in g.get_nodes()] == ([] if expected is MISSING else [expected])
    assert report["nodes_skipped"] == (expected is MISSING)


# The numpy objects that the number protocols misread, each with its plain
# Python counterpart: a 0-d array is the value it holds (missing where that
# value, as a cell, would be), numpy.ma.masked is None, a datetime64, a
# timedelta64 and a complex are their Python kin. Text columns keep str() of
# a numpy scalar, which for these three differs from their kin's, so they are
# compared in the other kinds only.
NUMPY_CELLS = [
    pytest.param(np.ma.masked, None, id="masked"),
    pytest.param(np.ma.array(7, mask=True), None, id="masked_0d_array"),
    pytest.param(np.array("abc"), "abc", id="array_str"),
    pytest.param(np.array("2020-01-03"), "2020-01-03", id="array_date_text"),
    pytest.param(np.array(2**60 + 1), 2**60 + 1, id="array_int"),
    pytest.param(np.array(2.5), 2.5, id="array_float"),
    pytest.param(np.array(True), True, id="array_bool"),
    pytest.param(np.array(None, dtype=object), None, id="array_of_None"),
    pytest.param(zero_dim_array_of(zero_dim_array_of(Decimal(2**63 - 1))), Decimal(2**63 - 1),
                 id="array_of_array_of_Decimal"),
    pytest.param(zero_dim_array_of([1, 2]), [1, 2], id="array_of_list"),
    pytest.param(np.array(np.nan), np.nan, id="array_nan"),
    pytest.param(np.array(np.float32("nan")), np.float32("nan"), id="array_float32_nan"),
    pytest.param(zero_dim_array_of(pd.NA), pd.NA, id="array_of_pandas_NA"),
    pytest.param(zero_dim_array_of(zero_dim_array_of(pd.NA)), pd.NA,
                 id="array_of_array_of_pandas_NA"),
    pytest.param(zero_dim_array_of(Decimal("NaN")), Decimal("NaN"), id="array_of_Decimal_NaN"),
    pytest.param(zero_dim_array_of(pd.NaT), pd.NaT, id="array_of_pandas_NaT"),
    pytest.param(np.array(np.datetime64("NaT")), np.datetime64("NaT"), id="array_datetime64_NaT"),
    pytest.param(np.array(np.timedelta64("NaT")), np.timedelta64("NaT"),
                 id="array_timedelta64_NaT"),
    pytest.param(np.array(complex("nan")), complex("nan"), id="array_complex_nan"),
]
NUMPY_SCALARS = [
    pytest.param(np.datetime64("2021-03-04T05:06:07", "ns"), datetime.datetime(2021, 3, 4, 5, 6, 7),
                 id="datetime64[ns]"),
    pytest.param(np.datetime64("2020-01-03"), datetime.datetime(2020, 1, 3), id="datetime64[D]"),
    pytest.param(np.datetime64("2020-01", "M"), datetime.datetime(2020, 1, 1), id="datetime64[M]"),
    pytest.param(np.datetime64("1969-12-31T23:59:59.999999999", "ns"),
                 datetime.datetime(1969, 12, 31, 23, 59, 59), id="datetime64_before_the_epoch"),
    pytest.param(np.array(np.datetime64("2020-01-03", "s")), datetime.datetime(2020, 1, 3),
                 id="array_datetime64"),
    pytest.param(np.timedelta64(5, "ns"), datetime.timedelta(microseconds=5), id="timedelta64"),
    pytest.param(np.complex64(1 + 2j), 1 + 2j, id="complex64"),
    pytest.param(np.complex128(3), 3 + 0j, id="complex128"),
]


@pytest.mark.parametrize(
    "column_type, cell, counterpart",
    [
        pytest.param(kind, *case.values, id=f"{kind or 'untyped'}-{case.id}")
        for kind in ["int", "float", "date", "bool", "id", "str", None]
        for case in NUMPY_CELLS + (NUMPY_SCALARS if kind not in ("str", None) else [])
    ],
)
def test_a_numpy_cell_converts_as_its_python_counterpart(column_type, cell, counterpart):
    kwargs = {"column_types": {"v": column_type}} if column_type else {}

    def load(value):
        frame = pd.DataFrame({"v": pd.Series([value, 7], dtype=object)})
        return values(frame, **kwargs)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert repr(load(cell)) == repr(load(counterpart))


# Every integer and float width numpy has, bool, and the pandas nullable
# dtypes: the kind each column gets and the values read back (None: missing).
@pytest.mark.parametrize(
    "dtype, cells, kind",
    [
        ("int8", [-128, 127], "Int64"),
        ("int16", [-32768, 32767], "Int64"),
        ("int32", [-2**31, 2**31 - 1], "Int64"),
        ("int64", [-2**63, 2**63 - 1], "Int64"),
        ("uint8", [0, 255], "Int64"),
        ("uint16", [0, 65535], "Int64"),
        ("uint32", [0, 2**32 - 1], "Int64"),
        ("uint64", [0, 2**63 - 1], "Int64"),
        ("float16", [0.5, -2048.0, None], "Float64"),
        ("float32", [0.5, 3.25, None], "Float64"),
        ("float64", [0.1, -1e300, None], "Float64"),
        ("bool", [True, False], "Boolean"),
        ("Int8", [-128, None, 127], "Int64"),
        ("Int16", [-32768, None], "Int64"),
        ("Int32", [2**31 - 1, None], "Int64"),
        ("Int64", [-2**63, None], "Int64"),
        ("UInt8", [255, None], "Int64"),
        ("UInt16", [65535, None], "Int64"),
        ("UInt32", [2**32 - 1, None], "Int64"),
        ("UInt64", [2**63 - 1, None], "Int64"),
        ("Float32", [0.5, None], "Float64"),
        ("Float64", [0.1, None], "Float64"),
        ("boolean", [False, None, True], "Boolean"),
        ("string", ["a", None, ""], "String"),
    ],
)
def test_every_numeric_width_and_nullable_dtype_loads(dtype, cells, kind):
    frame = pd.DataFrame({"v": pd.Series(cells, dtype=dtype)})
    assert str(frame["v"].dtype) == dtype
    assert values(frame) == [MISSING if cell is None else cell for cell in cells]
    assert recorded_kind(frame.assign(id=range(len(cells))), "v") == kind


def test_repeated_text_objects_and_long_texts_round_trip():
    long_text = "é" * 5_000_000
    words = ["red", "green", long_text]
    frame = pd.DataFrame({"v": [words[i % 3] for i in range(300)]})
    assert values(frame) == [words[i % 3] for i in range(300)]


def test_rows_load_in_their_current_order_after_filtering():
    frame = pd.DataFrame(
        {"id": [10, 20, 30, 40], "x": [1, 2, 3, 4], "w": [0.5, 1.5, 2.5, 3.5],
         "t": pd.Series(["a", "b", "c", "d"], dtype=object)}
    )
    frame = frame[frame.x > 1].iloc[::-1]
    g = KnowledgeGraph()
    assert g.add_nodes(frame, "T", "id")["nodes_created"] == 3
    assert [(n["id"], n["x"], n["w"], n["t"]) for n in g.get_nodes()] == [
        (40, 4, 3.5, "d"), (30, 3, 2.5, "c"), (20, 2, 1.5, "b")]


def test_an_empty_frame_still_reports():
    g = KnowledgeGraph()
    report = g.add_nodes(pd.DataFrame({"id": pd.Series([], dtype=int)}), "T", "id")
    assert (report["nodes_created"], report["nodes_updated"], report["nodes_skipped"]) == (0, 0, 0)
    assert len(g.get_report_history()) == 1
    assert g.node_type_counts() == {}
    assert g.node_types == ["T"]  # its column types are recorded all the same


# ---------------------------------------------------------------------------
# Column choice and metadata


def test_columns_and_skip_columns_choose_the_properties(people):
    frame = people.assign(extra=1)
    g = KnowledgeGraph()
    g.add_nodes(frame, "P", "id", "name", columns=["age"])
    assert g.get_node_by_id("P", 1) == {"id": 1, "title": "Ann", "type": "P", "age": 30}
    g = KnowledgeGraph()
    g.add_nodes(frame, "P", "id", "name", skip_columns=["age", "nonexistent"])
    assert g.get_node_by_id("P", 1) == {"id": 1, "title": "Ann", "type": "P", "extra": 1}


def test_type_changes_are_reported_and_recorded(g):
    report = g.add_nodes(pd.DataFrame({"id": [4], "age": [1.5]}), "Person", "id")
    assert report["errors"] == [
        "Type mismatch for property 'age': existing schema has 'Int64', but data has 'Float64'"
    ]
    assert report["has_errors"] is True and report["nodes_created"] == 1
    assert "errors" not in g.add_nodes(pd.DataFrame({"id": [5], "age": [2.5]}), "Person", "id")


# ---------------------------------------------------------------------------
# Selection, history and copy on write


def test_a_load_leaves_a_fresh_selection(g, people):
    g.type_filter("Person")  # the receiver keeps its own selection
    chained = g.type_filter("Person")
    assert chained.explain() != "No query operations recorded"
    chained.add_nodes(people, "Person", "id")
    assert chained.explain() == "No query operations recorded"


def test_a_load_into_a_copy_leaves_the_shared_store_alone(g):
    copy = g.type_filter("Person")
    copy.add_nodes(pd.DataFrame({"id": [1, 9], "age": [99, 1]}), "Person", "id")
    assert copy.get_node_by_id("Person", 1)["age"] == 99
    assert g.get_node_by_id("Person", 1)["age"] == 30
    assert g.get_node_by_id("Person", 9) is None
    assert g.node_type_counts() == {"Person": 3}
    g.add_nodes(pd.DataFrame({"id": [2], "age": [7]}), "Person", "id")
    assert copy.get_node_by_id("Person", 2)["age"] == 40


def test_loads_keep_existing_indexes_current(g):
    g.create_index("Person", "age")
    g.build_id_indices(["Person"])
    g.add_nodes(pd.DataFrame({"id": [1, 4], "age": [30, 77]}), "Person", "id")
    assert g.index_stats("Person", "age")["total_entries"] == 4
    assert g.get_node_by_id("Person", 4)["age"] == 77


# ---------------------------------------------------------------------------
# Bulk loads


def test_bulk_loads_count_per_type(people):
    g = KnowledgeGraph()
    spec = {"node_type": "P", "unique_id_field": "id", "node_title_field": "name", "data": people}
    result = g.add_nodes_bulk([spec, {**spec, "node_type": "Q"}, spec])
    assert result == {"P": 3, "Q": 3}
    assert g.node_type_counts() == {"P": 3, "Q": 3}
    assert g.get_report_history() == []
    assert g.get_node_by_id("Q", 2) == {"id": 2, "title": "Bo", "type": "Q", "age": 40}


def test_bulk_loads_leave_texts_without_utf8_form_missing():
    g = KnowledgeGraph()
    data = pd.DataFrame({"id": ["a", "\ud800"], "name": ["\ud800", "B"], "s": ["x\ud800", "y"]})
    spec = {"node_type": "P", "unique_id_field": "id", "node_title_field": "name", "data": data}
    assert g.add_nodes_bulk([spec]) == {"P": 1}
    assert g.get_nodes() == [{"id": "a", "title": None, "type": "P"}]


def test_bulk_of_nothing_resets_the_selection(g):
    chained = g.type_filter("Person")
    assert chained.add_nodes_bulk([]) == {}
    assert chained.explain() == "No query operations recorded"


def test_bulk_needs_a_list(people):
    with pytest.raises(TypeError, match="^argument 'nodes': "):
        KnowledgeGraph().add_nodes_bulk({"node_type": "P"})
