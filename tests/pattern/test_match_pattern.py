"""match_pattern: the pattern language, its matcher and the Python result shapes."""

import ast
import time

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

UNEXPECTED = (
    "Unexpected character '{}' in pattern. Valid pattern syntax: (node)-[:EDGE]->(node). "
    "Use () for nodes, [] for edges, : for types, {{}} for properties."
)
TWO_ARROWS = (
    "Invalid edge pattern: cannot have both '<' and '>' arrows. Use -[]-> for outgoing, "
    "<-[]- for incoming, or -[]- for both directions."
)
AT_END = "Syntax error: expected '{}', but reached end of pattern. Pattern may be incomplete."
FOUND = "Syntax error: expected '{}', but found '{}'. Check your pattern syntax."
LEFT_OVER = (
    "Syntax error: expected '-', '<' or the end of the pattern, but found '{}'. "
    "Check your pattern syntax."
)
NODE_TYPE = "Expected node type name after ':'. Example: (:Person) or (n:Person)"
EDGE_TYPE = "Expected connection/edge type after ':'. Example: -[:KNOWS]-> or -[e:WORKS_AT]->"
MAX_HOPS = "Expected max hop count after '*..'. Example: *..3 means up to 3 hops"
PROPERTY_KEY = "Expected property key or '}' to close properties block. Example: {name: 'Alice'}"


@pytest.fixture
def graph():
    """People with Int64 ids 1-4 (indices 0-3), cities with UniqueId ids (4, 5).

    KNOWS, oldest first: Ann -> Bob (since 2010), Ann -> Cid (since 2020),
    Cid -> Ann, Bob -> Bob. LIVES_IN: Ann, Bob -> Oslo; Cid -> Rome.
    """
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3, 4],
                "name": ["Ann", "Bob", "Cid", "Dee"],
                "age": [30, 45, 25, 60],
                "score": [30.0, 1.5, 2.5, 0.0],
                "active": [True, False, True, False],
            }
        ),
        "Person",
        "pid",
        "name",
        column_types={"pid": "integer"},
    )
    g.add_nodes(pd.DataFrame({"cid": [10, 11], "name": ["Oslo", "Rome"]}), "City", "cid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3, 2], "t": [2, 3, 1, 2], "since": [2010, 2020, None, None]}),
        "KNOWS",
        "Person",
        "s",
        "Person",
        "t",
        columns=["since"],
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 2, 3], "t": [10, 10, 11]}), "LIVES_IN", "Person", "s", "City", "t"
    )
    return g


def titles(g, pattern, *variables, **kwargs):
    """One tuple per match: the title of each named node variable."""
    return [
        tuple(m[v]["title"] for v in variables) for m in g.match_pattern(pattern, **kwargs)
    ]


def syntax_error(g, pattern):
    with pytest.raises(ValueError) as err:
        g.match_pattern(pattern)
    prefix = "Pattern syntax error: "
    assert str(err.value).startswith(prefix)
    return str(err.value)[len(prefix):]


# ---------------------------------------------------------------------------
# Syntax errors


@pytest.mark.parametrize(
    "pattern, message",
    [
        ("", AT_END.format("(")),
        (" \t\r\n", AT_END.format("(")),
        ("(a", AT_END.format(")")),
        ("(a)-[", AT_END.format("]")),
        ("(a)-[]", AT_END.format("-")),
        ("(a)-[]->", AT_END.format("(")),
        ("(a)-->(b)", FOUND.format("[", "-")),
        ("(n:Person:Employee)", FOUND.format(")", ":")),
        ("($p)", FOUND.format(")", "parameter")),
        ("(a)-[*1.5]->(b)", FOUND.format("]", "decimal")),
        ("(a)-[*1..3:KNOWS]->(b)", FOUND.format("]", ":")),
        ("(a)-[*-1]->(b)", FOUND.format("]", "-")),
        ("(a)-[r {since: 1}:KNOWS]->(b)", FOUND.format("]", ":")),
        ("(a)<-[:R]->(b)", TWO_ARROWS),
        ("(:True)", NODE_TYPE),
        ("(n:)", NODE_TYPE),
        ("(n:'Person')", NODE_TYPE),
        ("(a)-[:]->(b)", EDGE_TYPE),
        ("(a)-[e:5]->(b)", EDGE_TYPE),
        ("(a)-[*..]->(b)", MAX_HOPS),
        ("(a)-[*..x]->(b)", MAX_HOPS),
        ("(n:Café)", UNEXPECTED.format("é")),
        ("(a) # comment", UNEXPECTED.format("#")),
        ("(a)\f", UNEXPECTED.format("\f")),
        ("(n {a = 1})", UNEXPECTED.format("=")),
        ("(`n`)", UNEXPECTED.format("`")),
        ("(a).(b)", "Unexpected single '.', expected '..' or a digit"),
        ("(a).", "Unexpected single '.', expected '..' or a digit"),
        ("(n {id: $})", "Expected parameter name after '$'"),
        ("(n {a: 99999999999999999999})", "Invalid integer: 99999999999999999999"),
        ("(n {a:", "Expected value, got end of input"),
        ("(n {a: -1})", "Expected value, got Dash"),
        ("(n {a: b})", 'Expected value, got Identifier("b")'),
        ("(n {a: (})", "Expected value, got LParen"),
        ("(n {'a': 1})", PROPERTY_KEY),
        ("(n {true: 1})", PROPERTY_KEY),
        ("(n {a: 1", PROPERTY_KEY),
        ("(n {a: 1 ; })", UNEXPECTED.format(";")),
        # Tokens after a complete pattern.
        ("(a)(b)", LEFT_OVER.format("(")),
        ("(a), (b)", LEFT_OVER.format(",")),
        ("(a) x", LEFT_OVER.format("identifier")),
        ("(a)-[:R]->(b) trailing (c)", LEFT_OVER.format("identifier")),
        ("(a)>", LEFT_OVER.format(">")),
        # Strings that never close.
        ("(n {name: 'x})", "Syntax error: unterminated string starting at character 11. "
         "Close it with a single quote."),
        ('(ñ {name: "x\\"})', UNEXPECTED.format("ñ")),
        ('(n {name: "x\\"})', "Syntax error: unterminated string starting at character 11. "
         "Close it with a double quote."),
        ("(n {né: 'é', k: 'x)", UNEXPECTED.format("é")),
        ("(n {k: 'é', m: 'x)", "Syntax error: unterminated string starting at character 16. "
         "Close it with a single quote."),
        # Hop counts beyond what a walk may span.
        ("(a)-[*1001]->(b)", "Syntax error: hop count 1001 is too large. "
         "A variable-length edge may span at most 1000 hops."),
        ("(a)-[*1..9223372036854775807]->(b)", "Syntax error: hop count 9223372036854775807 "
         "is too large. A variable-length edge may span at most 1000 hops."),
    ],
)
def test_syntax_errors(graph, pattern, message):
    assert syntax_error(graph, pattern) == message


RELATIONSHIP_TWICE = "Variable `{}` already names {} and cannot name another one in the same pattern"
KIND_CLASH = "Variable `{}` already names {} and cannot name {}"


@pytest.mark.parametrize(
    "pattern, message",
    [
        # One name would bind two relationships, the later one winning.
        ("(a)-[r]->(b)-[r]->(c)", RELATIONSHIP_TWICE.format("r", "a relationship")),
        ("(a)<-[r:KNOWS]-(b)-[r]-(c)", RELATIONSHIP_TWICE.format("r", "a relationship")),
        ("(a)-[p*1..2]->(b)-[p*]->(c)",
         RELATIONSHIP_TWICE.format("p", "a variable-length relationship")),
        # Or a node and a relationship, the node dropped.
        ("(r)-[r]->(b)", KIND_CLASH.format("r", "a node", "a relationship")),
        ("(a)-[r:KNOWS]->(r)", KIND_CLASH.format("r", "a relationship", "a node")),
        ("(a)-[r*1..2]->(b)-[r]->(c)",
         KIND_CLASH.format("r", "a variable-length relationship", "a relationship")),
        ("(p)-[]->()-[p*]->()", KIND_CLASH.format("p", "a node", "a variable-length relationship")),
    ],
)
def test_a_name_may_not_stand_for_two_relationships_or_a_node_and_a_relationship(
    graph, pattern, message
):
    assert syntax_error(graph, pattern) == message


PARAMETER = ("match_pattern takes no parameters, but the pattern names ${}: write the value in "
             "its place, as in (n {{id: 5}})")
NULL_NAME = ("Unexpected {} in pattern: null is the missing value and names no node, "
             "relationship, type or property")
SINGLE_DOT = "Unexpected single '.', expected '..' or a digit"


# No call passes parameters, so a parameter would match nothing; a number
# ending in its point and null as a name are refused by Cypher's MATCH, which
# match_pattern follows instead of matching what they would read as here.
@pytest.mark.parametrize(
    "pattern, message",
    [
        ("(n {age: $age})", PARAMETER.format("age")),
        ("(n:Person {name: 'Ann', pid: $1})", PARAMETER.format("1")),
        ("(a)-[:KNOWS {since: $s}]->(b)", PARAMETER.format("s")),
        ("(a)-[*1..2 {since: $s}]->(b)", PARAMETER.format("s")),
        ("(n {score: 30.})", SINGLE_DOT),
        ("(a)-[:KNOWS {since: 2020.}]->(b)", SINGLE_DOT),
        ("(a)-[*2.]->(b)", SINGLE_DOT),
        ("(null)", NULL_NAME.format("null")),
        ("(NULL:Person)", NULL_NAME.format("NULL")),
        ("(n:Null)", NULL_NAME.format("Null")),
        ("(n {null: 1})", NULL_NAME.format("null")),
        ("(a)-[null]->(b)", NULL_NAME.format("null")),
        ("(a)-[:null]->(b)", NULL_NAME.format("null")),
        ("(a)-[r:KNOWS {nUll: 1}]->(b)", NULL_NAME.format("nUll")),
    ],
)
def test_what_match_refuses_is_refused(graph, pattern, message):
    assert syntax_error(graph, pattern) == message


def test_names_that_hold_null_and_numbers_with_decimals_still_match(graph):
    assert titles(graph, "(nullable:Person {score: 30.0})", "nullable") == [("Ann",)]
    assert titles(graph, "(n {score: 1.5, null_or_not: 1})", "n") == []
    assert len(graph.match_pattern("(a)-[*1..2]->(b)")) == len(
        graph.match_pattern("(a)-[*1 .. 2]->(b)"))


def test_patterns_are_limited_in_length(graph):
    assert graph.match_pattern("(a)" + "-[:NONE]->()" * 100) == []
    assert syntax_error(graph, "(a)" + "-[]->()" * 101) == (
        "Syntax error: a pattern may hold at most 100 edges. Split it into shorter patterns."
    )


def test_huge_inputs_fail_quickly(graph):
    assert syntax_error(graph, "(" * 200_000) == FOUND.format(")", "(")
    assert syntax_error(graph, "(n {" + "a: 1, " * 50_000) == PROPERTY_KEY


def test_large_property_maps_parse_in_linear_time(graph):
    keys = ", ".join(f"k{i}: {i}" for i in range(80_000))
    # CPU time, which a busy machine does not stretch.
    start = time.process_time()
    assert graph.match_pattern(f"(n {{{keys}}})-[e {{{keys}}}]->(m)") == []
    assert time.process_time() - start < 3


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda g: g.match_pattern(5), TypeError),
        (lambda g: g.match_pattern(["(n)"]), TypeError),
        (lambda g: g.match_pattern("(n)", "3"), TypeError),
        (lambda g: g.match_pattern("(n)", max_matches=-1), OverflowError),
        (lambda g: g.match_pattern(), TypeError),
    ],
)
def test_argument_errors(graph, call, error):
    with pytest.raises(error):
        call(graph)


# ---------------------------------------------------------------------------
# What matches


@pytest.mark.parametrize(
    "pattern, expected",
    [
        ("(n)", ["Ann", "Bob", "Cid", "Dee", "Oslo", "Rome"]),
        ("(n:Person)", ["Ann", "Bob", "Cid", "Dee"]),
        ("(n:person)", []),
        ("(n:Missing)", []),
        ("(n {})", ["Ann", "Bob", "Cid", "Dee", "Oslo", "Rome"]),
        # name and title test the title; id the id as the id lookups take it.
        ("(n:Person {name: 'Ann'})", ["Ann"]),
        ("(n {title: 'Rome'})", ["Rome"]),
        ("(n {Name: 'Ann'})", []),
        ("(n:Person {id: 2})", ["Bob"]),
        ("(n:Person {id: 2.0})", ["Bob"]),
        ("(n:City {id: 10})", ["Oslo"]),
        ("(n:Person {id: '2'})", []),
        ("(n {age: 30})", ["Ann"]),
        ("(n {age: 30.0})", []),
        ("(n {score: 30.0})", ["Ann"]),
        ("(n {score: 30})", []),
        ("(n {score: 2.5})", ["Cid"]),
        ("(n {score: .0})", ["Dee"]),
        ("(n {score: 1.50})", ["Bob"]),
        ("(n {active: TRUE, age: 25})", ["Cid"]),
        ("(n {active: false})", ["Bob", "Dee"]),
        ("(n {age: 030})", ["Ann"]),
        ("(n {age: 30, age: 45})", ["Bob"]),
        ("(n {age: 30 name: 'Ann',})", ["Ann"]),
        ("(n {missing: 1})", []),
        ('(n {name: "Ann"})', ["Ann"]),
    ],
)
def test_node_patterns(graph, pattern, expected):
    assert titles(graph, pattern, "n") == [(t,) for t in expected]


@pytest.mark.parametrize(
    "pattern, expected",
    [
        # Newest edge first; the arrow picks the lists that are walked.
        ("(a:Person {name: 'Ann'})-[:KNOWS]->(b)", [("Ann", "Cid"), ("Ann", "Bob")]),
        ("(a {name: 'Ann'})<-[:KNOWS]-(b)", [("Ann", "Cid")]),
        ("(a {name: 'Ann'})-[:KNOWS]-(b)", [("Ann", "Cid"), ("Ann", "Bob"), ("Ann", "Cid")]),
        ("(a {name: 'Ann'})-[]->(b)", [("Ann", "Oslo"), ("Ann", "Cid"), ("Ann", "Bob")]),
        ("(a)-[:LIVES_IN]->(b:City {name: 'Oslo'})", [("Ann", "Oslo"), ("Bob", "Oslo")]),
        # since is a float column (it has gaps): strict equality wants 2020.0.
        ("(a)-[:KNOWS {since: 2020.0}]->(b)", [("Ann", "Cid")]),
        ("(a)-[:KNOWS {since: 2020}]->(b)", []),
        ("(a)-[:KNOWS {nothing: 1}]->(b)", []),
        ("(a)-[:knows]->(b)", []),
        ("(a)-[:KNOWS]->(b:City)", []),
        # Both directions: a self-loop stands in both lists.
        ("(a {name: 'Bob'})-[:KNOWS]-(b)", [("Bob", "Bob"), ("Bob", "Bob"), ("Bob", "Ann")]),
        # A variable names one node throughout the pattern.
        ("(a)-[:KNOWS]->(b)-[:KNOWS]->(a)", [("Ann", "Cid"), ("Bob", "Bob"), ("Cid", "Ann")]),
        ("(a)-[:KNOWS]-(b)<-[:KNOWS]-(a)", [("Ann", "Cid"), ("Ann", "Bob"), ("Ann", "Cid"),
                                            ("Bob", "Bob"), ("Bob", "Bob"), ("Cid", "Ann"),
                                            ("Cid", "Ann")]),
        # Two hops through a middle node that no variable names.
        ("(a)-[:KNOWS]->()-[:LIVES_IN]->(b)",
         [("Ann", "Rome"), ("Ann", "Oslo"), ("Bob", "Oslo"), ("Cid", "Oslo")]),
    ],
)
def test_edge_patterns(graph, pattern, expected):
    assert titles(graph, pattern, "a", "b") == expected


def test_a_variable_names_one_node_throughout(graph):
    # Only the self-loop, not every KNOWS edge.
    assert [list(m) for m in graph.match_pattern("(a)-[:KNOWS]->(a)")] == [["a"]]
    assert titles(graph, "(a)-[:KNOWS]->(a)", "a") == [("Bob",)]
    assert titles(graph, "(a {name: 'Ann'})-[]->(b)-[]->(a)", "b") == [("Cid",)]


def test_binding_shapes(graph):
    [match] = graph.match_pattern("(a {name: 'Ann'})-[r:KNOWS]->(b:Person {name: 'Bob'})")
    assert list(match) == ["a", "r", "b"]
    assert match["a"] == {
        "type": "Person",
        "title": "Ann",
        "id": 1,
        "properties": {"age": 30, "score": 30.0, "active": True},
    }
    assert list(match["r"]) == ["connection_type", "source_idx", "target_idx", "properties"]
    assert match["r"] == {
        "connection_type": "KNOWS",
        "source_idx": 0,
        "target_idx": 1,
        "properties": {"since": 2010},
    }
    # The edge's ends read along the pattern's arrow.
    [back] = graph.match_pattern("(b {name: 'Bob'})<-[r:KNOWS]-(a {name: 'Ann'})")
    assert (back["r"]["source_idx"], back["r"]["target_idx"]) == (1, 0)


def test_unnamed_parts_bind_nothing(graph):
    assert graph.match_pattern("()") == [{}] * 6
    assert graph.match_pattern("(:Person)-[:KNOWS]->(:Person)") == [{}] * 4
    assert graph.match_pattern("(:City)<-[]-(p {name: 'Cid'})") == [{"p": graph.match_pattern(
        "(p {name: 'Cid'})")[0]["p"]}]


@pytest.fixture(scope="module")
def id_kinds():
    """Ids 1 and 7 (and -1) of each kind, titled by kind and id, and a hub H
    with an edge to each of them. U: unsigned ids from an integer column;
    I: signed ids from an "int" column; C: signed ids written by CREATE;
    S: text ids."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 7], "name": ["u1", "u7"]}), "U", "id", "name")
    g.add_nodes(pd.DataFrame({"id": [1, 7], "name": ["i1", "i7"]}), "I", "id", "name",
                column_types={"id": "int"})
    g.add_nodes(pd.DataFrame({"id": ["1", "7"], "name": ["s1", "s7"]}), "S", "id", "name")
    g.cypher("CREATE (:C {id: 1, name: 'c1'}), (:C {id: 7, name: 'c7'}), (:C {id: -1, name: 'c-1'})")
    g.cypher("CREATE (:H {id: 0, name: 'hub'})")
    for label in "UISC":
        g.cypher(f"MATCH (h:H), (n:{label}) CREATE (h)-[:TO]->(n)")
    return g


def titles_found(g, entry, pattern, params=None):
    if entry == "match_pattern":
        return sorted(m["n"]["title"] for m in g.match_pattern(pattern))
    return sorted(row["t"] for row in g.cypher(f"MATCH {pattern} RETURN n.title AS t",
                                               params=params))


ID_PATTERNS = ["(n{} {{id: {}}})", "(:H)-[:TO]->(n{} {{id: {}}})"]
BOTH = ("match_pattern", "MATCH")
FOUND_AS_THE_LOOKUPS_FIND = [
    # An unsigned and a signed id of one value are one id, as the id lookups
    # take them (MATCH took them so already); so is a whole float.
    (":U", "1", ["u1"], ["match_pattern"]),
    ("", "1", ["c1", "i1", "u1"], ["match_pattern"]),
    (":U", "7.0", ["u7"], BOTH),
    (":I", "7.0", ["i7"], BOTH),
    (":C", "1.0", ["c1"], BOTH),
    ("", "1.0", ["c1", "i1", "u1"], BOTH),
]
# Guards: the ids that matched before, and the values that name no id.
FOUND_BEFORE_OR_NEVER = [
    (":U", "1", ["u1"], ["MATCH"]),
    ("", "1", ["c1", "i1", "u1"], ["MATCH"]),
    (":I", "1", ["i1"], BOTH),
    (":C", "7", ["c7"], BOTH),
    ("", "'1'", ["s1"], BOTH),
    (":S", "1", [], BOTH),
    (":U", "'1'", [], BOTH),
    ("", "1.5", [], BOTH),
    ("", "TRUE", [], BOTH),
    ("", "4294967297", [], BOTH),
]


@pytest.mark.parametrize("shape", ID_PATTERNS)
@pytest.mark.parametrize(
    "label, literal, expected, entries", FOUND_AS_THE_LOOKUPS_FIND + FOUND_BEFORE_OR_NEVER
)
def test_an_id_in_a_pattern_map_finds_the_ids_the_id_lookups_find(
    id_kinds, shape, label, literal, expected, entries
):
    pattern = shape.format(label, literal)
    for entry in entries:
        assert titles_found(id_kinds, entry, pattern) == expected, entry
    if label and expected:
        found = id_kinds.get_node_by_id(label[1:], ast.literal_eval(literal))
        assert found["title"] == expected[0]


def test_titles_are_text_and_ids_keep_their_kind():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ["a", "b"], "t": [7, None]}), "T", "id", "t")
    g.add_nodes(pd.DataFrame({"id": ["c", "d"], "t": [2.5, 1.0]}), "T", "id", "t")
    g.add_nodes(pd.DataFrame({"id": [3], "t": [True]}), "F", "id", "t")
    got = [(m["n"]["title"], m["n"]["id"]) for m in g.match_pattern("(n)")]
    assert got == [("7", "a"), ("Null", "b"), ("2.5", "c"), ("1", "d"), ("Boolean(true)", 3)]


# ---------------------------------------------------------------------------
# Variable-length edges


@pytest.fixture
def triangle():
    """x -> y -> z -> x (R), indices 0, 1, 2; plus x -> z (S)."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3], "name": ["x", "y", "z"]}), "N", "id", "name")
    g.add_connections(pd.DataFrame({"s": [1, 2, 3], "t": [2, 3, 1]}), "R", "N", "s", "N", "t")
    g.add_connections(pd.DataFrame({"s": [1], "t": [3]}), "S", "N", "s", "N", "t")
    return g


def walks(g, pattern, **kwargs):
    """(end title, hops, [(node_idx, connection_type), ...]) per match."""
    out = []
    for m in g.match_pattern(pattern, **kwargs):
        path = m.get("p") or m["__anon_vlpath_2"]
        assert path["hops"] == len(path["path"])
        assert path["target_idx"] == (path["path"][-1]["node_idx"])
        steps = [(s["node_idx"], s["connection_type"]) for s in path["path"]]
        out.append((m["b"]["title"], path["hops"], steps))
    return out


@pytest.mark.parametrize(
    "pattern, expected",
    [
        ("(a {name: 'x'})-[:R*1..2]->(b)", [("y", 1, [(1, "R")]), ("z", 2, [(1, "R"), (2, "R")])]),
        (
            "(a {name: 'x'})-[:R*1..4]->(b)",
            [
                ("y", 1, [(1, "R")]),
                ("z", 2, [(1, "R"), (2, "R")]),
                ("x", 3, [(1, "R"), (2, "R"), (0, "R")]),
                ("y", 4, [(1, "R"), (2, "R"), (0, "R"), (1, "R")]),
            ],
        ),
        # One path per end node and hop count: the first one found.
        ("(a {name: 'x'})-[*2]->(b)", [("x", 2, [(2, "S"), (0, "R")]), ("z", 2, [(1, "R"), (2, "R")])]),
        ("(a {name: 'x'})-[p*1]->(b)", [("z", 1, [(2, "S")]), ("y", 1, [(1, "R")])]),
        ("(a {name: 'x'})-[*3..3]->(b:N {name: 'x'})", [("x", 3, [(1, "R"), (2, "R"), (0, "R")])]),
        ("(a {name: 'x'})<-[:R*..2]-(b)", [("z", 1, [(2, "R")]), ("y", 2, [(2, "R"), (1, "R")])]),
        (
            "(a {name: 'y'})-[:R*2..2]-(b)",
            [("x", 2, [(2, "R"), (0, "R")]), ("y", 2, [(2, "R"), (1, "R")]), ("z", 2, [(0, "R"), (2, "R")])],
        ),
        ("(a {name: 'x'})-[:R*0..1]->(b)", [("y", 1, [(1, "R")])]),
        ("(a {name: 'x'})-[:R*0]->(b)", []),
        ("(a {name: 'x'})-[:R*3..1]->(b)", []),
        ("(a {name: 'x'})-[:MISSING*]->(b)", []),
        # The end may be the start again: a named node stays the same node.
        ("(b {name: 'x'})-[:R*1..6]->(b)", [("x", 3, [(1, "R"), (2, "R"), (0, "R")]),
                                           ("x", 6, [(1, "R"), (2, "R"), (0, "R")] * 2)]),
    ],
)
def test_variable_length(triangle, pattern, expected):
    assert walks(triangle, pattern) == expected


def test_variable_length_binding_shape(triangle):
    [match] = triangle.match_pattern("(a {name: 'x'})-[p:S*]->(b)")
    assert list(match) == ["a", "p", "b"]
    assert match["p"] == {
        "source_idx": 0,
        "target_idx": 2,
        "hops": 1,
        "path": [{"node_idx": 2, "connection_type": "S"}],
    }
    second = triangle.match_pattern("(a {name: 'x'})-[:S]->()-[*1]->(b)")
    assert [list(m) for m in second] == [["a", "__anon_vlpath_4", "b"]]


def test_default_hop_bound_on_a_cycle(triangle):
    # "*" walks at most 10 hops, even round a cycle.
    hops = [m["__anon_vlpath_2"]["hops"] for m in triangle.match_pattern("(a {name: 'x'})-[:R*]->(b)")]
    assert hops == list(range(1, 11))


# ---------------------------------------------------------------------------
# Limits, indexes and the rest of the object


@pytest.mark.parametrize(
    "pattern, limit, expected",
    [
        ("(n:Person)", 2, [("Ann",), ("Bob",)]),
        ("(n:Person)", 0, []),
        ("(n:Person)", 10, [("Ann",), ("Bob",), ("Cid",), ("Dee",)]),
        # Whole matches are counted, even when early steps lead nowhere.
        ("(n:Person)-[:LIVES_IN]->(c {name: 'Rome'})", 1, [("Cid",)]),
        ("(n)-[:KNOWS]->()-[:KNOWS]->()", 2, [("Ann",), ("Ann",)]),
    ],
)
def test_max_matches_counts_complete_matches(graph, pattern, limit, expected):
    assert titles(graph, pattern, "n", max_matches=limit) == expected


def test_results_do_not_depend_on_indexes(graph):
    patterns = [
        "(n:Person {age: 30})",
        "(n:Person {name: 'Ann'})",
        "(n:Person {title: 'Ann'})",
        "(n:Person {id: 1})",
        "(n:Person {active: true, age: 25})",
        "(n:Person {active: false})-[:LIVES_IN]->(c)",
    ]
    before = [graph.match_pattern(p) for p in patterns]
    for prop in ("age", "active", "name", "title", "id"):
        graph.create_index("Person", prop)
    assert [graph.match_pattern(p) for p in patterns] == before
    assert [graph.match_pattern(p, max_matches=1) for p in patterns] == [b[:1] for b in before]
    # Writes after the index was made are seen as well.
    changed = graph.filter({"age": 30}).update({"age": 31})["graph"]
    assert titles(changed, "(n:Person {age: 31})", "n") == [("Ann",)]
    assert titles(changed, "(n:Person {age: 30})", "n") == []


def test_index_on_a_property_named_like_the_title():
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": [1, 2, 3], "t": ["a", "b", "c"], "name": ["b", "a", "b"]}),
        "T", "id", "t",
    )
    without = g.match_pattern("(n:T {name: 'b'})")
    g.create_index("T", "name")
    assert g.match_pattern("(n:T {name: 'b'})") == without
    assert [m["n"]["title"] for m in without] == ["b"]


def test_selection_and_store_are_left_alone(graph):
    chained = graph.type_filter("City")
    before = (chained.get_selection(), chained.explain(), graph.get_operation_index())
    assert len(chained.match_pattern("(n:Person)")) == 4
    assert (chained.get_selection(), chained.explain(), graph.get_operation_index()) == before
    assert chained.node_count() == 2
