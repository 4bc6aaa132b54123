"""Cypher aggregates against kuzu (in memory) and DuckDB.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_cypher_functions.py [--size full|small] [--repeat R]

The nodes of bench_cypher.py (1,000,000 at full size, with an `age` of
0-99) and a group text `grp` of eight values. Each timing is the best of
R runs of:

- (i) grouped: MATCH (n:P) RETURN n.grp, avg(n.age), min(n.age), max(n.age), count(*)
- (ii) distinct: MATCH (n:P) RETURN n.grp, sum(n.age), count(DISTINCT n.age)

Every case is checked to give the same answer in every library.
"""

from __future__ import annotations

import argparse

from bench_cypher import make_frames
from bench_load import SIZES
from timing import measure_library, print_comparison

GROUPS = [f"group{k}" for k in range(8)]

Q_GROUPED = (
    "MATCH (n:P) RETURN n.grp AS grp, avg(n.age) AS a, min(n.age) AS lo, max(n.age) AS hi, "
    "count(*) AS c"
)
# The sum comes first: kuzu gives None for an aggregate after count(DISTINCT).
Q_DISTINCT = "MATCH (n:P) RETURN n.grp AS grp, sum(n.age) AS s, count(DISTINCT n.age) AS d"

SQL_GROUPED = "SELECT grp, avg(age), min(age), max(age), count(*) FROM nodes GROUP BY grp"
SQL_DISTINCT = "SELECT grp, sum(age), count(DISTINCT age) FROM nodes GROUP BY grp"


def make_nodes(size):
    nodes = make_frames(size)[0]
    nodes["grp"] = [GROUPS[i % 8] for i in range(len(nodes))]
    return nodes


def answer(rows):
    """A short digest of the rows, sorted, numbers rounded: equal digests
    mean equal answers."""
    table = tuple(sorted(tuple(v if isinstance(v, str) else round(float(v), 6) for v in row)
                         for row in rows))
    return abs(hash(table)) % 100_000


def tamblewick_build(nodes):
    import tamblewick

    g = tamblewick.KnowledgeGraph()
    g.add_nodes(nodes[["id", "title", "age", "grp"]], "P", "id", "title")

    def rows(query):
        return answer(tuple(r.values()) for r in g.cypher(query))

    return g, {"grouped": lambda: rows(Q_GROUPED), "distinct": lambda: rows(Q_DISTINCT)}


def kuzu_build(nodes):
    import kuzu

    db = kuzu.Database()
    conn = kuzu.Connection(db)
    conn.execute(
        "CREATE NODE TABLE P(id INT64, title STRING, age INT64, grp STRING, PRIMARY KEY(id))")
    frame = nodes[["id", "title", "age", "grp"]].astype({"title": object, "grp": object})  # noqa: F841
    conn.execute("COPY P FROM frame")

    def rows(query):
        # Row by row: the frame conversion loses kuzu's 128-bit sums.
        result = conn.execute(query)
        out = []
        while result.has_next():
            out.append(result.get_next())
        return answer(out)

    return (db, conn), {"grouped": lambda: rows(Q_GROUPED), "distinct": lambda: rows(Q_DISTINCT)}


def duckdb_build(nodes):
    import duckdb

    con = duckdb.connect()
    con.register("nodes", nodes[["id", "age", "grp"]])

    def rows(query):
        return answer(con.execute(query).fetchall())

    return con, {"grouped": lambda: rows(SQL_GROUPED), "distinct": lambda: rows(SQL_DISTINCT)}


LIBRARIES = {"tamblewick": tamblewick_build, "kuzu": kuzu_build, "duckdb": duckdb_build}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--libraries", nargs="+", choices=list(LIBRARIES),
                        default=list(LIBRARIES))
    args = parser.parse_args()
    nodes = make_nodes(args.size)
    print(f"{len(nodes):,} rows into {len(GROUPS)} groups")
    measured = {
        library: measure_library(library, lambda b=LIBRARIES[library]: b(nodes), args.repeat)
        for library in args.libraries
    }
    print_comparison(["grouped", "distinct"], measured, {"kuzu": 1.0}, "answer")


if __name__ == "__main__":
    main()
