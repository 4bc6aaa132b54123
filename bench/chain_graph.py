"""The chain graph of the shortest path benchmarks: nodes 0 .. n-1 of one
type, integer ids, and a connection from each node to the next."""

import numpy as np
import pandas as pd
import tamblewick


def chain(n, node_type="P", connection_type="R"):
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(n)
    g.add_nodes(pd.DataFrame({"id": ids, "name": ids.astype(str)}), node_type, "id", "name",
                column_types={"id": "int"})
    g.add_connections(pd.DataFrame({"s": ids[:-1], "t": ids[1:]}), connection_type,
                      node_type, "s", node_type, "t")
    return g
