"""Filtering, sorting and cutting a selection against a pandas mask and networkx.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_filter.py [--nodes N] [--repeat R]

Every library holds the same seeded nodes as in bench_load.py (id, title, an
int score, a float weight and a text label over 10,000 words). Each timing is
the best of R runs of making one selection:

- indexed equality: label == one word (about 100 nodes), with a property
  index on label, from the whole graph and from a type-filtered level;
- unindexed range: 100,000 <= score < 200,000 (about 10% of the nodes),
  from the whole graph and as the natural chain type_filter(...).filter(...)
  (the type step timed with it);
- sort and cut: the 100 nodes of least weight;
- id lookup: get_node_by_id for 1,000 ids, each right after making a chained
  selection that shares the store (tamblewick), per lookup in microseconds;
  networkx reads G.nodes[id], pandas a lookup in an id-indexed frame.

The pandas baseline is the boolean mask on the source DataFrame, shown both
alone and with the row selection df[mask] that it feeds; networkx walks
G.nodes(data=True) in a comprehension. Every case is checked to select the
same nodes.
"""
import argparse
import gc
import time

from bench_load import make_nodes
from people_frames import make_people
from timing import best_of

WORD = "word42"
LOW, HIGH = 100_000, 200_000
TOP = 100
LOOKUPS = 1_000




def tamblewick_cases(df):
    from tamblewick import KnowledgeGraph

    graph = KnowledgeGraph()
    graph.add_nodes(df, "Node", "id", "title")
    graph.create_index("Node", "label")
    level = graph.type_filter("Node")
    cases = {
        "equality": lambda: graph.filter({"label": WORD}),
        "equality in a level": lambda: level.filter({"label": WORD}),
        "range": lambda: graph.filter({"score": {">=": LOW, "<": HIGH}}),
        "range in a level": lambda: graph.type_filter("Node").filter(
            {"score": {">=": LOW, "<": HIGH}}
        ),
        "sort and cut": lambda: graph.type_filter("Node").sort("weight").max_nodes(TOP),
    }
    lookup_ids = df["id"].iloc[:LOOKUPS].tolist()

    lookup_seconds = []  # the lookups alone, without making the chained selections

    def lookups():
        found, spent = 0, 0.0
        for i in lookup_ids:
            chained = graph.type_filter("Node", max_nodes=1)  # shares the store
            start = time.perf_counter()
            found += graph.get_node_by_id("Node", i) is not None
            spent += time.perf_counter() - start
            del chained
        lookup_seconds.append(spent)
        return found

    graph.get_node_by_id("Node", lookup_ids[0])  # builds the id index once
    ids = lambda g: g.id_values() if hasattr(g, "id_values") else [n["id"] for n in g.get_nodes()]
    results = {name: sorted(ids(fn())) for name, fn in cases.items()}
    cases["id lookup"], results["id lookup"] = lookups, [lookups()]
    cases["id lookup"].seconds = lookup_seconds
    return cases, results


def pandas_cases(df):
    label, score, weight = df["label"], df["score"], df["weight"]
    cases = {
        "equality": lambda: df[label == WORD],
        "equality mask only": lambda: label == WORD,
        "range": lambda: df[(score >= LOW) & (score < HIGH)],
        "range mask only": lambda: (score >= LOW) & (score < HIGH),
        "sort and cut": lambda: df.sort_values("weight", kind="stable").head(TOP),
    }
    results = {
        name: sorted(fn()["id"].tolist())
        for name, fn in cases.items()
        if not name.endswith("mask only")
    }
    by_id = df.set_index("id")
    lookup_ids = df["id"].iloc[:LOOKUPS].tolist()
    cases["id lookup"] = lambda: sum(1 for i in lookup_ids if by_id.loc[i] is not None)
    results["id lookup"] = [cases["id lookup"]()]
    return cases, results


def networkx_cases(df):
    import networkx as nx

    graph = nx.DiGraph()
    graph.add_nodes_from(zip(df["id"].tolist(), df.drop(columns="id").to_dict("records")))
    nodes = graph.nodes
    cases = {
        "equality": lambda: [n for n, d in nodes(data=True) if d["label"] == WORD],
        "range": lambda: [n for n, d in nodes(data=True) if LOW <= d["score"] < HIGH],
        "sort and cut": lambda: [
            n for n, _ in sorted(nodes(data=True), key=lambda item: item[1]["weight"])[:TOP]
        ],
    }
    results = {name: sorted(fn()) for name, fn in cases.items()}
    lookup_ids = df["id"].iloc[:LOOKUPS].tolist()
    cases["id lookup"] = lambda: sum(1 for i in lookup_ids if nodes[i] is not None)
    results["id lookup"] = [cases["id lookup"]()]
    return cases, results


def chain_comparison(n_nodes, repeat):
    from tamblewick import KnowledgeGraph

    people = make_people(n_nodes)
    graph = KnowledgeGraph()
    graph.add_nodes(people, "P", "id", "name")
    ours = lambda: graph.type_filter("P").filter({"age": {">": 50}}).node_count()
    age = people["age"]
    theirs = lambda: int((age > 50).sum())
    assert ours() == theirs(), "the chain counts other nodes than pandas"
    ours_s, theirs_s = best_of(repeat, ours), best_of(repeat, theirs)
    print(f"\n{n_nodes:,} people, best of {repeat}, milliseconds")
    print(f"{'filtered chain count':<22}{'tamblewick':>12}{'pandas mask':>13}")
    print(f"{'age > 50':<22}{ours_s * 1000:>12.2f}{theirs_s * 1000:>13.2f}"
          f"   pandas/tamblewick {theirs_s / ours_s:.2f}x (goal: at least 0.5x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--no-networkx", action="store_true")
    parser.add_argument("--chain-only", action="store_true",
                        help="only the filtered chain of the people graph")
    args = parser.parse_args()
    if args.chain_only:
        chain_comparison(args.nodes, args.repeat)
        return

    df = make_nodes(args.nodes)
    setups = [("tamblewick", tamblewick_cases), ("pandas", pandas_cases)]
    if not args.no_networkx:
        setups.append(("networkx", networkx_cases))

    timings = {}
    expected = None
    for library, setup in setups:
        cases, results = setup(df)
        if expected is None:
            expected = results
        for name, result in results.items():
            base = name.replace(" in a level", "")
            assert result == expected[base], f"{library} {name} selects other nodes"
        for name, fn in cases.items():
            timings[(library, name)] = best_of(args.repeat, fn)
            if hasattr(fn, "seconds"):  # timed inside, without its set-up
                timings[(library, name)] = min(fn.seconds)
        del cases
        gc.collect()

    print(f"{args.nodes:,} nodes, best of {args.repeat}, milliseconds (id lookup: us per lookup)")
    header = (
        f"{'case':<22}{'tamblewick':>12}{'pandas df[m]':>14}{'pandas mask':>13}{'networkx':>11}"
    )
    print(header)
    print("-" * len(header))
    for name in ("equality", "equality in a level", "range", "range in a level", "sort and cut",
                 "id lookup"):
        base = name.replace(" in a level", "")
        # The lookups are shown per lookup, in microseconds.
        scale = 1e6 / LOOKUPS if name == "id lookup" else 1000

        def cell(key, width):
            seconds = timings.get(key)
            return f"{seconds * scale:>{width}.2f}" if seconds is not None else f"{'-':>{width}}"

        print(
            f"{name:<22}{cell(('tamblewick', name), 12)}{cell(('pandas', base), 14)}"
            f"{cell(('pandas', base + ' mask only'), 13)}{cell(('networkx', base), 11)}"
        )
    print()
    for name in ("equality", "range", "range in a level"):
        base = name.replace(" in a level", "")
        ours = timings[("tamblewick", name)]
        ratios = [f"{name}: pandas df[mask]/tamblewick {timings[('pandas', base)] / ours:.2f}x"]
        mask = timings[("pandas", base + " mask only")]
        ratios.append(f"pandas mask/tamblewick {mask / ours:.2f}x")
        if ("networkx", base) in timings:
            ratios.append(f"networkx/tamblewick {timings[('networkx', base)] / ours:.1f}x")
        print("  " + ", ".join(ratios))
    chain_comparison(args.nodes, args.repeat)


if __name__ == "__main__":
    main()
