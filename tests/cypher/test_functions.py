"""cypher(): scalar functions: text, number and conversion functions, and
the functions of nodes, edges and paths."""

import json

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import INF, NAN, same, single


pytestmark = pytest.mark.graph("people_and_robot")


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("toUpper('abc')", "ABC"),
        ("TOUPPER('abc')", "ABC"),
        ("toUpperCase('abc')", "ABC"),
        ("toUpper('straße')", "STRASSE"),
        ("toUpper('ﬁx ǆ')", "FIX Ǆ"),
        ("toLower('ΟΔΟΣ')", "οδος"),
        ("tolowercase('ÀÉÎ')", "àéî"),
        ("toLower('İ')", "i̇"),
        ("toUpper(5)", None),
        ("toLower(null)", None),
        ("size('abc')", 3),
        ("size('héllo')", 5),
        ("size('日本😀')", 3),
        ("size('')", 0),
        ("size([1, 2, 3])", 3),
        ("size([])", 0),
        ("size(['a, b', 'c'])", 2),
        ("size(5)", None),
        ("size(null)", None),
        ("length('abc')", 3),
        ("length('ÿé')", 2),
        ("length([1, 2])", 2),
        ("length(5)", None),
        ("toString(3)", "3"),
        ("toString(3.0)", "3.0"),
        ("toString(true)", "true"),
        ("toString(null)", "null"),
        ("toString('ω')", "ω"),
        ("toInteger('42')", 42),
        ("toInteger('+42')", 42),
        ("toInteger(' 42')", None),
        ("toInteger('4.2')", None),
        ("toInteger('٤٢')", None),
        ("toInteger(4.9)", 4),
        ("toInteger(-4.9)", -4),
        ("toInteger(true)", 1),
        ("toInteger(toFloat('1e300'))", 2**63 - 1),
        ("toInteger(toFloat('-1e300'))", -(2**63)),
        ("toInteger(toFloat('nan'))", 0),
        ("toInt('7')", 7),
        ("toFloat('1e3')", 1000.0),
        ("toFloat(' 1')", None),
        ("toFloat(true)", None),
        ("toFloat(2)", 2.0),
        ("toFloat('３.５')", None),
        ("toFloat('-inf')", -INF),
        ("toFloat('NaN')", NAN),
        ("coalesce(null, 3, 1 / 0)", 3),
        ("coalesce(null, 'ü')", "ü"),
        ("coalesce()", None),
        ("coalesce(null)", None),
        ("id(5)", None),
        ("type(5)", None),
        ("labels('x')", None),
        ("nodes(null)", None),
        ("rels(1)", None),
    ],
)
def test_scalar_function_values(graph, expression, expected):
    assert same(single(graph, f"RETURN {expression} AS v"), expected)


def test_case_mapping_of_a_final_sigma_and_of_a_node_value(graph):
    # A capital sigma at the end of a word lowers to the final form.
    assert single(graph, "RETURN toLower('ΣΊΣΥΦΟΣ ΣΑ') AS v") == "σίσυφος σα"
    rows = graph.cypher("MATCH (n:Person {name: 'Émile'}) RETURN toUpper(n.name) AS u, size(n) AS s")
    assert rows == [{"u": "ÉMILE", "s": 5}]


def test_node_edge_and_path_functions(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'})-[r:KNOWS]->(m {name: 'Bob'}) RETURN id(n) AS i, "
        "type(r) AS t, labels(n) AS l, labels(r) AS lr, id(r) AS ir, type(n) AS tn, "
        "id(n.id) AS inid, length(n) AS ln"
    )
    assert rows == [
        {"i": 1, "t": "KNOWS", "l": ["Person"], "lr": None, "ir": None, "tn": None,
         "inid": None, "ln": 3}]


def test_variable_length_paths_list_every_node_and_hop(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Ann'})-[r:KNOWS*2]->(b) RETURN b.name AS b, nodes(r) AS n, "
        "relationships(r) AS r, rels(r) AS r2, length(r) AS hops"
    )
    person = lambda pid, name: {"id": pid, "title": name, "type": "Person"}  # noqa: E731
    assert rows == [
        {"b": "Dee", "n": [person(1, "Ann"), person(3, "Cid"), person(4, "Dee")],
         "r": ["KNOWS", "KNOWS"], "r2": ["KNOWS", "KNOWS"], "hops": 2},
        {"b": "Cid", "n": [person(1, "Ann"), person(2, "Bob"), person(3, "Cid")],
         "r": ["KNOWS", "KNOWS"], "r2": ["KNOWS", "KNOWS"], "hops": 2},
    ]
    one_hop = graph.cypher(
        "MATCH (a:Robot)-[r*1]->(b) RETURN nodes(r) AS n, relationships(r) AS r")
    assert one_hop == [{"n": [{"id": 9, "title": "Rob", "type": "Robot"}, person(1, "Ann")],
                        "r": ["KNOWS"]}]


def test_named_and_shortest_paths_list_every_node_and_hop(graph):
    named = graph.cypher(
        "MATCH p = (a:Robot)-[:KNOWS*2]->(b {name: 'Bob'}) RETURN nodes(p) AS n, rels(p) AS r")
    assert [[node["title"] for node in row["n"]] for row in named] == [["Rob", "Ann", "Bob"]]
    assert named[0]["r"] == ["KNOWS", "KNOWS"]
    shortest = graph.cypher(
        "MATCH p = shortestPath((a:Robot)-[*..4]->(b:Person {name: 'Dee'})) "
        "RETURN nodes(p) AS n, relationships(p) AS r, length(p) AS hops"
    )
    assert [node["title"] for node in shortest[0]["n"]] == ["Rob", "Ann", "Cid", "Dee"]
    assert shortest[0]["r"] == ["KNOWS", "KNOWS", "KNOWS"]
    assert shortest[0]["hops"] == 3


@pytest.mark.parametrize(
    "node_id, title",
    [
        ('a"b\\c', 'say "hi"\\'),
        ("{\"id\": 1}", "\\u0041 ]"),
        ("ünï\ncode", "tab\there"),
    ],
)
def test_nodes_writes_valid_json_for_any_text(node_id, title):
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ["start", node_id], "t": ["S", title]}), "N", "id", "t")
    g.add_connections(pd.DataFrame({"s": ["start"], "t": [node_id]}), "R", "N", "s", "N", "t")
    rows = g.cypher("MATCH (a {id: 'start'})-[r*1]->(b) RETURN nodes(r) AS n")
    assert rows == [{"n": [{"id": "start", "title": "S", "type": "N"},
                           {"id": node_id, "title": title, "type": "N"}]}]


def test_labels_and_relationships_escape_their_items():
    unicode = KnowledgeGraph()
    unicode.add_nodes(pd.DataFrame({"id": [1]}), "Straße ΟΔΟΣ", "id", "id")
    assert unicode.cypher("MATCH (a) RETURN labels(a) AS l, toLower(a.type) AS t") == [
        {"l": ["Straße ΟΔΟΣ"], "t": "straße οδος"}]
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2]}), 'Odd"Type\\', "id", "id")
    g.add_connections(pd.DataFrame({"s": [1], "t": [2]}), 'REL"\\', 'Odd"Type\\', "s",
                      'Odd"Type\\', "t")
    rows = g.cypher("MATCH (a)-[r*1]->(b) RETURN labels(a) AS l, rels(r) AS r")
    assert rows == [{"l": ['Odd"Type\\'], "r": ['REL"\\']}]


# Titles and a type that hold what a list text splits and quotes at:
# commas, quotes, backslashes, brackets, braces (balanced or not), a newline.
HOSTILE_TITLES = ['a "x", }', 'b\\", [ {', "c, d}\n]"]
HOSTILE_TYPE = 'A, "b"}'
HOSTILE_NODES = [{"id": i + 1, "title": t, "type": "T"} for i, t in enumerate(HOSTILE_TITLES)]
HOSTILE_PATH = "MATCH p = shortestPath((a:T {id: 1})-[*]->(c:T {id: 3})) "


@pytest.fixture
def hostile_path():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3], "name": HOSTILE_TITLES}), "T", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1], "t": [2]}), HOSTILE_TYPE, "T", "s", "T", "t")
    g.add_connections(pd.DataFrame({"s": [2], "t": [3]}), "B", "T", "s", "T", "t")
    return g


@pytest.mark.parametrize(
    "returned, expected",
    [
        ("nodes(p)", HOSTILE_NODES),
        ("size(nodes(p))", 3),
        ("length(nodes(p))", 3),
        ("nodes(p)[0]", HOSTILE_NODES[0]),
        ("nodes(p)[1]", HOSTILE_NODES[1]),
        ("nodes(p)[-1]", HOSTILE_NODES[2]),
        ("nodes(p)[3]", None),
        ("[m IN nodes(p) | m]", HOSTILE_NODES),
        ("[m IN nodes(p) WHERE m <> nodes(p)[1]]", [HOSTILE_NODES[0], HOSTILE_NODES[2]]),
        ("size([m IN nodes(p) | 1])", 3),
        ("[nodes(p)[2], nodes(p)[0]]", [HOSTILE_NODES[2], HOSTILE_NODES[0]]),
        ("[m IN [nodes(p)] | m][0]", HOSTILE_NODES),
        ("relationships(p)", [HOSTILE_TYPE, "B"]),
        ("size(relationships(p))", 2),
        ("relationships(p)[0]", HOSTILE_TYPE),
    ],
)
def test_every_list_reader_takes_a_path_node_whole(hostile_path, returned, expected):
    assert single(hostile_path, HOSTILE_PATH + f"RETURN {returned} AS v") == expected


def test_unwound_path_nodes_are_one_row_each(hostile_path):
    rows = hostile_path.cypher(HOSTILE_PATH + "UNWIND nodes(p) AS m RETURN m")
    assert rows == [{"m": node} for node in HOSTILE_NODES]
    collected = HOSTILE_PATH + "UNWIND nodes(p) AS m WITH m WHERE m <> nodes(p)[0] RETURN collect(m)"
    assert single(hostile_path, collected) == HOSTILE_NODES[1:]
    frame = hostile_path.cypher(HOSTILE_PATH + "UNWIND nodes(p) AS m RETURN m", to_df=True)
    assert frame["m"].tolist() == HOSTILE_NODES


def test_only_a_node_item_comes_back_as_a_dict(hostile_path):
    rows = hostile_path.cypher(
        HOSTILE_PATH + "RETURN nodes(p)[0] AS node, '{\"id\": 1}' AS text, "
        "['{\"id\": 1}', 2][0] AS item, toString(nodes(p)[0]) AS shown"
    )
    assert rows == [{"node": HOSTILE_NODES[0], "text": '{"id": 1}', "item": '{"id": 1}',
                     "shown": json.dumps(HOSTILE_NODES[0], ensure_ascii=False)}]


@pytest.mark.parametrize(
    "query, message",
    [
        ("RETURN foo(1) AS x", "Unknown function: foo"),
        ("RETURN toupper_('a') AS x", "Unknown function: toupper_"),
        ("MATCH (n) WHERE count(n) > 1 RETURN n", "Aggregate function 'count' cannot be used "
         "outside of RETURN/WITH"),
        ("MATCH (n) RETURN size([x IN [1] WHERE x < count(n)]) AS x", "Aggregate function "
         "'count' cannot be used outside of RETURN/WITH"),
        ("MATCH (n) WHERE average(n.age) > 1 RETURN n", "Unknown function: average"),
        ("MATCH (n) WHERE Std(n.age) > 1 RETURN n", "Aggregate function 'Std' cannot be used "
         "outside of RETURN/WITH"),
        ("RETURN size() AS x", "size() needs an argument"),
        ("RETURN toUpper() AS x", "toUpper() needs an argument"),
        ("RETURN toInteger() AS x", "toInteger() needs an argument"),
        ("MATCH (n) RETURN count() AS x", "count() needs an argument"),
        ("MATCH (n) RETURN n.city, sum() AS x", "sum() needs an argument"),
    ],
)
def test_function_errors(graph, query, message):
    with pytest.raises(RuntimeError) as err:
        graph.cypher(query)
    assert str(err.value) == "Cypher execution error: " + message


def test_functions_ignore_extra_arguments_and_bindings_of_other_kinds(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'})-[r:KNOWS]->(m {name: 'Bob'}) "
        "RETURN size('ab', 'cde') AS s, toUpper('a', 1) AS u, nodes(n) AS nn, rels(r) AS rr, "
        "id() AS i, type() AS t"
    )
    assert rows == [{"s": 2, "u": "A", "nn": None, "rr": None, "i": None, "t": None}]
