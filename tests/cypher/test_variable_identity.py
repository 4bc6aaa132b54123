"""cypher(): a bare variable that stands for a node, relationship or path is
read by what it stands for in IS NULL, =, <>, IN and a simple CASE (a node
whose title is null is not null; two nodes that share a title are two
nodes), while a node against a value, and the order tests, read its title;
collecting a relationship or path is refused before anything runs."""

from collections import Counter

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph

from cypher_checks import column, execution_error, single


def p_graph(titles, edges):
    """P nodes 1-4 with the given titles (`name`) and R edges."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3, 4], "name": titles}), "P", "id", "name")
    sources, targets = zip(*edges)
    g.add_connections(
        pd.DataFrame({"s": list(sources), "t": list(targets)}), "R", "P", "s", "P", "t"
    )
    return g


CHAIN_EDGES = [(1, 2), (2, 3), (3, 4), (1, 3)]
SHARED_EDGES = [(1, 3), (2, 3), (4, 3), (3, 1), (1, 2)]


def chain():
    return p_graph(["A", "B", "C", "D"], CHAIN_EDGES)


def chain_untitled_2():
    return p_graph(["A", None, "C", "D"], CHAIN_EDGES)


def shared_titles():
    return p_graph(["Al", "Al", "Bo", "Cy"], SHARED_EDGES)


GRAPHS = {
    "chain": chain,
    "chain, node 2 untitled": chain_untitled_2,
    "shared titles": shared_titles,
}


def rows_of(g, query):
    return sorted(tuple(row.values()) for row in g.cypher(query))


# ---- the reported queries ----


@pytest.mark.parametrize(
    "graph_name, query, expected",
    [
        ("chain",
         "MATCH (a:P) OPTIONAL MATCH (a)-[r:R]->(b) WITH a, r WHERE r IS NULL RETURN a.id",
         [(4,)]),
        ("chain", "MATCH (a:P)-[r:R]->(b) WHERE r IS NOT NULL RETURN count(*)", [(4,)]),
        ("chain", "MATCH (a:P)-[r:R]->(b) WITH a, r WHERE r IS NOT NULL RETURN count(*)", [(4,)]),
        ("chain",
         "MATCH (a:P) OPTIONAL MATCH (a)-[r:R]->(b) "
         "RETURN a.id, CASE WHEN r IS NULL THEN 0 ELSE 1 END",
         [(1, 1), (1, 1), (2, 1), (3, 1), (4, 0)]),
        ("chain",
         "MATCH (a:P {id: 1}) OPTIONAL MATCH p = (a)-[:R*1..2]->(b:P {id: 4}) "
         "WITH a, p WHERE p IS NOT NULL RETURN length(p)",
         [(2,)]),
        ("chain",
         "MATCH (a:P), (b:P {id: 4}) OPTIONAL MATCH p = shortestPath((a)-[:R*]->(b)) "
         "RETURN a.id, CASE WHEN p IS NULL THEN 'none' ELSE 'found' END",
         [(1, "found"), (2, "found"), (3, "found"), (4, "none")]),
        ("chain, node 2 untitled", "MATCH (n:P) WHERE n IS NULL RETURN n.id", []),
        ("chain, node 2 untitled",
         "MATCH (a:P) OPTIONAL MATCH (a)-[:R]->(b) WITH a, b WHERE b IS NULL RETURN a.id",
         [(4,)]),
        ("shared titles",
         "MATCH (a:P)-[:R]->(c)<-[:R]-(b:P) WHERE a <> b RETURN a.id, b.id",
         [(1, 2), (1, 4), (2, 1), (2, 4), (4, 1), (4, 2)]),
        ("shared titles",
         "MATCH (a:P)-[:R]->(c)<-[:R]-(b:P) WHERE NOT a = b RETURN a.id, b.id",
         [(1, 2), (1, 4), (2, 1), (2, 4), (4, 1), (4, 2)]),
        ("shared titles",
         "MATCH (a:P)-[:R]->(c)<-[:R]-(b:P) WITH a, b WHERE a <> b RETURN a.id, b.id",
         [(1, 2), (1, 4), (2, 1), (2, 4), (4, 1), (4, 2)]),
        ("shared titles", "MATCH (a:P {id: 1}) MATCH (a)-[:R]->(b) WHERE b <> a RETURN b.id",
         [(2,), (3,)]),
        ("shared titles",
         "MATCH (a:P {id: 1}), (b:P {id: 3}), (c:P) WHERE c IN [a, b] RETURN c.id",
         [(1,), (3,)]),
        ("shared titles",
         "MATCH (a:P {id: 1}), (c:P) RETURN c.id, CASE c WHEN a THEN 'a' ELSE 'other' END",
         [(1, "a"), (2, "other"), (3, "other"), (4, "other")]),
        ("shared titles",
         "MATCH (a:P)-[r1:R]->(c)<-[r2:R]-(b:P) WHERE r1 <> r2 RETURN count(*)", [(6,)]),
        ("shared titles",
         "MATCH (a:P)-[r1:R]->(c)<-[r2:R]-(b:P) WHERE r1 = r2 RETURN count(*)", [(5,)]),
    ],
)
def test_reported_queries(graph_name, query, expected):
    assert rows_of(GRAPHS[graph_name](), query) == expected


# ---- IS NULL over every way of binding, checked against a model ----

# One row per R edge leaving a, or one row without a match: the same rows
# whichever kind of variable x names.
OPTIONAL_BINDINGS = {
    "node": "OPTIONAL MATCH (a)-[:R]->(x)",
    "relationship": "OPTIONAL MATCH (a)-[x:R]->()",
    "variable-length": "OPTIONAL MATCH (a)-[x:R*1..1]->()",
    "named path": "OPTIONAL MATCH x = (a)-[:R*1..1]->()",
}


def model_rows(edges):
    """(a, whether x is bound) per row of the OPTIONAL MATCH."""
    rows = []
    for a in [1, 2, 3, 4]:
        out = [t for s, t in edges if s == a]
        rows += [(a, True)] * len(out) or [(a, False)]
    return rows


def null_ids(rows):
    return sorted((a,) for a, bound in rows if not bound)


# The query after `MATCH (a:P) <binding>`, and its rows from the model's.
NULL_TESTS = {
    "WHERE": ("WHERE x IS NULL RETURN a.id", null_ids),
    "NOT": ("WHERE NOT x IS NOT NULL RETURN a.id", null_ids),
    "after WITH": ("WITH a, x WHERE x IS NULL RETURN a.id", null_ids),
    "after two WITHs": ("WITH a, x WITH x, a WHERE NOT (x IS NOT NULL) RETURN a.id", null_ids),
    "OR": (
        "WHERE x IS NULL OR a.id = 2 RETURN a.id",
        lambda rows: sorted((a,) for a, bound in rows if not bound or a == 2),
    ),
    "AND": (
        "WHERE x IS NOT NULL AND a.id > 1 RETURN a.id",
        lambda rows: sorted((a,) for a, bound in rows if bound and a > 1),
    ),
    "CASE WHEN": (
        "RETURN a.id, CASE WHEN x IS NULL THEN 'none' WHEN NOT x IS NULL THEN 'some' END",
        lambda rows: sorted((a, "some" if bound else "none") for a, bound in rows),
    ),
    "counted": (
        "WITH a, x WHERE x IS NOT NULL RETURN count(*)",
        lambda rows: [(sum(bound for _, bound in rows),)],
    ),
    "grouped": (
        "WITH a, x WHERE x IS NOT NULL RETURN a.id, count(*)",
        lambda rows: sorted(Counter(a for a, bound in rows if bound).items()),
    ),
    "count() agrees": ("RETURN count(x)", lambda rows: [(sum(bound for _, bound in rows),)]),
    "ordered, limited": (
        "WITH a, x WHERE x IS NOT NULL RETURN a.id AS id ORDER BY id DESC LIMIT 2",
        lambda rows: sorted((a,) for a, bound in rows if bound)[-2:],
    ),
}


@pytest.mark.parametrize("graph_name", ["chain", "chain, node 2 untitled"])
@pytest.mark.parametrize("binding", OPTIONAL_BINDINGS)
@pytest.mark.parametrize("form", NULL_TESTS)
def test_is_null_answers_whether_the_variable_is_bound(graph_name, binding, form):
    query, expected = NULL_TESTS[form]
    text = f"MATCH (a:P) {OPTIONAL_BINDINGS[binding]} {query}"
    assert rows_of(GRAPHS[graph_name](), text) == expected(model_rows(CHAIN_EDGES)), text


@pytest.mark.parametrize(
    "query, expected",
    [
        # the shortcuts: a single node scan, its column-wise WHERE, its top
        # rows, its aggregate; the early WHERE; the fused OPTIONAL MATCH count
        ("MATCH (n:P) WHERE n IS NOT NULL RETURN n.id", [(1,), (2,), (3,), (4,)]),
        ("MATCH (n:P) WHERE n IS NOT NULL RETURN count(n)", [(4,)]),
        ("MATCH (n:P) WHERE n.id > 1 AND NOT n IS NULL RETURN count(*)", [(3,)]),
        ("MATCH (n:P) WHERE n IS NOT NULL RETURN n.id ORDER BY n.id LIMIT 2", [(1,), (2,)]),
        ("MATCH (n:P) WITH n, count(*) AS c WHERE n IS NOT NULL RETURN n.id",
         [(1,), (2,), (3,), (4,)]),
        ("MATCH (a:P)-[r:R]->(b) WHERE a.id < 3 AND r IS NOT NULL AND b IS NOT NULL "
         "RETURN a.id, b.id",
         [(1, 2), (1, 3), (2, 3)]),
        ("MATCH (a:P) OPTIONAL MATCH (a)-[:R]->(b) WITH a, count(b) AS c WHERE a IS NOT NULL "
         "RETURN a.id, c",
         [(1, 2), (2, 1), (3, 1), (4, 0)]),
        ("MATCH (a:P)-[r:R*1..2]->(b) WHERE r IS NULL RETURN count(*)", [(0,)]),
        ("MATCH (a:P {id: 1}), (b:P {id: 2}) MATCH p = shortestPath((a)-[:R*]->(b)) "
         "WHERE p IS NOT NULL RETURN length(p)",
         [(1,)]),
        # what WITH or UNWIND bound to a value reads as the value
        ("MATCH (n:P) WITH n.name AS n WHERE n IS NULL RETURN count(*)", [(1,)]),
        ("MATCH (n:P) WITH n.name AS x WHERE x IS NULL RETURN count(*)", [(1,)]),
        ("MATCH (a:P)-[r:R]->(b) WITH r.w AS r WHERE r IS NULL RETURN count(*)", [(4,)]),
        ("MATCH (n:P) UNWIND [n.name] AS n WITH n WHERE n IS NULL RETURN count(*)", [(1,)]),
        ("MATCH (n:P {id: 2}) RETURN n, n.name", [(None, None)]),
        # a name that nothing binds
        ("MATCH (n:P) WHERE m IS NULL RETURN count(*)", [(4,)]),
    ],
)
def test_is_null_on_every_route(query, expected):
    assert rows_of(chain_untitled_2(), query) == expected


def test_null_tests_and_equalities_around_writes():
    g = chain_untitled_2()
    g.cypher(
        "MATCH (a:P) OPTIONAL MATCH (a)-[r:R]->(b) WITH a, r, b "
        "SET a.last = CASE WHEN r IS NULL THEN 'none' ELSE 'some' END "
        "WITH a, b WHERE b IS NOT NULL SET a.seen = true"
    )
    assert rows_of(g, "MATCH (a:P) RETURN a.id, a.last, a.seen") == [
        (1, "some", True), (2, "some", True), (3, "some", True), (4, "none", None)
    ]
    g.cypher("MATCH (a:P {id: 2}) SET a.check = 1 WITH a WHERE a IS NOT NULL SET a.kept = 1")
    assert column(g, "MATCH (a:P) WHERE a.kept = 1 RETURN a.id") == [2]
    rows = g.cypher("CREATE (a:P {id: 9, name: null}) WITH a WHERE a IS NOT NULL RETURN a.id AS id")
    assert rows["rows"] == [{"id": 9}]

    g = shared_titles()
    g.cypher("MATCH (a:P)-[:R]->(c)<-[:R]-(b:P) WHERE a <> b SET a.partner = true")
    assert column(g, "MATCH (a:P) WHERE a.partner = true RETURN a.id ORDER BY a.id") == [1, 2, 4]


# ---- =, <>, IN and CASE between variables ----


def walks(edges, lengths):
    """Every walk along the edges, as its nodes."""
    out = [[s, t] for s, t in edges]
    every = [w for w in out if len(w) - 1 in lengths]
    for _ in range(max(lengths) - 1):
        out = [w + [t] for w in out for s, t in edges if s == w[-1]]
        every += [w for w in out if len(w) - 1 in lengths]
    return every


def node_pairs(keep):
    """(a, b) per row of (a)-[:R]->(c)<-[:R]-(b) that `keep` keeps."""
    return sorted(
        (a, b)
        for a, c in SHARED_EDGES
        for b, c2 in SHARED_EDGES
        if c == c2 and keep(a, b)
    )


def walk_pairs(keep):
    ws = walks(SHARED_EDGES, {1, 2})
    return [(sum(1 for p in ws for q in ws if p[-1] == q[-1] and keep(p, q)),)]


PAIR = "MATCH (a:P)-[:R]->(c)<-[:R]-(b:P) "
RELATIONSHIP_PAIR = "MATCH (a:P)-[r1:R]->(c)<-[r2:R]-(b:P) "
PATH_PAIR = "MATCH p = (a:P)-[:R*1..2]->(c) MATCH q = (b:P)-[:R*1..2]->(c) "


@pytest.mark.parametrize(
    "query, expected",
    [
        (PAIR + "WHERE a <> b RETURN a.id, b.id", node_pairs(lambda a, b: a != b)),
        (PAIR + "WHERE a = b RETURN a.id, b.id", node_pairs(lambda a, b: a == b)),
        (PAIR + "WHERE b = a AND a.name = b.name RETURN a.id, b.id",
         node_pairs(lambda a, b: a == b)),
        (PAIR + "WITH a, b WITH b, a WHERE NOT a <> b RETURN a.id, b.id",
         node_pairs(lambda a, b: a == b)),
        (PAIR + "WITH a, b, count(*) AS n WHERE a <> b RETURN a.id, b.id",
         node_pairs(lambda a, b: a != b)),
        (PAIR + "WHERE a IN [b] RETURN a.id, b.id", node_pairs(lambda a, b: a == b)),
        (PAIR + "WHERE NOT a IN [c, b] RETURN a.id, b.id", node_pairs(lambda a, b: a != b)),
        (PAIR + "RETURN a.id, b.id, CASE WHEN a = b THEN 'same' ELSE 'two' END",
         [(a, b, "same" if a == b else "two") for a, b in node_pairs(lambda a, b: True)]),
        (PAIR + "RETURN a.id, b.id, CASE a WHEN c THEN 'c' WHEN b THEN 'same' ELSE 'two' END",
         [(a, b, "same" if a == b else "two") for a, b in node_pairs(lambda a, b: True)]),
        (RELATIONSHIP_PAIR + "WHERE r1 <> r2 RETURN a.id, b.id", node_pairs(lambda a, b: a != b)),
        (RELATIONSHIP_PAIR + "WITH r1, r2, a, b WHERE r1 = r2 RETURN a.id, b.id",
         node_pairs(lambda a, b: a == b)),
        (RELATIONSHIP_PAIR + "WHERE r1 IN [r2] AND NOT r1 = a RETURN a.id, b.id",
         node_pairs(lambda a, b: a == b)),
        (PATH_PAIR + "WHERE p = q RETURN count(*)", walk_pairs(lambda p, q: p == q)),
        (PATH_PAIR + "WHERE p <> q RETURN count(*)", walk_pairs(lambda p, q: p != q)),
        ("MATCH (a:P)-[r:R*1..2]->(c) MATCH (b:P)-[s:R*1..2]->(c) WHERE r = s RETURN count(*)",
         walk_pairs(lambda p, q: p == q)),
        # a shortest path and a walk of the same hops are one path
        ("MATCH p = shortestPath((a:P {id: 4})-[:R*]->(b:P {id: 2})) "
         "MATCH (x:P {id: 4})-[w:R*1..3]->(y:P {id: 2}) RETURN length(w), "
         "CASE WHEN p = w THEN 'same' ELSE 'other' END",
         [(3, "same")]),
        # a binding is not null, so it equals no variable that is
        ("MATCH (a:P) OPTIONAL MATCH (a)-[:R]->(x:P {id: 4}) "
         "RETURN a.id, CASE WHEN a = x THEN 'equal' WHEN a <> x THEN 'unequal' END",
         [(1, "unequal"), (2, "unequal"), (3, "unequal"), (4, "unequal")]),
        # a node against a value, and the order tests, read the title
        ("MATCH (a:P) WHERE a = 'Al' RETURN a.id", [(1,), (2,)]),
        ("MATCH (a:P), (b:P) WHERE a.name = b.name AND a.id < b.id RETURN a.id, b.id", [(1, 2)]),
        ("MATCH (a:P), (b:P) WHERE a < b AND a.id < 3 RETURN a.id, b.id",
         [(1, 3), (1, 4), (2, 3), (2, 4)]),
        ("MATCH (a:P) WITH a, a.name AS t MATCH (b:P) WHERE a = t AND b = t RETURN a.id, b.id",
         [(1, 1), (1, 2), (2, 1), (2, 2), (3, 3), (4, 4)]),
        ("MATCH (a:P) WHERE a IN ['Bo', 'Cy'] RETURN a.id", [(3,), (4,)]),
        ("MATCH (a:P) RETURN a.id AS id ORDER BY a DESC, id LIMIT 3", [(4,), (3,), (1,)]),
    ],
)
def test_equality_of_variables_compares_what_they_stand_for(query, expected):
    g = shared_titles()
    rows = g.cypher(query)
    if "ORDER BY" in query:
        assert [tuple(row.values()) for row in rows] == expected
    else:
        assert rows_of(g, query) == expected


def test_equality_of_an_untitled_node():
    g = chain_untitled_2()
    # node 2's title is null: it is itself, and no other node
    assert rows_of(g, "MATCH (a:P), (b:P) WHERE a = b RETURN a.id, b.id") == [
        (1, 1), (2, 2), (3, 3), (4, 4)
    ]
    assert single(g, "MATCH (a:P {id: 2}) RETURN CASE a WHEN null THEN 1 ELSE 0 END") == 1
    assert single(g, "MATCH (a:P {id: 2}) OPTIONAL MATCH (a)-[:R]->(b:P {id: 1}) "
                     "RETURN CASE WHEN a = b THEN 1 ELSE 0 END") == 0


# ---- collect() of a relationship or path ----

COLLECTED = "MATCH (a:P)-[r:R]->(b) "


@pytest.mark.parametrize(
    "query, kind, advice",
    [
        (COLLECTED + "RETURN a.id, collect(r)", "relationship `r`", "type(r)"),
        (COLLECTED + "RETURN a.id, collect(DISTINCT r)", "relationship `r`", "r.key"),
        (COLLECTED + "WITH a, r RETURN size(collect(r)) AS n", "relationship `r`", "type(r)"),
        (COLLECTED + "WITH a WITH a, collect(r) AS rs RETURN a", "relationship `r`", "type(r)"),
        ("MATCH (a:P) OPTIONAL MATCH (a)-[r:R]->() RETURN a.id, collect(r)", "relationship `r`",
         "type(r)"),
        ("MATCH p = (a:P)-[:R*1..2]->(b) RETURN collect(p)", "path `p`", "nodes(p)"),
        ("MATCH p = shortestPath((a:P {id: 1})-[:R*]->(b:P {id: 4})) RETURN collect(p)",
         "path `p`", "length(p)"),
        ("MATCH (a:P)-[r:R*1..2]->(b) RETURN collect(r)", "variable-length relationship `r`",
         "relationships(r)"),
        (COLLECTED + "SET a.hit = 1 RETURN collect(r)", "relationship `r`", "type(r)"),
        ("CREATE (a:P {id: 7})-[r:R]->(b:P {id: 8}) RETURN collect(r)", "relationship `r`",
         "type(r)"),
        ("MATCH (a:P {id: 1}) SET a.hit = 1 RETURN a.id AS x "
         "UNION MATCH ()-[r:R]->() RETURN collect(r) AS x",
         "relationship `r`", "type(r)"),
    ],
)
def test_collecting_a_relationship_or_path_is_refused_before_anything_runs(query, kind, advice):
    g = chain()
    g.cypher("MATCH (a:P {id: 4}) SET a.before = 1")
    stats_before = g.last_mutation_stats
    state = "MATCH (n) RETURN n.id, n.hit, n.before"
    before = rows_of(g, state)
    message = execution_error(g, query)
    assert message.startswith(f"collect() cannot collect {kind}: ") and advice in message
    assert rows_of(g, state) == before
    assert single(g, "MATCH ()-[r]->() RETURN count(r)") == 4
    assert g.last_mutation_stats == stats_before


@pytest.mark.parametrize(
    "query, expected",
    [
        (COLLECTED + "RETURN a.id, count(r), collect(type(r)), collect(b), collect(b.id)",
         [(1, 2, ["R", "R"], ["C", "B"], [3, 2]), (2, 1, ["R"], ["C"], [3]),
          (3, 1, ["R"], ["D"], [4])]),
        (COLLECTED + "RETURN collect(DISTINCT a) AS titles", [(["A", "B", "C"],)]),
        (COLLECTED + "WITH a, r.w AS r RETURN collect(r)", [([],)]),
        (COLLECTED + "UNWIND [type(r)] AS r RETURN collect(DISTINCT r)", [(["R"],)]),
        (COLLECTED + "WITH a, count(r) AS r RETURN collect(r)", [([2, 1, 1],)]),
        ("MATCH p = (a:P {id: 1})-[:R*1..2]->(b) RETURN collect(length(p)) AS n",
         [([1, 1, 2, 2],)]),
        ("MATCH (a:P {id: 1}) MATCH (a)-[r:R]->(b) RETURN a.id AS x UNION "
         "MATCH (r:P {id: 4}) RETURN collect(r) AS x",
         [(1,), (["D"],)]),
    ],
)
def test_collecting_values_keeps_working(query, expected):
    def normal(rows):
        rows = [tuple(sorted(v) if isinstance(v, list) else v for v in row) for row in rows]
        return sorted(rows, key=repr)

    rows = [tuple(row.values()) for row in chain().cypher(query)]
    assert normal(rows) == normal(expected)
