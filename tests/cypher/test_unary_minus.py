"""cypher(): a unary minus applies to what indexing, property access and
calls give (`-l[0]` is `-(l[0])`), binds tighter than `*`, `/`, `+` and `-`,
reads so in every clause, and names its column as it parses."""

import pytest

from tamblewick import KnowledgeGraph


@pytest.fixture
def box():
    g = KnowledgeGraph()
    g.cypher("CREATE (:Box {l: [3, 4], x: 7})")
    return g


LIST = "WITH [1, 2] AS l MATCH (n:Box) "


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("-l[0]", -1),
        ("-l[-1]", -2),
        ("-n.l[1]", -4),
        ("-[5, 6][1]", -6),
        ("-coalesce(l)[1]", -2),
        ("-l[0] + 10", 9),
        ("10 + -l[1]", 8),
        ("-l[1] - 1", -3),
        ("2 * -l[1]", -4),
        ("-l[1] * 3", -6),
        ("-l[0] * -l[1]", 2),
        ("-l[1] / 4", -0.5),
        ("[x IN [[1], [2]] | -x[0]]", [-1, -2]),
        ("CASE WHEN -l[0] = -1 THEN 'negative' ELSE 'not' END", "negative"),
    ],
)
def test_minus_applies_to_the_indexed_value(box, expression, expected):
    assert box.cypher(f"{LIST}RETURN {expression} AS v") == [{"v": expected}]


def test_minus_of_an_aggregate_item(box):
    assert box.cypher("UNWIND [3, 4] AS x RETURN -collect(x)[0] AS v") == [{"v": -3}]


@pytest.mark.parametrize(
    "where, kept",
    [("-l[0] = -1", 1), ("NOT -l[0] = -1", 0), ("-n.l[0] > -4", 1), ("-l[1] + 2 = 0", 1)],
)
def test_minus_in_where(box, where, kept):
    assert len(box.cypher(f"{LIST}WHERE {where} RETURN n.x")) == kept


def test_minus_in_order_by(box):
    rows = box.cypher("UNWIND [[1], [3], [2]] AS l RETURN l[0] AS v ORDER BY -l[0]")
    assert [r["v"] for r in rows] == [3, 2, 1]


def test_minus_in_written_values(box):
    result = box.cypher(
        "MATCH (n:Box) SET n.y = -n.l[1] CREATE (:Out {v: -n.l[0] * 2}) RETURN n.y AS y"
    )
    assert result["rows"] == [{"y": -4}]
    assert box.cypher("MATCH (o:Out) RETURN o.v AS v") == [{"v": -6}]


def test_column_names_say_what_the_minus_applies_to(box):
    rows = box.cypher(f"{LIST}RETURN -l[0], (-l)[0], -(1 + 2), -(-1), 2 * -l[1], -n.l[0]")
    assert rows == [
        {"-l[0]": -1, "(-l)[0]": None, "-(1 + 2)": -3, "-(-1)": 1, "2 * -l[1]": -4, "-n.l[0]": -3}
    ]


# Controls: the forms that read so already, and the ones that do not parse.
@pytest.mark.parametrize(
    "expression, expected",
    [("-(l[0])", -1), ("-size(l)", -2), ("2 * -1", -2), ("-1", -1), ("-2 * 3", -6),
     ("1 + -1", 0), ("-n.x", -7), ("-(-1)", 1)],
)
def test_minus_forms_that_read_as_before(box, expression, expected):
    assert box.cypher(f"{LIST}RETURN {expression} AS v") == [{"v": expected}]


@pytest.mark.parametrize(
    "expression, message",
    [
        ("- -1", "Unexpected token in expression: Dash"),
        ("- -l[0]", "Unexpected token in expression: Dash"),
        ("+1", "Unexpected token in expression: Plus"),
        ("-2^2", "Unexpected character '^' at position 9"),
    ],
)
def test_minus_forms_that_do_not_parse(box, expression, message):
    with pytest.raises(ValueError, match=r"^Cypher syntax error: " + message.replace("^", r"\^")):
        box.cypher(f"RETURN {expression}")
