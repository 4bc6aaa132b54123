"""Saving a graph with KnowledgeGraph.save(path) and reading it back with
tamblewick.load(path): round trips, the record's bytes, slot reuse after a
load, and every refusal of a damaged or unsuitable file."""
import contextlib
import errno
import gzip
import math
import os
import pathlib
import signal
import struct
import subprocess
import sys
import time
import zlib

import pandas as pd
import pytest

import tamblewick
from call_tracking import tracking_calls_of
from os_error_checks import assert_os_error
from tamblewick import KnowledgeGraph

# ---- the record, byte by byte -------------------------------------------


def u8(v):
    return struct.pack("<B", v)


def u32(v):
    return struct.pack("<I", v)


def u64(v):
    return struct.pack("<Q", v)


def text(s):
    data = s.encode() if isinstance(s, str) else s
    return u64(len(data)) + data


def int_value(v):
    return u32(1) + struct.pack("<q", v)


def str_value(s):
    return u32(3) + text(s)


def date_value(s):
    return u32(5) + text(s)


def props(*pairs):
    return u64(len(pairs)) + b"".join(text(k) + v for k, v in pairs)


def node(i, node_type="T", properties=props()):
    return int_value(i) + str_value(f"n{i}") + text(node_type) + properties


def edge(source, target, connection_type="R", properties=props()):
    return u8(1) + u32(source) + u32(target) + text(connection_type) + properties


VACANT_EDGE = u8(0)


def record(nodes=(), vacant=(), edges=(), edge_kind=1, schema=u8(0), version=1, library="0.4.21"):
    return (
        u64(len(nodes)) + b"".join(nodes)
        + u64(len(vacant)) + b"".join(u32(v) for v in vacant)
        + u32(edge_kind)
        + u64(len(edges)) + b"".join(edges)
        + schema
        + u64(0) * 4
        + u32(version) + text(library)
    )


EMPTY_RECORD = record()
GZIP_HEADER = bytes.fromhex("1f8b08000000000000ff")


def write(path, data):
    path.write_bytes(data)
    return str(path)


def load_bytes(tmp_path, data):
    return tamblewick.load(write(tmp_path / "graph.bin", data))


def load_error(tmp_path, data):
    with pytest.raises(OSError) as info:
        load_bytes(tmp_path, data)
    return str(info.value)


def saved_record(graph, tmp_path, name="saved.bin"):
    path = tmp_path / name
    graph.save(str(path))
    return gzip.decompress(path.read_bytes())


# ---- round trips ---------------------------------------------------------

SCHEMA = {
    "nodes": {"Person": {"required": ["name"], "optional": ["age"], "types": {"age": "Integer"}}},
    "connections": {
        "KNOWS": {
            "source": "Person",
            "target": "Person",
            "cardinality": "many-to-many",
            "required_properties": ["since"],
            "property_types": {"since": "int"},
        },
        "LIKES": {"source": "Person", "target": "Person"},
    },
}


@pytest.fixture
def people():
    """Four Persons with a property of every value kind, connections with a
    property, a schema, a property index and a composite index."""
    g = KnowledgeGraph()
    frame = pd.DataFrame(
        {
            "pid": [1, 2, 3, 4],
            "name": ["Ann", "Zoë 🐍", "", None],
            "age": [30, -7, 2**62, 0],
            "score": [1.5, float("nan"), float("-inf"), -0.0],
            "active": [True, False, True, False],
            "born": pd.to_datetime(["1990-01-31", "2000-02-29", "1970-01-01", "0001-01-01"], format="ISO8601"),
        }
    )
    g.add_nodes(frame, "Person", "pid", "name", column_types={"pid": "uniqueid", "born": "date"})
    knows = pd.DataFrame({"source_id": [1, 2, 3], "target_id": [2, 3, 1], "since": [2001, 2002, 2003]})
    g.add_connections_bulk(
        [{"source_type": "Person", "target_type": "Person", "connection_name": "KNOWS", "data": knows}]
    )
    g.define_schema(SCHEMA)
    g.create_index("Person", "age")
    g.create_composite_index("Person", ["name", "active"])
    return g


def float_bits(x):
    return struct.pack("<d", x)


def nodes_of(g):
    """Every node as a comparable tuple; floats by their bits (NaN, -0.0)."""
    rows = g.type_filter("Person").get_nodes()
    return [
        tuple((k, float_bits(v) if isinstance(v, float) else v) for k, v in sorted(row.items()))
        for row in rows
    ]


def test_round_trip_keeps_data_schema_indexes_and_metadata(people, tmp_path):
    path = str(tmp_path / "people.bin")
    people.save(path)
    back = tamblewick.load(path)

    assert nodes_of(back) == nodes_of(people)
    assert back.type_filter("Person").indices() == people.type_filter("Person").indices()
    assert back.type_filter("Person").get_connections() == people.type_filter("Person").get_connections()
    assert back.get_schema_definition() == people.get_schema_definition()
    assert sorted(back.get_schema().splitlines()) == sorted(people.get_schema().splitlines())
    assert back.has_index("Person", "age") and back.has_composite_index("Person", ["name", "active"])
    assert back.index_stats("Person", "age") == people.index_stats("Person", "age")
    found = back.type_filter("Person").filter({"age": -7})
    assert found.get_titles() == people.type_filter("Person").filter({"age": -7}).get_titles()
    assert found.node_count() == 1
    info = back.graph_info()
    assert info == people.graph_info()
    assert (info["format_version"], info["library_version"]) == (1, "0.4.21")


def test_loaded_graph_starts_fresh(people, tmp_path):
    path = str(tmp_path / "people.bin")
    people.type_filter("Person").save(path)
    back = tamblewick.load(path)
    assert back.explain() == "No query operations recorded"
    assert back.get_report_history() == []
    assert back.get_operation_index() == 0
    assert getattr(back, "last_mutation_stats", None) is None
    assert back.indices() == []


def test_saved_file_is_one_gzip_member_with_the_fixed_header(tmp_path):
    path = tmp_path / "empty.bin"
    KnowledgeGraph().save(str(path))
    data = path.read_bytes()
    assert data[:10] == GZIP_HEADER
    assert gzip.decompress(data) == EMPTY_RECORD
    assert len(EMPTY_RECORD) == 79
    assert struct.unpack("<II", data[-8:]) == (zlib.crc32(EMPTY_RECORD), 79)


def test_worked_node_and_edge_bytes_appear_in_the_record(tmp_path):
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [7, 8], "t": ["A", "B"]}), "T", "id", "t", column_types={"id": "uniqueid"})
    g.add_connections(pd.DataFrame({"s": [7], "d": [8]}), "R", "T", "s", "T", "d")
    data = saved_record(g, tmp_path)
    first_node = u32(0) + u32(7) + u32(3) + text("A") + text("T") + u64(0)
    assert data.startswith(u64(2) + first_node)
    assert u32(1) + u64(1) + bytes.fromhex("01 00000000 01000000") + text("R") + u64(0) in data


def test_raw_record_loads_like_the_gzip_file(people, tmp_path):
    data = saved_record(people, tmp_path)
    assert nodes_of(load_bytes(tmp_path, data)) == nodes_of(people)


END = None


def gzip_members(data, *cuts):
    """`data` compressed as one gzip member per piece between the cuts (a
    negative cut counts from the end, END is the end), as concatenated or
    parallel gzip writes it."""
    bounds = [0, *(len(data) if c is END else c % len(data) for c in cuts), len(data)]
    return b"".join(gzip.compress(data[a:b], mtime=0) for a, b in zip(bounds, bounds[1:]))


@pytest.mark.parametrize(
    "cuts",
    [
        pytest.param((3,), id="inside-the-node-count"),
        pytest.param((8,), id="after-the-node-count"),
        pytest.param((40,), id="inside-the-first-node"),
        pytest.param((-1,), id="before-the-last-byte"),
        pytest.param((0,), id="empty-first-member"),
        pytest.param((END,), id="empty-last-member"),
        pytest.param((1, 2), id="three-members-one-byte-apart"),
        pytest.param((5, 5), id="empty-middle-member"),
        pytest.param((100, -20), id="three-members"),
    ],
)
def test_save_in_several_gzip_members_loads_as_one_stream(people, tmp_path, cuts):
    data = saved_record(people, tmp_path)
    back = load_bytes(tmp_path, gzip_members(data, *cuts))
    assert nodes_of(back) == nodes_of(people)
    assert back.type_filter("Person").get_connections() == people.type_filter("Person").get_connections()
    assert back.get_schema_definition() == people.get_schema_definition()


def test_vacant_node_slots_survive_and_are_reused_highest_first(tmp_path):
    data = record(nodes=[node(0), node(2), node(4)], vacant=[1, 3], edges=[edge(0, 4), VACANT_EDGE, edge(4, 2)])
    g = load_bytes(tmp_path, data)
    assert g.type_filter("T").indices() == [0, 2, 4]
    assert g.graph_info()["node_tombstones"] == 2
    again = saved_record(g, tmp_path)
    assert again == data
    g.add_nodes(pd.DataFrame({"id": [10, 11, 12]}), "T", "id")
    assert [g.type_filter("T").filter({"id": i}).indices() for i in (10, 11, 12)] == [[3], [1], [5]]


def test_vacant_slots_above_the_highest_node_are_not_written(tmp_path):
    data = record(nodes=[node(0), node(1)], vacant=[2, 3])
    g = load_bytes(tmp_path, data)
    assert saved_record(g, tmp_path) == record(nodes=[node(0), node(1)])
    g.add_nodes(pd.DataFrame({"id": [9]}), "T", "id")
    assert g.type_filter("T").filter({"id": 9}).indices() == [3]


def test_repeated_property_keeps_the_later_value(tmp_path):
    data = record(nodes=[node(0, properties=props(("x", int_value(1)), ("x", int_value(2))))])
    assert load_bytes(tmp_path, data).type_filter("T").get_nodes()[0]["x"] == 2


@pytest.mark.parametrize("date", ["+10000-01-01", "-0001-12-31", "0000-01-01", "9999-12-31"])
def test_dates_beyond_four_digit_years_round_trip(tmp_path, date):
    data = record(nodes=[node(0, properties=props(("d", date_value(date))))])
    g = load_bytes(tmp_path, data)
    assert g.type_filter("T").get_nodes()[0]["d"] == date
    assert saved_record(g, tmp_path) == data


@pytest.mark.parametrize("version, loads", [(0, True), (1, True), (2, False)])
def test_format_version_check(tmp_path, version, loads):
    data = record(version=version, library="9.9.9")
    if not loads:
        assert load_error(tmp_path, data) == (
            "File was saved with format version 2 (library 9.9.9), but this library only supports "
            "up to version 1. Upgrade tamblewick to load this file."
        )
        return
    g = load_bytes(tmp_path, data)
    assert (g.graph_info()["format_version"], g.graph_info()["library_version"]) == (version, "9.9.9")
    # Saving stamps the file with this library's version; the graph it only
    # reads keeps the version it was loaded with.
    shared = g.type_filter("T")
    g.save(str(tmp_path / "again.bin"))
    assert (g.graph_info()["format_version"], g.graph_info()["library_version"]) == (version, "9.9.9")
    assert shared.graph_info()["library_version"] == "9.9.9"
    again = tamblewick.load(str(tmp_path / "again.bin")).graph_info()
    assert (again["format_version"], again["library_version"]) == (1, "0.4.21")


# ---- refusals of damaged files ---------------------------------------------

SHORT = "io error: failed to fill whole buffer"
AFTER_THE_LAST_MEMBER = "io error: trailing data after the last gzip member"
AFTER_THE_GRAPH = "io error: trailing data after the saved graph"
GOOD_GZIP = gzip.compress(EMPTY_RECORD, mtime=0)


def replace_last(data, old, new):
    at = data.rindex(old)
    return data[:at] + new + data[at + len(old):]


def with_node_type(raw):
    return record(nodes=[int_value(0) + str_value("a") + text(raw) + props()])


def with_date(date):
    return record(nodes=[node(0, properties=props(("d", date_value(date))))])


@pytest.mark.parametrize(
    "data, message",
    [
        (b"", SHORT),
        (b"\x1f", SHORT),
        (EMPTY_RECORD[:-1], SHORT),
        (record(nodes=[node(0)])[:40], SHORT),
        (u64(1) + u32(3) + u64(2**40) + b"abc", SHORT),
        (GOOD_GZIP[:-4], SHORT),
        (GOOD_GZIP[:15], SHORT),
        (with_node_type(b"\xff"), "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"),
        (with_node_type(b"a\xe2\x82\x28"), "string is not valid utf8: invalid utf-8 sequence of 2 bytes from index 1"),
        (with_node_type(b"\xf0\x9f\x98("), "string is not valid utf8: invalid utf-8 sequence of 3 bytes from index 0"),
        (with_node_type(b"ab\xe2\x82"), "string is not valid utf8: incomplete utf-8 byte sequence from index 2"),
        (record(nodes=[node(0, properties=props(("b", u32(4) + u8(2))))]),
         "invalid u8 while decoding bool, expected 0 or 1, found 2"),
        (record(schema=u8(2)), "tag for enum is not valid, found 2"),
        (record(edges=[u8(3)]), "tag for enum is not valid, found 3"),
        (record(schema=u8(1) + u64(0) + u64(1) + text("K") + text("A") + text("B") + u8(9)),
         "tag for enum is not valid, found 9"),
        (record(nodes=[u32(7) + node(0)]), "invalid value: integer `7`, expected variant index 0 <= i < 7"),
        (record(edge_kind=2), "invalid value: integer `2`, expected variant index 0 <= i < 2"),
        (record(edge_kind=0), "graph edge property mismatch, expected Directed, found Undirected"),
        (record(nodes=[node(0)], vacant=[2, 2]), "invalid value: node hole `2` is not allowed."),
        (record(nodes=[node(0)], vacant=[2]), "invalid value: node hole `2` is not allowed."),
        (record(nodes=[node(0), node(1)], vacant=[1, 0]), "invalid value: node hole `0` is not allowed."),
        (record(nodes=[node(0), node(1)], edges=[edge(0, 2)]),
         "invalid value: node index `2` does not exist in graph with node bound 2"),
        (record(nodes=[node(0), node(2)], vacant=[1], edges=[edge(1, 2)]),
         "invalid value: node index `1` is a vacant node slot"),
        (with_date("2023-02-29"), "no possible date and time matching input"),
        (with_date("2023-13-01"), "input is out of range"),
        (with_date("+" + "9" * 40 + "-01-01"), "input is out of range"),
        (with_date("2023-01"), "premature end of input"),
        (with_date("2023/01/01"), "input contains invalid characters"),
        (with_date("2023-01-011"), "trailing input"),
        (GZIP_HEADER[:2] + b"\x07" + GOOD_GZIP[3:], "io error: invalid gzip header"),
        (GOOD_GZIP[:10] + b"\xff" * 20, "io error: corrupt deflate stream"),
        (GOOD_GZIP[:-8] + u32(zlib.crc32(EMPTY_RECORD) ^ 1) + GOOD_GZIP[-4:],
         "io error: corrupt gzip stream does not have a matching checksum"),
        (GOOD_GZIP + b"not a second member", AFTER_THE_LAST_MEMBER),
        (GOOD_GZIP + b"\x00" * 8, AFTER_THE_LAST_MEMBER),
        (GOOD_GZIP + b"\x1f", AFTER_THE_LAST_MEMBER),
        (GOOD_GZIP + b"\x1f\x8c" + GOOD_GZIP[2:], AFTER_THE_LAST_MEMBER),
        (gzip_members(EMPTY_RECORD, 30) + b"junk", AFTER_THE_LAST_MEMBER),
        (GOOD_GZIP + b"\x1f\x8b", SHORT),
        (GOOD_GZIP + gzip.compress(b"", mtime=0)[:-1], SHORT),
        (GOOD_GZIP + GZIP_HEADER[:2] + b"\x07" + GOOD_GZIP[3:], "io error: invalid gzip header"),
        (GOOD_GZIP + GOOD_GZIP[:10] + b"\xff" * 20, "io error: corrupt deflate stream"),
        (EMPTY_RECORD + b"\x07junk", AFTER_THE_GRAPH),
        (gzip.compress(EMPTY_RECORD + b"junk", mtime=0), AFTER_THE_GRAPH),
        (GOOD_GZIP + gzip.compress(b"\x00", mtime=0), AFTER_THE_GRAPH),
        (GOOD_GZIP + GOOD_GZIP, AFTER_THE_GRAPH),
        (gzip_members(EMPTY_RECORD + EMPTY_RECORD, 79, 100), AFTER_THE_GRAPH),
    ],
)
def test_damaged_files_are_refused_with_their_message(tmp_path, data, message):
    assert load_error(tmp_path, data) == message


def test_refusals_wait_until_the_graph_element_is_read_whole(tmp_path):
    # A node hole and an out-of-range edge, but the data ends inside the graph.
    data = record(nodes=[node(0)], vacant=[5], edges=[edge(0, 9)])
    assert load_error(tmp_path, data[:-100]) == SHORT


# ---- paths and the file system ---------------------------------------------


@pytest.mark.parametrize("call", [lambda p: KnowledgeGraph().save(p), tamblewick.load])
def test_path_must_be_a_str(tmp_path, call):
    with pytest.raises(TypeError) as info:
        call(pathlib.Path(tmp_path / "x.bin"))
    assert str(info.value) == "argument 'path': 'PosixPath' object cannot be converted to 'str'"


OS_FAILURES = [
    ("missing.bin", FileNotFoundError, errno.ENOENT, "No such file or directory (os error 2)"),
    ("missing/x.bin", FileNotFoundError, errno.ENOENT, "No such file or directory (os error 2)"),
    ("", IsADirectoryError, errno.EISDIR, "Is a directory (os error 21)"),
    ("file/x.bin", NotADirectoryError, errno.ENOTDIR, "Not a directory (os error 20)"),
]


@pytest.mark.parametrize(("name", "kind", "number", "text"), OS_FAILURES)
def test_load_failures_are_the_matching_os_error(tmp_path, name, kind, number, text):
    (tmp_path / "file").write_bytes(b"x")
    path = os.path.join(str(tmp_path), name)
    with pytest.raises(OSError) as info:
        tamblewick.load(path)
    assert_os_error(info.value, kind, number, path, text)


@pytest.mark.parametrize(("name", "kind", "number", "text"), OS_FAILURES[1:])
def test_save_failures_are_the_matching_os_error(tmp_path, name, kind, number, text):
    (tmp_path / "file").write_bytes(b"x")
    path = os.path.join(str(tmp_path), name)
    with pytest.raises(OSError) as info:
        KnowledgeGraph().save(path)
    assert_os_error(info.value, kind, number, path, text)
    assert sorted(os.listdir(tmp_path)) == ["file"]


def test_failed_save_changes_nothing_and_leaves_no_file(tmp_path):
    g = load_bytes(tmp_path, record(version=0, library="0.1"))
    shared = g.type_filter("T")
    path = str(tmp_path / "missing" / "x.bin")
    with pytest.raises(OSError) as info:
        g.save(path)
    assert_os_error(info.value, FileNotFoundError, errno.ENOENT, path,
                    "No such file or directory (os error 2)")
    assert (g.graph_info()["format_version"], g.graph_info()["library_version"]) == (0, "0.1")
    assert shared.graph_info()["library_version"] == "0.1"
    with pytest.raises(OSError) as info:
        g.save(str(tmp_path))
    assert_os_error(info.value, IsADirectoryError, errno.EISDIR, tmp_path,
                    "Is a directory (os error 21)")


def test_save_through_a_symlink_replaces_its_target_and_keeps_the_link(people, tmp_path):
    target = tmp_path / "real" / "g.bin"
    target.parent.mkdir()
    target.write_bytes(b"old")
    link = tmp_path / "link.bin"
    link.symlink_to(os.path.join("real", "g.bin"))
    people.save(str(link))
    assert os.readlink(link) == os.path.join("real", "g.bin")
    assert nodes_of(tamblewick.load(str(target))) == nodes_of(people)
    assert sorted(os.listdir(tmp_path)) == ["link.bin", "real"]
    assert os.listdir(target.parent) == ["g.bin"]


def test_save_refuses_a_fifo_and_leaves_it(tmp_path):
    path = tmp_path / "pipe"
    os.mkfifo(path)
    with pytest.raises(OSError) as info:
        KnowledgeGraph().save(str(path))
    assert_os_error(info.value, OSError, errno.EINVAL, path,
                    "Refusing to replace what is not a regular file")
    assert path.is_fifo()
    assert os.listdir(tmp_path) == ["pipe"]


@contextlib.contextmanager
def alarms_every(seconds, handler):
    """SIGALRM every `seconds`, handled by `handler`, while the block runs."""
    before = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, seconds, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, before)


@contextlib.contextmanager
def fifo_writer(fifo, source, fallback):
    """A process that writes the bytes of `source` into `fifo` once told to,
    or after `fallback` seconds untold, so that a load that misses its cue
    ends all the same; yields `go`, which tells it. A thread could not
    write: the load holds the interpreter lock."""
    code = ("import select, sys; select.select([sys.stdin], [], [], float(sys.argv[3])); "
            "open(sys.argv[1], 'wb').write(open(sys.argv[2], 'rb').read())")
    writer = subprocess.Popen([sys.executable, "-c", code, str(fifo), str(source), str(fallback)],
                              stdin=subprocess.PIPE)

    def go():
        # Safe from a signal handler: one byte into an empty pipe never blocks.
        writer.stdin.write(b"x")
        writer.stdin.flush()

    try:
        yield go
    finally:
        writer.kill()
        writer.wait()
        writer.stdin.close()


def test_a_load_waiting_on_a_fifo_goes_on_after_signal_handlers_that_return(people, tmp_path):
    saved, fifo = tmp_path / "g.bin", tmp_path / "pipe"
    people.save(str(saved))
    os.mkfifo(fifo)
    handled = []
    # The file comes only once handlers have run and returned inside the
    # load's wait, however late a busy machine starts the load.
    with fifo_writer(fifo, saved, 30.0) as go, tracking_calls_of("load") as load:

        def handler(signum, frame):
            if load.runs_inside(frame):
                handled.append(1)
                if len(handled) == 3:
                    go()

        with alarms_every(0.02, handler):
            loaded = tamblewick.load(str(fifo))
    assert len(handled) >= 3
    assert nodes_of(loaded) == nodes_of(people)


class Alarm(Exception):
    pass


def test_a_signal_handler_that_raises_ends_a_load_waiting_on_a_fifo(tmp_path):
    empty, fifo = tmp_path / "empty", tmp_path / "pipe"
    empty.write_bytes(b"")
    os.mkfifo(fifo)
    raised = []
    # The writer, never told to go, only ends a wait that the handler failed
    # to end, far later than a busy machine can hold up the handler.
    started = time.monotonic()
    with fifo_writer(fifo, empty, 30.0), tracking_calls_of("load") as load:

        def stop(signum, frame):
            if load.runs_inside(frame):
                signal.setitimer(signal.ITIMER_REAL, 0)
                raised.append(Alarm("stop"))
                raise raised[-1]

        with alarms_every(0.05, stop):
            with pytest.raises(Alarm) as info:
                tamblewick.load(str(fifo))
    assert [info.value] == raised
    assert time.monotonic() - started < 10.0


def test_save_replaces_a_file_whole(people, tmp_path):
    path = tmp_path / "g.bin"
    path.write_bytes(b"old content that is longer than nothing")
    KnowledgeGraph().save(str(path))
    assert gzip.decompress(path.read_bytes()) == EMPTY_RECORD
    people.save(str(path))
    assert nodes_of(tamblewick.load(str(path))) == nodes_of(people)
    assert sorted(os.listdir(tmp_path)) == ["g.bin"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write read-only files")
def test_read_only_target_is_refused_and_kept(tmp_path):
    path = tmp_path / "g.bin"
    path.write_bytes(b"old")
    path.chmod(0o444)
    with pytest.raises(OSError) as info:
        KnowledgeGraph().save(str(path))
    assert_os_error(info.value, PermissionError, errno.EACCES, path,
                    "Permission denied (os error 13)")
    assert path.read_bytes() == b"old"


# ---- lengths beyond the data: memory and Ctrl-C ------------------------------
#
# A record announces the length of each text before its bytes. The files below
# announce a long text and then deliver far fewer bytes, made of zeros that
# deflate about a thousandfold: a small file that inflates to hundreds of
# megabytes. Loading one must take no more memory than the bytes that arrive
# (a text the record cannot keep takes none) and must stop at Ctrl-C while it
# inflates. Each load runs in a child process, which measures its own peak
# resident size and, outside the sanitizer build, limits its address space so
# that a regression fails there rather than exhausting the machine. Ctrl-C
# comes and the load's time is measured on the child's CPU clock, which a
# busy machine leaves as it is (cpu_clock.py).

MiB = 1 << 20
UNDER_SANITIZER = "asan" in os.environ.get("LD_PRELOAD", "")


def zeros_deflated(prefix, zero_mib):
    """A gzip member header, the raw record bytes `prefix`, then `zero_mib`
    MiB of zeros, deflated in self-contained blocks of one MiB each (so one
    compressed block, repeated, makes any length), and no end: the data
    stops inside whatever the prefix began."""
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = deflater.compress(prefix) + deflater.flush(zlib.Z_FULL_FLUSH)
    block = deflater.compress(bytes(MiB)) + deflater.flush(zlib.Z_FULL_FLUSH)
    assert deflater.compress(bytes(MiB)) + deflater.flush(zlib.Z_FULL_FLUSH) == block
    return GZIP_HEADER + head + block * zero_mib


def first_node_id_text(length):
    """The start of a save record whose first node's id is a string value of
    `length` bytes."""
    return u64(1) + u32(3) + u64(length)


def first_node_type(length):
    """The start of a save record whose first node's type name is `length`
    bytes long."""
    return u64(1) + int_value(0) + str_value("a") + u64(length)


LOAD_IN_CHILD = """
import contextlib, resource, sys
import tamblewick
from cpu_clock import cpu_time, ctrl_c_after

path, limit_mib, alarm = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
if limit_mib:
    resource.setrlimit(resource.RLIMIT_AS, (limit_mib << 20, limit_mib << 20))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = cpu_time()
try:
    with ctrl_c_after(alarm) if alarm else contextlib.nullcontext():
        tamblewick.load(path)
    outcome = "loaded"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
except (OSError, MemoryError, RuntimeError) as error:
    outcome = type(error).__name__ + ": " + str(error)
elapsed = cpu_time() - start
print(outcome)
print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) >> 10)
print(elapsed)
"""

# A process's peak resident size starts from its parent's when it is
# spawned, so the loading process is started from a small one in between
# rather than straight from the test runner.
SPAWN_SMALL = "import subprocess, sys; sys.exit(subprocess.run([sys.executable] + sys.argv[1:]).returncode)"


def load_in_child(path, alarm=0.0, limit_mib=3072):
    """(outcome, peak resident growth in MiB, CPU seconds) of loading `path`
    in a child process limited to `limit_mib` MiB of address space; `alarm`:
    CPU seconds into the load at which Ctrl-C comes."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    limit = 0 if UNDER_SANITIZER else limit_mib
    result = subprocess.run(
        [sys.executable, "-c", SPAWN_SMALL, "-c", LOAD_IN_CHILD, str(path), str(limit), str(alarm)],
        capture_output=True, text=True, env=env, timeout=300,
    )
    assert result.returncode == 0, result.stderr
    outcome, growth, elapsed = result.stdout.splitlines()
    return outcome, int(growth), float(elapsed)


def test_a_string_value_too_long_to_keep_is_read_past_in_constant_memory(tmp_path):
    # 2^40 bytes announced, 256 MiB there: no string value holds that much,
    # so none of it is kept; the data ending first is still the error.
    path = tmp_path / "crafted.bin"
    path.write_bytes(zeros_deflated(first_node_id_text(2**40), 256))
    assert path.stat().st_size < MiB // 2
    outcome, growth, _ = load_in_child(path)
    assert outcome == "OSError: " + SHORT
    assert growth < 32


@pytest.mark.skipif(UNDER_SANITIZER, reason="the sanitizer's shadow and quarantine inflate the peak")
@pytest.mark.parametrize(
    ("prefix", "most_mib"),
    [
        (first_node_id_text(2**31), 170),
        (first_node_type(2**40), 170),
        (first_node_id_text(130 * MiB), 1.3 * 130),
    ],
    ids=["string_value", "node_type", "whole_string_value"],
)
def test_a_long_text_holds_each_arrived_byte_once(tmp_path, prefix, most_mib):
    # 130 MiB arrive of a text that announced far more: the peak stays near
    # 130 MiB. Growing one string as the bytes come would, past 120 MiB,
    # copy it into a block twice as large and hold both. A string value
    # whose bytes all arrive is poured from its pieces into the value
    # itself: copying a text gathered whole into a value would hold both.
    path = tmp_path / "crafted.bin"
    path.write_bytes(zeros_deflated(prefix, 130))
    outcome, growth, _ = load_in_child(path)
    assert outcome == "OSError: " + SHORT
    assert 100 < growth < most_mib


@pytest.mark.parametrize(
    ("prefix", "zero_mib", "alarm"),
    [(first_node_id_text(2**40), 16 * 1024, 0.3), (first_node_id_text(2**31), 1536, 0.1)],
    ids=["read_past", "kept"],
)
def test_ctrl_c_stops_a_load_while_it_inflates(tmp_path, prefix, zero_mib, alarm):
    # 16 GiB of zeros take seconds to inflate, the kept 1.5 GiB about one.
    path = tmp_path / "crafted.bin"
    path.write_bytes(zeros_deflated(prefix, zero_mib))
    outcome, _, elapsed = load_in_child(path, alarm=alarm)
    assert outcome == "KeyboardInterrupt"
    assert elapsed < alarm + 0.5


def test_long_texts_round_trip(tmp_path):
    # Texts past the reader's window, past its direct limit and across
    # several of its pieces, including its largest; every piece boundary
    # falls inside a two-byte character.
    texts = [lead + "é" * (size // 2) for lead, size in (("a", 70_000), ("b", 3 * MiB), ("c", 70 * MiB))]
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(len(texts)), "t": texts}), "T", "id", "t")
    path = str(tmp_path / "long.bin")
    g.save(path)
    loaded = tamblewick.load(path)
    assert [row["title"] for row in loaded.type_filter("T").get_nodes()] == texts
