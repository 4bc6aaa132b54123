"""cypher(): a variable-length relationship or a path read as a list. size()
of a variable-length relationship (in MATCH and in shortestPath) is its
number of hops; indexing, UNWIND and list comprehensions over one, and any
of these or size() of a path, are refused before the query runs, wherever
the name is read."""

import pytest

from cypher_checks import column, execution_error


pytestmark = pytest.mark.graph("three_people")  # Ann -> Bob -> Cid, KNOWS

WALK = "MATCH (a:Person {name: 'Ann'})-[r:KNOWS*1..2]->(b) "
SHORTEST = "MATCH p = shortestPath((a:Person {name: 'Ann'})-[r:KNOWS*..5]->(b)) "
PATH = "MATCH p = (a:Person {name: 'Ann'})-[r:KNOWS*1..2]->(b) "

INSTEAD = "write length({0}) for its number of hops, relationships({0}) for their types or nodes({0}) for its nodes"


def refusal(form, name, kind):
    if kind == "path":
        return f"{form} path `{name}`: a path is no list; " + INSTEAD.format(name)
    return (f"{form} variable-length relationship `{name}`: the rows hold no list of its "
            "relationships; " + INSTEAD.format(name))


def passed_refusal(form, alias, name, noun):
    return (f"{form} `{alias}`: `WITH {name} AS {alias}` passes on null, not the {noun}; pass "
            f"it on under its own name, `WITH {name}`, and " + INSTEAD.format(name))


def test_refusal_messages_in_full(graph):
    assert execution_error(graph, WALK + "UNWIND r AS x RETURN x") == (
        "Cannot UNWIND variable-length relationship `r`: the rows hold no list of its "
        "relationships; write length(r) for its number of hops, relationships(r) for their "
        "types or nodes(r) for its nodes"
    )
    assert execution_error(graph, PATH + "RETURN size(p)") == (
        "Cannot take size() of path `p`: a path is no list; write length(p) for its number of "
        "hops, relationships(p) for their types or nodes(p) for its nodes"
    )
    assert execution_error(graph, WALK + "WITH r AS k RETURN k[0]") == (
        "Cannot index `k`: `WITH r AS k` passes on null, not the variable-length relationship; "
        "pass it on under its own name, `WITH r`, and write length(r) for its number of hops, "
        "relationships(r) for their types or nodes(r) for its nodes"
    )


INDEX, UNWIND, ITERATE, SIZE = (
    "Cannot index", "Cannot UNWIND", "Cannot iterate a list comprehension over",
    "Cannot take size() of",
)


@pytest.mark.parametrize(
    "query, form, name, kind",
    [
        # every place a clause reads the name
        (WALK + "RETURN r[0]", INDEX, "r", "walk"),
        (WALK + "RETURN r[-1] AS last", INDEX, "r", "walk"),
        (WALK + "RETURN [x IN r | 1]", ITERATE, "r", "walk"),
        (WALK + "RETURN [x IN r WHERE x = 1]", ITERATE, "r", "walk"),
        (WALK + "WHERE r[0] = 1 RETURN b.name", INDEX, "r", "walk"),
        (WALK + "WHERE r[0] IN [1] RETURN b.name", INDEX, "r", "walk"),
        (WALK + "WHERE 1 IN [2, r[0]] RETURN b.name", INDEX, "r", "walk"),
        (WALK + "WHERE EXISTS { (b)-[:KNOWS]->() } AND r[0] = 1 RETURN 1", INDEX, "r", "walk"),
        (WALK + "RETURN b.name ORDER BY r[0]", INDEX, "r", "walk"),
        (WALK + "RETURN CASE WHEN length(r) > 1 THEN r[1] END", INDEX, "r", "walk"),
        (WALK + "RETURN coalesce(r[0], 0)", INDEX, "r", "walk"),
        (WALK + "RETURN [x IN [1] | r[0]]", INDEX, "r", "walk"),
        (WALK + "SET b.first = r[0]", INDEX, "r", "walk"),
        (WALK + "CREATE (:Copy {first: r[0]})", INDEX, "r", "walk"),
        (WALK + "MERGE (c:Copy {n: 1}) ON CREATE SET c.first = r[0]", INDEX, "r", "walk"),
        # passed on by WITH under its own name, also through a grouping
        (WALK + "WITH r RETURN r[0]", INDEX, "r", "walk"),
        (WALK + "WITH r WHERE size([x IN r | x]) = 2 RETURN 1", ITERATE, "r", "walk"),
        (WALK + "WITH r, count(*) AS c UNWIND r AS x RETURN x", UNWIND, "r", "walk"),
        # a later branch of a UNION
        ("RETURN 1 AS x UNION " + WALK + "RETURN r[0] AS x", INDEX, "r", "walk"),
        # the relationship and the path of a shortestPath
        (SHORTEST + "RETURN r[0]", INDEX, "r", "walk"),
        (SHORTEST + "UNWIND r AS x RETURN x", UNWIND, "r", "walk"),
        (SHORTEST + "RETURN size(p)", SIZE, "p", "path"),
        (SHORTEST + "UNWIND p AS x RETURN x", UNWIND, "p", "path"),
        # a named path
        (PATH + "RETURN p[0]", INDEX, "p", "path"),
        (PATH + "RETURN [x IN p | x]", ITERATE, "p", "path"),
        (PATH + "WITH p WHERE size(p) > 1 RETURN 1", SIZE, "p", "path"),
    ],
)
def test_list_reads_are_refused(graph, query, form, name, kind):
    assert execution_error(graph, query) == refusal(form, name, kind)


@pytest.mark.parametrize(
    "query, form, alias, name, noun",
    [
        (WALK + "WITH r AS k RETURN size(k)", SIZE, "k", "r", "variable-length relationship"),
        (WALK + "WITH r AS k UNWIND k AS x RETURN x", UNWIND, "k", "r",
         "variable-length relationship"),
        (PATH + "WITH p AS q RETURN [x IN q | x]", ITERATE, "q", "p", "path"),
    ],
)
def test_list_reads_of_a_walk_passed_on_under_another_name_are_refused(
    graph, query, form, alias, name, noun
):
    assert execution_error(graph, query) == passed_refusal(form, alias, name, noun)


@pytest.mark.parametrize(
    "query",
    [
        WALK + "RETURN r[0]",
        WALK + "UNWIND r AS x RETURN x",
        PATH + "RETURN size(p)",
        SHORTEST + "RETURN [x IN r | x]",
    ],
)
def test_a_refused_query_writes_nothing(graph, query):
    execution_error(graph, "CREATE (:Mark) WITH 1 AS one " + query)
    assert column(graph, "MATCH (m:Mark) RETURN count(m)") == [0]


@pytest.mark.parametrize(
    "query, expected",
    [
        (WALK + "RETURN size(r) AS v ORDER BY v", [1, 2]),
        (WALK + "WHERE size(r) = 2 RETURN b.name AS v", ["Cid"]),
        (WALK + "WITH r RETURN size(r) AS v ORDER BY v", [1, 2]),
        (WALK + "WITH r, count(*) AS c RETURN size(r) AS v ORDER BY v", [1, 2]),
        (WALK + "RETURN b.name AS v ORDER BY size(r) DESC", ["Cid", "Bob"]),
        (WALK + "RETURN CASE size(r) WHEN 2 THEN 'two' ELSE 'one' END AS v ORDER BY v",
         ["one", "two"]),
        (SHORTEST + "RETURN length(r) AS v ORDER BY v", [1, 2]),
        (SHORTEST + "RETURN size(r) AS v ORDER BY v", [1, 2]),
        (SHORTEST + "WHERE size(r) = 2 RETURN b.name AS v", ["Cid"]),
        (SHORTEST + "RETURN relationships(r) AS v ORDER BY length(r)",
         [["KNOWS"], ["KNOWS", "KNOWS"]]),
        (SHORTEST + "WHERE r IS NOT NULL RETURN count(r) AS v", [2]),
    ],
)
def test_reads_of_a_walk(graph, query, expected):
    assert column(graph, query) == expected


def test_the_shortest_paths_relationship_holds_its_walk(graph):
    rows = graph.cypher(SHORTEST + "RETURN nodes(r) AS walk, nodes(p) AS path ORDER BY length(p)")
    assert [r["walk"] for r in rows] == [r["path"] for r in rows]
    assert [len(r["walk"]) for r in rows] == [2, 3]


def test_size_of_a_walk_written(graph):
    graph.cypher(WALK + "SET b.hops = size(r)")
    assert column(graph, "MATCH (p:Person) RETURN p.hops ORDER BY p.name") == [None, 1, 2]


# Controls: what read soundly already, and what must not be refused.
@pytest.mark.parametrize(
    "query, expected",
    [
        (WALK + "RETURN length(r) AS v ORDER BY v", [1, 2]),
        (SHORTEST + "RETURN length(p) AS v ORDER BY v", [1, 2]),
        (PATH + "RETURN length(p) AS v ORDER BY v", [1, 2]),
        (PATH + "RETURN relationships(p) AS v ORDER BY length(p)", [["KNOWS"], ["KNOWS", "KNOWS"]]),
        (WALK + "RETURN relationships(r)[0] AS v", ["KNOWS", "KNOWS"]),
        (WALK + "UNWIND relationships(r) AS v RETURN v", ["KNOWS"] * 3),
        (WALK + "RETURN [r IN [1, 2] | r * 10] AS v", [[10, 20], [10, 20]]),
        (WALK + "UNWIND ['[7]'] AS r RETURN r[0] + size(r) AS v", [8, 8]),
        ("MATCH (c:Person {name: 'Cid'}) OPTIONAL MATCH p = shortestPath((c)-[r:KNOWS*]->"
         "(b:Person {name: 'Ann'})) RETURN size(r) AS v", [None]),
    ],
)
def test_reads_that_answer_as_before(graph, query, expected):
    assert column(graph, query) == expected


def test_collect_refusal_is_unchanged(graph):
    assert execution_error(graph, WALK + "RETURN collect(r)") == (
        "collect() cannot collect variable-length relationship `r`: a variable-length "
        "relationship has no value to collect; collect nodes(r), relationships(r) or length(r)"
    )
