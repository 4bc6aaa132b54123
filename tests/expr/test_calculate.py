"""calculate: the expression language, per-node and per-group results, connection
aggregates, the store_as write-back and the error messages."""

import math

import pandas as pd
import pytest

import tamblewick


@pytest.fixture
def graph():
    """Shops S1 (index 4) and S2 (5) selling items a..d (0..3).

    SELLS: S1 -> a, b (w 0.5, 1.5); S2 -> c, d (w 2.0, 4.0).
    """
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "iid": [1, 2, 3, 4],
                "name": ["a", "b", "c", "d"],
                "price": [2, 3, 5, 7],
                "qty": [1.5, 2.0, 0.5, 4.0],
                "txt": ["12.5", "x", "y", "z"],
            }
        ),
        "Item",
        "iid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"sid": [10, 11], "name": ["S1", "S2"]}), "Shop", "sid", "name")
    g.add_connections(
        pd.DataFrame({"s": [10, 10, 11, 11], "t": [1, 2, 3, 4], "w": [0.5, 1.5, 2.0, 4.0]}),
        "SELLS", "Shop", "s", "Item", "t", columns=["w"],
    )
    return g


@pytest.fixture
def items(graph):
    return graph.type_filter("Item")


@pytest.fixture
def sold(graph):
    return graph.type_filter("Shop").traverse("SELLS")


def evaluating(expression, message):
    return f"Error evaluating expression '{expression}': {message}"


# ---------------------------------------------------------------------------
# Plain expressions, per node


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("(price + qty) / 2", {"a": 1.75, "b": 2.5, "c": 2.75, "d": 5.5}),
        ("price - qty * 2", {"a": -1.0, "b": -1.0, "c": 4.0, "d": -1.0}),
        ("price + price", {"a": 4, "b": 6, "c": 10, "d": 14}),  # Int64 stays Int64
        ("price / price", {"a": 1.0, "b": 1.0, "c": 1.0, "d": 1.0}),  # division is a float
        ("price + 1", {"a": 3.0, "b": 4.0, "c": 6.0, "d": 8.0}),  # literals are floats
        ("price / 0", {"a": None, "b": None, "c": None, "d": None}),
        ("missing + 5", {"a": 5.0, "b": 5.0, "c": 5.0, "d": 5.0}),
        ("5 - missing", {"a": 5.0, "b": 5.0, "c": 5.0, "d": 5.0}),
        ("missing - 5", {"a": None, "b": None, "c": None, "d": None}),
        ("missing * 5", {"a": None, "b": None, "c": None, "d": None}),
        ("1.5 * (0 - 2)", {"a": -3.0, "b": -3.0, "c": -3.0, "d": -3.0}),
        ("title", {"a": None, "b": None, "c": None, "d": None}),  # only properties are variables
    ],
)
def test_plain_expression_per_node(items, expression, expected):
    result = items.calculate(expression)
    assert result == expected
    assert all(type(result[k]) is type(v) for k, v in expected.items())


def test_numeric_text_takes_part_and_other_text_fails_its_node(items):
    # Only "12.5" reads as a number; the others fail and are dropped.
    assert items.calculate("txt + 1") == {"a": 13.5}


def test_every_node_failing_raises_the_first_error():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1], "n": ["only"], "t": ["x"]}), "T", "i", "n")
    with pytest.raises(ValueError) as info:
        g.type_filter("T").calculate("t + 1")
    assert str(info.value) == (
        "Error in calculation 't + 1': Cannot add values: String(\"x\") and Float64(1.0)"
    )


def test_integer_overflow_wraps_around():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1], "n": ["big"], "v": [2**62]}), "T", "i", "n")
    result = g.type_filter("T").calculate("v + v + v + v")
    assert result == {"big": 0}
    assert g.type_filter("T").calculate("v + v") == {"big": -(2**63)}


def test_integer_titles_are_keyed_by_position():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1, 2], "n": [7, 8], "v": [1, 2]}), "T", "i", "n")
    assert g.type_filter("T").calculate("v * 2") == {"result_0": 2.0, "result_1": 4.0}


# ---------------------------------------------------------------------------
# Aggregates


@pytest.mark.parametrize(
    "expression, s1, s2",
    [
        ("sum(price)", 5.0, 12.0),
        ("SUM(price * qty)", 9.0, 30.5),
        ("mean(price)", 2.5, 6.0),
        ("Avg(price)", 2.5, 6.0),
        ("average(price)", 2.5, 6.0),
        ("std(price)", 0.5, 1.0),  # population standard deviation
        ("min(qty)", 1.5, 0.5),
        ("max(qty)", 2.0, 4.0),
        ("count(price)", 2.0, 2.0),
        ("count(missing)", 0.0, 0.0),
        ("sum(missing)", 0.0, 0.0),
    ],
)
def test_aggregate_per_parent(sold, expression, s1, s2):
    assert sold.calculate(expression) == {"S1": s1, "S2": s2}


@pytest.mark.parametrize("expression", ["mean(missing)", "min(missing)", "std(missing)"])
def test_aggregate_without_numbers_is_none(sold, expression):
    assert sold.calculate(expression) == {"S1": None, "S2": None}


def test_aggregate_over_a_one_level_selection_has_one_result(items):
    assert items.calculate("sum(price)") == {"result_0": 17.0}


def in_order_reference(numbers):
    """The aggregates folded over `numbers` one after the other."""
    total = 0.0
    for x in numbers:
        total += x
    mean = total / len(numbers)
    squares = 0.0
    for x in numbers:
        squares += (x - mean) * (x - mean)
    return {"sum": total, "mean": mean, "min": min(numbers), "max": max(numbers),
            "count": float(len(numbers)), "std": math.sqrt(squares / len(numbers))}


@pytest.mark.parametrize("deleted", [False, True], ids=["fresh", "after deletes"])
def test_whole_type_aggregates_fold_the_node_values_in_level_order(deleted):
    # Magnitudes whose sum any other order changes, among texts, Nulls and booleans.
    cells = [1e16, 1.0, -1e16, 0.1, None, "2.5", "x", True, 7, -3, 3.0, 1e-3]
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(40), "name": [f"p{i}" for i in range(40)],
                              "v": pd.Series([cells[i % 12] for i in range(40)], dtype=object)}),
                "P", "id", "name")
    g.add_nodes(pd.DataFrame({"id": [1], "name": ["other"], "v": [5.0]}), "Q", "id", "name")
    if deleted:
        g.cypher("MATCH (n:P) WHERE n.id IN [3, 17, 30] DELETE n")
        g.add_nodes(pd.DataFrame({"id": [100, 101], "name": ["q0", "q1"], "v": [5e15, 0.3]}),
                    "P", "id", "name")
    level = g.type_filter("P")
    numbers = [x for x in level.calculate("v").values() if x is not None]
    expected = in_order_reference(numbers)
    for function, value in expected.items():
        assert level.calculate(f"{function}(v)") == {"result_0": value}, function


@pytest.fixture
def mixed_groups():
    """Parents A, B (no children), A again, E and one titled 7, read after a parent
    and a child were deleted and two children refilled their slots; children's v
    are ints, floats, Nulls, texts (numeric or not) and a boolean."""
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1, 2, 3, 5, 6], "n": ["A", "B", "A", "E", "F"]}),
                "Par", "i", "n")
    g.add_nodes(pd.DataFrame({"i": [4], "n": [7]}), "Par", "i", "n")
    cells = [1, 2.5, None, "x", 4, "2.5", 6, True, -3, 9]
    g.add_nodes(pd.DataFrame({"i": range(10, 20), "n": [f"c{k}" for k in range(10)],
                              "v": pd.Series(cells, dtype=object)}), "Ch", "i", "n")
    g.cypher("MATCH (n) WHERE n.id IN [6, 18] DELETE n")
    g.add_nodes(pd.DataFrame({"i": [30, 31], "n": ["d0", "d1"], "v": [0.25, 100]}),
                "Ch", "i", "n")
    g.add_connections(pd.DataFrame({"s": [1, 1, 1, 3, 4, 4, 5, 5, 5],
                                    "t": [10, 11, 16, 14, 15, 13, 12, 30, 31]}),
                      "E", "Par", "s", "Ch", "t")
    return g


# The children of each parent in level order, keyed as calculate keys them.
MIXED_GROUPS = [("A", ["c0", "c1", "c6"]), ("B", []), ("A", ["c4"]), ("E", ["c2", "d0", "d1"]),
                ("node_5", ["c5", "c3"])]


@pytest.mark.parametrize("function", ["sum", "mean", "min", "max", "count", "std"])
def test_aggregate_per_parent_agrees_with_its_nodes_one_by_one(mixed_groups, function):
    per_node = mixed_groups.type_filter("Ch").calculate("v")
    expected = {}
    for key, children in MIXED_GROUPS:
        if not children:
            continue  # a group without nodes has no result
        numbers = [per_node[c] for c in children if per_node[c] is not None]
        expected[key] = (in_order_reference(numbers)[function] if numbers
                         else {"sum": 0.0, "count": 0.0}.get(function))
    result = mixed_groups.type_filter("Par").traverse("E").calculate(f"{function}(v)")
    assert result == expected
    assert list(result) == ["A", "E", "node_5"]  # a repeated title keeps its first place
    # The write-back evaluates the groups on its own; the parents it writes agree.
    stored = mixed_groups.type_filter("Par").traverse("E").calculate(f"{function}(v)",
                                                                      store_as="r")
    written = {n["id"]: n.get("r") for n in stored.type_filter("Par").get_nodes()}
    assert {"E": written[5], "node_5": written[4], "A": written[3]} == {
        k: expected[k] for k in ("E", "node_5", "A")}


def test_min_and_max_of_nan_only_are_nan():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1, 2], "n": ["p", "q"]}), "T", "i", "n")
    level = g.type_filter("T").update({"v": math.nan}, keep_selection=True)["graph"]
    assert math.isnan(level.calculate("min(v)")["result_0"])
    assert math.isnan(level.calculate("max(v)")["result_0"])
    assert level.calculate("count(v)") == {"result_0": 2.0}


def test_all_failing_aggregate_warns_on_stdout(capfd):
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"i": [1, 2, 3, 4], "n": list("pqrs"), "t": ["w", "x", "y", 'z"']}),
                "T", "i", "n")
    result = g.type_filter("T").calculate("sum(t + 1)")
    assert result == {"result_0": 0.0}
    out = capfd.readouterr().out
    assert out == (
        "Warning: All evaluations failed. Sample errors: ["
        '"Cannot add values: String(\\"w\\") and Float64(1.0)", '
        '"Cannot add values: String(\\"x\\") and Float64(1.0)", '
        '"Cannot add values: String(\\"y\\") and Float64(1.0)"]\n'
    )


def test_missing_everywhere_prints_no_warning(sold, capfd):
    sold.calculate("mean(missing)")
    assert capfd.readouterr().out == ""


def test_connection_aggregates(sold):
    assert sold.calculate("sum(w)", aggregate_connections=True) == {"S1": 2.0, "S2": 6.0}
    assert sold.calculate("max(w * 2)", aggregate_connections=True) == {"S1": 3.0, "S2": 8.0}


def test_connection_aggregation_needs_a_traversal(items):
    with pytest.raises(ValueError) as info:
        items.calculate("sum(w)", aggregate_connections=True)
    assert str(info.value) == (
        "Error in calculation 'sum(w)': "
        "Connection aggregation requires a traversal (at least 2 selection levels)"
    )
    with pytest.raises(ValueError, match="No valid nodes found to store 'w2'. Selection level: 0, "
                                         "Aggregation: true"):
        items.calculate("sum(w)", store_as="w2", aggregate_connections=True)


# ---------------------------------------------------------------------------
# Messages


@pytest.mark.parametrize(
    "expression, message",
    [
        ("", "Expression cannot be empty."),
        ("foo(price)", "Unknown aggregate function 'foo'. Supported functions are: "
                       "sum, mean, avg, std, min, max, count"),
        ("  Médian (price)", "Unknown aggregate function 'médian'. Supported functions are: "
                             "sum, mean, avg, std, min, max, count"),
        ("sum", "Function 'sum' requires parentheses. Try 'sum(property)' instead."),
        (" AVG ", "Function ' AVG ' requires parentheses. Try ' AVG (property)' instead."),
        ("sum(price", "Missing closing parenthesis in expression."),
        ("price + )", "Unexpected closing parenthesis in expression."),
        ("price)", "Unexpected closing parenthesis in expression."),
    ],
)
def test_parse_messages(items, expression, message):
    with pytest.raises(ValueError) as info:
        items.calculate(expression)
    assert str(info.value) == evaluating(expression, message)


GENERIC = ("Failed to parse expression: {}. Check for syntax errors or case sensitivity in "
           "function names (use 'sum', not 'SUM').")


@pytest.mark.parametrize(
    "expression, parser_message",
    [
        ("   ", "Unexpected end of expression"),
        ("price % 2", "Unexpected end of expression"),
        ("price * -1", "Unexpected token in factor"),
        ("1 + sum(price)", "Unexpected token in factor"),
        ("sum(price) * 2", "Unexpected token after the end of the expression"),
        ("a b", "Unexpected token after the end of the expression"),
        ("2x", "Unexpected token after the end of the expression"),
        ("(price + 1))", "Unexpected token after the end of the expression"),
        ("sum price", "Expected opening parenthesis after aggregate function"),
        ("(" * 300 + "price" + ")" * 300, "Expression nested too deeply (more than 256 levels)"),
        (" + ".join(["price"] * 300), "Expression nested too deeply (more than 256 levels)"),
    ],
)
def test_parser_failures_use_the_generic_message(items, expression, parser_message):
    with pytest.raises(ValueError) as info:
        items.calculate(expression)
    assert str(info.value) == evaluating(expression, GENERIC.format(parser_message))


def test_deep_but_allowed_expression_evaluates(items):
    expression = " + ".join(["price"] * 200)
    assert items.calculate(expression)["a"] == 400


@pytest.mark.parametrize(
    "level_index, message",
    [
        (2, "Invalid level index: 2. Selection only has 2 levels."),
        (7, "Invalid level index: 7. Selection only has 2 levels."),
    ],
)
def test_level_messages(sold, level_index, message):
    with pytest.raises(ValueError) as info:
        sold.calculate("price", level_index=level_index)
    assert str(info.value) == evaluating("price", message)


def test_unfiltered_graph_has_no_nodes_at_level_zero(graph):
    with pytest.raises(ValueError) as info:
        graph.calculate("sum(price)")
    assert str(info.value) == evaluating(
        "sum(price)", "No nodes found at level 0. Make sure your filters and traversals return data."
    )


def test_schema_node_names_the_allowed_properties(graph):
    graph.add_nodes(pd.DataFrame({"i": [1], "n": ["Item"], "price": [0], "qty": [0]}),
                    "SchemaNode", "i", "n")
    items = graph.type_filter("Item")
    assert items.calculate("price + title")["a"] == 2  # title, type and id always pass
    with pytest.raises(ValueError) as info:
        items.calculate("price + txt")
    assert str(info.value) == evaluating(
        "price + txt", "Property 'txt' does not exist on 'Item' nodes. Available properties: price, qty"
    )


@pytest.mark.parametrize(
    "kwargs, name",
    [({"level_index": -1}, "OverflowError"), ({"store_as": 5}, "TypeError"),
     ({"keep_selection": "yes"}, "TypeError"), ({"aggregate_connections": 1}, "TypeError")],
)
def test_argument_types(items, kwargs, name):
    with pytest.raises(Exception) as info:
        items.calculate("price", **kwargs)
    assert type(info.value).__name__ == name


# ---------------------------------------------------------------------------
# store_as


def test_store_per_node(items):
    index = items.get_operation_index()
    stored = items.calculate("txt + price", store_as="total")
    report = stored.get_last_report()
    assert {k: report[k] for k in ("operation", "expression", "nodes_processed", "nodes_updated",
                                   "nodes_with_errors", "is_aggregation", "has_errors")} == {
        "operation": "process_equation", "expression": "txt + price", "nodes_processed": 4,
        "nodes_updated": 4, "nodes_with_errors": 3, "is_aggregation": False, "has_errors": True}
    assert report["errors"][0] == (
        "Node 'b': Evaluation error: Cannot add values: String(\"x\") and Int64(3)"
    )
    assert stored.get_operation_index() == index + 1
    assert items.get_operation_index() == index
    # The receiver shares the written store and keeps its selection.
    totals = {n["title"]: n["total"] for n in items.get_nodes()}
    assert totals == {"a": 14.5, "b": None, "c": None, "d": None}
    assert stored.node_count() == 0
    assert items.calculate("price", store_as="p2", keep_selection=True).node_count() == 4


def test_store_aggregate_on_parents(sold, graph):
    stored = sold.calculate("sum(price)", store_as="revenue")
    assert stored.get_last_report()["is_aggregation"] is True
    shops = {n["title"]: n.get("revenue") for n in stored.type_filter("Shop").get_nodes()}
    assert shops == {"S1": 5.0, "S2": 12.0}
    # An object that shared the store before the write keeps the old data.
    assert "revenue" not in graph.type_filter("Shop").get_nodes()[0]


def test_failed_call_writes_nothing(items):
    with pytest.raises(ValueError):
        items.calculate("price +", store_as="broken")
    assert all("broken" not in n for n in items.get_nodes())
