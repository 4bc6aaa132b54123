"""Calculations over a selection against pandas and networkx on the same data.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_calculate.py [--size full|small] [--repeat R]

The nodes and connections of bench_load.py (without self-loops or repeated
pairs, so that every library sees the same child lists), plus a text property
"kind" with 8 distinct values. Cases, each the best of R runs:

- sum / statistics over one type: calculate('sum(score)') and
  statistics('score', None) on type_filter('Node'); pandas: df.score.sum()
  and df.score.describe(); networkx: a loop over the node attributes;
- the same per parent, after a traversal outward from the first 100,000
  nodes; pandas: the edges of those parents merged with the node frame, then
  groupby(source).score.sum() / .agg(count, sum, mean, min, max); networkx:
  a successors loop per parent;
- count per parent after that traversal; pandas: merge then groupby().size();
- unique_values('kind') over one type; pandas: df.kind.unique().

The selections are built before timing; only the calculation is timed.

Then the people graph of bench/people_frames.py, each chain timed whole
from the graph against pandas:

- type_filter("P").calculate("<f>(score)") for sum, mean, min, max, count
  and std; pandas: df.score.<f>() (std with ddof=0);
- type_filter("P").traverse("E", direction="outgoing").calculate("sum(score)"):
  every node a parent; pandas: the connections merged with the node frame,
  then groupby(source).score.sum().
"""

from __future__ import annotations

import argparse

from bench_load import SIZES, make_connections, make_nodes
from people_frames import people_frames
from timing import best_of

LIBRARIES = ("tamblewick", "pandas", "networkx")
GOALS = {  # tamblewick's time may be at most this multiple of the peer's
    "pandas": {"sum over one type": 3.0, "statistics over one type": 3.0,
               "unique_values of kind": 3.0},
}
PARENTS = 100_000
KINDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
CASES = ["sum over one type", "statistics over one type", "sum per parent",
         "statistics per parent", "count per parent", "unique_values of kind"]


def frames(size):
    import numpy as np

    n_nodes, n_connections = SIZES[size]
    nodes = make_nodes(n_nodes)
    nodes["kind"] = np.array(KINDS, dtype=object)[np.arange(n_nodes) % len(KINDS)]
    edges = make_connections(n_nodes, n_connections)
    edges = edges[edges["source"] != edges["target"]].drop_duplicates(["source", "target"])
    return nodes, edges.reset_index(drop=True)


def tamblewick_cases(nodes, edges, parents):
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(nodes, "Node", "id", "title")
    g.add_connections(edges, "LINKS", "Node", "source", "Node", "target")
    level = g.type_filter("Node")
    children = g.type_filter("Node", max_nodes=parents).traverse("LINKS", direction="outgoing")
    return g, {
        "sum over one type": lambda: level.calculate("sum(score)")["result_0"],
        "statistics over one type": lambda: level.statistics("score", None)["sum"][0],
        "sum per parent": lambda: sum(children.calculate("sum(score)").values()),
        "statistics per parent": lambda: sum(children.statistics("score", None)["sum"]),
        "count per parent": lambda: sum(children.count(None, None, None, None).values()),
        "unique_values of kind": lambda: len(
            level.unique_values("kind", False, None, None, None, None, None)["All"]),
    }


def pandas_cases(nodes, edges, parents):
    parent_ids = nodes["id"].iloc[:parents]
    parent_edges = edges[edges["source"].isin(parent_ids)]
    scores = nodes[["id", "score"]]

    def merged():
        return parent_edges.merge(scores, left_on="target", right_on="id")

    return None, {
        "sum over one type": lambda: float(nodes["score"].sum()),
        "statistics over one type": lambda: float(nodes["score"].describe()["mean"]
                                                  * nodes["score"].count()),
        "sum per parent": lambda: float(merged().groupby("source")["score"].sum().sum()),
        "statistics per parent": lambda: float(
            merged().groupby("source")["score"].agg(["count", "sum", "mean", "min", "max"])["sum"].sum()),
        "count per parent": lambda: int(merged().groupby("source").size().sum()),
        "unique_values of kind": lambda: len(nodes["kind"].unique()),
    }


def networkx_cases(nodes, edges, parents):
    import networkx as nx

    g = nx.DiGraph()
    g.add_nodes_from((row.id, {"score": row.score, "kind": row.kind})
                     for row in nodes[["id", "score", "kind"]].itertuples(index=False))
    g.add_edges_from(zip(edges["source"].tolist(), edges["target"].tolist()))
    parent_ids = nodes["id"].iloc[:parents].tolist()
    attributes = g.nodes

    def statistics(values):
        values = list(values)
        return (len(values), float(sum(values)), min(values, default=None),
                max(values, default=None))

    def per_parent(reduce):
        return {p: reduce(attributes[t]["score"] for t in g.successors(p)) for p in parent_ids}

    return g, {
        "sum over one type": lambda: float(sum(d["score"] for _, d in g.nodes(data=True))),
        "statistics over one type": lambda: statistics(d["score"] for _, d in g.nodes(data=True))[1],
        "sum per parent": lambda: float(sum(per_parent(sum).values())),
        "statistics per parent": lambda: sum(s[1] for s in per_parent(statistics).values()),
        "count per parent": lambda: sum(len(list(g.successors(p))) for p in parent_ids),
        "unique_values of kind": lambda: len({d["kind"] for _, d in g.nodes(data=True)}),
    }


BUILDERS = {"tamblewick": tamblewick_cases, "pandas": pandas_cases, "networkx": networkx_cases}


def measure(library, nodes, edges, parents, repeat):
    try:
        graph, cases = BUILDERS[library](nodes, edges, parents)
    except ImportError as missing:
        return f"unavailable: {missing}"
    results = {}
    for name, fn in cases.items():
        answer = fn()
        results[name] = (best_of(repeat, fn), answer)
    del graph
    print(f"  {library}: measured", flush=True)
    return results


PEOPLE_FUNCTIONS = ("sum", "mean", "min", "max", "count", "std")


def people_cases(nodes, edges):
    from tamblewick import KnowledgeGraph

    g = KnowledgeGraph()
    g.add_nodes(nodes, "P", "id", "name")
    g.add_connections(edges, "E", "P", "source", "P", "target")

    def whole_type(function):
        return lambda: g.type_filter("P").calculate(f"{function}(score)")["result_0"]

    cases = {f"{f}(score) over P": whole_type(f) for f in PEOPLE_FUNCTIONS}
    cases["sum(score) per parent"] = lambda: sum(
        g.type_filter("P").traverse("E", direction="outgoing").calculate("sum(score)").values())
    return g, cases


def people_pandas_cases(nodes, edges):
    score = nodes["score"]
    scores = nodes[["id", "score"]]
    reduce = {"sum": score.sum, "mean": score.mean, "min": score.min, "max": score.max,
              "count": score.count, "std": lambda: score.std(ddof=0)}
    cases = {f"{f}(score) over P": (lambda fn=reduce[f]: float(fn())) for f in PEOPLE_FUNCTIONS}
    cases["sum(score) per parent"] = lambda: float(
        edges.merge(scores, left_on="target", right_on="id").groupby("source")["score"].sum().sum())
    return None, cases


def people_comparison(size, repeat):
    nodes, edges = people_frames(size)
    print(f"\npeople graph: {len(nodes):,} nodes, {len(edges):,} connections; best of {repeat}, "
          "each chain timed whole")
    measured = {}
    for library, build in (("tamblewick", people_cases), ("pandas", people_pandas_cases)):
        graph, cases = build(nodes, edges)
        measured[library] = {name: (best_of(repeat, fn), fn()) for name, fn in cases.items()}
        del graph, cases
    print(f"{'case':<26}{'tamblewick ms':>16}{'pandas ms':>12}{'vs pandas':>12}")
    for name, (ours, answer) in measured["tamblewick"].items():
        theirs, expected = measured["pandas"][name]
        print(f"{name:<26}{ours * 1000:>16.2f}{theirs * 1000:>12.2f}{theirs / ours:>11.2f}x")
        if abs(answer - expected) > 1e-9 * max(1.0, abs(expected)):
            print(f"  !! tamblewick {answer!r} and pandas {expected!r} disagree")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SIZES), default="full")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--libraries", nargs="+", choices=LIBRARIES, default=list(LIBRARIES))
    parser.add_argument("--people-only", action="store_true",
                        help="only the chains over the people graph")
    args = parser.parse_args()
    if args.people_only:
        people_comparison(args.size, args.repeat)
        return

    nodes, edges = frames(args.size)
    parents = min(PARENTS, len(nodes) // 10)
    print(f"{len(nodes):,} nodes, {len(edges):,} connections, {parents:,} parents; "
          f"best of {args.repeat}")
    measured = {lib: measure(lib, nodes, edges, parents, args.repeat) for lib in args.libraries}
    done = {lib: r for lib, r in measured.items() if isinstance(r, dict)}

    peers = [p for p in done if p != "tamblewick" and "tamblewick" in done]
    header = f"{'case':<26}" + "".join(f"{lib + ' ms':>16}" for lib in done)
    header += "".join(f"{'vs ' + p:>14}" for p in peers)
    print(header)
    print("-" * len(header))
    for name in CASES:
        line = f"{name:<26}" + "".join(f"{r[name][0] * 1000:>16.2f}" for r in done.values())
        for peer in peers:
            ratio = done[peer][name][0] / done["tamblewick"][name][0]
            line += f"{ratio:>13.2f}x"
        print(line)
        answers = {round(float(r[name][1]), 3) for r in done.values()}
        if len(answers) != 1:
            print(f"  !! the libraries disagree on {name}: {sorted(answers)}")
    print("(vs X: X's time over tamblewick's; above 1 means tamblewick is faster)")
    for lib, result in measured.items():
        if not isinstance(result, dict):
            print(f"{lib}: {result}")
    people_comparison(args.size, args.repeat)


if __name__ == "__main__":
    main()
