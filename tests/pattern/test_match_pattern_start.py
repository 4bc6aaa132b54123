"""match_pattern walks from the node that an id or an indexed value narrows,
wherever the pattern writes it: the matches, their bindings and their order
are those of the walk from the first node, and the cost is that of the walk
from the narrow one."""

import pytest

from cpu_clock import stop_reported
from far_end_graphs import ring, small_graph


@pytest.fixture(scope="module")
def graphs():
    return [small_graph(seed) for seed in (1, 2)]


# Each pattern narrows n with NARROW; without it, the pattern walks from its
# first node, and its matches that bind n to the narrowed node are the
# matches the narrowed pattern must give, in that order.
NARROW = " {id: K}"
PATTERNS = [
    "(m)-[:R]->(n {id: K})",
    "(m:P)<-[r:R]-(n:P {id: K})",
    "(m)-[r]-(n {id: K})",
    "(m:P)-[r:R]->(n:P {k: K})",  # an indexed value
    "(a)-[:R]->(b)-[s:S]-(n {id: K})",
    "(a)-[r:R]->(n {id: K})-[s]->(c)",  # the narrow node between two others
    "(a)-[p:R*1..2]->(n {id: K})",
    "(a)-[*2]-(n {id: K})",
    "(a)<-[p*1..3]-(b)-[:S]->(n {id: K})",
    "(a)-[:R*2..3]->(n {id: K})-[q:S*1..2]->(c)",
    "(n)-[:R]->(b)-[r:R]->(n {id: K})",  # a variable written twice
    "(a)-[:R]->(a)-[r:R]-(n {id: K})",
]


def narrowed(pattern, k):
    return pattern.replace("K", str(k))


def widened(pattern):
    return pattern.replace(NARROW, "").replace(" {k: K}", "")


@pytest.mark.parametrize("pattern", PATTERNS)
def test_the_matches_are_those_of_the_walk_from_the_first_node(graphs, pattern):
    for g in graphs:
        from_first = g.match_pattern(widened(pattern))
        for k in (0, 4, 5, 21, 33):
            expected = [m for m in from_first if m["n"]["id"] == k]
            found = g.match_pattern(narrowed(pattern, k))
            assert found == expected, (pattern, k)
            for limit in (1, 3):
                assert g.match_pattern(narrowed(pattern, k), max_matches=limit) == expected[:limit]


@pytest.fixture(scope="module")
def large():
    return ring(200_000)


# From every node of the type, a thousand calls cost many seconds; from the
# narrow node, a few milliseconds.
@pytest.mark.parametrize(
    "pattern",
    [
        "(m:P)-[:R]->(n:P {id: K})",
        "(m:P)-[:R]->(n:P {k: K})",
        "(m)-[r:R]-(n {id: K})",
        "(a:P)-[:R]->(n:P {id: K})-[:R]->(c:P)",
        "(a:P)-[p:R*1..2]->(n:P {id: K})",
    ],
)
def test_a_narrow_node_written_last_is_walked_from(large, pattern):
    calls = [narrowed(pattern, k) for k in range(0, 200_000, 200)]
    assert stop_reported(lambda: [large.match_pattern(p) for p in calls], 1.0) == "finished"
    assert large.match_pattern(narrowed(pattern, 8))[0]["n"]["id"] == 8
