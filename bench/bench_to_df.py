"""to_df() and get_nodes() of many nodes against networkx and igraph.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_to_df.py [--nodes N] [--repeat R]

Every library holds the same seeded nodes as in bench_load.py (id, title and
three properties); each timing is the best of R runs of building the result
from the graph: tamblewick's to_df() and get_nodes() of a selection of all
nodes, pandas.DataFrame.from_dict over networkx's G.nodes(data=True), and
igraph's get_vertex_dataframe(). Peers come from bench/requirements.txt.
"""
import argparse

import pandas as pd

from bench_load import make_nodes
from timing import best_of




def tamblewick_cases(df):
    from tamblewick import KnowledgeGraph

    graph = KnowledgeGraph()
    graph.add_nodes(df, "Node", "id", "title")
    selected = graph.type_filter("Node")
    assert len(selected.to_df()) == len(df)
    return {
        "tamblewick to_df()": selected.to_df,
        "tamblewick get_nodes()": selected.get_nodes,
    }


def networkx_cases(df):
    import networkx as nx

    graph = nx.Graph()
    graph.add_nodes_from(zip(df["id"].tolist(), df.drop(columns="id").to_dict("records")))
    return {
        "networkx DataFrame.from_dict(G.nodes(data=True))": lambda: pd.DataFrame.from_dict(
            dict(graph.nodes(data=True)), orient="index"
        )
    }


def igraph_cases(df):
    import igraph as ig

    graph = ig.Graph(len(df))
    for column in df.columns:
        graph.vs[column] = df[column].tolist()
    return {"igraph get_vertex_dataframe()": graph.get_vertex_dataframe}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    df = make_nodes(args.nodes)
    print(f"{args.nodes:,} nodes, best of {args.repeat}")
    for setup in (tamblewick_cases, networkx_cases, igraph_cases):
        for name, fn in setup(df).items():
            print(f"  {name:<52} {best_of(args.repeat, fn):8.3f} s")


if __name__ == "__main__":
    main()
