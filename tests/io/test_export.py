"""export and export_string: the four formats byte for byte, the exported
node set, file names, errors, and every output read back by a real reader."""

import csv
import errno
import io
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import networkx as nx
import pandas as pd
import pytest

import tamblewick
from os_error_checks import assert_os_error

REPLACEMENT = "\ufffd"


@pytest.fixture
def graph():
    """Persons Ann (1), Bob (2), Cid (3) and the city Oslo (10), node indices
    0 to 3. Properties: age (Bob has none) and score (Cid's is infinite).
    Connections, in loading order: KNOWS Ann->Bob (since 2010), Ann->Cid
    (since 2020), Cid->Ann (no since); LIVES_IN Bob->Oslo.
    """
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3],
                "name": ["Ann", "Bob", "Cid"],
                "age": pd.array([30, None, 25], dtype="Int64"),
                "score": [1.5, 2.0, float("inf")],
            }
        ),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"cid": [10], "name": ["Oslo"]}), "City", "cid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3], "t": [2, 3, 1], "since": pd.array([2010, 2020, None], "Int64")}),
        "KNOWS",
        "Person",
        "s",
        "Person",
        "t",
        columns=["since"],
    )
    g.add_connections(pd.DataFrame({"s": [2], "t": [10]}), "LIVES_IN", "Person", "s", "City", "t")
    return g


def titled(titles, node_type="Item"):
    """A graph of nodes titled `titles`, ids 0.., each connected to the next."""
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": range(len(titles)), "title": pd.Series(titles, dtype=object)}),
        node_type,
        "id",
        "title",
    )
    if len(titles) > 1:
        ids = list(range(len(titles)))
        g.add_connections(
            pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), "NEXT", node_type, "s", node_type, "t"
        )
    return g


def read_csv_pair(tmp_path, stem="g"):
    def rows(name):
        with open(tmp_path / name, newline="", encoding="utf-8") as f:
            return list(csv.reader(f))

    return rows(f"{stem}_nodes.csv"), rows(f"{stem}_edges.csv")


def export_text(g, fmt, tmp_path, **kwargs):
    """The text export() writes, read back as bytes decoded from UTF-8."""
    path = tmp_path / f"out.{fmt}"
    g.export(str(path), format=fmt, **kwargs)
    return path.read_bytes().decode("utf-8")


# ---------------------------------------------------------------------------
# Exact texts

GRAPHML_HEADER = """\
<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns"
         xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
         xsi:schemaLocation="http://graphml.graphdrawing.org/xmlns
         http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd">
  <key id="node_type" for="node" attr.name="type" attr.type="string"/>
  <key id="node_title" for="node" attr.name="title" attr.type="string"/>
  <key id="node_id" for="node" attr.name="id" attr.type="string"/>
  <key id="node_properties" for="node" attr.name="properties" attr.type="string"/>
  <key id="edge_type" for="edge" attr.name="connection_type" attr.type="string"/>
  <key id="edge_properties" for="edge" attr.name="properties" attr.type="string"/>
  <graph id="G" edgedefault="directed">
"""

GEXF_HEADER = """\
<?xml version="1.0" encoding="UTF-8"?>
<gexf xmlns="http://www.gexf.net/1.2draft"
      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
      xsi:schemaLocation="http://www.gexf.net/1.2draft http://www.gexf.net/1.2draft/gexf.xsd"
      version="1.2">
  <meta>
    <creator>tamblewick</creator>
    <description>Exported from KnowledgeGraph</description>
  </meta>
  <graph mode="static" defaultedgetype="directed">
    <attributes class="node">
      <attribute id="0" title="type" type="string"/>
      <attribute id="1" title="title" type="string"/>
    </attributes>
    <attributes class="edge">
      <attribute id="0" title="connection_type" type="string"/>
    </attributes>
"""

D3_TEXT = """\
{
  "nodes": [
    {"id":1,"type":"Person","title":"Ann","age":30,"score":1.5},
    {"id":2,"type":"Person","title":"Bob","score":2},
    {"id":3,"type":"Person","title":"Cid","age":25,"score":null},
    {"id":10,"type":"City","title":"Oslo"}
  ],
  "links": [
    {"source":0,"target":2,"type":"KNOWS","since":2020},
    {"source":0,"target":1,"type":"KNOWS","since":2010},
    {"source":1,"target":3,"type":"LIVES_IN"},
    {"source":2,"target":0,"type":"KNOWS"}
  ]
}"""

GRAPHML_TEXT = GRAPHML_HEADER + """\
    <node id="n0">
      <data key="node_type">Person</data>
      <data key="node_title">Ann</data>
      <data key="node_id">1</data>
      <data key="node_properties">{&quot;age&quot;:30,&quot;score&quot;:1.5}</data>
    </node>
    <node id="n1">
      <data key="node_type">Person</data>
      <data key="node_title">Bob</data>
      <data key="node_id">2</data>
      <data key="node_properties">{&quot;score&quot;:2}</data>
    </node>
    <node id="n2">
      <data key="node_type">Person</data>
      <data key="node_title">Cid</data>
      <data key="node_id">3</data>
      <data key="node_properties">{&quot;age&quot;:25,&quot;score&quot;:null}</data>
    </node>
    <node id="n3">
      <data key="node_type">City</data>
      <data key="node_title">Oslo</data>
      <data key="node_id">10</data>
    </node>
    <edge id="e0" source="n0" target="n2">
      <data key="edge_type">KNOWS</data>
      <data key="edge_properties">{&quot;since&quot;:2020}</data>
    </edge>
    <edge id="e1" source="n0" target="n1">
      <data key="edge_type">KNOWS</data>
      <data key="edge_properties">{&quot;since&quot;:2010}</data>
    </edge>
    <edge id="e2" source="n1" target="n3">
      <data key="edge_type">LIVES_IN</data>
    </edge>
    <edge id="e3" source="n2" target="n0">
      <data key="edge_type">KNOWS</data>
    </edge>
  </graph>
</graphml>
"""


def gexf_node(index, node_type, title):
    return f"""\
      <node id="{index}" label="{title}">
        <attvalues>
          <attvalue for="0" value="{node_type}"/>
          <attvalue for="1" value="{title}"/>
        </attvalues>
      </node>
"""


def gexf_edge(number, source, target, connection_type):
    return f"""\
      <edge id="{number}" source="{source}" target="{target}">
        <attvalues>
          <attvalue for="0" value="{connection_type}"/>
        </attvalues>
      </edge>
"""


GEXF_TEXT = (
    GEXF_HEADER
    + "    <nodes>\n"
    + gexf_node(0, "Person", "Ann")
    + gexf_node(1, "Person", "Bob")
    + gexf_node(2, "Person", "Cid")
    + gexf_node(3, "City", "Oslo")
    + "    </nodes>\n    <edges>\n"
    + gexf_edge(0, 0, 2, "KNOWS")
    + gexf_edge(1, 0, 1, "KNOWS")
    + gexf_edge(2, 1, 3, "LIVES_IN")
    + gexf_edge(3, 2, 0, "KNOWS")
    + "    </edges>\n  </graph>\n</gexf>\n"
)

CSV_NODES = "id,type,title\n0,Person,Ann\n1,Person,Bob\n2,Person,Cid\n3,City,Oslo\n"
CSV_EDGES = "source,target,type\n0,2,KNOWS\n0,1,KNOWS\n1,3,LIVES_IN\n2,0,KNOWS\n"


def test_graphml_header_is_788_bytes():
    assert len(GRAPHML_HEADER.encode()) == 788


@pytest.mark.parametrize(
    "fmt, expected",
    [("d3", D3_TEXT), ("json", D3_TEXT), ("graphml", GRAPHML_TEXT), ("gexf", GEXF_TEXT)],
)
def test_exact_texts(graph, tmp_path, fmt, expected):
    assert graph.export_string(fmt) == expected
    assert export_text(graph, fmt, tmp_path) == expected


def test_exact_csv_tables(graph, tmp_path):
    graph.export(str(tmp_path / "g.csv"))
    assert (tmp_path / "g_nodes.csv").read_bytes() == CSV_NODES.encode()
    assert (tmp_path / "g_edges.csv").read_bytes() == CSV_EDGES.encode()
    assert sorted(os.listdir(tmp_path)) == ["g_edges.csv", "g_nodes.csv"]


EMPTY = {
    "d3": '{\n  "nodes": [\n    \n  ],\n  "links": [\n    \n  ]\n}',
    "graphml": GRAPHML_HEADER + "  </graph>\n</graphml>\n",
    "gexf": GEXF_HEADER + "    <nodes>\n    </nodes>\n    <edges>\n    </edges>\n  </graph>\n</gexf>\n",
}


@pytest.mark.parametrize("fmt", sorted(EMPTY))
def test_empty_node_list_texts(graph, fmt):
    # An untouched selection lists no node: selection_only=True exports nothing.
    assert graph.export_string(fmt, selection_only=True) == EMPTY[fmt]
    assert tamblewick.KnowledgeGraph().export_string(fmt) == EMPTY[fmt]


def test_empty_csv_tables(graph, tmp_path):
    graph.export(str(tmp_path / "g.csv"), selection_only=True)
    assert read_csv_pair(tmp_path) == ([["id", "type", "title"]], [["source", "target", "type"]])
    assert (tmp_path / "g_nodes.csv").read_text() == "id,type,title\n"


# ---------------------------------------------------------------------------
# Value texts


def test_value_texts_in_every_format(tmp_path):
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "id": ["a", "b"],
                "title": [2.0, None],
                "when": pd.to_datetime(["2024-01-31", None]),
                "big": [1e21, -0.0],
                "small": [1e-7, float("-inf")],
                "flag": pd.array([True, None], dtype="boolean"),
            }
        ),
        "T",
        "id",
        "title",
    )
    assert g.export_string("d3").splitlines()[2:4] == [
        '    {"id":"a","type":"T","title":2,"when":"2024-01-31","big":1000000000000000000000,'
        '"small":0.0000001,"flag":true},',
        '    {"id":"b","type":"T","title":null,"big":-0,"small":null}',
    ]
    graphml = g.export_string("graphml")
    assert (
        '      <data key="node_title">2</data>\n'
        '      <data key="node_id">a</data>\n'
        '      <data key="node_properties">{&quot;when&quot;:&quot;2024-01-31&quot;,'
        "&quot;big&quot;:1000000000000000000000,&quot;small&quot;:0.0000001,"
        "&quot;flag&quot;:true}</data>\n"
    ) in graphml
    assert '      <data key="node_title"></data>\n' in graphml
    assert '<node id="1" label="">' in g.export_string("gexf")
    assert '<attvalue for="1" value=""/>' in g.export_string("gexf")
    g.export(str(tmp_path / "v.csv"))
    assert (tmp_path / "v_nodes.csv").read_text() == "id,type,title\n0,T,2\n1,T,\n"


# ---------------------------------------------------------------------------
# Formats and file names


@pytest.mark.parametrize(
    "name, fmt, written",
    [
        ("g.json", None, "d3"),
        ("g.graphml", None, "graphml"),
        ("g.gexf", None, "gexf"),
        ("g.JSON", None, "graphml"),
        ("g.xml", None, "graphml"),
        ("g", None, "graphml"),
        ("x.csv", "graphml", "graphml"),
        ("x.graphml", "json", "d3"),
    ],
)
def test_format_from_argument_or_path(graph, tmp_path, name, fmt, written):
    graph.export(str(tmp_path / name), format=fmt)
    assert (tmp_path / name).read_text() == graph.export_string(written)
    assert os.listdir(tmp_path) == [name]


@pytest.mark.parametrize(
    "path, fmt, nodes_file, edges_file",
    [
        ("g.csv", None, "g_nodes.csv", "g_edges.csv"),
        ("out.csv.d/x.csv", None, "out.csv.d/x_nodes.csv", "out.csv.d/x_edges.csv"),
        ("data.txt", "csv", "data_nodes.csv", "data_edges.csv"),
        ("data", "csv", "data_nodes.csv", "data_edges.csv"),
    ],
)
def test_csv_file_names(graph, tmp_path, path, fmt, nodes_file, edges_file):
    (tmp_path / "out.csv.d").mkdir()
    graph.export(str(tmp_path / path), format=fmt)
    assert (tmp_path / nodes_file).read_text() == CSV_NODES
    assert (tmp_path / edges_file).read_text() == CSV_EDGES
    assert not (tmp_path / path).exists()


# ---------------------------------------------------------------------------
# Errors


def test_unknown_formats(graph, tmp_path):
    with pytest.raises(ValueError) as err:
        graph.export(str(tmp_path / "g.graphml"), format="GraphML")
    assert str(err.value) == "Unknown export format: 'GraphML'. Supported: graphml, gexf, d3, json, csv"
    with pytest.raises(ValueError) as err:
        graph.export_string("csv")
    assert str(err.value) == "Unknown export format: 'csv'. Supported: graphml, gexf, d3, json"
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda g: g.export(5), "path"),
        (lambda g: g.export(b"g.json"), "path"),
        (lambda g: g.export("g.json", format=1), "format"),
        (lambda g: g.export("g.json", selection_only="yes"), "selection_only"),
        (lambda g: g.export_string(None), "format"),
        (lambda g: g.export_string("d3", selection_only=1), "selection_only"),
    ],
)
def test_wrong_argument_types(graph, call, name):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        call(graph)


def test_unwritable_paths(graph, tmp_path):
    missing = tmp_path / "missing" / "g.graphml"
    with pytest.raises(OSError) as err:
        graph.export(str(missing))
    assert_os_error(err.value, FileNotFoundError, errno.ENOENT, missing,
                    "No such file or directory (os error 2)")
    (tmp_path / "d.json").mkdir()
    with pytest.raises(OSError) as err:
        graph.export(str(tmp_path / "d.json"))
    assert_os_error(err.value, IsADirectoryError, errno.EISDIR, tmp_path / "d.json",
                    "Is a directory (os error 21)")


NOT_REGULAR = [
    ("fifo", os.mkfifo, OSError, errno.EINVAL, "Refusing to replace what is not a regular file"),
    ("dir", os.mkdir, IsADirectoryError, errno.EISDIR, "Is a directory (os error 21)"),
]


@pytest.mark.parametrize(("make", "kind", "number", "text"),
                         [case[1:] for case in NOT_REGULAR], ids=[c[0] for c in NOT_REGULAR])
@pytest.mark.parametrize("through_link", [False, True], ids=["direct", "symlink"])
def test_what_is_not_a_regular_file_is_refused_and_kept(graph, tmp_path, make, kind, number,
                                                        text, through_link):
    thing = tmp_path / "thing"
    make(thing)
    path = thing
    if through_link:
        path = tmp_path / "g.graphml"
        path.symlink_to("thing")
    with pytest.raises(OSError) as err:
        graph.export(str(path), format="graphml")
    assert_os_error(err.value, kind, number, path, text)
    assert (thing.is_fifo(), thing.is_dir()) == (make is os.mkfifo, make is os.mkdir)
    assert sorted(os.listdir(tmp_path)) == sorted({"thing", path.name})


@pytest.mark.parametrize("link_text", ["out/g.json", "{tmp}/out/g.json", "out/chain.json"])
def test_export_through_a_symlink_writes_its_target(graph, tmp_path, link_text):
    (tmp_path / "out").mkdir()
    target = tmp_path / "out" / "g.json"
    target.write_text("old")
    (tmp_path / "out" / "chain.json").symlink_to("g.json")
    link = tmp_path / "link.json"
    link.symlink_to(link_text.format(tmp=tmp_path))
    graph.export(str(link))
    assert os.readlink(link) == link_text.format(tmp=tmp_path)
    assert json.loads(target.read_text()) == json.loads(graph.export_string("d3"))
    assert target.is_file() and not target.is_symlink()
    assert sorted(os.listdir(tmp_path / "out")) == ["chain.json", "g.json"]


def test_export_through_a_dangling_symlink_creates_its_target(graph, tmp_path):
    link = tmp_path / "link.json"
    link.symlink_to("new.json")
    graph.export(str(link))
    assert link.is_symlink()
    assert (tmp_path / "new.json").read_text() == graph.export_string("d3")


def test_a_symlink_loop_is_refused(graph, tmp_path):
    loop = tmp_path / "loop.json"
    loop.symlink_to("loop.json")
    with pytest.raises(OSError) as err:
        graph.export(str(loop))
    assert_os_error(err.value, OSError, errno.ELOOP, loop,
                    "Too many levels of symbolic links (os error 40)")
    assert os.listdir(tmp_path) == ["loop.json"]


@pytest.mark.parametrize("failing", ["a_nodes.csv", "a_edges.csv"])
@pytest.mark.parametrize("old_pair", [False, True], ids=["no_pair", "old_pair"])
def test_csv_export_replaces_both_tables_or_neither(graph, tmp_path, failing, old_pair):
    names = ["a_nodes.csv", "a_edges.csv"]
    if old_pair:
        for name in names:
            if name != failing:
                (tmp_path / name).write_text("old " + name)
    os.mkfifo(tmp_path / failing)
    with pytest.raises(OSError) as err:
        graph.export(str(tmp_path / "a.csv"))
    assert err.value.filename == str(tmp_path / failing)
    kept = {name: (tmp_path / name).read_text() for name in names
            if name != failing and (tmp_path / name).exists()}
    other = names[1 - names.index(failing)]
    assert kept == ({other: "old " + other} if old_pair else {})
    assert sorted(os.listdir(tmp_path)) == sorted({failing} | set(kept))
    os.remove(tmp_path / failing)
    graph.export(str(tmp_path / "a.csv"))
    assert (tmp_path / "a_nodes.csv").read_text() == CSV_NODES
    assert (tmp_path / "a_edges.csv").read_text() == CSV_EDGES


# Two names that lead to one file: the edge table would be written over the
# node table. (name, how it is made in `tmp_path`, whether the node table
# exists beforehand.)
def symlink_edges_to_nodes(d):
    (d / "g_edges.csv").symlink_to("g_nodes.csv")


def absolute_symlink_edges_to_nodes(d):
    (d / "g_edges.csv").symlink_to(d / "g_nodes.csv")


def symlink_through_a_directory_link(d):
    (d / "here").symlink_to(".")
    (d / "g_edges.csv").symlink_to("here/g_nodes.csv")


def symlink_nodes_to_edges(d):
    (d / "g_edges.csv").write_text("old edges")
    (d / "g_nodes.csv").unlink()
    (d / "g_nodes.csv").symlink_to("g_edges.csv")


def hard_link_edges_to_nodes(d):
    os.link(d / "g_nodes.csv", d / "g_edges.csv")


def both_symlinks_to_one_file(d):
    (d / "g_nodes.csv").rename(d / "table.csv")
    (d / "g_nodes.csv").symlink_to("table.csv")
    (d / "g_edges.csv").symlink_to("table.csv")


def symlink_edges_to_missing_nodes(d):
    (d / "g_nodes.csv").unlink()
    (d / "g_edges.csv").symlink_to("g_nodes.csv")


def both_dangling_symlinks_to_one_name(d):
    (d / "g_nodes.csv").unlink()
    (d / "g_nodes.csv").symlink_to("table.csv")
    (d / "g_edges.csv").symlink_to("./table.csv")


ONE_FILE = [
    symlink_edges_to_nodes,
    absolute_symlink_edges_to_nodes,
    symlink_through_a_directory_link,
    symlink_nodes_to_edges,
    hard_link_edges_to_nodes,
    both_symlinks_to_one_file,
    symlink_edges_to_missing_nodes,
    both_dangling_symlinks_to_one_name,
]


def snapshot(directory):
    """Every entry with its link text or its bytes and inode."""
    entries = {}
    for name in sorted(os.listdir(directory)):
        path = directory / name
        if path.is_symlink():
            entries[name] = ("link", os.readlink(path))
        else:
            entries[name] = ("file", path.read_bytes(), path.stat().st_ino)
    return entries


@pytest.mark.parametrize("make", ONE_FILE, ids=[make.__name__ for make in ONE_FILE])
def test_csv_tables_that_are_one_file_are_refused_before_writing(graph, tmp_path, make):
    (tmp_path / "g_nodes.csv").write_text("old nodes")
    make(tmp_path)
    before = snapshot(tmp_path)
    with pytest.raises(OSError) as err:
        graph.export(str(tmp_path / "g.csv"), format="csv")
    nodes, edges = tmp_path / "g_nodes.csv", tmp_path / "g_edges.csv"
    text = (f"Refusing to write the edge table over the node table: it is the same file as "
            f"'{nodes}'")
    assert_os_error(err.value, OSError, errno.EINVAL, edges, text)
    assert str(nodes) in str(err.value) and str(edges) in str(err.value)
    # Nothing written, no temporary left, the old node table untouched.
    assert snapshot(tmp_path) == before


def test_csv_tables_through_distinct_links_are_written(graph, tmp_path):
    (tmp_path / "nodes.txt").write_text("old nodes")
    (tmp_path / "g_nodes.csv").symlink_to("nodes.txt")
    (tmp_path / "g_edges.csv").symlink_to("edges.txt")
    graph.export(str(tmp_path / "g.csv"))
    assert (tmp_path / "nodes.txt").read_text() == CSV_NODES
    assert (tmp_path / "edges.txt").read_text() == CSV_EDGES
    assert (tmp_path / "g_nodes.csv").is_symlink() and (tmp_path / "g_edges.csv").is_symlink()


FAILING_WRITE = """
import resource, signal, sys
import pandas as pd
import tamblewick
g = tamblewick.KnowledgeGraph()
g.add_nodes(pd.DataFrame({"id": range(5000), "t": ["x" * 50] * 5000}), "T", "id", "t")
# Writes past 4 KiB fail with EFBIG instead of killing the process.
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
try:
    g.export(sys.argv[1])
except OSError as error:
    print(error)
"""


def test_failed_write_keeps_the_previous_file(tmp_path):
    target = tmp_path / "g.graphml"
    target.write_text("previous export")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run(
        [sys.executable, "-c", FAILING_WRITE, str(target)],
        capture_output=True, text=True, env=env, check=True,
    )
    assert "File too large" in result.stdout
    assert target.read_text() == "previous export"
    assert os.listdir(tmp_path) == ["g.graphml"]


# ---------------------------------------------------------------------------
# The exported node set


def node_titles(g, **kwargs):
    return [node["title"] for node in json.loads(g.export_string("d3", **kwargs))["nodes"]]


ALL = ["Ann", "Bob", "Cid", "Oslo"]


@pytest.mark.parametrize(
    "step, selection_only, expected",
    [
        (lambda g: g, None, ALL),
        (lambda g: g, True, []),
        (lambda g: g, False, ALL),
        (lambda g: g.type_filter("Person").filter({"age": 99}), None, ALL),
        (lambda g: g.type_filter("Person").filter({"age": 99}), True, []),
        (lambda g: g.type_filter("Person").filter({"age": 99}), False, ALL),
        (lambda g: g.type_filter("Person"), None, ["Ann", "Bob", "Cid"]),
        (lambda g: g.type_filter("City"), False, ALL),
    ],
)
def test_selection_only_rules(graph, step, selection_only, expected):
    assert node_titles(step(graph), selection_only=selection_only) == expected


def test_selection_writes_only_connections_between_its_nodes(graph, tmp_path):
    people = graph.type_filter("Person").filter({"id": {"in": [1, 2]}})
    data = json.loads(people.export_string("d3"))
    assert [n["title"] for n in data["nodes"]] == ["Ann", "Bob"]
    assert data["links"] == [{"source": 0, "target": 1, "type": "KNOWS", "since": 2010}]
    assert '<edge id="e0" source="n0" target="n1">' in people.export_string("graphml")
    people.export(str(tmp_path / "p.csv"))
    assert read_csv_pair(tmp_path, "p")[1] == [["source", "target", "type"], ["0", "1", "KNOWS"]]


def test_node_reached_from_two_parents_is_written_once(graph, tmp_path):
    reached = graph.type_filter("Person").traverse("KNOWS", direction="incoming")
    listed = [t for group in reached.get_titles().values() for t in group]
    assert listed.count("Ann") == 2
    first_listings = list(dict.fromkeys(listed))
    assert node_titles(reached) == first_listings
    for fmt, read in (("graphml", nx.read_graphml), ("gexf", nx.read_gexf)):
        path = tmp_path / f"r.{fmt}"
        reached.export(str(path))
        text = path.read_text()
        assert text.count('id="n0"' if fmt == "graphml" else '<node id="0"') == 1
        g = read(path)
        assert g.number_of_nodes() == 2
        # Ann -> Cid and Cid -> Ann, each written once.
        assert g.number_of_edges() == 2


# ---------------------------------------------------------------------------
# Member names in D3 JSON


def no_duplicate_keys(pairs):
    keys = [k for k, _ in pairs]
    assert len(keys) == len(set(keys)), keys
    return dict(pairs)


def test_d3_properties_never_shadow_fixed_members():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {"pid": [1, 2], "name": ["A", "B"], "id": [7, 8], "type": ["x", "y"],
             "title": ["t", "u"], "ID": [5, 6], "Title": ["T", "U"]}
        ),
        "N",
        "pid",
        "name",
    )
    g.add_connections(
        pd.DataFrame({"s": [1], "t": [2], "type": ["k"], "source": [9], "target": [9], "w": [3]}),
        "E",
        "N",
        "s",
        "N",
        "t",
        columns=["type", "source", "target", "w"],
    )
    text = g.export_string("d3")
    assert '{"id":1,"type":"N","title":"A","ID":5,"Title":"T"}' in text
    assert '{"source":0,"target":1,"type":"E","w":3}' in text
    data = json.loads(text, object_pairs_hook=no_duplicate_keys)
    assert data["nodes"][1]["id"] == 2 and data["links"][0]["type"] == "E"
    # GraphML keeps every property inside its JSON object text.
    node = nx.read_graphml(io.BytesIO(g.export_string("graphml").encode()))
    assert json.loads(node.nodes["n0"]["properties"]) == {
        "id": 7, "type": "x", "title": "t", "ID": 5, "Title": "T"
    }


# ---------------------------------------------------------------------------
# Awkward characters: exact texts, and every reader gets the values back

AWKWARD = [
    'say "hi"',
    "Tom & Jerry <3",
    "it's",
    "two\nlines",
    "tab\there",
    "comma, inside",
    "cr\ronly",
    "Zoë 東京 😀",
    "bell\x07 and \x1b",
    "non\ufffechar\uffff",
    "back\\slash",
]


def xml_safe(text):
    """What an XML export holds for `text`: forbidden characters replaced."""
    return "".join(
        REPLACEMENT if (ord(c) < 0x20 and c not in "\t\n\r") or c in "\ufffe\uffff" else c
        for c in text
    )


def test_awkward_titles_exact_fragments(tmp_path):
    g = titled(AWKWARD[:2] + AWKWARD[6:7] + AWKWARD[8:9])
    assert '"title":"say \\"hi\\""' in g.export_string("d3")
    assert '"title":"cr\\u000donly"' in g.export_string("d3")
    assert '"title":"bell\\u0007 and \\u001b"' in g.export_string("d3")
    graphml = g.export_string("graphml")
    assert "<data key=\"node_title\">say &quot;hi&quot;</data>" in graphml
    assert "<data key=\"node_title\">Tom &amp; Jerry &lt;3</data>" in graphml
    assert f"<data key=\"node_title\">bell{REPLACEMENT} and {REPLACEMENT}</data>" in graphml
    assert 'label="Tom &amp; Jerry &lt;3"' in g.export_string("gexf")
    g.export(str(tmp_path / "a.csv"))
    assert (tmp_path / "a_nodes.csv").read_bytes().decode() == (
        'id,type,title\n0,Item,"say ""hi"""\n1,Item,Tom & Jerry <3\n2,Item,"cr\ronly"\n'
        "3,Item,bell\x07 and \x1b\n"
    )


def test_awkward_titles_read_back(tmp_path):
    g = titled(AWKWARD, node_type="Odd, \"type\" & <more>")
    n = len(AWKWARD)

    data = json.loads(g.export_string("d3"))
    assert [node["title"] for node in data["nodes"]] == AWKWARD
    assert len(data["links"]) == n - 1

    g.export(str(tmp_path / "a.graphml"))
    root = ET.parse(tmp_path / "a.graphml").getroot()
    assert len(root.findall(".//{http://graphml.graphdrawing.org/xmlns}node")) == n
    read = nx.read_graphml(tmp_path / "a.graphml")
    assert (read.number_of_nodes(), read.number_of_edges()) == (n, n - 1)
    assert [read.nodes[f"n{i}"]["title"] for i in range(n)] == [xml_safe(t) for t in AWKWARD]
    assert read.nodes["n0"]["type"] == 'Odd, "type" & <more>'

    g.export(str(tmp_path / "a.gexf"))
    read = nx.read_gexf(tmp_path / "a.gexf")
    assert (read.number_of_nodes(), read.number_of_edges()) == (n, n - 1)
    assert [read.nodes[str(i)]["label"] for i in range(n)] == [xml_safe(t) for t in AWKWARD]
    assert [read.nodes[str(i)]["title"] for i in range(n)] == [xml_safe(t) for t in AWKWARD]
    assert read.edges["0", "1"]["connection_type"] == "NEXT"

    g.export(str(tmp_path / "a.csv"))
    nodes, edges = read_csv_pair(tmp_path, "a")
    assert [row[2] for row in nodes[1:]] == AWKWARD
    assert {row[1] for row in nodes[1:]} == {'Odd, "type" & <more>'}
    assert len(edges) == n


# ---------------------------------------------------------------------------
# Tab, line feed and carriage return in XML: a reader turns raw ones into
# blanks in an attribute value and a carriage return into a line feed in
# element content, so the exports write those as character references.


def everywhere(text, properties=True):
    """Two nodes of type `text`, the first with id and title `text`, the
    second with id and title "b", and a connection of type `text` from the
    first to the second. With `properties`, the first node and the connection
    hold the property `text` = `text`."""
    g = tamblewick.KnowledgeGraph()
    columns = {"id": [text, "b"], "title": [text, "b"]}
    if properties:
        columns[text] = [text, None]
    g.add_nodes(pd.DataFrame(columns, dtype=object), text, "id", "title")
    link = pd.DataFrame({"s": [text], "t": ["b"], text: [text]})
    g.add_connections(link, text, text, "s", text, "t", columns=[text] if properties else [])
    return g


GRAPHML_NS = {"g": "http://graphml.graphdrawing.org/xmlns"}
GEXF_NS = {"g": "http://www.gexf.net/1.2draft"}


def graphml_data(owner, key):
    return lambda root: root.find(f".//g:{owner}/g:data[@key='{key}']", GRAPHML_NS).text


def graphml_properties(owner):
    return lambda root: json.loads(graphml_data(owner, f"{owner}_properties")(root))


def gexf_attribute(path, name):
    return lambda root: root.find(f".//g:{path}", GEXF_NS).get(name)


def gexf_attvalue(owner, number):
    return gexf_attribute(f"{owner}/g:attvalues/g:attvalue[@for='{number}']", "value")


def same(text):
    return text


def as_property(text):
    return {text: text}


# (format, read with xml.etree from the root, read with networkx from its
# graph, what both give back for a text), one per place. GEXF holds no node id
# and no properties.
XML_PLACES = [
    pytest.param("graphml", graphml_data("node", "node_id"), lambda g: g.nodes["n0"]["id"], same,
                 id="graphml-id"),
    pytest.param("graphml", graphml_data("node", "node_title"),
                 lambda g: g.nodes["n0"]["title"], same, id="graphml-title"),
    pytest.param("graphml", graphml_data("node", "node_type"), lambda g: g.nodes["n0"]["type"],
                 same, id="graphml-node_type"),
    pytest.param("graphml", graphml_data("edge", "edge_type"),
                 lambda g: g.edges["n0", "n1"]["connection_type"], same,
                 id="graphml-connection_type"),
    pytest.param("graphml", graphml_properties("node"),
                 lambda g: json.loads(g.nodes["n0"]["properties"]), as_property,
                 id="graphml-node_property"),
    pytest.param("graphml", graphml_properties("edge"),
                 lambda g: json.loads(g.edges["n0", "n1"]["properties"]), as_property,
                 id="graphml-connection_property"),
    pytest.param("gexf", gexf_attribute("node[@id='0']", "label"),
                 lambda g: g.nodes["0"]["label"], same, id="gexf-label"),
    pytest.param("gexf", gexf_attvalue("node[@id='0']", 1),
                 lambda g: g.nodes["0"]["title"], same, id="gexf-title"),
    pytest.param("gexf", gexf_attvalue("node[@id='0']", 0),
                 lambda g: g.nodes["0"]["type"], same, id="gexf-node_type"),
    pytest.param("gexf", gexf_attvalue("edge", 0),
                 lambda g: g.edges["0", "1"]["connection_type"], same,
                 id="gexf-connection_type"),
]

WHITESPACE_TEXTS = [
    pytest.param("tab\there", id="tab"),
    pytest.param("two\nlines", id="lf"),
    pytest.param("cr\ronly", id="cr"),
    pytest.param("crlf\r\nend", id="crlf"),
    pytest.param("\r\n\t \n\r", id="only_whitespace"),
    pytest.param("\t<a & b>\r\n\"q\" 'y'\n\r&amp;\t", id="mixed_with_escapes"),
    pytest.param("plain & <text> \"q\" 'y'", id="no_whitespace"),
]


@pytest.mark.parametrize("text", WHITESPACE_TEXTS)
@pytest.mark.parametrize("fmt, read_tree, read_networkx, expected", XML_PLACES)
def test_xml_exports_read_back_every_text_exactly(tmp_path, text, fmt, read_tree, read_networkx,
                                                  expected):
    path = tmp_path / f"g.{fmt}"
    everywhere(text).export(str(path))
    assert read_tree(ET.parse(path).getroot()) == expected(text)
    read = nx.read_graphml if fmt == "graphml" else nx.read_gexf
    assert read_networkx(read(path)) == expected(text)


def graphml_document(escaped):
    """The GraphML text of everywhere(text, properties=False)."""
    return GRAPHML_HEADER + f"""\
    <node id="n0">
      <data key="node_type">{escaped}</data>
      <data key="node_title">{escaped}</data>
      <data key="node_id">{escaped}</data>
    </node>
    <node id="n1">
      <data key="node_type">{escaped}</data>
      <data key="node_title">b</data>
      <data key="node_id">b</data>
    </node>
    <edge id="e0" source="n0" target="n1">
      <data key="edge_type">{escaped}</data>
    </edge>
  </graph>
</graphml>
"""


def gexf_document(escaped):
    """The GEXF text of everywhere(text, properties=False)."""
    return (
        GEXF_HEADER
        + "    <nodes>\n"
        + gexf_node(0, escaped, escaped)
        + gexf_node(1, escaped, "b")
        + "    </nodes>\n    <edges>\n"
        + gexf_edge(0, 0, 1, escaped)
        + "    </edges>\n  </graph>\n</gexf>\n"
    )


# (text, as written in GraphML element content, as written in a GEXF
# attribute value). The texts without tab, line feed or carriage return are
# written as they always were.
XML_FORMS = [
    pytest.param("plain", "plain", "plain", id="plain"),
    pytest.param("Tom & Jerry <3> \"hi\" it's",
                 "Tom &amp; Jerry &lt;3&gt; &quot;hi&quot; it&apos;s",
                 "Tom &amp; Jerry &lt;3&gt; &quot;hi&quot; it&apos;s", id="escapes"),
    pytest.param("Zoë 東京 😀 \x7f", "Zoë 東京 😀 \x7f", "Zoë 東京 😀 \x7f",
                 id="non_ascii"),
    # Controls XML 1.0 does not allow at all.
    pytest.param("nul\x00 bell\x07 \x0b\x0c \x0e\x1f",
                 f"nul{REPLACEMENT} bell{REPLACEMENT} {REPLACEMENT * 2} {REPLACEMENT * 2}",
                 f"nul{REPLACEMENT} bell{REPLACEMENT} {REPLACEMENT * 2} {REPLACEMENT * 2}",
                 id="forbidden_controls"),
    pytest.param("tab\there", "tab\there", "tab&#9;here", id="tab"),
    pytest.param("two\nlines", "two\nlines", "two&#10;lines", id="lf"),
    pytest.param("cr\ronly", "cr&#13;only", "cr&#13;only", id="cr"),
    pytest.param("crlf\r\nend", "crlf&#13;\nend", "crlf&#13;&#10;end", id="crlf"),
    pytest.param("\t<\r\n&\n'\t", "\t&lt;&#13;\n&amp;\n&apos;\t",
                 "&#9;&lt;&#13;&#10;&amp;&#10;&apos;&#9;", id="mixed_with_escapes"),
]


@pytest.mark.parametrize("text, in_content, in_attribute", XML_FORMS)
def test_xml_exports_exact_texts(text, in_content, in_attribute):
    g = everywhere(text, properties=False)
    assert g.export_string("graphml") == graphml_document(in_content)
    assert g.export_string("gexf") == gexf_document(in_attribute)


# ---------------------------------------------------------------------------
# U+FFFE and U+FFFF, which XML cannot hold, in GraphML's property JSON: written
# as JSON escapes, so that every name and value reads back as it was.


def linked_with_properties(properties):
    """Nodes 1 and 2 of type T, and a connection E from 1 to 2; node 1 and the
    connection hold `properties`."""
    g = tamblewick.KnowledgeGraph()
    names = ", ".join(f"`{name}`: $p{i}" for i, name in enumerate(properties))
    params = {f"p{i}": value for i, value in enumerate(properties.values())}
    g.cypher(f"CREATE (a:T {{id: 1, {names}}})-[:E {{{names}}}]->(b:T {{id: 2}})",
             params=params)
    return g


# (properties, the edge's properties JSON as the GraphML element holds it)
NONCHARACTER_PROPERTIES = [
    pytest.param({"\ufffe": 1, "\uffff": 2}, '{"\\ufffe":1,"\\uffff":2}', id="names"),
    pytest.param({"v": "a\ufffeb\uffff"}, '{"v":"a\\ufffeb\\uffff"}', id="values"),
    pytest.param({"\ufffd": "\ufffe", "\ufffe": "\ufffd"},
                 '{"\ufffd":"\\ufffe","\\ufffe":"\ufffd"}', id="beside_the_replacement"),
    pytest.param({"k\uffff <&>'": 'x\ufffe\x01\r\n\t\\ "q"', "f": 1.5},
                 '{"k\\uffff <&>\'":"x\\ufffe\\u0001\\u000d\\n\\u0009\\\\ \\"q\\"",'
                 '"f":1.5}', id="with_other_escapes"),
]


@pytest.mark.parametrize("properties, edge_json", NONCHARACTER_PROPERTIES)
def test_graphml_property_json_keeps_noncharacters(tmp_path, properties, edge_json):
    path = tmp_path / "g.graphml"
    linked_with_properties(properties).export(str(path))
    root = ET.parse(path).getroot()
    assert graphml_data("edge", "edge_properties")(root) == edge_json
    # CREATE keeps the id among the node's properties too.
    assert graphml_properties("node")(root) == {"id": 1, **properties}
    assert graphml_properties("edge")(root) == properties


# ---------------------------------------------------------------------------
# Real readers on the fixture


def test_networkx_reads_graphml(graph, tmp_path):
    graph.export(str(tmp_path / "g.graphml"))
    g = nx.read_graphml(tmp_path / "g.graphml")
    assert isinstance(g, nx.DiGraph)
    assert dict(g.nodes(data=True))["n0"] == {
        "type": "Person", "title": "Ann", "id": "1", "properties": '{"age":30,"score":1.5}'
    }
    assert g.nodes["n3"] == {"type": "City", "title": "Oslo", "id": "10"}
    assert sorted(g.edges(data="connection_type")) == [
        ("n0", "n1", "KNOWS"), ("n0", "n2", "KNOWS"), ("n1", "n3", "LIVES_IN"), ("n2", "n0", "KNOWS")
    ]
    assert json.loads(g.edges["n0", "n2"]["properties"]) == {"since": 2020}


def test_networkx_reads_gexf(graph, tmp_path):
    graph.export(str(tmp_path / "g.gexf"))
    g = nx.read_gexf(tmp_path / "g.gexf")
    assert g.is_directed()
    assert dict(g.nodes(data=True)) == {
        "0": {"label": "Ann", "type": "Person", "title": "Ann"},
        "1": {"label": "Bob", "type": "Person", "title": "Bob"},
        "2": {"label": "Cid", "type": "Person", "title": "Cid"},
        "3": {"label": "Oslo", "type": "City", "title": "Oslo"},
    }
    assert sorted((u, v, d["connection_type"], d["id"]) for u, v, d in g.edges(data=True)) == [
        ("0", "1", "KNOWS", "1"), ("0", "2", "KNOWS", "0"), ("1", "3", "LIVES_IN", "2"),
        ("2", "0", "KNOWS", "3"),
    ]
