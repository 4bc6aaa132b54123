"""A MATCH whose WHERE holds a node's id, or a property with an index,
equal to a value of the row (after UNWIND, WITH or another MATCH) or to a
value known once (a literal or parameter, also at the start of a query)
looks the node's candidates up. The rows, their order and their values are
exactly those of the same query written so that no lookup can serve it (the
equality inside an OR): over ids and values that equal each other only
loosely (1 = 1.0, 2^53 + 1 = 2.0^53), text that looks like a number or a
date, null, NaN, a type without the property, a row that binds the node
already and OPTIONAL MATCH. A MERGE by an indexed property finds the node
that the walk of its type finds without the index."""

import datetime
import math

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

DAY = datetime.date(2020, 1, 2)
VALUES = [7, 7.0, 8, 8.0, 2.5, "7", "x", None, math.nan, True, 9007199254740993,
          9007199254740992.0, 0, -0.0, 10, 10.0, DAY, "2020-01-02", 1, 1.0, 14, 18.0, 100]


def tricky_graph():
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3, 4, 5, 6], "name": [f"p{i}" for i in range(1, 7)],
                              "k": [10, 20, 10, 30, 7, 8]}), "P", "id", "name")
    # The float 7.0 first: CREATE refuses it once the integer 7 is there.
    for props in ["{id: 7.0, name: 'f7', k: 7.0}", "{id: 7, name: 'i7', k: '7'}",
                  "{id: 'x', name: 'sx', k: true}", "{id: 2.5, name: 'frac', k: 2.5}",
                  "{id: '7', name: 's7'}", "{id: 8.0, name: 'f8', k: 10.0}",
                  "{id: 9007199254740992.0, name: 'bigf', k: 9007199254740993}",
                  "{id: 9007199254740993, name: 'bigi', k: 9007199254740992.0}",
                  "{name: 'auto', k: null}", "{id: 0.0, name: 'zero', k: -0.0}",
                  "{id: $day, name: 'date', k: $day}", "{id: '2020-01-02', name: 'dtext'}",
                  "{name: 'nan', k: $nan}"]:
        g.cypher(f"CREATE (:P {props})", params={"day": DAY, "nan": math.nan})
    g.cypher("MATCH (a:P), (b:P) WHERE a.name IN ['p1', 'f7', 'sx'] AND b.name IN ['i7', 'p2'] "
             "CREATE (a)-[:R]->(b)")
    for props in ["{name: 's1', k: 10}", "{name: 's2', k: 7.0}", "{name: 's3', k: null}",
                  "{name: 's4'}", "{name: 's5', k: 'x'}", "{name: 's6', k: 9007199254740993}"]:
        g.cypher(f"CREATE (:Src {props})")
    g.cypher("CREATE (:Q {name: 'q1'}), (:Q {name: 'q2', other: 1})")
    g.create_index("P", "k")
    g.create_index("Q", "k")
    return g


@pytest.fixture(scope="module")
def graph():
    return tricky_graph()


# {...} marks the equality that a lookup may serve; the reference query
# holds it as `(... OR false)`, which no lookup reads.
QUERIES = [
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} RETURN i, n.id, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {i = n.id} RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.k = i} RETURN i, n.k, n.name",
    "UNWIND $vals AS i MATCH (n:Q) WHERE {n.k = i} RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.k = i} AND n.name <> 'p3' RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE n.name <> 'p3' AND {n.id = i} RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} AND {n.k = i} RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i + 1} RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P)-[:R]->(m:P) WHERE {m.id = i} RETURN i, n.name, m.name",
    "UNWIND $vals AS i MATCH (n:P)-[:R]->(m:P) WHERE {n.id = i} RETURN i, n.name, m.name",
    "UNWIND $vals AS i MATCH (n:P), (m:Src) WHERE {n.k = m.k} AND {n.id = i} "
    "RETURN i, n.name, m.name",
    "MATCH (r:Src) MATCH (n:P) WHERE {n.k = r.k} RETURN r.name, n.name",
    "MATCH (r:Src) WITH r.k AS v MATCH (n:P) WHERE {n.id = v} RETURN v, n.name",
    "MATCH (n:P) WITH n, n.id AS i MATCH (n:P) WHERE {n.id = i} RETURN n.name",
    "UNWIND $vals AS i OPTIONAL MATCH (n:P) WHERE {n.id = i} RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} RETURN count(*) AS c",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} WITH i, n ORDER BY n.name LIMIT 5 "
    "RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} RETURN i, n.name LIMIT 4",
]


def written(query, lookup):
    return query.replace("{", "" if lookup else "(").replace("}", "" if lookup else " OR false)")


def outcome(g, query, params):
    """repr of the rows (NaN compares equal to itself there), or the error."""
    try:
        return repr(g.cypher(query, params=params))
    except (ValueError, RuntimeError) as error:
        return f"{type(error).__name__}: {error}"


@pytest.mark.parametrize("query", QUERIES)
def test_lookup_gives_the_rows_of_the_scan(graph, query):
    params = {"vals": VALUES}
    assert outcome(graph, written(query, True), params) == \
        outcome(graph, written(query, False), params)


@pytest.mark.parametrize("value", VALUES, ids=repr)
def test_each_value_on_its_own(graph, value):
    for query in QUERIES[:3]:
        single = query.replace("UNWIND $vals AS i", "WITH $v AS i")
        params = {"v": value}
        assert outcome(graph, written(single, True), params) == \
            outcome(graph, written(single, False), params)


@pytest.mark.parametrize("query", [
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} SET n.seen = i RETURN n.name, n.seen",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.k = i} SET n.k = 'done' RETURN i, n.name",
    "UNWIND $vals AS i MATCH (n:P) WHERE {n.id = i} DETACH DELETE n",
])
def test_batch_updates_write_what_the_scan_writes(query):
    def after(lookup):
        g = tricky_graph()
        rows = outcome(g, written(query, lookup), {"vals": VALUES})
        return rows, repr(g.cypher("MATCH (n) RETURN n.name, n.id, n.k, n.seen"))

    assert after(True) == after(False)


# The same lookups for a value known once: a parameter (each of VALUES in
# turn), a literal or arithmetic of them, at the start of a query and after
# other clauses; an untyped node is a control, which no lookup serves.
ONCE = [
    "MATCH (n:P) WHERE {n.id = $v} RETURN n.id, n.name",
    "MATCH (n:P) WHERE {$v = n.k} RETURN n.k, n.name",
    "MATCH (n:Q) WHERE {n.k = $v} RETURN n.name",
    "MATCH (n:P) WHERE {n.k = $v} RETURN count(n) AS c",
    "MATCH (n:P) WHERE n.name <> 'p3' AND {n.k = $v} WITH n RETURN n.name",
    "MATCH (n:P) WHERE {n.k = $v} RETURN n.name ORDER BY n.name DESC LIMIT 3",
    "MATCH (n:P) WHERE {n.id = $v + 0} RETURN n.name",
    "MATCH (n:P)-[:R]->(m:P) WHERE {m.id = $v} RETURN n.name, m.name",
    "MATCH (n:P)-[:R]->(m:P) WHERE {n.k = $v} RETURN n.name, m.name",
    "MATCH (n) WHERE {n.k = $v} RETURN n.name",
    "UNWIND [1, 2] AS x MATCH (n:P) WHERE {n.id = $v} RETURN x, n.name",
    "MATCH (s:Src) MATCH (n:P) WHERE {n.k = $v} RETURN s.name, n.name",
    "MATCH (s:Src) WITH s.name AS sn MATCH (n:P) WHERE {n.id = $v} RETURN sn, n.name",
    "UNWIND $vals AS i MATCH (h:P) WHERE {h.id = $v} MATCH (b:P) WHERE {b.id = i} "
    "RETURN i, h.name, b.name",
]


@pytest.mark.parametrize("query", ONCE)
def test_value_known_once_gives_the_rows_of_the_scan(graph, query):
    for value in VALUES:
        params = {"v": value, "vals": VALUES}
        assert outcome(graph, written(query, True), params) == \
            outcome(graph, written(query, False), params), value


@pytest.mark.parametrize("literal", ["7", "7.0", "10", "10.0", "9007199254740993",
                                     "9007199254740992.0", "null", "-0.0", "2.5", "'7'", "true",
                                     "1 + 6", "0.0 / 0.0"])
def test_literal_gives_the_rows_of_the_scan(graph, literal):
    for query in ["MATCH (n:P) WHERE {n.k = LIT} RETURN n.name, n.k",
                  "MATCH (n:P) WHERE {n.id = LIT} RETURN n.name, n.id",
                  "MATCH (n:P)-[:R]->(m:P) WHERE {m.id = LIT} RETURN n.name, m.name"]:
        query = query.replace("LIT", literal)
        assert outcome(graph, written(query, True), {}) == \
            outcome(graph, written(query, False), {}), query


def writes(g, query, params):
    rows = outcome(g, query, params)
    return rows, repr(g.cypher("MATCH (n) RETURN n.name, n.id, n.k, n.seen ORDER BY n.name")), \
        repr(g.cypher("MATCH (a)-[r]->(b) RETURN a.name, type(r), b.name ORDER BY a.name, b.name"))


@pytest.mark.parametrize("query", [
    "MATCH (n:P) WHERE {n.k = $v} SET n.seen = 1 RETURN n.name",
    "MATCH (n:P) WHERE {n.id = $v} DETACH DELETE n",
    "UNWIND [1, 7.0, 'x', 9007199254740993] AS i MATCH (h:P) WHERE {h.id = $v} "
    "MATCH (b:P) WHERE {b.id = i} CREATE (h)-[:S]->(b) RETURN count(*) AS c",
])
def test_writes_after_a_value_known_once_are_those_of_the_scan(query):
    for value in VALUES:
        params = {"v": value}
        assert writes(tricky_graph(), written(query, True), params) == \
            writes(tricky_graph(), written(query, False), params), value


# MERGE by a property that has an index, against the same MERGE on the
# graph without the index, which walks the type. In the graph several nodes
# share some values (10 under p1 and p3, 10.0 under f8, 30 under p4 and a
# node that took p2's slot), filed in the index in another order than the
# type's list, which lists them in yet another order than their slots.
def merge_graph(indexed):
    g = tricky_graph()
    g.cypher("MATCH (n:P {name: 'p1'}) SET n.k = 10")
    g.cypher("MATCH (n:P {name: 'p2'}) DETACH DELETE n")
    g.cypher("CREATE (:P {name: 'reused', k: 30})")
    if not indexed:
        g.drop_index("P", "k")
        g.drop_index("Q", "k")
    return g


@pytest.mark.parametrize("query", [
    "MERGE (n:P {k: 10}) RETURN n.name",
    "MERGE (n:P {k: 30}) RETURN n.name",
    "UNWIND $vals AS k MERGE (n:P {k: k}) RETURN k, n.name",
    "UNWIND $vals AS k MERGE (n:Q {k: k}) RETURN k, n.name",
    "UNWIND $vals AS k MERGE (n:P {k: k, name: 'p3'}) RETURN k, n.name",
    "UNWIND $vals AS k MERGE (n:P {other: 1, k: k}) RETURN k, n.name",
    "UNWIND $vals AS k MERGE (n:P {name: 'new', k: k}) ON CREATE SET n.made = 1 "
    "ON MATCH SET n.hit = 1 RETURN k, n.name, n.made, n.hit",
    "UNWIND $vals AS k MERGE (n:P {k: k}) ON MATCH SET n.k = 'seen' RETURN k, n.name, n.k",
    "UNWIND $vals + $vals AS k MERGE (n:P {k: k}) RETURN k, n.name",
    # batches large enough to be written in chunks
    "UNWIND $many AS k MERGE (n:P {k: k}) RETURN count(*) AS c",
    "UNWIND $many AS k MERGE (n:P {k: toFloat(k)}) ON CREATE SET n.made = k "
    "RETURN sum(n.made) AS s",
])
def test_merge_through_the_index_finds_what_the_walk_finds(query):
    def after(indexed):
        g = merge_graph(indexed)
        result = writes(g, query, {"vals": VALUES, "many": list(range(1100)) * 3})
        return result + (repr(g.cypher("MATCH (n) RETURN n.name, n.made, n.hit ORDER BY n.name")),)

    assert after(True) == after(False)


def test_merge_keeps_the_index_current_for_the_next_row():
    g = merge_graph(True)
    ks = list(range(1500)) * 2
    stats = g.cypher("UNWIND $ks AS k MERGE (:P {k: k})", params={"ks": ks})["stats"]
    # The integers 7, 8, 10 and 30 were there before (20 went with p2, and
    # the floats 7.0, 10.0 and -0.0 are not integers to MERGE).
    assert stats["nodes_created"] == 1500 - 4
    before = g.index_stats("P", "k")
    g.rebuild_indexes()
    assert g.index_stats("P", "k") == before
