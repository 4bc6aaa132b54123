"""Time and peak memory of Cypher products that a WHERE filters, that are
counted, or that a LIMIT cuts.

    PYTHONPATH=<build dir> .venv/bin/python bench/bench_cypher_memory.py [--repeat R] [--only CASE]

Each case runs in a process of its own, so that its peak resident size is
its own: the growth is the peak during the query less the resident size
just before it. The time is the best of R runs.

- pairs: MATCH (a),(b) WHERE a.id + b.id = -1 RETURN count(*), 3,000 nodes
- triples: MATCH (a),(b),(c) WHERE a.id + b.id + c.id = -1 RETURN count(*), 120 nodes
- pairs kept: MATCH (a),(b) WHERE a.id < b.id RETURN count(*), 1,000 nodes
- pairs counted: MATCH (a:P),(b:P) RETURN count(*), 5,000 nodes
- pairs limited: MATCH (a:P),(b:P) RETURN a.id LIMIT 1, 5,000 nodes
- with filtered: MATCH (a:P),(b:P) WITH a, b WHERE a.v = b.v RETURN count(*), 5,000 nodes
- with counted: MATCH (a:P),(b:P) WITH a, b RETURN count(*), 5,000 nodes
- top pair: MATCH (a:P),(b:P) RETURN a.id, b.id ORDER BY b.id DESC, a.id DESC LIMIT 1, 5,000 nodes
- top sum: MATCH (a:P),(b:P) RETURN a.id + b.id AS s ORDER BY s DESC LIMIT 1, 5,000 nodes

Nothing passes the first two WHEREs; the third keeps about half the pairs.
The cases of 5,000 nodes make 25 million rows, or would if they were all
made (v is the id's remainder by 7, so the WITH's WHERE keeps a seventh).
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys

CASES = {
    "pairs": (3000, "MATCH (a),(b) WHERE a.id + b.id = -1 RETURN count(*) AS c"),
    "triples": (120, "MATCH (a),(b),(c) WHERE a.id + b.id + c.id = -1 RETURN count(*) AS c"),
    "pairs kept": (1000, "MATCH (a),(b) WHERE a.id < b.id RETURN count(*) AS c"),
    "pairs counted": (5000, "MATCH (a:P), (b:P) RETURN count(*) AS c"),
    "pairs limited": (5000, "MATCH (a:P), (b:P) RETURN a.id AS x LIMIT 1"),
    "with filtered": (5000, "MATCH (a:P), (b:P) WITH a, b WHERE a.v = b.v RETURN count(*) AS c"),
    "with counted": (5000, "MATCH (a:P), (b:P) WITH a, b RETURN count(*) AS c"),
    "top pair": (5000, "MATCH (a:P), (b:P) RETURN a.id AS x, b.id AS y ORDER BY y DESC, x DESC "
                       "LIMIT 1"),
    "top sum": (5000, "MATCH (a:P), (b:P) RETURN a.id + b.id AS s ORDER BY s DESC LIMIT 1"),
}


def status_kib(field):
    """A size field of this process's own status, in KiB."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def measure(case, repeat):
    """(best seconds, peak growth in MiB, first value) of one case, in this process."""
    import pandas as pd
    import tamblewick

    from timing import best_of

    n_nodes, query = CASES[case]
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": range(n_nodes), "title": [f"n{i}" for i in range(n_nodes)],
                              "v": [i % 7 for i in range(n_nodes)]}),
                "P", "id", "title")
    before = status_kib("VmRSS")
    value = next(iter(g.cypher(query)[0].values()))
    growth = (status_kib("VmHWM") - before) / 1024
    seconds = best_of(repeat, lambda: g.cypher(query))
    return seconds, growth, value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", action="append", choices=list(CASES),
                        help="run only this case (may be given again)")
    parser.add_argument("--case", help=argparse.SUPPRESS)  # the child's own case
    args = parser.parse_args()
    if args.case:
        print(json.dumps(measure(args.case, args.repeat)))
        return
    print(f"{'case':<14}{'ms':>12}{'peak growth MiB':>18}{'result':>10}")
    for case in args.only or CASES:
        done = subprocess.run(
            [sys.executable, __file__, "--case", case, "--repeat", str(args.repeat)],
            capture_output=True, text=True, env=dict(os.environ), check=True)
        seconds, growth, value = json.loads(done.stdout.strip().splitlines()[-1])
        print(f"{case:<14}{seconds * 1000:>12.1f}{growth:>18.1f}{value:>10}", flush=True)


if __name__ == "__main__":
    main()
