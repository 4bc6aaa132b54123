"""Loading connections from DataFrames: add_connections (endpoint resolution,
titles, properties, conflict modes, skipped-row summaries, refusals) and the
bulk loads over lists of connection specs."""
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

REPORT_KEYS = [
    "operation",
    "timestamp",
    "connections_created",
    "connections_skipped",
    "property_fields_tracked",
    "processing_time_ms",
    "has_errors",
]


@pytest.fixture
def g():
    """Persons 1-3 (int ids, titled ann/bob/cid) and Cities 'osl'/'rom' (text ids)."""
    g = KnowledgeGraph()
    people = pd.DataFrame({"pid": [1, 2, 3], "name": ["ann", "bob", "cid"]})
    g.add_nodes(people, "Person", "pid", "name")
    g.add_nodes(pd.DataFrame({"cid": ["osl", "rom"], "city": ["Oslo", "Rome"]}), "City", "cid", "city")
    return g


def edges(g, node_type="Person"):
    """{(source title, connection type, target title): properties} of the
    outgoing connections of every node of `node_type`."""
    found = {}
    result = g.type_filter(node_type).get_connections(include_node_properties=False)
    for source, info in result.items():
        for connection_type, targets in info["outgoing"].items():
            for target, detail in targets.items():
                found[(source, connection_type, target)] = detail["connection_properties"]
    return found


def titles(g, node_type="Person"):
    return [node["title"] for node in g.type_filter(node_type).get_nodes()]


def knows(g, frame, **kwargs):
    return g.add_connections(frame, "KNOWS", "Person", "src", "Person", "dst", **kwargs)


def frame(src, dst, **columns):
    return pd.DataFrame({"src": src, "dst": dst, **columns})


# ---------------------------------------------------------------------------
# Successful loads


def test_load_returns_report_and_records_it(g):
    report = knows(g, frame([1, 2], [2, 3]))
    assert list(report) == REPORT_KEYS
    assert report["operation"] == "add_connections"
    assert (report["connections_created"], report["connections_skipped"]) == (2, 0)
    assert report["has_errors"] is False
    assert g.get_last_report()["connections_created"] == 2
    assert edges(g) == {("ann", "KNOWS", "bob"): {}, ("bob", "KNOWS", "cid"): {}}
    assert "  Connection Type: KNOWS (Person -> Person)\n" in g.get_schema()


def test_load_resets_selection_and_copies_shared_store(g):
    chained = g.type_filter("Person")
    assert chained.explain() != "No query operations recorded"
    knows(chained, frame([1], [2]))
    assert chained.explain() == "No query operations recorded"
    assert chained.graph_info()["edge_count"] == 1
    assert g.graph_info()["edge_count"] == 0, "the store shared with g was copied first"


def test_properties_only_from_columns_whitelist(g):
    data = frame([1, 2, 3], [2, 3, 1], w=[0.5, None, 2.0], note=["x", "y", None])
    report = knows(g, data)
    assert report["property_fields_tracked"] == 0
    assert list(edges(g).values()) == [{}, {}, {}]

    report = g.add_connections(data, "RATES", "Person", "src", "Person", "dst", columns=["w"])
    assert report["property_fields_tracked"] == 1
    rates = {k: v for k, v in edges(g).items() if k[1] == "RATES"}
    assert rates == {
        ("ann", "RATES", "bob"): {"w": 0.5},
        ("bob", "RATES", "cid"): {},  # null cells are left out
        ("cid", "RATES", "ann"): {"w": 2.0},
    }
    assert "      - w: Unknown\n" in g.get_schema()


def test_titles_are_written_unless_the_cell_is_null(g):
    data = frame([1, 2], [2, 3], s_name=["ANN", None], t_name=["BOB", "CID"])
    g.add_connections(data, "KNOWS", "Person", "src", "Person", "dst", "s_name", "t_name")
    assert titles(g) == ["ANN", "BOB", "CID"]


def test_titles_stay_even_when_the_connection_is_dropped(g):
    knows(g, frame([1], [2]))
    data = frame([1], [2], s_name=["Annie"])
    report = g.add_connections(
        data, "KNOWS", "Person", "src", "Person", "dst", "s_name", conflict_handling="skip"
    )
    assert report["connections_created"] == 0
    assert "Annie" in titles(g)


def test_skipped_title_column_is_not_written(g):
    data = frame([1], [2], s_name=["Annie"])
    report = g.add_connections(
        data, "KNOWS", "Person", "src", "Person", "dst", "s_name", skip_columns=["s_name"]
    )
    assert report["has_errors"] is False
    assert "Annie" not in titles(g)


@pytest.mark.parametrize(
    "source_title, target_title, expected_titles",
    [
        (None, None, ["ann", "bob", "cid"]),
        ("src", None, [1, 2, "cid"]),
        ("src", "src", [1, 2, "cid"]),
    ],
    ids=["same-id-column", "id-as-source-title", "id-as-both-titles"],
)
def test_one_column_may_serve_several_roles(g, source_title, target_title, expected_titles):
    # Each name is converted once, not refused as "Column src already exists".
    data = pd.DataFrame({"src": [1, 2]})
    report = g.add_connections(
        data, "SELF", "Person", "src", "Person", "src", source_title, target_title
    )
    assert report["connections_created"] == 2
    assert g.graph_info()["edge_count"] == 2
    assert titles(g) == expected_titles


def test_empty_frame_registers_the_type(g):
    report = knows(g, frame(pd.Series([], dtype="int64"), pd.Series([], dtype="int64")))
    assert (report["connections_created"], report["connections_skipped"]) == (0, 0)
    assert "errors" not in report and report["has_errors"] is False
    assert "  Connection Type: KNOWS (Person -> Person)\n" in g.get_schema()


def test_endpoints_of_different_types(g):
    data = pd.DataFrame({"p": [1, 3], "c": ["rom", "osl"]})
    report = g.add_connections(data, "LIVES_IN", "Person", "p", "City", "c")
    assert report["connections_created"] == 2
    assert edges(g) == {("ann", "LIVES_IN", "Rome"): {}, ("cid", "LIVES_IN", "Oslo"): {}}


# ---------------------------------------------------------------------------
# Ids


def test_integer_cells_find_int64_ids(g):
    g.add_nodes(pd.DataFrame({"id": [7], "name": ["seven"]}), "Tag", "id", "name",
                column_types={"id": "integer"})
    report = g.add_connections(pd.DataFrame({"src": [1], "dst": [7]}), "TAGGED", "Person", "src",
                               "Tag", "dst")
    assert report["connections_created"] == 1
    assert edges(g) == {("ann", "TAGGED", "seven"): {}}


@pytest.mark.parametrize("ids", [[3, 4, 5, 8], [3, 4, 5, 10**9]], ids=["packed", "spread"])
def test_integer_ids_are_found_whether_packed_or_spread(ids):
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "name": ["a", "b", "c", "d"]}), "T", "id", "name")
    g.add_nodes(pd.DataFrame({"id": [4], "name": ["b2"]}), "T", "id", "name")
    wanted = frame([3, 4, ids[3], 6, 2, 3], [ids[3], 5, 3, 3, 3, 10**9 + 1])
    report = g.add_connections(wanted, "L", "T", "src", "T", "dst")
    assert report["connections_created"] == 3
    assert report["errors"] == ["Skipped 2 rows: source node not found in type 'T'",
                                "Skipped 1 rows: target node not found in type 'T'"]
    assert set(edges(g, "T")) == {("a", "L", "d"), ("b2", "L", "c"), ("d", "L", "a")}


# An end of an int-typed column that is no int finds the node of its exact
# value, or none: never the node of a neighbouring id that its double or its
# count would give. Nodes 2^60 and 2^60 + 1 are both there.
@pytest.mark.parametrize(
    "end, found",
    [
        (Decimal(2**60 + 1), 2**60 + 1),
        ("1152921504606846977.0", 2**60 + 1),
        (Fraction(2**60 + 1), 2**60 + 1),
        (np.array(2**60 + 1), 2**60 + 1),
        (Decimal(2**63 - 1), 2**63 - 1),
        ("9223372036854775807.0", 2**63 - 1),
        ("1152921504606846976.5", None),
        (Decimal("1152921504606846976.0000000000000000001"), None),
        (np.datetime64(2**60, "ns"), None),
        (np.timedelta64(2**60, "ns"), None),
        (np.complex128(2**60), None),
        (np.ma.masked, None),
    ],
)
@pytest.mark.parametrize("end_column", ["src", "dst"])
def test_int_typed_ends_find_the_node_of_their_exact_value(end, found, end_column):
    g = KnowledgeGraph()
    ids = pd.Series([2**60, 2**60 + 1, 2**63 - 1])
    g.add_nodes(pd.DataFrame({"id": ids, "name": ids.astype(str)}), "N", "id", "name",
                column_types={"id": "int"})
    ends = {"src": 2**60, "dst": 2**60, end_column: pd.Series([end], dtype=object)}
    report = g.add_connections(pd.DataFrame(ends), "L", "N", "src", "N", "dst",
                               column_types={"src": "int", "dst": "int"})
    expected = {} if found is None else {
        (str(found if end_column == "src" else 2**60), "L",
         str(found if end_column == "dst" else 2**60)): {}}
    assert edges(g, "N") == expected
    assert report["connections_created"] == (found is not None)
    assert report["has_errors"] is (found is None)


def test_integer_ids_do_not_find_text_ids(g):
    data = pd.DataFrame({"p": [1], "c": [5]})
    g.add_nodes(pd.DataFrame({"cid": ["5"]}), "City", "cid")
    report = g.add_connections(data, "LIVES_IN", "Person", "p", "City", "c")
    assert report["connections_created"] == 0
    assert report["errors"] == ["Skipped 1 rows: target node not found in type 'City'"]


@pytest.mark.parametrize(
    "src, dst, errors",
    [
        ([None], [2], ["Skipped 1 rows: null values in source ID field 'src'"]),
        ([1], [None], ["Skipped 1 rows: null values in target ID field 'dst'"]),
        ([9], [2], ["Skipped 1 rows: source node not found in type 'Person'"]),
        ([1], [9], ["Skipped 1 rows: target node not found in type 'Person'"]),
        (
            [9],
            [9],
            [
                "Skipped 1 rows: source node not found in type 'Person'",
                "Skipped 1 rows: target node not found in type 'Person'",
            ],
        ),
        (
            [None, -1, 9, 1, 1],
            [9, 2, 2, 9, 2],
            [
                "Skipped 2 rows: null values in source ID field 'src'",
                "Skipped 1 rows: source node not found in type 'Person'",
                "Skipped 1 rows: target node not found in type 'Person'",
            ],
        ),
    ],
    ids=["null-source", "null-target", "unknown-source", "unknown-target", "both-unknown", "mixed"],
)
def test_unusable_rows_are_counted_and_summarised(g, src, dst, errors):
    data = pd.DataFrame({"src": pd.array(src, dtype="Int64"), "dst": pd.array(dst, dtype="Int64")})
    report = knows(g, data)
    assert report["errors"] == errors
    assert report["connections_skipped"] == len(src) - report["connections_created"]
    assert report["has_errors"] is True
    assert g.get_last_report()["errors"] == errors


def unencodable(count, unit, place):
    return f"Skipped {count} {unit}: text that cannot be encoded as UTF-8 in {place}"


# Texts with a lone surrogate have no UTF-8 form: an id lost so skips its row
# with that reason (a row whose source is already missing never looks at its
# target), and a lost title or property cell is named with its column.
@pytest.mark.parametrize(
    "data, kwargs, found, errors",
    [
        (frame([None, "osl", "\ud800", "osl"], ["\ud800", "\ud800", "rom", "rom"]), {},
         {("Oslo", "ROAD", "Rome"): {}},
         ["Skipped 1 rows: null values in source ID field 'src'",
          unencodable(1, "rows", "source ID field 'src'"),
          unencodable(1, "rows", "target ID field 'dst'")]),
        (frame(["osl", "rom"], ["rom", "osl"], name=["\ud800", "Roma"], note=["n\ud800", "\ud800"]),
         {"source_title_field": "name", "columns": ["note"]},
         {("Oslo", "ROAD", "Roma"): {}, ("Roma", "ROAD", "Oslo"): {}},
         [unencodable(2, "cells", "column 'note'"), unencodable(1, "cells", "column 'name'")]),
    ],
    ids=["ids", "title-and-property"],
)
def test_texts_without_utf8_form_are_missing_and_reported(g, data, kwargs, found, errors):
    report = g.add_connections(data, "ROAD", "City", "src", "City", "dst", **kwargs)
    assert edges(g, "City") == found
    assert report["errors"] == errors
    assert report["connections_skipped"] == len(data) - len(found)
    assert report["has_errors"] is True
    assert g.get_last_report()["errors"] == errors


# ---------------------------------------------------------------------------
# Conflict modes


@pytest.mark.parametrize(
    "mode, created, props",
    [
        (None, 1, {"a": 5, "b": 2, "c": 3}),
        ("update", 1, {"a": 5, "b": 2, "c": 3}),
        ("preserve", 1, {"a": 1, "b": 2, "c": 3}),
        ("replace", 1, {"a": 5, "c": 3}),
        ("skip", 0, {"a": 1, "b": 2}),
    ],
)
def test_conflict_modes_on_an_existing_connection(g, mode, created, props):
    knows(g, frame([1], [2], a=[1], b=[2]), columns=["a", "b"])
    report = knows(g, frame([1], [2], a=[5], c=[3]), columns=["a", "c"], conflict_handling=mode)
    assert report["connections_created"] == created
    assert edges(g) == {("ann", "KNOWS", "bob"): props}
    assert g.graph_info()["edge_count"] == 1


@pytest.mark.parametrize(
    "mode, created, props",
    [
        ("update", 2503, {"a": 3, "b": 12.0}),
        ("preserve", 2503, {"a": 1, "b": 10.0}),
        ("replace", 2503, {"a": 3}),
        ("skip", 2501, {"a": 1, "b": 10.0}),
    ],
)
def test_rows_repeating_a_pair_meet_the_connection_of_the_first(mode, created, props):
    """Into a new type and into one that has connections already: a pair
    repeated across the load's flushes of 1000 rows is one connection."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(100), "name": [f"n{i}" for i in range(100)]}), "N",
                "id", "name")
    g.add_connections(frame([0], [99]), "OLD", "N", "src", "N", "dst")
    pairs = [(s, t) for s in range(2, 100) for t in range(2, 100) if s != t][:2500]
    rows = pairs[:1200] + [(0, 1)] + pairs[1200:] + [(0, 1)]
    loaded = frame(
        [0] + [s for s, _ in rows], [1] + [t for _, t in rows],
        a=[1] + [2 if (s, t) == (0, 1) and i < 1500 else 3 if (s, t) == (0, 1) else 7
                 for i, (s, t) in enumerate(rows)],
        b=[10.0] + [12.0 if (s, t) == (0, 1) and i < 1500 else None if (s, t) == (0, 1) else 1.0
                    for i, (s, t) in enumerate(rows)],
    )
    for connection_type in ("NEW", "OLD"):
        report = g.add_connections(loaded, connection_type, "N", "src", "N", "dst",
                                   columns=["a", "b"], conflict_handling=mode)
        assert report["connections_created"] == created
        found = g.type_filter("N").filter({"id": 0}).get_connections(include_node_properties=False)
        assert found["n0"]["outgoing"][connection_type]["n1"] == {
            "node_id": 1, "connection_properties": props}
    assert g.graph_info()["edge_count"] == 2 * 2501 + 1


@pytest.mark.parametrize("mode", ["update", "preserve", "replace", "skip"])
def test_a_new_type_finds_its_repeated_pairs_as_a_used_one_does(mode):
    """A load into a type without connections looks up only the rows whose
    pair comes again; it must end as the load that looks every row up:
    pairs repeated two to four times, near and far apart, from hub and leaf
    sources, self-loops, and rows with missing or unknown ends in between."""
    import random

    rng = random.Random(7)
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(61), "name": [f"n{i}" for i in range(61)]}), "N",
                "id", "name")
    g.add_connections(frame([60], [60]), "OLD", "N", "src", "N", "dst")
    pairs = [(rng.choice([0, 0, 1, rng.randrange(60)]), rng.randrange(60)) for _ in range(300)]
    rows = pairs + [rng.choice(pairs) for _ in range(900)] + [(5, 5), (5, 5), (77, 1), (1, 77)]
    rng.shuffle(rows)
    sources = [float(s) for s, _ in rows] + [None]
    targets = [float(t) for _, t in rows] + [3.0]
    loaded = frame(sources, targets, w=[float(i) for i in range(len(rows) + 1)],
                   k=[i % 3 if i % 5 else None for i in range(len(rows) + 1)])
    reports = {}
    for connection_type in ("NEW", "OLD"):
        report = g.add_connections(loaded, connection_type, "N", "src", "N", "dst",
                                   columns=["w", "k"], conflict_handling=mode)
        reports[connection_type] = report["connections_created"], report["connections_skipped"]
    assert reports["NEW"] == reports["OLD"]
    found = edges(g, "N")
    new = {(s, t): p for (s, kind, t), p in found.items() if kind == "NEW"}
    old = {(s, t): p for (s, kind, t), p in found.items() if kind == "OLD" and s != "n60"}
    assert new == old
    assert len(new) == len({(s, t) for s, t in rows if s < 60 and t < 60})


# ---------------------------------------------------------------------------
# Refusals: nothing changes, no report is recorded


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (
            {"conflict_handling": "Update"},
            "Unknown conflict handling mode: 'Update'. Valid options: 'update' (default), "
            "'replace', 'skip', 'preserve'",
        ),
        (
            {"skip_columns": ["src"]},
            "Source ID column 'src' not found in DataFrame. Available columns: [dst, s_name]",
        ),
        (
            {"target_id_field": "nope"},
            "Target ID column 'nope' not found in DataFrame. Available columns: [src, s_name]",
        ),
        ({"source_type": ""}, "Node types cannot be empty"),
        (
            {"source_type": "Ghost", "target_type": "Gone"},
            "Source type 'Ghost' does not exist in graph",
        ),
        ({"target_type": "Gone"}, "Target type 'Gone' does not exist in graph"),
    ],
)
def test_refused_loads_change_nothing(g, kwargs, message):
    chained = g.type_filter("Person")
    history = len(chained.get_report_history())
    args = dict(
        connection_type="KNOWS",
        source_type="Person",
        source_id_field="src",
        target_type="Person",
        target_id_field="dst",
    )
    args.update(kwargs)
    with pytest.raises(ValueError) as error:
        chained.add_connections(frame([1], [2], s_name=["X"]), source_title_field="s_name", **args)
    assert str(error.value) == message
    assert len(chained.get_report_history()) == history
    assert chained.explain() != "No query operations recorded", "selection kept"
    assert chained.graph_info()["edge_count"] == 0
    assert "X" not in titles(chained)
    assert "KNOWS" not in chained.get_schema()


@pytest.mark.parametrize(
    "kwargs, fragment",
    [
        ({"columns": "w"}, "argument 'columns'"),
        ({"skip_columns": ("w",)}, "argument 'skip_columns'"),
        ({"columns": ["w", 3]}, "argument 'columns'"),
        ({"column_types": [("src", "int")]}, "argument 'column_types'"),
        ({"conflict_handling": 1}, "argument 'conflict_handling'"),
    ],
)
def test_arguments_of_the_wrong_kind(g, kwargs, fragment):
    with pytest.raises(TypeError, match=fragment):
        knows(g, frame([1], [2], w=[1.0]), **kwargs)


# ---------------------------------------------------------------------------
# Bulk loads


def spec(name, data, source="Person", target="Person"):
    return {"source_type": source, "target_type": target, "connection_name": name, "data": data}


def pairs(src, dst, **columns):
    return pd.DataFrame({"source_id": src, "target_id": dst, **columns})


def test_bulk_loads_every_spec_with_its_extra_columns_as_properties(g):
    chained = g.type_filter("Person")
    result = chained.add_connections_bulk(
        [
            spec("KNOWS", pairs([1, 2], [2, 3], weight=[0.5, None], since=[2020, 2021])),
            spec("LIVES_IN", pairs([1], ["osl"]), target="City"),
            spec("KNOWS", pairs([1], [9])),  # a later spec of the same name replaces the count
        ]
    )
    assert result == {"KNOWS": 0, "LIVES_IN": 1}
    assert edges(chained) == {
        ("ann", "KNOWS", "bob"): {"weight": 0.5, "since": 2020},
        ("bob", "KNOWS", "cid"): {"since": 2021},
        ("ann", "LIVES_IN", "Oslo"): {},
    }
    assert chained.explain() == "No query operations recorded"
    assert chained.get_report_history() == g.get_report_history(), "bulk loads push no report"


def test_bulk_loads_leave_texts_without_utf8_form_missing(g):
    data = pairs(["osl", "\ud800"], ["rom", "osl"], note=["n\ud800", "ok"])
    assert g.add_connections_bulk([spec("ROAD", data, "City", "City")]) == {"ROAD": 1}
    assert edges(g, "City") == {("Oslo", "ROAD", "Rome"): {}}


def test_bulk_reload_updates_the_existing_connections(g):
    data = pairs([1, 2], [2, 3], w=[1, 2])
    assert g.add_connections_bulk([spec("KNOWS", data)]) == {"KNOWS": 2}
    assert g.add_connections_bulk([spec("KNOWS", data)]) == {"KNOWS": 2}
    assert g.graph_info()["edge_count"] == 2


def test_from_source_leaves_out_specs_with_unloaded_types(g):
    specs = [spec("KNOWS", pairs([1], [2])), spec("HAUNTS", pairs([1], [2]), target="Ghost")]
    assert g.add_connections_from_source(specs) == {"KNOWS": 1}
    assert KnowledgeGraph().add_connections_from_source(specs) == {}
    assert g.add_connections_internal(specs[:1], False) == {"KNOWS": 1}
    assert g.add_connections_internal(specs[1:], True) == {}


@pytest.mark.parametrize(
    "missing, exception, message",
    [
        ("source_type", KeyError, "Missing 'source_type' in connection spec"),
        ("target_type", KeyError, "Missing 'target_type' in connection spec"),
        ("connection_name", KeyError, "Missing 'connection_name' in connection spec"),
        ("data", KeyError, "Missing 'data' in connection spec"),
    ],
)
def test_incomplete_specs_are_refused_even_when_filtered_out(missing, exception, message):
    incomplete = spec("KNOWS", pairs([1], [2]))
    del incomplete[missing]
    for load in (KnowledgeGraph().add_connections_bulk, KnowledgeGraph().add_connections_from_source):
        with pytest.raises(exception) as error:
            load([incomplete])
        assert error.value.args[0] == f"connections[0]: {message}"


@pytest.mark.parametrize("column", ["source_id", "target_id"])
def test_spec_without_an_id_column(g, column):
    data = pairs([1], [2], w=[1]).drop(columns=[column])
    with pytest.raises(ValueError) as error:
        g.add_connections_bulk([spec("KNOWS", data)])
    rest = ", ".join(data.columns)
    assert str(error.value) == (
        f"connections[0]: Connection spec for 'KNOWS' missing required '{column}' column. "
        f"Available: [{rest}]"
    )


@pytest.mark.parametrize(
    "call",
    [
        lambda g: g.add_connections_bulk({"a": 1}),
        lambda g: g.add_connections_bulk([("KNOWS",)]),
        lambda g: g.add_connections_bulk([{**spec("KNOWS", pairs([1], [2])), "source_type": 1}]),
        lambda g: g.add_connections_internal([], 1),
    ],
    ids=["not-a-list", "item-not-a-dict", "type-not-a-str", "flag-not-a-bool"],
)
def test_bulk_arguments_of_the_wrong_kind(g, call):
    with pytest.raises(TypeError):
        call(g)


def test_bulk_empty_list_resets_selection(g):
    chained = g.type_filter("Person")
    assert chained.add_connections_bulk([]) == {}
    assert chained.explain() == "No query operations recorded"
