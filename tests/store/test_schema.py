"""The user schema (define_schema, has_schema, clear_schema,
get_schema_definition), its validation, and the get_schema summary of the
recorded types."""
import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

FULL_SCHEMA = {
    "nodes": {
        "Person": {"required": ["name"], "optional": ["age"], "types": {"age": "Integer"}},
        "City": {"required": [], "optional": [], "types": {}},
    },
    "connections": {
        "LIVES_IN": {
            "source": "Person",
            "target": "City",
            "cardinality": "many-to-one",
            "required_properties": ["since"],
            "property_types": {"since": "int"},
        },
        "KNOWS": {"source": "Person", "target": "Person"},
    },
}


@pytest.fixture
def g():
    """Persons ann (age 30), bob (no name, no age) and one titled with the
    integer 7 (age 7.5); Cities Oslo and Rome; ann LIVES_IN Oslo since 2020,
    bob LIVES_IN Rome without since, ann KNOWS Oslo (a wrong target type)."""
    g = KnowledgeGraph()
    people = pd.DataFrame({"pid": [1, 2, 3], "title": ["ann", "bob", "x"], "name": ["Ann", None, "S"]})
    g.add_nodes(people, "Person", "pid", "title")
    g.add_nodes(pd.DataFrame({"pid": [1], "age": [30]}), "Person", "pid")
    g.add_nodes(pd.DataFrame({"pid": [3], "title": [7], "age": [7.5]}), "Person", "pid", "title")
    g.add_nodes(pd.DataFrame({"cid": [10, 11], "name": ["Oslo", "Rome"]}), "City", "cid", "name")
    lives = pd.DataFrame({"source_id": [1, 2], "target_id": [10, 11], "since": [2020, None]})
    g.add_connections_bulk(
        [
            connection_spec("LIVES_IN", "City", lives),
            connection_spec("KNOWS", "City", pd.DataFrame({"source_id": [1], "target_id": [10]})),
        ]
    )
    return g


def connection_spec(name, target, data):
    return {"source_type": "Person", "target_type": target, "connection_name": name, "data": data}


# ---------------------------------------------------------------------------
# Definition


def test_definition_round_trips(g):
    assert g.has_schema() is False and g.get_schema_definition() is None
    defined = g.define_schema(FULL_SCHEMA)
    assert defined is not g
    assert g.has_schema() and defined.has_schema()
    back = g.get_schema_definition()
    assert back == FULL_SCHEMA
    assert list(back) == ["nodes", "connections"]
    assert list(back["nodes"]["Person"]) == ["required", "optional", "types"]
    assert list(back["connections"]["LIVES_IN"]) == [
        "source", "target", "cardinality", "required_properties", "property_types",
    ]
    assert g.define_schema(back).get_schema_definition() == back


@pytest.mark.parametrize(
    "connection, read_back",
    [
        (
            {"source": "A", "target": "B", "cardinality": "1"},
            {"source": "A", "target": "B", "cardinality": "1"},
        ),
        (
            {"source": "A", "target": "B", "required_properties": [], "property_types": {}, "extra": 1},
            {"source": "A", "target": "B"},
        ),
    ],
)
def test_optional_connection_keys_read_back_only_when_set(connection, read_back):
    g = KnowledgeGraph().define_schema({"connections": {"K": connection}})
    assert g.get_schema_definition() == {"nodes": {}, "connections": {"K": read_back}}


@pytest.mark.parametrize(
    "schema",
    [{}, {"nodes": ["Person"], "connections": "KNOWS"}, {"other": 1}],
    ids=["empty", "non-dict-sections", "unknown-keys"],
)
def test_schemas_without_usable_sections_are_empty(schema):
    g = KnowledgeGraph().define_schema(schema)
    assert g.has_schema() is True
    assert g.get_schema_definition() == {"nodes": {}, "connections": {}}


@pytest.mark.parametrize(
    "schema, exception, message",
    [
        ({"nodes": {"P": ["name"]}}, TypeError, "Schema for node type 'P' must be a dictionary"),
        ({"nodes": {"P": {"types": None}}}, TypeError, "types must be a dictionary"),
        ({"nodes": {"P": {"required": "name"}}}, TypeError, None),
        ({"nodes": {"P": {"optional": None}}}, TypeError, None),
        ({"nodes": {"P": {"required": ["a", 1]}}}, TypeError, None),
        ({"nodes": {"P": {"types": {"a": 1}}}}, TypeError, None),
        ({"nodes": {1: {}}}, TypeError, None),
        ({"connections": {"K": 5}}, TypeError, "Schema for connection type 'K' must be a dictionary"),
        ({"connections": {"K": {}}}, KeyError, "Connection 'K' missing required 'source' field"),
        (
            {"connections": {"K": {"source": "A"}}},
            KeyError,
            "Connection 'K' missing required 'target' field",
        ),
        ({"connections": {"K": {"source": None, "target": "B"}}}, TypeError, None),
        ({"connections": {"K": {"source": "A", "target": "B", "cardinality": None}}}, TypeError, None),
        (
            {"connections": {"K": {"source": "A", "target": "B", "property_types": []}}},
            TypeError,
            "property_types must be a dictionary",
        ),
        (
            {"nodes": {"P": []}, "connections": {"K": {}}},
            TypeError,
            "Schema for node type 'P' must be a dictionary",
        ),
    ],
)
def test_faulty_schemas_leave_the_previous_one(schema, exception, message):
    g = KnowledgeGraph().define_schema({"nodes": {"Old": {}}})
    valid_nodes = {"nodes": {"Fine": {"required": ["x"]}}}
    with pytest.raises(exception) as error:
        g.define_schema({**valid_nodes, **schema})
    if message is not None:
        assert error.value.args[0] == message
    assert list(g.get_schema_definition()["nodes"]) == ["Old"]


def test_schema_dict_must_be_a_dict():
    with pytest.raises(TypeError, match="argument 'schema_dict'"):
        KnowledgeGraph().define_schema([("nodes", {})])


def test_define_replaces_and_clear_removes(g):
    g.define_schema({"nodes": {"A": {}}})
    g.define_schema({"nodes": {"B": {}}})
    assert list(g.get_schema_definition()["nodes"]) == ["B"]
    cleared = g.clear_schema()
    assert cleared is not g
    assert not g.has_schema() and not cleared.has_schema()
    assert not KnowledgeGraph().clear_schema().has_schema()


def test_objects_sharing_the_store_keep_their_schema(g):
    earlier = g.type_filter("Person")
    g.define_schema(FULL_SCHEMA)
    assert not earlier.has_schema()
    later = g.type_filter("Person")
    g.clear_schema()
    assert later.has_schema() and not g.has_schema()


# ---------------------------------------------------------------------------
# Validation


def test_validation_needs_a_schema_and_a_bool():
    with pytest.raises(RuntimeError, match=r"^No schema defined\. Call define_schema\(\) first\.$"):
        KnowledgeGraph().validate_schema()
    with pytest.raises(TypeError, match="argument 'strict'"):
        KnowledgeGraph().define_schema({}).validate_schema(strict=1)


def test_findings_come_in_pass_order_with_their_messages(g):
    findings = g.define_schema(FULL_SCHEMA).validate_schema()
    assert findings == [
        {
            "error_type": "missing_required_field",
            "node_type": "Person",
            "node_title": "bob",
            "field": "name",
            "message": "Missing required field 'name' on Person node 'bob'",
        },
        {
            "error_type": "type_mismatch",
            "node_type": "Person",
            "node_title": "Int64(7)",
            "field": "age",
            "expected_type": "Integer",
            "actual_type": "float",
            "message": "Type mismatch on Person node 'Int64(7)': "
            "field 'age' expected Integer, got float",
        },
        {
            "error_type": "missing_connection_property",
            "connection_type": "LIVES_IN",
            "source_title": "bob",
            "target_title": "Rome",
            "property": "since",
            "message": "Missing required property 'since' on LIVES_IN connection from 'bob' to 'Rome'",
        },
        {
            "error_type": "invalid_connection_endpoint",
            "connection_type": "KNOWS",
            "expected_source": "Person",
            "expected_target": "Person",
            "actual_source": "Person",
            "actual_target": "City",
            "message": "Invalid connection 'KNOWS': expected Person->Person  but found Person->City",
        },
    ]


@pytest.mark.parametrize(
    "declared, refused",
    [
        ("str", ["integer", "float", "boolean"]),
        ("INTEGER", ["float", "string", "boolean"]),
        ("Number", ["string", "boolean"]),
        ("bool", ["integer", "float", "string"]),
        ("whatever", []),
    ],
)
def test_declared_types_accept_their_kinds(declared, refused):
    g = KnowledgeGraph()
    for i, value in enumerate([5, 1.5, "s", True]):  # Int64, Float64, String, Boolean
        g.add_nodes(pd.DataFrame({"id": [i], "v": [value]}), "N", "id")
    findings = g.define_schema({"nodes": {"N": {"types": {"v": declared}}}}).validate_schema()
    assert [f["actual_type"] for f in findings] == refused
    assert all(f["expected_type"] == declared for f in findings)


def test_own_fields_are_always_present_and_absent_properties_pass():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1]}), "Bare", "id")
    schema = {"nodes": {"Bare": {"required": ["id", "type", "title"], "types": {"size": "int"}}}}
    assert g.define_schema(schema).validate_schema() == []


def test_strict_reports_undeclared_types_that_hold_something(g):
    g.add_connections_bulk(
        [connection_spec("EMPTY", "City", pd.DataFrame({"source_id": [99], "target_id": [10]}))]
    )
    g.define_schema({})
    assert g.validate_schema() == g.validate_schema(strict=False) == []
    strict = g.validate_schema(strict=True)
    summary = [(f["error_type"], f.get("node_type") or f["connection_type"], f["count"]) for f in strict]
    assert sorted(summary) == [
        ("undefined_connection_type", "KNOWS", 1),
        ("undefined_connection_type", "LIVES_IN", 2),
        ("undefined_node_type", "City", 2),
        ("undefined_node_type", "Person", 3),
    ]
    assert [f["error_type"] for f in strict][:2] == ["undefined_node_type"] * 2
    messages = {f["message"] for f in strict}
    assert "Node type 'Person' (3 nodes) exists in graph but not defined in schema" in messages
    assert (
        "Connection type 'LIVES_IN' (2 connections) exists in graph but not defined in schema"
        in messages
    )


def test_endpoint_finding_comes_before_the_property_finding():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2]}), "A", "id")
    g.add_connections(pd.DataFrame({"s": [1], "t": [2]}), "K", "A", "s", "A", "t")
    schema = {"connections": {"K": {"source": "B", "target": "A", "required_properties": ["w"]}}}
    findings = g.define_schema(schema).validate_schema()
    assert [f["error_type"] for f in findings] == [
        "invalid_connection_endpoint",
        "missing_connection_property",
    ]
    assert findings[0]["message"] == "Invalid connection 'K': expected B->A  but found A->A"


# ---------------------------------------------------------------------------
# Summary text


def test_summary_of_an_empty_graph():
    assert KnowledgeGraph().get_schema() == "Graph Schema:\n  No schema metadata found.\n"


def test_summary_lists_types_and_properties_sorted():
    g = KnowledgeGraph()
    people = pd.DataFrame({"pid": [1, 2], "name": ["a", "b"], "age": [30, 40]})
    g.add_nodes(people, "Person", "pid", "name")
    g.add_nodes(pd.DataFrame({"id": [5]}), "area", "id")
    knows = pd.DataFrame({"s": [1], "t": [2], "b": [1], "a": [2], "Z": [3]})
    g.add_connections(knows, "KNOWS", "Person", "s", "Person", "t", columns=["b", "a", "Z"])
    g.add_connections(pd.DataFrame({"s": [1], "t": [2]}), "FOLLOWS", "Person", "s", "Person", "t")
    expected = (
        "Graph Schema:\n"
        "  Node Type: Person\n"
        "    Properties:\n"
        "      - age: Int64\n"
        "      - name: String\n"
        "      - pid: UniqueId\n"
        "\n"
        "  Node Type: area\n"
        "    Properties:\n"
        "      - id: UniqueId\n"
        "\n"
        "  Connection Type: FOLLOWS (Person -> Person)\n"
        "\n"
        "  Connection Type: KNOWS (Person -> Person)\n"
        "    Properties:\n"
        "      - Z: Unknown\n"
        "      - a: Unknown\n"
        "      - b: Unknown\n"
        "\n"
    )
    assert g.get_schema() == expected
    g.define_schema(FULL_SCHEMA)
    assert g.get_schema() == expected
    g.clear_schema()
    assert g.get_schema() == expected
