"""The graphs the Cypher tests of this folder run on. A test asks for `graph`
and names the graph with the `graph` marker, on the test or on its module."""

import pandas as pd
import pytest

from tamblewick import KnowledgeGraph


def people():
    """Persons 1-4 (Ann, Bob, Cid, Dee) and two Persons titled "Eve" (5, 6).

    KNOWS, oldest first: Ann -> Bob, Ann -> Cid, Cid -> Ann, Bob -> Bob, Cid -> Dee.
    LIKES: Bob -> Dee.
    """
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3, 4, 5, 6],
                "name": ["Ann", "Bob", "Cid", "Dee", "Eve", "Eve"],
                "age": [30, 45, 25, 60, 20, 21],
                "city": ["Lima", "Oslo", "Lima", None, "Rome", "Rome"],
            }
        ),
        "Person",
        "pid",
        "name",
        column_types={"pid": "integer"},
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3, 2, 3], "t": [2, 3, 1, 2, 4], "since": [2010, 2020, 1, 2, 3]}),
        "KNOWS",
        "Person",
        "s",
        "Person",
        "t",
        columns=["since"],
    )
    g.add_connections(pd.DataFrame({"s": [2], "t": [4]}), "LIKES", "Person", "s", "Person", "t")
    return g


def _people():
    return pd.DataFrame(
        {
            "pid": [1, 2, 3, 4, 5, 6],
            "name": ["Ann", "Bob", "Cid", "Dee", "Eve", "Fay"],
            "age": pd.array([30, 45, None, 60, 20, 30], dtype="Int64"),
            "city": ["Oslo", "Lima", "Oslo", None, "Rome", "Oslo"],
            "active": [True, False, True, False, True, True],
            "code": ["17", "a,b", 'q"t', "ß", "Ωmega", "x\\y"],
            "born": pd.to_datetime(
                ["2024-01-31", "1990-05-01", "2001-12-24", "1979-02-28", "2010-07-07", "1999-09-09"]
            ),
        }
    )


def people_at_work():
    """Persons Ann..Fay (Cid has no age, Dee no city), Companies Acme and
    Zeta (city, and a Float64 age), Tags whose `name` property differs from
    their title; Ann KNOWS Bob and Cid, Cid KNOWS Dee, Bob WORKS_AT Acme."""
    g = KnowledgeGraph()
    g.add_nodes(_people(), "Person", "pid", "name", column_types={"pid": "integer"})
    g.add_nodes(
        pd.DataFrame({"cid": [10, 11], "name": ["Acme", "Zeta"], "city": ["Oslo", "Lima"],
                      "age": [30.0, 7.5]}),
        "Company", "cid", "name",
    )
    g.add_nodes(
        pd.DataFrame({"tid": [20, 21], "title": ["T-one", "Ann"], "name": ["Ann", "zzz"]}),
        "Tag", "tid", "title",
    )
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 3], "t": [2, 3, 4]}), "KNOWS", "Person", "s", "Person", "t"
    )
    g.add_connections(pd.DataFrame({"s": [2], "t": [10]}), "WORKS_AT", "Person", "s", "Company", "t")
    return g


def people_and_robot():
    """Persons 1-5 and one Robot 9 (Rob).

    KNOWS: Ann -> Bob, Ann -> Cid, Bob -> Cid, Cid -> Dee, Rob -> Ann.
    LIKES: Bob -> Dee, Cid -> Ann.
    """
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame(
            {
                "pid": [1, 2, 3, 4, 5],
                "name": ["Ann", "Bob", "Cid", "Dee", "Émile"],
                "city": ["Lima", "Oslo", "Lima", "Oslo", "Zürich"],
                "age": [30, 45, 25, 60, 20],
            }
        ),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"pid": [9], "name": ["Rob"]}), "Robot", "pid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 1, 2, 3], "t": [2, 3, 3, 4]}), "KNOWS", "Person", "s", "Person", "t"
    )
    g.add_connections(pd.DataFrame({"s": [9], "t": [1]}), "KNOWS", "Robot", "s", "Person", "t")
    g.add_connections(
        pd.DataFrame({"s": [2, 3], "t": [4, 1]}), "LIKES", "Person", "s", "Person", "t"
    )
    return g


def three_people():
    """Persons 1-3 (Ann, Bob, Cid; ages 30, 45, 25) with KNOWS Ann -> Bob,
    Bob -> Cid, and a Company 10 (Acme) without connections."""
    g = KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"pid": [1, 2, 3], "name": ["Ann", "Bob", "Cid"], "age": [30, 45, 25]}),
        "Person",
        "pid",
        "name",
    )
    g.add_nodes(pd.DataFrame({"cid": [10], "name": ["Acme"]}), "Company", "cid", "name")
    g.add_connections(
        pd.DataFrame({"s": [1, 2], "t": [2, 3]}), "KNOWS", "Person", "s", "Person", "t"
    )
    return g


_GRAPHS = {
    "people": people,
    "people_at_work": people_at_work,
    "people_and_robot": people_and_robot,
    "three_people": three_people,
}


def pytest_configure(config):
    config.addinivalue_line("markers", "graph(name): the graph the `graph` fixture builds")


@pytest.fixture
def graph(request):
    marker = request.node.get_closest_marker("graph")
    assert marker, "name the graph: @pytest.mark.graph(...) on the test or pytestmark"
    return _GRAPHS[marker.args[0]]()
