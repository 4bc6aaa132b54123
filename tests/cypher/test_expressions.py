"""cypher(): expression values, list values and their text, and reads of
variables and properties."""

import json
import time

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


pytestmark = pytest.mark.graph("people")


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("7 / 2", 3.5),
        ("6 / 3", 2.0),
        ("1 / 0", None),
        ("1 / 0.0", None),
        ("9223372036854775807 + 1", -9223372036854775808),
        ("'a' + 'b'", "ab"),
        ("'a' + 1", None),
        ("1 + null", None),
        ("true + 1", None),
        ("-(2.5)", -2.5),
        ("[10, 20, 30][-1]", 30),
        ("[10, 20, 30][3]", None),
        ("[10, 20, 30][-4]", None),
        ("[10, 20, 30][1.9]", 20),
        ("'abc'[0]", None),
        ("CASE WHEN false THEN 1 END", None),
        ("CASE 2 WHEN 2.0 THEN 'yes' END", "yes"),
        ("CASE null WHEN null THEN 1 END", 1),
        ("[x IN [1, 2, 3] WHERE x > 1 | x * 10]", [20, 30]),
        ("[x IN 'nolist' | x]", []),
        ("[x IN ['a,b'] | x]", ["a,b"]),
        ("[1, 2.0, 'a\"b\\\\c', null, true]", [1, 2.0, 'a"b\\c', None, True]),
        ("[[1, 2], [3]]", [[1, 2], [3]]),
        ("[[1, 2], [3]][0][1]", 2),
        ("['x, y', 'z'][0]", "x, y"),
        ("[null, true, 'q'][0]", None),
        ("[null, true, 'q'][1]", True),
        ("size([1, 'a,b', [2, 3]])", 3),
        ("[]", []),
    ],
)
def test_expression_values(graph, expression, expected):
    assert graph.cypher(f"RETURN {expression} AS v") == [{"v": expected}]


def test_list_text_is_written_exactly(graph):
    rows = graph.cypher("RETURN [1, 2.0, 'a\"b\\\\c', null, true, -0.0] AS v", to_df=False)
    # json.loads read it: compare with the text the writer must produce.
    assert rows[0]["v"] == json.loads('[1, 2.0, "a\\"b\\\\c", null, true, -0.0]')


def nested(depth, inner):
    return "[" * depth + inner + "]" * depth


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("[[1, 2], [3]][0]", [1, 2]),
        ("[[1, 2], [3]][1][0]", 3),
        ("[x IN [[1, 2], [3]] | x[0]]", [1, 3]),
        ("size([[1, 2], [3]])", 2),
        ("[['x\"y', [], null]]", [['x"y', [], None]]),
        ("[['x\"y']][0][0]", 'x"y'),
        ("[['a, b'], ['[q]']]", [["a, b"], ["[q]"]]),
        ("[['[q]']][0][0]", "[q]"),
        ("['[1, 2]'][0]", [1, 2]),
    ],
)
def test_nested_list_values(graph, expression, expected):
    assert graph.cypher(f"RETURN {expression} AS v") == [{"v": expected}]


def test_lists_holding_dates_nest_as_quoted_texts():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "d": pd.to_datetime(["2024-01-02"])}), "T", "id")
    rows = g.cypher("MATCH (n) RETURN [[n.d], [1]] AS v, [[n.d]][0][0] AS d", to_df=False)
    assert rows == [{"v": ["[2024-01-02]", [1]], "d": "2024-01-02"}]


@pytest.mark.parametrize(
    "text",
    ["[not json]", "['single quoted']", "[1, 2,]", nested(100_000, "1"), "[" + "7" * 5000 + "]"],
    ids=["words", "single quotes", "trailing comma", "nested past the recursion limit",
         "a number longer than int() takes"],
)
def test_list_shaped_text_json_cannot_read_comes_back_as_text(graph, text):
    query = "RETURN $text AS v"
    assert graph.cypher(query, params={"text": text}) == [{"v": text}]
    assert graph.cypher(query, params={"text": text}, to_df=True)["v"].tolist() == [text]


def test_a_long_number_int_takes_reads_back_in_its_list(graph):
    text = "[1, " + "7" * 1000 + "]"
    rows = graph.cypher("RETURN $text AS v", params={"text": text})
    assert rows == [{"v": [1, int("7" * 1000)]}]


@pytest.mark.parametrize("depth", [28, 300])
def test_deep_list_literals_cost_their_length(graph, depth):
    # CPU time, which a busy machine does not stretch.
    start = time.process_time()
    rows = graph.cypher(
        f"RETURN {nested(depth, chr(39) + 's' + chr(39))} AS v, "
        f"{nested(depth, '1')}{'[0]' * 20} AS inner",
        to_df=False,
    )
    expected = {"v": json.loads(nested(depth, '"s"')), "inner": json.loads(nested(depth - 20, "1"))}
    assert rows == [expected]
    assert time.process_time() - start < 2


@pytest.mark.parametrize("depth", [28, 300])
def test_deep_lists_that_must_stay_quoted_fail_clearly(depth):
    # A date keeps each level quoted, so every level escapes the one below.
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1], "d": pd.to_datetime(["2024-01-02"])}), "T", "id")
    start = time.process_time()
    message = "^Cypher execution error: List value longer than 64 MiB$"
    with pytest.raises(RuntimeError, match=message):
        g.cypher("MATCH (n) RETURN " + "[n.d, " * depth + "'a\\\\b'" + "]" * depth + " AS v")
    assert time.process_time() - start < 10


def test_variable_and_property_reads(graph):
    rows = graph.cypher(
        "MATCH (n:Person {name: 'Ann'})-[r:KNOWS]->(m {name: 'Bob'}) "
        "RETURN n, n.title, n.type, n.label, n.node_type, n.id, r, r.type, r.since, r.missing"
    )
    assert list(rows[0].values()) == [
        "Ann", "Ann", "Person", "Person", "Person", 1, None, "KNOWS", 2010, None]


def test_value_replaces_node_for_variable_and_property(graph):
    # A property read of a value gives the value.
    rows = graph.cypher("MATCH (n:Person {name: 'Ann'}) WITH n, 5 AS n RETURN n, n.age")
    assert rows == [{"n": 5, "n.age": 5}]


@pytest.mark.parametrize(
    "query, expected",
    [
        # The element, not Ann's node, is what the name reads inside.
        ("MATCH (n:Person {name: 'Ann'}) RETURN [n IN [1, 2] | n.age] AS l", [1, 2]),
        ("MATCH (n:Person {name: 'Ann'}) RETURN [n IN [1, 2] | id(n)] AS l", [None, None]),
        ("MATCH (n:Person {name: 'Ann'}) RETURN [n IN [1, 2] WHERE n.age > 1] AS l", [2]),
        ("MATCH (:Person {name: 'Ann'})-[r:KNOWS]->({name: 'Bob'}) "
         "RETURN [r IN ['x'] | type(r)] AS l", [None]),
    ],
)
def test_comprehension_element_hides_a_binding_of_its_name(graph, query, expected):
    assert graph.cypher(query) == [{"l": expected}]
    # Outside the comprehension the name is the node or relationship again.
    assert graph.cypher(query.replace("AS l", "AS l, count(*) AS c"))[0]["c"] == 1
