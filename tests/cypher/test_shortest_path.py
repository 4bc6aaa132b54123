"""cypher(): MATCH p = shortestPath(...): type, direction, hop bounds and bound ends."""

import random

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


pytestmark = pytest.mark.graph("people")


def shortest(graph, pattern, ret="b.name, p.length AS hops"):
    return graph.cypher(f"MATCH p = shortestPath({pattern}) RETURN {ret}")


def test_shortest_path_layout(graph):
    rows = graph.cypher(
        "MATCH p = shortestPath((a:Person {name: 'Cid'})-[:KNOWS*..3]->(b:Person {name: 'Bob'})) "
        "RETURN p.hops AS hops, b.name"
    )
    assert rows == [{"hops": 2, "b.name": "Bob"}]


@pytest.mark.parametrize(
    "pattern, expected",
    [
        ("(a:Person {name: 'Ann'})-[:KNOWS*..5]->(b:Person)",
         [("Cid", 1), ("Bob", 1), ("Dee", 2)]),
        ("(a:Person {name: 'Ann'})-[:KNOWS*..1]->(b:Person)", [("Cid", 1), ("Bob", 1)]),
        # Bob over his self-loop, Cid round the Ann <-> Cid cycle.
        ("(a:Person {name: 'Ann'})-[:KNOWS*2..5]->(b:Person)",
         [("Bob", 2), ("Cid", 3), ("Dee", 2)]),
        ("(a:Person {name: 'Ann'})-[:LIKES*..5]->(b:Person)", []),
        ("(a:Person {name: 'Dee'})<-[:KNOWS*..5]-(b:Person)", [("Cid", 1), ("Ann", 2)]),
        ("(a:Person {name: 'Dee'})-[*..5]-(b:Person)", [("Bob", 1), ("Cid", 1), ("Ann", 2)]),
        ("(a:Person {name: 'Dee'})-[:MISSING*..5]-(b:Person)", []),
    ],
)
def test_shortest_path_follows_type_direction_and_hops(graph, pattern, expected):
    rows = shortest(graph, pattern)
    assert sorted((r["b.name"], r["hops"]) for r in rows) == sorted(expected)


def test_shortest_path_uses_bound_ends(graph):
    rows = graph.cypher(
        "MATCH (a:Person {name: 'Cid'}), (b:Person {name: 'Bob'}) "
        "MATCH p = shortestPath((a)-[:KNOWS*..5]->(b)) RETURN a.name, b.name, p.hops AS hops"
    )
    assert rows == [{"a.name": "Cid", "b.name": "Bob", "hops": 2}]


@pytest.mark.parametrize(
    "query",
    [
        # Ann and Cid know each other, Bob knows himself: each has walks back.
        "MATCH p = shortestPath((a:Person {name: 'Ann'})-[:KNOWS*]->(a)) RETURN a.name",
        "MATCH p = shortestPath((a:Person {name: 'Bob'})-[:KNOWS*]-(a)) RETURN a.name",
        "MATCH p = shortestPath((a:Person)-[*2..]->(a)) RETURN a.name",
        "MATCH (a:Person {name: 'Ann'}) MATCH p = shortestPath((a)-[:KNOWS*]->(a)) RETURN a.name",
        "MATCH p = shortestPath((a)-[:KNOWS*]->(a)) RETURN count(*) AS n",
    ],
)
def test_shortest_path_from_a_node_to_itself_gives_no_row(graph, query):
    assert graph.cypher(query) in ([], [{"n": 0}])


def chain(length):
    """P nodes 0..length joined by R edges i -> i + 1."""
    g = KnowledgeGraph()
    ids = list(range(length + 1))
    g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in ids]}), "P", "id", "name",
                column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), "R", "P", "s", "P", "t")
    return g


# A hop range with no written upper bound sets no limit on a shortest path,
# however far its end lies; a written bound still holds.
ALL = (10, 11, 20)


@pytest.mark.parametrize("hops", ALL)
@pytest.mark.parametrize(
    "pattern, found_at",
    [
        ("(a:P {id: 0})-[*]->(b:P {id: $end})", ALL),
        ("(a:P {id: 0})-[:R*]->(b:P {id: $end})", ALL),
        ("(a:P {id: 0})-[*2..]->(b:P {id: $end})", ALL),
        ("(b:P {id: $end})-[*]-(a:P {id: 0})", ALL),
        ("(b:P {id: $end})<-[:R*]-(a:P {id: 0})", ALL),
        ("(a:P {id: 0})-[*..10]->(b:P {id: $end})", (10,)),
        ("(a:P {id: 0})-[:R*..14]->(b:P {id: $end})", (10, 11)),
        ("(a:P {id: 0})-[*11]->(b:P {id: $end})", (11,)),
        ("(a:P {id: 0})<-[*]-(b:P {id: $end})", ()),
    ],
)
def test_shortest_path_without_an_upper_bound_has_no_hop_limit(hops, pattern, found_at):
    rows = chain(20).cypher(f"MATCH p = shortestPath({pattern}) RETURN length(p) AS n",
                            params={"end": hops})
    assert rows == ([{"n": hops}] if hops in found_at else [])


# The ends named by their ids in the WHERE, which looks them up: the rows
# are the WHERE's own, kinds of number and later conjuncts included.
@pytest.mark.parametrize(
    "before, where, expected",
    [
        ("", "a.id = 10 AND b.id = 13", [(10, 3)]),
        ("", "b.id = 13 AND a.id = $a", [(10, 3)]),
        ("UNWIND [10, 10.0, 19, 30] AS i", "a.id = i AND b.id = i + 1", [(10, 1), (10, 1), (19, 1)]),
        ("", "a.id = 10 AND b.id = 13 AND length(p) < 3", []),
        ("", "a.id = 10 AND b.name = 'n13'", [(10, 3)]),
        ("", "a.id = 10 AND b.id = 13.5", []),
    ],
)
@pytest.mark.parametrize("arrow", ["->", "-"])
def test_shortest_path_ends_named_in_the_where(before, where, expected, arrow):
    rows = chain(20).cypher(
        f"{before} MATCH p = shortestPath((a:P)-[:R*..10]{arrow}(b:P)) "
        f"WHERE {where} RETURN a.id AS a, length(p) AS n",
        params={"a": 10},
    )
    assert [(r["a"], r["n"]) for r in rows] == expected


def test_shortest_path_ends_named_in_the_where_follow_the_arrow():
    query = ("MATCH p = shortestPath((a:P)-[:R*..10]{}(b:P)) WHERE a.id = 13 AND b.id = 10 "
             "RETURN length(p) AS n")
    assert chain(20).cypher(query.format("->")) == []
    assert chain(20).cypher(query.format("-")) == [{"n": 3}]


def test_variable_length_match_keeps_its_ten_hop_default():
    g = chain(20)
    reach = "MATCH (a:P {id: 0})-[:R*]->(b:P) RETURN max(b.id) AS far, count(*) AS c"
    assert g.cypher(reach) == [{"far": 10, "c": 10}]


def four_nodes():
    """P nodes 1-4 titled A-D; R edges, oldest first, 1 -> 2, 2 -> 3, 3 -> 4, 1 -> 3."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3, 4], "name": list("ABCD")}), "P", "id", "name",
                column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": [1, 2, 3, 1], "t": [2, 3, 4, 3]}), "R", "P", "s", "P", "t")
    return g


def node_ids(path_nodes):
    return [n["id"] for n in path_nodes]


def assert_walk(walk, edges, direction, relationship_types):
    """`walk` (node ids) follows `edges` (source, target, type) hop by hop in `direction`,
    each hop of the type `relationship_types` lists for it."""
    assert len(relationship_types) == len(walk) - 1
    for u, v, kind in zip(walk, walk[1:], relationship_types):
        forward = (u, v, kind) in edges
        backward = (v, u, kind) in edges
        assert {"->": forward, "<-": backward, "-": forward or backward}[direction], (walk, u, v)


# A minimum above one counts the hops of any walk MATCH would take, round
# cycles and back over a relationship included, and the fewest such hops win.
@pytest.mark.parametrize(
    "pattern, nodes",
    [
        ("(a:P {id: 1})-[:R*2..3]->(b:P {id: 3})", [1, 2, 3]),
        ("(a:P {id: 1})-[:R*3..]->(b:P {id: 4})", [1, 2, 3, 4]),
        ("(a:P {id: 1})-[:R*2..]->(b:P {id: 4})", [1, 3, 4]),
        ("(a:P {id: 1})-[:R*3..3]->(b:P {id: 4})", [1, 2, 3, 4]),
        ("(a:P {id: 1})-[:R*2..]->(b:P {id: 2})", None),
        ("(a:P {id: 1})-[:R*3..]->(b:P {id: 3})", None),
        ("(a:P {id: 1})-[:R*4..5]->(b:P {id: 4})", None),
        ("(b:P {id: 3})<-[:R*2..3]-(a:P {id: 1})", [3, 2, 1]),
        ("(b:P {id: 4})<-[*3..]-(a:P {id: 1})", [4, 3, 2, 1]),
        ("(b:P {id: 4})<-[:R*2..]-(a:P {id: 2})", [4, 3, 2]),
        ("(b:P {id: 3})<-[:R*3..]-(a:P {id: 1})", None),
        ("(a:P {id: 1})-[*2..]-(b:P {id: 2})", [1, 3, 2]),
        # No simple path of three hops joins 1 and 3: the walk goes 3 -> 4 and back.
        ("(a:P {id: 1})-[:R*3..]-(b:P {id: 3})", [1, 3, 4, 3]),
        ("(a:P {id: 4})-[*2..]-(b:P {id: 3})", 3),
        ("(a:P {id: 4})-[*3..4]-(b:P {id: 3})", 3),
        ("(a:P {id: 4})-[*2..2]-(b:P {id: 3})", None),
        ("(a:P {id: 2})-[:R*3..3]-(b:P {id: 1})", 3),
        ("(a:P {id: 1})-[:R*0..]->(b:P {id: 3})", [1, 3]),
        ("(a:P {id: 1})-[:R*1..2]->(b:P {id: 4})", [1, 3, 4]),
    ],
)
def test_shortest_path_meets_a_minimum_hop_count(pattern, nodes):
    """`nodes`: the ids along the path, or its length alone where several walks tie."""
    g = four_nodes()
    rows = g.cypher(f"MATCH p = shortestPath({pattern}) "
                    "RETURN length(p) AS n, nodes(p) AS nodes, relationships(p) AS types")
    if nodes is None:
        assert rows == []
        return
    [row] = rows
    walk = node_ids(row["nodes"])
    assert row["n"] == len(walk) - 1 == (nodes if isinstance(nodes, int) else len(nodes) - 1)
    if not isinstance(nodes, int):
        assert walk == nodes
    direction = "<-" if "<-" in pattern else "->" if "->" in pattern else "-"
    edges = {(1, 2, "R"), (2, 3, "R"), (3, 4, "R"), (1, 3, "R")}
    assert_walk(walk, edges, direction, row["types"])


def test_optional_shortest_path_meets_a_minimum_hop_count():
    rows = four_nodes().cypher(
        "MATCH (a:P) OPTIONAL MATCH p = shortestPath((a)-[:R*2..]->(b:P {id: 3})) "
        "RETURN a.id AS a, length(p) AS n, nodes(p) AS nodes ORDER BY a"
    )
    assert [(r["a"], r["n"]) for r in rows] == [(1, 2), (2, None), (3, None), (4, None)]
    assert node_ids(rows[0]["nodes"]) == [1, 2, 3]


def random_graph(seed, size=6, edge_count=9):
    """P nodes 1..size, `edge_count` random relationships of types R and S (self-loops too)."""
    rng = random.Random(seed)
    edges = {(rng.randint(1, size), rng.randint(1, size), rng.choice("RS"))
             for _ in range(edge_count)}
    g = KnowledgeGraph()
    ids = list(range(1, size + 1))
    g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in ids]}), "P", "id", "name",
                column_types={"id": "int"})
    for kind in "RS":
        pairs = [(s, t) for s, t, k in edges if k == kind]
        if pairs:
            g.add_connections(pd.DataFrame(pairs, columns=["s", "t"]), kind, "P", "s", "P", "t")
    return g, edges


RANDOM_GRAPHS = [random_graph(seed) for seed in range(12)]


@pytest.mark.parametrize("direction", ["->", "<-", "-"])
@pytest.mark.parametrize("kind", ["", ":R"])
@pytest.mark.parametrize("low, high", [(2, None), (3, None), (2, 3), (3, 5), (2, 2), (1, None)])
def test_shortest_path_is_the_shortest_match(direction, kind, low, high):
    """On small random graphs, shortestPath's length for each pair is MATCH's fewest hops over
    the same pattern (its range written out far enough to hold every shortest walk), and its
    nodes and relationships form a walk the pattern allows."""
    left, right = ("<-", "-") if direction == "<-" else ("-", direction)
    hops = f"*{low}..{'' if high is None else high}"
    every = f"*{low}..{high or 30}"
    shortest_query = (f"MATCH p = shortestPath((a:P){left}[{kind}{hops}]{right}(b:P)) "
                      "RETURN a.id AS a, b.id AS b, length(p) AS n, nodes(p) AS nodes, "
                      "relationships(p) AS types")
    match_query = (f"MATCH p = (a:P){left}[{kind}{every}]{right}(b:P) WHERE a.id <> b.id "
                   "RETURN a.id AS a, b.id AS b, min(length(p)) AS n")
    for g, edges in RANDOM_GRAPHS:
        expected = {(r["a"], r["b"]): r["n"] for r in g.cypher(match_query)}
        rows = g.cypher(shortest_query)
        assert {(r["a"], r["b"]): r["n"] for r in rows} == expected
        allowed = edges if kind == "" else {e for e in edges if e[2] == "R"}
        for r in rows:
            walk = node_ids(r["nodes"])
            assert (walk[0], walk[-1], len(walk) - 1) == (r["a"], r["b"], r["n"])
            assert_walk(walk, allowed, direction, r["types"])


def weighted():
    """P nodes 1-4; T relationships 1 -> 2, 2 -> 3, 3 -> 4 of w 1 and the shortcut
    1 -> 4 of w 5; a U relationship 1 -> 3 of w 1."""
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3, 4], "name": list("ABCD")}), "P", "id", "name",
                column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": [1, 2, 3, 1], "t": [2, 3, 4, 4], "w": [1, 1, 1, 5]}),
                      "T", "P", "s", "P", "t", columns=["w"])
    g.add_connections(pd.DataFrame({"s": [1], "t": [3], "w": [1]}), "U", "P", "s", "P", "t",
                      columns=["w"])
    return g


# The relationship's property map holds for every hop, as in MATCH, with the
# type, direction and hop bounds written beside it.
@pytest.mark.parametrize(
    "pattern, params, nodes",
    [
        ("(a:P {id: 1})-[:T* {w: 1}]->(b:P {id: 4})", {}, [1, 2, 3, 4]),
        ("(a:P {id: 1})-[:T* {w: 5}]->(b:P {id: 4})", {}, [1, 4]),
        ("(a:P {id: 1})-[:T* {w: $w}]->(b:P {id: 4})", {"w": 1}, [1, 2, 3, 4]),
        ("(a:P {id: 1})-[:T* {w: $w}]->(b:P {id: 4})", {"w": 5}, [1, 4]),
        ("(a:P {id: 1})-[:T* {w: $w}]->(b:P {id: 4})", {"w": None}, None),
        ("(a:P {id: 1})-[* {w: 1}]->(b:P {id: 4})", {}, [1, 3, 4]),
        ("(b:P {id: 4})<-[:T* {w: 1}]-(a:P {id: 1})", {}, [4, 3, 2, 1]),
        ("(a:P {id: 4})-[:T* {w: 1}]-(b:P {id: 1})", {}, [4, 3, 2, 1]),
        ("(a:P {id: 1})-[:T*..2 {w: 1}]->(b:P {id: 4})", {}, None),
        ("(a:P {id: 1})-[:T*3 {w: 1}]->(b:P {id: 4})", {}, [1, 2, 3, 4]),
        ("(a:P {id: 1})-[:T {w: 1}]->(b:P {id: 4})", {}, None),
        ("(a:P {id: 1})-[:T {w: 5}]->(b:P {id: 4})", {}, [1, 4]),
        ("(a:P {id: 1})-[:T* {w: 1, missing: 1}]->(b:P {id: 4})", {}, None),
        ("(a:P {id: 1})-[* {}]->(b:P {id: 4})", {}, [1, 4]),
    ],
)
def test_shortest_path_holds_every_hop_to_the_relationship_map(pattern, params, nodes):
    rows = weighted().cypher(f"MATCH p = shortestPath({pattern}) RETURN nodes(p) AS nodes",
                             params=params)
    assert [node_ids(r["nodes"]) for r in rows] == ([] if nodes is None else [nodes])


def weighted_random_graph(seed, size=6, edge_count=14):
    """P nodes 1..size and random relationships of types R and S, each of w 1 or 2."""
    rng = random.Random(seed)
    g = KnowledgeGraph()
    ids = list(range(1, size + 1))
    g.add_nodes(pd.DataFrame({"id": ids, "name": [f"n{i}" for i in ids]}), "P", "id", "name",
                column_types={"id": "int"})
    for kind in "RS":
        rows = [(rng.randint(1, size), rng.randint(1, size), rng.choice([1, 2]))
                for _ in range(edge_count // 2)]
        g.add_connections(pd.DataFrame(rows, columns=["s", "t", "w"]), kind, "P", "s", "P", "t",
                          columns=["w"])
    return g


WEIGHTED_GRAPHS = [weighted_random_graph(seed) for seed in range(10)]


@pytest.mark.parametrize("direction", ["->", "<-", "-"])
@pytest.mark.parametrize("kind", ["", ":R"])
@pytest.mark.parametrize("hops", ["*", "*2..", "*..3"])
@pytest.mark.parametrize("weight", ["{w: 1}", "{w: $w}"])
def test_shortest_path_with_a_map_is_the_shortest_match(direction, kind, hops, weight):
    """On small random graphs, shortestPath under a relationship map is as long as MATCH's
    fewest hops under the same map."""
    left, right = ("<-", "-") if direction == "<-" else ("-", direction)
    every = {"*": "*1..30", "*2..": "*2..30", "*..3": "*1..3"}[hops]
    shortest_query = (f"MATCH p = shortestPath((a:P){left}[{kind}{hops} {weight}]{right}(b:P)) "
                      "RETURN a.id AS a, b.id AS b, length(p) AS n")
    match_query = (f"MATCH p = (a:P){left}[{kind}{every} {weight}]{right}(b:P) "
                   "WHERE a.id <> b.id RETURN a.id AS a, b.id AS b, min(length(p)) AS n")
    for g in WEIGHTED_GRAPHS:
        expected = {(r["a"], r["b"]): r["n"] for r in g.cypher(match_query, params={"w": 1})}
        rows = g.cypher(shortest_query, params={"w": 1})
        assert {(r["a"], r["b"]): r["n"] for r in rows} == expected


def with_reused_slots(seed):
    """A random graph of P nodes 1..12 that lost three nodes to three new ones with ids
    20-22 in their slots, and the mark k on the nodes whose ids 3 does not divide."""
    g, _ = random_graph(seed, size=12, edge_count=20)
    g.cypher("MATCH (n:P) WHERE n.id IN [2, 5, 8] DETACH DELETE n")
    g.cypher("UNWIND [20, 21, 22] AS i CREATE (:P {id: i, name: 'new'})")
    g.cypher("MATCH (a:P), (b:P) WHERE a.id >= 20 AND b.id IN [1, a.id - 10] "
             "CREATE (a)-[:R]->(b)")
    g.cypher("MATCH (n:P) WHERE NOT n.id IN [3, 6, 9, 12, 21] SET n.k = 1")
    return g


RESLOTTED_GRAPHS = [with_reused_slots(seed) for seed in range(8)]


@pytest.mark.parametrize("direction", ["->", "-"])
@pytest.mark.parametrize("hops, every", [("*..1", "*1..1"), ("*..2", "*1..2"), ("*2..3", "*2..3")])
def test_rows_come_start_by_start_then_end_by_end_in_candidate_order(direction, hops, every):
    """Each start's rows come together, starts and then ends in the order MATCH lists them,
    whether a search reaches more nodes than there are ends or fewer (a few hops from each
    of many starts); the ends' own tests list them in their table's order, which new nodes
    in old slots leave unlike the order of the nodes."""
    for g in RESLOTTED_GRAPHS:
        starts = [r["a"] for r in g.cypher("MATCH (a:P) RETURN a.id AS a")]
        ends = [r["b"] for r in g.cypher("MATCH (b:P {k: 1}) RETURN b.id AS b")]
        fewest = {(r["a"], r["b"]): r["n"] for r in g.cypher(
            f"MATCH p = (a:P)-[{every}]{direction}(b:P {{k: 1}}) WHERE a.id <> b.id "
            "RETURN a.id AS a, b.id AS b, min(length(p)) AS n")}
        rows = g.cypher(f"MATCH p = shortestPath((a:P)-[{hops}]{direction}(b:P {{k: 1}})) "
                        "RETURN a.id AS a, b.id AS b, length(p) AS n")
        expected = [(a, b, fewest[a, b]) for a in starts for b in ends if (a, b) in fewest]
        assert [(r["a"], r["b"], r["n"]) for r in rows] == expected
        assert expected


SHAPE = "shortestPath requires a pattern like (a)-[:REL*..N]->(b)"


# A pattern the search cannot take whole is refused before anything runs,
# wherever it stands, and a query that writes first writes nothing.
@pytest.mark.parametrize(
    "query",
    [
        "MATCH p = shortestPath((a:P {id: 1})-[:U]->(m)-[:T]->(c)) RETURN p",
        "MATCH p = shortestPath((a:P)-[:T*]->(m)<-[:T*]-(c)) RETURN length(p) AS n",
        "MATCH (a:P {id: 1}) OPTIONAL MATCH p = shortestPath((a)-[:U]->(m)-[:T]->(c)) RETURN p",
        "MATCH (a:P {id: 99}) MATCH p = shortestPath((a)-[:U]->(m)-[:T]->(c)) RETURN p",
        "RETURN 1 AS x UNION MATCH p = shortestPath((a)-[:U]->(m)-[:T]->(c)) RETURN 1 AS x",
        "CREATE (:X) WITH 1 AS one MATCH p = shortestPath((a)-[:U]->(m)-[:T]->(c)) RETURN p",
        "MATCH (a:P {id: 1}) SET a.seen = true "
        "WITH a MATCH p = shortestPath((a)-[:U]->(m)-[:T*]->(c)) RETURN p",
        "CREATE (:X) WITH 1 AS one MATCH p = shortestPath((a)) RETURN p",
    ],
)
def test_shortest_path_of_more_than_one_relationship_is_refused(query):
    g = weighted()
    state = "MATCH (n) RETURN n.id AS id, n.type AS type, n.seen AS seen ORDER BY id"
    before = g.cypher(state)
    with pytest.raises(RuntimeError) as err:
        g.cypher(query)
    assert str(err.value) == "Cypher execution error: " + SHAPE
    assert g.cypher(state) == before


@pytest.mark.parametrize(
    "pattern, expected",
    [
        ("(a:Person {name: 'Ann'})-[r:KNOWS]->(b:Person {name: 'Cid'})", ("KNOWS", 2020)),
        ("(a:Person {name: 'Ann'})<-[r:KNOWS]-(b:Person {name: 'Cid'})", ("KNOWS", 1)),
        # Both ways: the first edge the search takes, outgoing ones first.
        ("(a:Person {name: 'Ann'})-[r:KNOWS]-(b:Person {name: 'Cid'})", ("KNOWS", 2020)),
        ("(a:Person {name: 'Cid'})-[r {since: 1}]-(b:Person {name: 'Ann'})", ("KNOWS", 1)),
        ("(a:Person {name: 'Bob'})-[r]->(b:Person {name: 'Dee'})", ("LIKES", None)),
    ],
)
def test_a_one_hop_relationship_name_holds_the_edge_taken(graph, pattern, expected):
    rows = shortest(graph, pattern, "type(r) AS t, r.since AS since, length(p) AS hops")
    assert rows == [{"t": expected[0], "since": expected[1], "hops": 1}]


def test_a_one_hop_relationship_name_deletes_that_edge(graph):
    graph.cypher(
        "MATCH p = shortestPath((a:Person {name: 'Ann'})-[r:KNOWS]->(b:Person {name: 'Cid'})) "
        "DELETE r")
    assert graph.last_mutation_stats["relationships_deleted"] == 1
    rows = graph.cypher("MATCH (:Person {name: 'Ann'})-[k:KNOWS]-(:Person {name: 'Cid'}) "
                        "RETURN k.since AS since")
    assert rows == [{"since": 1}]
