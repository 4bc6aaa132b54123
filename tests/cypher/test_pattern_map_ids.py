"""A pattern map's `id` finds what the id lookup finds: for every kind of
stored id, every entry point that lays a pattern (MATCH, OPTIONAL MATCH,
EXISTS, MERGE, match_pattern) and every form of the map (literal, parameter,
beside other keys), with and without indexes, the node matched is the node
`get_node_by_id` gives for the pattern's type, or none."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

TYPES = ["G", "U", "S"]


def id_kinds_graph(index):
    """G holds ids of every kind a query writes: Float64 7.0 beside Int64 7,
    Int64 3, a fraction and a text. U holds UniqueIds (an integer column),
    S texts read from a column."""
    g = KnowledgeGraph()
    # The float first: CREATE refuses 7.0 once the integer 7 is there.
    for props in [
        "{id: 7.0, name: 'float7'}",
        "{id: 7, name: 'int7'}",
        "{id: 3, name: 'int3'}",
        "{id: 9.5, name: 'frac'}",
        "{id: 'x', name: 'text'}",
        "{id: -2.0, name: 'negfloat'}",
    ]:
        g.cypher(f"CREATE (:G {props})")
    g.add_nodes(pd.DataFrame({"id": [7, 3, 12], "name": ["u7", "u3", "u12"]}), "U", "id", "name")
    g.add_nodes(pd.DataFrame({"id": ["7", "x"], "name": ["s7", "sx"]}), "S", "id", "name")
    g.add_connections(pd.DataFrame({"s": [7], "t": [12]}), "R", "U", "s", "U", "t")
    if index == "id":
        g.build_id_indices()
    elif index == "property":
        for node_type in TYPES:
            g.create_index(node_type, "name")
    return g


def found(g, node_type, value):
    """The title of the node the id lookup finds, or None."""
    node = g.get_node_by_id(node_type, value)
    return None if node is None else node["title"]


def literal(value):
    return repr(value)


WANTED = [7, 7.0, 3, 3.0, 9.5, 12.0, "x", "7", 8, 8.0, 7.5]
INDEXES = ["none", "id", "property"]


def titles(rows, key="name"):
    return sorted(r[key] for r in rows if r[key] is not None)


def expected_titles(g, types, value):
    # Asked after the query: the lookup builds the id index the query may
    # have run without.
    return sorted(t for t in (found(g, node_type, value) for node_type in types) if t is not None)


@pytest.mark.parametrize("index", INDEXES)
@pytest.mark.parametrize("value", WANTED, ids=repr)
class TestEveryEntryPoint:
    @pytest.mark.parametrize("node_type", TYPES)
    @pytest.mark.parametrize("form", ["literal", "param"])
    @pytest.mark.parametrize("clause", ["MATCH", "OPTIONAL MATCH"])
    def test_match(self, index, value, node_type, form, clause):
        g = id_kinds_graph(index)
        key = literal(value) if form == "literal" else "$v"
        query = f"{clause} (n:{node_type} {{id: {key}}}) RETURN n.name AS name"
        rows = g.cypher(query, params={"v": value})
        assert titles(rows) == expected_titles(g, [node_type], value)

    @pytest.mark.parametrize("form", ["literal", "param"])
    def test_match_without_a_type_asks_each_type(self, index, value, form):
        g = id_kinds_graph(index)
        key = literal(value) if form == "literal" else "$v"
        rows = g.cypher(f"MATCH (n {{id: {key}}}) RETURN n.name AS name", params={"v": value})
        assert titles(rows) == expected_titles(g, TYPES, value)

    @pytest.mark.parametrize("node_type", TYPES)
    def test_beside_other_keys(self, index, value, node_type):
        g = id_kinds_graph(index)
        title = found(id_kinds_graph(index), node_type, value)
        for name, wanted in [(title, [title] if title else []), ("nobody", [])]:
            rows = g.cypher(
                f"MATCH (n:{node_type} {{name: $name, id: $v}}) RETURN n.name AS name",
                params={"v": value, "name": name},
            )
            assert titles(rows) == wanted

    @pytest.mark.parametrize("node_type", TYPES)
    @pytest.mark.parametrize("negated", [False, True])
    def test_exists(self, index, value, node_type, negated):
        g = id_kinds_graph(index)
        test = "NOT EXISTS" if negated else "EXISTS"
        condition = f"{test} {{ (n:{node_type} {{id: $v}}) }}"
        query = f"MATCH (n:{node_type}) WHERE {condition} RETURN n.name AS name"
        rows = g.cypher(query, params={"v": value})
        every = titles(g.cypher(f"MATCH (n:{node_type}) RETURN n.name AS name"))
        hit = expected_titles(g, [node_type], value)
        assert titles(rows) == (sorted(set(every) - set(hit)) if negated else hit)

    @pytest.mark.parametrize("node_type", TYPES)
    def test_exists_unjoined(self, index, value, node_type):
        g = id_kinds_graph(index)
        condition = f"EXISTS {{ (:{node_type} {{id: {literal(value)}}}) }}"
        rows = g.cypher(f"MATCH (m:U {{id: 12}}) WHERE {condition} RETURN m.name AS name")
        assert bool(rows) == bool(expected_titles(g, [node_type], value))

    @pytest.mark.parametrize("node_type", ["G", "U"])
    def test_merge_finds_the_node_or_creates_one(self, index, value, node_type):
        g = id_kinds_graph(index)
        title = found(id_kinds_graph(index), node_type, value)
        query = f"MERGE (n:{node_type} {{id: $v}}) RETURN n.name AS name"
        result = g.cypher(query, params={"v": value})
        assert result["stats"]["nodes_created"] == (title is None)
        if title is not None:
            assert result["rows"] == [{"name": title}]

    @pytest.mark.parametrize("node_type", TYPES)
    def test_match_pattern(self, index, value, node_type):
        g = id_kinds_graph(index)
        matches = g.match_pattern(f"(n:{node_type} {{id: {literal(value)}}})")
        assert sorted(m["n"]["title"] for m in matches) == expected_titles(g, [node_type], value)


@pytest.mark.parametrize("value, wanted", [(-2.0, ["negfloat"]), (-2, [])])
def test_negative_ids_by_parameter(value, wanted):
    g = id_kinds_graph("none")
    rows = g.cypher("MATCH (n:G {id: $v}) RETURN n.name AS name", params={"v": value})
    assert titles(rows) == wanted == expected_titles(g, ["G"], value)


@pytest.mark.parametrize("index", INDEXES)
class TestReachedOverAnEdge:
    """A node position reached over an edge tests the id of each node it
    reaches, here and once its answers are worked out for the whole type."""

    @pytest.mark.parametrize("value, wanted", [(12, ["u12"]), (12.0, ["u12"]), (7, []), (12.5, [])])
    def test_one_hop(self, index, value, wanted):
        g = id_kinds_graph(index)
        query = "MATCH (a:U)-[:R]->(b:U {id: $v}) RETURN b.name AS name"
        rows = g.cypher(query, params={"v": value})
        assert titles(rows) == wanted

    def test_many_nodes_reached(self, index):
        # Enough tests at one position that the answers for the whole type
        # are worked out in one pass: the whole float still names only the
        # node stored as that float.
        g = KnowledgeGraph()
        g.add_nodes(pd.DataFrame({"id": range(1, 3001)}), "H", "id")
        g.cypher("CREATE (:H {id: 5000.0, name: 'f'})")
        g.cypher("CREATE (:H {id: 5000, name: 'i'})")
        for name in ["f", "i"]:
            g.cypher(
                f"MATCH (a:H), (b:H) WHERE a.id <= 3000 AND b.name = '{name}'"
                " CREATE (a)-[:R]->(b)"
            )
        if index == "id":
            g.build_id_indices()
        for value, title in [(5000.0, "f"), (5000, "i")]:
            query = "MATCH (a:H)-[:R]->(b:H {id: $v}) RETURN b.name AS name, count(*) AS n"
            rows = g.cypher(query, params={"v": value})
            assert rows == [{"name": title, "n": 3000}]
