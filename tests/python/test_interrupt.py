"""Signals during a long call. Ctrl-C stops it: a child process runs calls of
many seconds on a large generated graph, receives Ctrl-C one second into
each, must raise KeyboardInterrupt within a second and go on answering
correctly. A write stopped part-way keeps what it did, as a failed one; one
whose last write step is done runs to its end, and the KeyboardInterrupt
comes once it has returned. A handler that uses the graph meanwhile, itself
or by letting another thread at it, frees nothing the call reads.

Those seconds are CPU seconds of the child (cpu_clock.py): it sends itself
the Ctrl-C that far into a call, on a timer whose signal raises
KeyboardInterrupt as SIGINT does, and tells how much CPU time passed from
the signal to the KeyboardInterrupt. A busy machine, which stretches the
wall-clock time of both many times over, changes neither."""

import contextlib
import gzip
import json
import os
import select
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pandas as pd
import pytest

import tamblewick
from call_tracking import tracking_calls_of
from cpu_clock import handler_every

NODES = 200_000
# The sanitizer build runs several times slower, and the freeing of a stopped
# call's partial result (millions of objects, each through the sanitizer's
# quarantine) slower still, the more so on a small machine where the other
# children of this file hold their graphs: bounds tight enough to catch a
# missing check in the release build get that much room there. A call that
# does not check at all still runs for many times the bound.
UNDER_SANITIZER = "asan" in os.environ.get("LD_PRELOAD", "")


def stop_bound(seconds):
    """The seconds a stopped call may take to end on this build."""
    return seconds * 5 if UNDER_SANITIZER else seconds


def assert_stopped_within(report, seconds, what):
    """`report`, a child's line from cpu_clock.stop_reported, tells that the
    call stopped within `seconds` (of CPU time, on this build) of Ctrl-C."""
    outcome, _, took = report.partition(" ")
    assert outcome == "interrupted", f"{what} {report} despite Ctrl-C"
    assert float(took) < stop_bound(seconds), f"{what} ran on for {took} s after Ctrl-C"


# How long the tests wait for a child's next line before they take it for
# hung. It only guards against a hang, so it leaves room for building the
# graphs on the sanitizer build of a busy machine; how soon a call stops is
# judged by the CPU time the child reports.
HANG_SECONDS = 600

CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick
    from cpu_clock import stop_reported

    nodes, edges = 200_000, 1_000_000
    rng = np.random.default_rng(5)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(nodes), "age": rng.integers(0, 100, nodes)}), "P", "id")
    ends = pd.DataFrame({"s": rng.integers(0, nodes, edges), "t": rng.integers(0, nodes, edges)})
    g.add_connections(ends, "K", "P", "s", "P", "t")
    calls = {
        # Each runs for many seconds (minutes for closeness) when not stopped.
        "cypher": lambda: g.cypher(
            "MATCH (a:P)-[:K]->(b:P)-[:K]->(c:P)-[:K]->(d:P)-[:K]->(e:P)-[:K]->(f:P {age: 7}) "
            "RETURN count(*) AS c"
        ),
        "match_pattern": lambda: g.match_pattern("(a:P)-[:K*1..6]->(b:P {age: 1000})"),
        "closeness_centrality": lambda: g.closeness_centrality(),
    }
    for name in sys.argv[1:]:
        print("start", name, flush=True)
        print(stop_reported(calls[name], 1.0), flush=True)
        print("count", g.cypher("MATCH (n:P) RETURN count(n) AS c")[0]["c"], flush=True)
    """
)

CALLS = ["cypher", "match_pattern", "closeness_centrality"]


class Lines:
    """The child's output line by line, each waited for at most a deadline."""

    def __init__(self, process):
        self.process = process
        self.buffer = b""

    def next(self, timeout=HANG_SECONDS):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise AssertionError(f"no line from the child within {timeout} s")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("the child ended: " + self.process.stderr.read().decode())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()


# The folder of the helpers the tests share (cpu_clock.py): the children
# import them too.
SHARED_HELPERS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A run started in the background of a script inherits SIGINT ignored, and
# an interpreter started so installs no KeyboardInterrupt handler: the child
# puts it in place itself before it runs its script.
CHILD_LAUNCHER = """\
import runpy, signal, sys
signal.signal(signal.SIGINT, signal.default_int_handler)
del sys.argv[0]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def start_child(script, *args, stdin=None):
    """Runs `script` in a child interpreter that imports this build of the
    module and the helpers shared by the tests, and turns SIGINT into
    KeyboardInterrupt; its output comes through pipes."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(tamblewick.__file__), SHARED_HELPERS, env.get("PYTHONPATH", "")]
    )
    # The children do no linear algebra. A pool of BLAS threads spins for a
    # while after the import, on every core: one thread keeps that load off
    # a busy machine and leaves the child's CPU time to its own work.
    env["OPENBLAS_NUM_THREADS"] = "1"
    return subprocess.Popen(
        [sys.executable, "-c", CHILD_LAUNCHER, str(script), *args],
        stdin=stdin,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=script.parent,
        env=env,
    )


def end_child(process):
    if process.poll() is None:
        process.kill()
    process.wait()


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_a_child_started_with_sigint_ignored_still_stops_on_it(tmp_path):
    # As when the whole run is a background job of a script.
    script = tmp_path / "child.py"
    script.write_text(
        "import time\n"
        "try:\n"
        "    print('start', flush=True)\n"
        "    time.sleep(60)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    before = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        process = start_child(script)
    finally:
        signal.signal(signal.SIGINT, before)
    try:
        lines = Lines(process)
        assert lines.next() == "start"
        process.send_signal(signal.SIGINT)
        assert lines.next() == "interrupted"
    finally:
        end_child(process)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_sigint_stops_long_calls_and_the_graph_stays_usable(tmp_path):
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    process = start_child(script, *CALLS)
    try:
        lines = Lines(process)
        for name in CALLS:
            assert lines.next() == f"start {name}"
            assert_stopped_within(lines.next(), 1.0, name)
            assert lines.next() == f"count {NODES}"
        assert process.wait(HANG_SECONDS) == 0
    finally:
        end_child(process)


# Matches that make no row for seconds: every candidate, end or edge they try
# is rejected. P: 2,000 nodes, none with v = 9; H: one hub with an edge K to
# each of 500,000 nodes L. Each call runs for many seconds when not stopped.
# One child holds the graph and runs the calls it is sent one at a time.
REJECTING_CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick

    leaves = 500_000
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(2000), "v": np.arange(2000) % 5}), "P", "id")
    g.add_nodes(pd.DataFrame({"id": [0]}), "H", "id")
    g.add_nodes(pd.DataFrame({"id": np.arange(leaves), "v": np.zeros(leaves, np.int64)}), "L", "id")
    hub = pd.DataFrame({"s": np.zeros(leaves, np.int64), "t": np.arange(leaves)})
    g.add_connections(hub, "K", "H", "s", "L", "t")

    def state():
        return [
            g.cypher("MATCH (n) RETURN count(n) AS c")[0]["c"],
            g.cypher("MATCH ()-[k]->() RETURN count(k) AS c")[0]["c"],
            g.cypher("MATCH (n) WHERE n.w IS NOT NULL RETURN count(n) AS c")[0]["c"],
        ]

    print("state", state(), flush=True)
    for kind, text, stop_after in calls_sent():
        # A scan of the P table checks for Ctrl-C at its end, so each call
        # starts a whole stretch of work before its first check, whatever ran
        # before it: a build that checks too seldom is caught every time.
        g.cypher("MATCH (n:P) WHERE n.v = 1 RETURN count(n) AS c")
        print("start", flush=True)
        run_reporting(
            lambda: g.match_pattern(text) if kind == "match_pattern" else g.cypher(text), stop_after
        )
        print("state", state(), flush=True)
    """
)


# What every GraphChild script can use: the calls the test sends, one per
# line, each with the CPU seconds into it at which Ctrl-C comes (None for a
# call the test only times); the report of how each ended, and the timing.
CHILD_SERVING = textwrap.dedent(
    """
    import sys
    from cpu_clock import cpu_time, stop_reported

    def calls_sent():
        for line in sys.stdin:
            kind, text, stop_after = line.rstrip("\\n").split("\\t")
            yield kind, text, float(stop_after) if stop_after else None

    def run_reporting(call, stop_after):
        print(stop_reported(call, stop_after), flush=True)

    def run_timed(call):
        began = cpu_time()
        call()
        print(cpu_time() - began, flush=True)
    """
)


class GraphChild:
    """A child running `source`, which holds a graph, prints its state, then
    runs the calls it is sent; started on first need and again after a call
    that failed left it in an unknown state."""

    def __init__(self, tmp_path, source):
        self.script = tmp_path / "child.py"
        self.script.write_text(CHILD_SERVING + source)
        self.process = None

    def start(self):
        if self.process is None:
            self.process = start_child(self.script, stdin=subprocess.PIPE)
            self.lines = Lines(self.process)
            self.state = self.lines.next()
            assert self.state.startswith("state")
        return self

    def send(self, kind, text, stop_after=None):
        at = "" if stop_after is None else stop_after
        self.process.stdin.write(f"{kind}\t{text}\t{at}\n".encode())
        self.process.stdin.flush()

    def interrupt(self, kind, text, within):
        """Ctrl-C 0.3 s into the call: it must stop `within` seconds later,
        and the child's next line must say that a write was left as a failed
        one would leave it, or after any other call, give the graph's state
        as it was."""
        after = "as a failed write" if kind == "write" else self.state
        try:
            self.send(kind, text, 0.3)
            assert self.lines.next() == "start"
            assert_stopped_within(self.lines.next(), within, text)
            assert self.lines.next() == after, "the graph is not as it should be"
        except BaseException:
            self.stop()
            raise

    def interrupt_part_way(self, kind, text, shares, within=None, timings=1):
        """Ctrl-C at each of `shares` of the way into a run of the call,
        whose run time the child tells first (the fastest of `timings`
        runs): each stop must come within `within` seconds, by default a
        fifth of the run time (a second at most), and leave the graph's
        state as it was. A run quicker than the timed ones may end before
        Ctrl-C: the call is then timed again and tried again."""
        try:
            run_time = None
            for at in shares:
                for _ in range(3):
                    if run_time is None:
                        run_time = min(self.run_time(kind, text) for _ in range(timings))
                    self.send(kind, text, run_time * at)
                    report = self.lines.next()
                    assert self.lines.next() == self.state, "the graph changed"
                    if report != "finished":
                        break
                    run_time = None
                else:
                    raise AssertionError(f"{text} always ended before Ctrl-C")
                bound = within or min(1.0, run_time / 5)
                assert_stopped_within(report, bound, f"{text} of {run_time:.2f} s at {at}")
        except BaseException:
            self.stop()
            raise

    def run_time(self, kind, text):
        """The CPU seconds of a whole run of the call, as the child times it."""
        self.send(kind, text)
        return float(self.lines.next())

    def stop(self):
        if self.process is not None:
            end_child(self.process)
            self.process = None


def graph_child_fixture(directory, source):
    """A fixture holding one GraphChild running `source` for the tests of
    this file, stopped once they are done."""

    @pytest.fixture(scope="module")
    def fixture(tmp_path_factory):
        child = GraphChild(tmp_path_factory.mktemp(directory), source)
        yield child
        child.stop()

    return fixture


rejecting_child = graph_child_fixture("rejecting", REJECTING_CHILD)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "kind, text",
    [
        ("cypher", "MATCH (a:P), (b:P), (c:P) WHERE c.v = 9 RETURN count(*) AS c"),
        ("cypher", "MATCH (a:P), (b:P), (c:P) WHERE c.v = 9 RETURN count(*) AS c LIMIT 1"),
        ("cypher", "MATCH (a:P), (b:P), (c:P {v: 9}) RETURN a.id AS x"),
        ("cypher", "MATCH (a:P), (b:P), (c:P {v: 9}) SET c.w = 1"),
        ("cypher", "MATCH (a:P), (h:H)-[:K*1..1]->(c:L {v: 9}) RETURN count(*) AS c"),
        (
            "cypher",
            "MATCH (a:P) MATCH p = shortestPath((s:L {v: 9})-[:K*]->(t:L {v: 9})) "
            "RETURN count(*) AS c",
        ),
        (
            "cypher",
            "MATCH (a:P), (h:H) OPTIONAL MATCH (h)-[:K]->(c:P) WITH a, count(c) AS n "
            "RETURN count(*) AS c",
        ),
        ("match_pattern", "(l:L)<-[]-(h:H)-[*1..1]->(c {v: 9})"),
    ],
)
def test_sigint_stops_a_match_whose_candidates_are_all_rejected(rejecting_child, kind, text):
    # Far below the seconds the call runs when not stopped, and far above
    # the milliseconds Ctrl-C takes, also under load.
    rejecting_child.start().interrupt(kind, text, within=2.0)


# ---- reading large Python inputs ------------------------------------------

# Calls whose Python inputs take seconds to read: parameters and lists of
# tens of millions of items (one object repeated, 8 bytes an item), or a
# range read item by item. The graph itself is small.
CONVERTING_CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick

    items = [7] * 40_000_000
    as_tuple = tuple(items)
    pairs = [(1, 2)] * 20_000_000
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(1000), "v": np.arange(1000) % 7}), "P", "id")
    ring = pd.DataFrame({"s": np.arange(1000), "t": (np.arange(1000) + 1) % 1000})
    g.add_connections(ring, "K", "P", "s", "P", "t")
    selection = g.type_filter("P")
    calls = {
        "cypher_list": lambda: g.cypher("RETURN 1 AS x", params={"l": items}),
        "cypher_tuple": lambda: g.cypher("MATCH (p:P) SET p.w = 1", params={"l": as_tuple}),
        "filter_in": lambda: selection.filter({"v": {"in": items}}),
        "traverse_in": lambda: selection.traverse("K", filter_target={"v": {"in": items}}),
        "titles": lambda: selection.get_titles(indices=range(20_000_000)),
        "unique_values": lambda: selection.unique_values(
            "v", None, None, range(20_000_000), "u", None, False),
        "path_lengths": lambda: g.shortest_path_lengths_batch("P", pairs),
    }

    def state():
        return [
            g.cypher("MATCH (n) RETURN count(n) AS c")[0]["c"],
            g.cypher("MATCH ()-[k]->() RETURN count(k) AS c")[0]["c"],
            g.cypher("MATCH (n) WHERE n.w IS NOT NULL OR n.u IS NOT NULL RETURN count(*) AS c"),
        ]

    print("state", state(), flush=True)
    for kind, name, stop_after in calls_sent():
        print("start", flush=True)
        run_reporting(calls[name], stop_after)
        print("state", state(), flush=True)
    """
)


converting_child = graph_child_fixture("converting", CONVERTING_CHILD)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "call",
    ["cypher_list", "cypher_tuple", "filter_in", "traverse_in", "titles", "unique_values",
     "path_lengths"],
)
def test_sigint_stops_the_reading_of_large_inputs(converting_child, call):
    # The reading takes seconds when it does not look for Ctrl-C.
    converting_child.start().interrupt("call", call, within=1.0)


# Work that walks long lists, and MERGE trying every node of a type for each
# row. Q: 100,000 nodes with k = 0 .. 99,999. $l holds 20,000 numbers, $new
# 9,000 values of k that no node has yet. Each call runs for many seconds
# when not stopped. A stopped write must leave the graph as the same write
# failing at the same row leaves it (KEY fails there); then the graph is made
# anew.
LIST_CHILD = textwrap.dedent(
    """
    import gzip
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick

    nodes = 100_000
    params = {"l": list(range(20_000)), "new": list(range(nodes, nodes + 9_000))}

    def build():
        graph = tamblewick.KnowledgeGraph()
        graph.add_nodes(pd.DataFrame({"id": np.arange(nodes), "k": np.arange(nodes)}), "Q", "id")
        return graph

    def state():
        return g.cypher("MATCH (n) RETURN count(n) AS c, sum(n.k) AS s")[0]

    def saved(graph, name):
        graph.save(name)
        with open(name, "rb") as file:
            return gzip.decompress(file.read())

    g = build()
    print("state", state(), flush=True)
    for kind, text, stop_after in calls_sent():
        # The scan checks for Ctrl-C at its end: every call starts a whole
        # stretch of work before its first check, whatever ran before it.
        g.cypher("MATCH (n:Q) WHERE n.k = -1 RETURN count(n) AS c")
        print("start", flush=True)
        run_reporting(lambda: g.cypher(text.replace("KEY", "x"), params=params), stop_after)
        if kind == "read":
            print("state", state(), flush=True)
            continue
        # Every row makes one node: the stop came in row `made`.
        made = state()["c"] - nodes
        failing = build()
        at = params["new"][made] if made < len(params["new"]) else None
        try:
            key = "CASE WHEN x = $at THEN [0]['x'] ELSE x END"
            failing.cypher(text.replace("KEY", key), params={**params, "at": at})
        except RuntimeError:
            pass
        same = saved(g, "stopped.bin") == saved(failing, "failed.bin")
        print("as a failed write" if same else "not as a failed write", flush=True)
        g = build()
    """
)


list_child = graph_child_fixture("lists", LIST_CHILD)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "kind, text",
    [
        ("read", "RETURN size([x IN $l | size([y IN $l WHERE y < 0])]) AS n"),
        ("read", "MATCH (n:Q) WHERE size([y IN $l WHERE y = n.k]) > 1 RETURN count(n) AS c"),
        ("read", "UNWIND $l AS x RETURN count($l[x]) AS c"),
        ("write", "UNWIND $new AS x MERGE (n:Q {k: KEY})"),
    ],
)
def test_sigint_stops_loops_over_list_items_and_merge_lookups(list_child, kind, text):
    list_child.start().interrupt(kind, text, within=2.0)


# ---- Ctrl-C during a write and after it --------------------------------------

# A DETACH DELETE of a million nodes and four million edges (about a second
# of removals), stopped by Ctrl-C as it runs, through a selection of the
# nodes it deletes. Before it, a small write sets the counters that a failed
# write keeps.
DELETE_CHILD = textwrap.dedent(
    """
    import json
    import numpy as np
    import pandas as pd
    import tamblewick
    from cpu_clock import stop_reported

    nodes = 1_000_000
    rng = np.random.default_rng(3)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(nodes), "age": rng.integers(0, 100, nodes)}), "P", "id")
    g.create_index("P", "age")
    ends = pd.DataFrame({"s": rng.integers(0, nodes, 4 * nodes),
                         "t": rng.integers(0, nodes, 4 * nodes)})
    g.add_connections(ends, "K", "P", "s", "P", "t")
    deleting = g.type_filter("P")
    deleting.cypher("MATCH (n:P {id: 0}) SET n.mark = 1")
    query = "MATCH (n:P) DETACH DELETE n"

    def count(text):
        return deleting.cypher(text)[0]["c"]

    def state():
        info = deleting.graph_info()
        return {
            "nodes": info["node_count"],
            "edges": info["edge_count"],
            "matched_nodes": count("MATCH (n) RETURN count(n) AS c"),
            "matched_edges": count("MATCH ()-[e]->() RETURN count(e) AS c"),
            "selected": deleting.node_count(),
            "indexed": count("MATCH (n:P {age: 7}) RETURN count(n) AS c"),
            "scanned": count("MATCH (n:P) WHERE n.age + 0 = 7 RETURN count(n) AS c"),
            "stats": deleting.last_mutation_stats,
        }

    print(json.dumps(state()), flush=True)
    print("start", flush=True)
    print(stop_reported(lambda: deleting.cypher(query), 0.4), flush=True)
    print(json.dumps(state()), flush=True)
    print(json.dumps(deleting.cypher(query)["stats"]), flush=True)
    print(json.dumps(state()), flush=True)
    """
)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_sigint_stops_a_detach_delete_as_a_failure_would(tmp_path):
    """Fault: the removals never asked, so Ctrl-C came only after all of the
    delete, which then stood unreported. Stopped, the delete keeps what it
    removed, as a failed write does: the counters stay those of the last
    write that succeeded, and the store, its indexes and the selection the
    delete ran through agree on what is left."""
    script = tmp_path / "delete_child.py"
    script.write_text(DELETE_CHILD)
    process = start_child(script)
    try:
        lines = Lines(process)
        before = json.loads(lines.next())
        assert lines.next() == "start"
        assert_stopped_within(lines.next(), 1.0, "the delete")
        left = json.loads(lines.next())
        assert left["stats"] == before["stats"]
        assert left["nodes"] == left["matched_nodes"] and left["edges"] == left["matched_edges"]
        assert left["selected"] == left["nodes"]
        assert left["indexed"] == left["scanned"]
        # Run again, the delete takes exactly what the stopped one left.
        stats = json.loads(lines.next())
        assert (stats["nodes_deleted"], stats["relationships_deleted"]) == (
            left["nodes"],
            left["edges"],
        )
        after = json.loads(lines.next())
        assert (after["nodes"], after["selected"], after["edges"]) == (0, 0, 0)
        assert after["indexed"] == after["scanned"]
        assert process.wait(HANG_SECONDS) == 0
    finally:
        end_child(process)


# A short write followed by seconds of reading that only make the result;
# Ctrl-C comes during the reading. The child sends what it saw as JSON.
TAIL_CHILD = textwrap.dedent(
    """
    import json
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick
    from cpu_clock import stop_reported

    nodes = 5000
    rng = np.random.default_rng(1)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(nodes)}), "D", "id")
    ends = pd.DataFrame({"s": rng.integers(0, nodes, 4 * nodes),
                         "t": rng.integers(0, nodes, 4 * nodes)})
    g.add_connections(ends, "E", "D", "s", "D", "t")
    g.add_nodes(pd.DataFrame({"id": np.arange(3000), "v": np.arange(3000) % 5}), "T", "id")
    edges = g.graph_info()["edge_count"]
    tail = " WITH count(*) AS done MATCH (x:T), (y:T) WHERE x.v + y.v = -1 RETURN count(*) AS c"

    events = []

    def follow_cypher(frame, event, arg):
        if getattr(arg, "__name__", None) == "cypher":
            events.append(event)

    print("start", flush=True)
    sys.setprofile(follow_cypher)
    # The write takes milliseconds, the reading after it a second or more.
    outcome = stop_reported(lambda: g.cypher(sys.argv[1] + tail), 0.3)
    sys.setprofile(None)
    print(json.dumps({
        "outcome": outcome,
        "events": events,
        "stats": g.last_mutation_stats,
        "edges": edges,
        "after": {
            "D": g.cypher("MATCH (n:D) RETURN count(n) AS c")[0]["c"],
            "E": g.cypher("MATCH ()-[e:E]->() RETURN count(e) AS c")[0]["c"],
            "w": g.cypher("MATCH (n:D) WHERE n.w = 1 RETURN count(n) AS c")[0]["c"],
        },
    }), flush=True)
    """
)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "write, changed, after",
    [
        pytest.param(
            "MATCH (n:D) DETACH DELETE n",
            {"nodes_deleted": 5000, "relationships_deleted": "edges"},
            {"D": 0, "E": 0, "w": 0},
            id="detach_delete",
        ),
        pytest.param(
            "MATCH (:D)-[e:E]->() DELETE e",
            {"relationships_deleted": "edges"},
            {"D": 5000, "E": 0, "w": 0},
            id="delete_connections",
        ),
        pytest.param(
            "MATCH (n:D) SET n.w = 1",
            {"properties_set": 5000},
            {"D": 5000, "E": "edges", "w": 5000},
            id="set",
        ),
    ],
)
def test_sigint_after_the_last_write_comes_once_the_call_has_returned(
    tmp_path, write, changed, after
):
    """Fault: a check in the reading after the write ran the Ctrl-C handler
    inside the call, which then raised with the write done whole and its
    counters unrecorded. The call now runs to its end and returns; the
    KeyboardInterrupt comes right after, and the counters are the write's."""
    script = tmp_path / "tail_child.py"
    script.write_text(TAIL_CHILD)
    process = start_child(script, write)
    try:
        lines = Lines(process)
        assert lines.next() == "start"
        seen = json.loads(lines.next())
        assert seen["outcome"].startswith("interrupted ")
        # No exception left the call: the interrupt came as it returned (in
        # the profile hook called for its return) or right after.
        assert "c_exception" not in seen["events"]

        def resolved(expected):
            return {key: seen["edges"] if value == "edges" else value
                    for key, value in expected.items()}

        assert seen["stats"] == {
            "nodes_created": 0,
            "relationships_created": 0,
            "properties_set": 0,
            "nodes_deleted": 0,
            "relationships_deleted": 0,
            "properties_removed": 0,
            **resolved(changed),
        }
        assert seen["after"] == resolved(after)
        assert process.wait(HANG_SECONDS) == 0
    finally:
        end_child(process)


# ---- whole-graph algorithms ------------------------------------------------

# A random graph of 1,000,000 nodes P and 4,000,000 connections K, on which
# each call runs for about a second, and a hub graph for betweenness: 1,000
# leaves with a connection into a hub that has 200,000 parallel connections
# to one sink, so each search from a leaf walks all of them while reaching
# three nodes. The child tells how long a call takes once what it reuses is
# built (it runs it twice whole), then runs it again for the signal.
# Collections of the million result objects after a call would hold up the
# KeyboardInterrupt for a good part of that time, so the child runs without.
ALGORITHM_CHILD = textwrap.dedent(
    """
    import gc
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick

    gc.disable()
    nodes, edges = 1_000_000, 4_000_000
    rng = np.random.default_rng(5)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(nodes)}), "P", "id")
    ends = pd.DataFrame({"s": rng.integers(0, nodes, edges), "t": rng.integers(0, nodes, edges)})
    g.add_connections(ends, "K", "P", "s", "P", "t")

    leaves = 1_000
    hub = tamblewick.KnowledgeGraph()
    hub.add_nodes(pd.DataFrame({"id": np.arange(leaves + 2), "v": np.zeros(leaves + 2, np.int64)}), "P", "id")
    into_hub = pd.DataFrame({"s": np.arange(leaves), "t": np.full(leaves, leaves)})
    hub.add_connections(into_hub, "K", "P", "s", "P", "t")
    hub.cypher(
        "MATCH (h:P {id: $hub}), (s:P {id: $sink}) UNWIND $parallel AS i CREATE (h)-[:K]->(s)",
        params={"hub": leaves, "sink": leaves + 1, "parallel": list(range(200_000))},
    )

    calls = {
        "label_propagation": lambda: g.label_propagation(max_iterations=1),
        "strong_components": lambda: g.connected_components(weak=False),
        "pagerank": lambda: g.pagerank(max_iterations=1),
        "betweenness_through_a_hub": lambda: hub.betweenness_centrality(top_k=3),
    }

    def state():
        return [(graph.graph_info()["node_count"], graph.graph_info()["edge_count"]) for graph in (g, hub)]

    print("state", state(), flush=True)
    for _, name, stop_after in calls_sent():
        call = calls[name]
        if stop_after is None:
            call()
            run_timed(call)
            continue
        # The scan checks for Ctrl-C at its end: the call starts a whole
        # stretch of work before its first check, whatever ran before it.
        hub.cypher("MATCH (n:P) WHERE n.v = 1 RETURN count(n) AS c")
        run_reporting(call, stop_after)
        print("state", state(), flush=True)
    """
)


algorithm_child = graph_child_fixture("algorithms", ALGORITHM_CHILD)


# Each call stopped at six tenths of its run, where a loop that checks too
# seldom (a pass of label propagation, the searches of the strong components
# and of betweenness, building the CSR or the result) leaves a long stretch
# without a check. The bound, a fifth of the call's run time, sits far above
# the milliseconds a check takes and far below what such a stretch lasts.
@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "call",
    [
        "label_propagation",
        "strong_components",
        "pagerank",
        "betweenness_through_a_hub",
    ],
)
def test_sigint_stops_a_whole_graph_algorithm_part_way(algorithm_child, call):
    algorithm_child.start().interrupt_part_way("algorithm", call, shares=[0.6])


# Queries that compare their rows by text: UNION keeps one row of each
# text, DISTINCT one of each set of values. P: 2,000,000 nodes, each with a
# name of its own and v = id % 1000. After the rows are made, their texts
# are built and compared, the two results merged and the result made, for
# most of a call of seconds. The child tells how long a call takes, then
# runs it again for the signal.
TEXT_CHILD = textwrap.dedent(
    """
    import numpy as np
    import pandas as pd
    import tamblewick

    nodes = 2_000_000
    ids = np.arange(nodes)
    names = (ids * 7919 % nodes).astype(str)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "name": names, "v": ids % 1000}), "P", "id")

    def state():
        return g.cypher("MATCH (n:P) RETURN count(n) AS c, sum(n.v) AS v")[0]

    print("state", state(), flush=True)
    for kind, text, stop_after in calls_sent():
        call = lambda: g.cypher(text, to_df=kind == "frame")
        if stop_after is None:
            run_timed(call)
            continue
        run_reporting(call, stop_after)
        print("state", state(), flush=True)
    """
)


text_child = graph_child_fixture("texts", TEXT_CHILD)


# Each query stopped `at` that share of its run, in the comparing of the
# row texts, where checks too seldom leave a stretch of half the run: from
# the start of the right-hand query in a UNION, after the values are read in
# a DISTINCT. The DISTINCT results go to pandas as number columns, so that
# their making takes little of the run.
UNION_TEXT = "MATCH (a:P) RETURN a.name AS x UNION MATCH (b:P) RETURN b.name AS x"


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "kind, text, at",
    [
        ("rows", UNION_TEXT, 0.4),
        ("frame", UNION_TEXT, 0.4),
        (
            "rows",
            "MATCH (a:P) RETURN a.name AS x, a.v AS v UNION MATCH (b:P) RETURN b.name AS x, b.v AS v",
            0.4,
        ),
        ("frame", "MATCH (a:P) RETURN DISTINCT a.id", 0.5),
        ("frame", "MATCH (a:P) RETURN DISTINCT a.id AS i, a.v AS v", 0.5),
    ],
)
def test_sigint_stops_the_comparing_of_row_texts(text_child, kind, text, at):
    text_child.start().interrupt_part_way(kind, text, shares=[at])


# Queries that hold millions of rows when Ctrl-C comes: a stop must not wait
# while they are given back. P: 2,000,000 nodes with a number w of its own
# and a name. The child tells how long a call takes, then runs it again for
# each signal. The results go to pandas as number columns, so that the
# rows, not their Python objects, are what a stop finds.
ROWS_CHILD = textwrap.dedent(
    """
    import numpy as np
    import pandas as pd
    import tamblewick

    nodes = 2_000_000
    ids = np.arange(nodes)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(
        pd.DataFrame({"id": ids, "w": np.random.default_rng(3).random(nodes), "name": (ids * 7919 % nodes).astype(str)}),
        "P",
        "id",
    )

    def state():
        return g.cypher("MATCH (n:P) RETURN count(n) AS c, max(n.w) AS w")[0]

    print("state", state(), flush=True)
    for _, text, stop_after in calls_sent():
        call = lambda: g.cypher(text, to_df=True)
        if stop_after is None:
            run_timed(call)
            continue
        run_reporting(call, stop_after)
        print("state", state(), flush=True)
    """
)


rows_child = graph_child_fixture("rows", ROWS_CHILD)


# Each query stopped at several points of its run, while it builds, dedups,
# sorts or merges its rows and makes the result. Giving back 2,000,000 rows
# one heap block at a time took a second and more; rows that own no block
# each leave a stop a tenth of that, also on a busy machine.
@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "text",
    [
        "MATCH (a:P) RETURN DISTINCT a.id AS i, a.w AS w",
        "MATCH (a:P) RETURN a.id AS i ORDER BY a.w DESC",
        "MATCH (a:P) RETURN a.id AS i, a.name AS s UNION MATCH (b:P) RETURN b.id AS i, b.name AS s",
    ],
)
def test_sigint_does_not_wait_for_millions_of_rows_to_be_freed(rows_child, text):
    rows_child.start().interrupt_part_way(
        "frame", text, shares=[0.45, 0.6, 0.75], within=0.4, timings=2
    )


# Chain calls over every node of a large selection. N: 5,000,000 nodes with
# k = id % 1000 and a text s, each the child of one of 300 nodes G. Each call
# runs for seconds when not stopped; one that writes writes w, on its own
# receiver's store. A stopped write must leave the graph as a failure at the
# same point leaves it: a failure while the values are worked out changes
# nothing, one while they are written leaves the nodes before it written.
# So the nodes with w must be the first ones in selection order (none or
# more), each holding what the call writes when it runs to its end.
CHAIN_CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick

    nodes, parents = 5_000_000, 300
    ids = np.arange(nodes)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": ids, "k": ids % 1000, "s": (ids * 7919 % nodes).astype(str)}), "N", "id")
    g.add_nodes(pd.DataFrame({"id": np.arange(parents)}), "G", "id")
    g.add_connections(pd.DataFrame({"s": ids % parents, "t": ids}), "H", "G", "s", "N", "t")
    terms = " + ".join(f"k * {i} - k / {i + 1}" for i in range(1, 13))
    k_then_s = [("k", True), ("s", True)]
    children = lambda: g.type_filter("G").traverse("H")
    calls = {
        "calculate": (lambda: g.type_filter("N"), lambda r: r.calculate(terms)),
        "calculate_store_as": (lambda: g.type_filter("N"), lambda r: r.calculate(terms, store_as="w")),
        "sort": (lambda: g.type_filter("N"), lambda r: r.sort(k_then_s)),
        "traverse": (lambda: g.type_filter("G"), lambda r: r.traverse("H", sort_target=k_then_s)),
        "unique_values": (children, lambda r: r.unique_values("s", True, None, None, "w", None, None)),
        "children_properties_to_list": (
            children, lambda r: r.children_properties_to_list("s", sort=k_then_s, store_as="w")
        ),
        "to_subgraph": (lambda: g.type_filter("N"), lambda r: r.to_subgraph()),
        "subgraph_stats": (
            lambda: g.type_filter("N").union(g.type_filter("G")), lambda r: r.subgraph_stats()
        ),
        "get_connections": (lambda: g.type_filter("G"), lambda r: r.get_connections()),
    }

    def state(r):
        return r.cypher("MATCH (n) RETURN count(n) AS c, sum(n.k) AS k, count(n.w) AS w")[0]

    def written(r):
        rows = r.cypher("MATCH (n) WHERE n.w IS NOT NULL RETURN n.id AS id, n.w AS w ORDER BY id")
        return [(row["id"], row["w"]) for row in rows]

    print("state", state(g), flush=True)
    for kind, name, stop_after in calls_sent():
        receiver, call = calls[name]
        r = receiver()
        # The scan checks for Ctrl-C at its end: every call starts a whole
        # stretch of work before its first check, whatever ran before it.
        g.cypher("MATCH (n:G) WHERE n.k = -1 RETURN count(n) AS c")
        print("start", flush=True)
        run_reporting(lambda: call(r), stop_after)
        if kind == "read":
            print("state", state(r), flush=True)
            continue
        stopped = written(r)
        prefix = [i for i, _ in stopped] == list(range(len(stopped)))
        if stopped and prefix:
            call(r)
            prefix = stopped == written(r)[: len(stopped)]
        else:
            prefix = prefix and state(r) == state(g)
        print("as a failed write" if prefix else "not as a failed write", flush=True)
    """
)


chain_child = graph_child_fixture("chain", CHAIN_CHILD)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
# The copy into a subgraph, its count and the walk over every connection of
# the selection stop at once: they leave no write to finish.
@pytest.mark.parametrize(
    "kind, name, within",
    [
        ("read", "calculate", 2.0),
        ("write", "calculate_store_as", 2.0),
        ("read", "sort", 2.0),
        ("read", "traverse", 2.0),
        ("write", "unique_values", 2.0),
        ("write", "children_properties_to_list", 2.0),
        ("read", "to_subgraph", 0.5),
        ("read", "subgraph_stats", 0.5),
        ("read", "get_connections", 0.5),
    ],
)
def test_sigint_stops_chain_calls_over_whole_selections(chain_child, kind, name, within):
    chain_child.start().interrupt(kind, name, within=within)


# ---- building large results ------------------------------------------------

# Read-outs that make a Python object per node of a 3,000,000-node selection:
# each builds its result for more than a second after the store's part of it
# is done. Nodes carry one long text and eight float properties, so that each
# entry costs what a real one does.
READ_OUT_CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import pandas as pd
    import tamblewick

    nodes = 3_000_000
    frame = pd.DataFrame({"id": np.arange(nodes), "note": np.full(nodes, "n" * 100, dtype=object)})
    floats = [f"f{j}" for j in range(8)]
    for name in floats:
        frame[name] = np.random.default_rng(len(name)).random(nodes)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(frame, "P", "id")
    ring = pd.DataFrame({"s": np.arange(nodes), "t": (np.arange(nodes) + 1) % nodes})
    g.add_connections(ring, "K", "P", "s", "P", "t")
    selection = g.type_filter("P")
    columns = ", ".join(f"n.{name} AS {name}" for name in ["id", "note"] + floats)
    calls = {
        "get_nodes": lambda: selection.get_nodes(),
        "get_connections": lambda: selection.get_connections(),
        "cypher_rows": lambda: g.cypher(f"MATCH (n:P) RETURN {columns}"),
    }

    def state():
        return [g.graph_info()["node_count"], g.graph_info()["edge_count"],
                g.cypher("MATCH (n:P) WHERE n.f0 < 0.5 RETURN count(n) AS c")[0]["c"]]

    print("state", state(), flush=True)
    for _, name, stop_after in calls_sent():
        print("start", flush=True)
        run_reporting(calls[name], stop_after)
        print("state", state(), flush=True)
    """
)


read_out_child = graph_child_fixture("read_outs", READ_OUT_CHILD)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "call",
    ["get_nodes", "get_connections", "cypher_rows"],
)
def test_sigint_stops_the_building_of_large_results(read_out_child, call):
    read_out_child.start().interrupt("call", call, within=2.0)


# ---- a handler walking every list while results are built ------------------

# A Ctrl-C check inside a result's build runs the signal handlers; one that
# walks every object the collector knows must never meet a list whose slots
# are not filled yet. A timer fires after every 30 ms of CPU time through a
# run of read-outs; a walk takes longer than that on a slow build.
LIST_WALKING_CHILD = textwrap.dedent(
    """
    import gc
    import numpy as np
    import pandas as pd
    import tamblewick
    from cpu_clock import handler_every

    def walk(signum, frame):
        for obj in gc.get_objects():
            if type(obj) is list:
                for item in obj:
                    pass

    n = 200_000
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(n), "v": np.arange(n) % 7}), "P", "id")
    ring = pd.DataFrame({"s": np.arange(n), "t": (np.arange(n) + 1) % n})
    g.add_connections(ring, "K", "P", "s", "P", "t")
    selection = g.type_filter("P")
    with handler_every(0.03, walk):
        for _ in range(2):
            selection.get_nodes()
            selection.get_ids()
            selection.to_df()
            g.pagerank()
            g.label_propagation()
            g.connected_components()
            g.cypher("MATCH (n:P) RETURN n.id AS i, n.v AS v")
            g.cypher("MATCH (n:P) RETURN n.id AS i", to_df=True)
    print("ok", flush=True)
    """
)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_a_handler_walking_every_list_meets_no_half_built_result(tmp_path):
    script = tmp_path / "child.py"
    script.write_text(LIST_WALKING_CHILD)
    process = start_child(script)
    try:
        out, err = process.communicate(timeout=HANG_SECONDS)
    finally:
        end_child(process)
    assert process.returncode == 0, err.decode()[-2000:]
    assert out.decode().split() == ["ok"]


# ---- a handler using the graph while a call reads it ------------------------

READ_NODES = 30_000
# Long enough (tens of milliseconds) for the timer to fire inside the call.
LONG_QUERY = (
    f"UNWIND {list(range(1, 31))} AS i MATCH (a:N) WHERE a.val * i > 29.9 RETURN count(*) AS c"
)


@pytest.fixture
def read_graph():
    g = tamblewick.KnowledgeGraph()
    ids = np.arange(READ_NODES)
    g.add_nodes(pd.DataFrame({"id": ids, "val": ids / READ_NODES, "name": ids.astype(str)}), "N", "id")
    return g


def save_while_shared(g, path):
    """Saves `g` while another object shares its store, which then goes: a
    save that moved `g` to a copy left the old store to that object alone."""
    sharing = g.type_filter("N")
    g.save(str(path))
    del sharing


def on_this_thread(work):
    return work


def on_another_thread(work):
    """The handler gives up the interpreter lock until another thread has
    done the work."""

    def handler_waits():
        failures = []

        def run():
            try:
                work()
            except BaseException as error:  # noqa: BLE001 - reported to the test
                failures.append(error)

        worker = threading.Thread(target=run)
        worker.start()
        worker.join(60)
        assert not worker.is_alive() and failures == []

    return handler_waits


@contextlib.contextmanager
def handler_inside(method_name, action):
    """Runs `action` once from a signal handler while the graph method
    `method_name` runs on this thread: a timer fires every millisecond of
    CPU time, and the handler acts only inside the call. Yields whether it
    acted."""
    state = {"acted": False}

    with tracking_calls_of(method_name) as call:

        def handler(signum, frame):
            if call.runs_inside(frame) and not state["acted"]:
                state["acted"] = True
                action()

        with handler_every(0.001, handler):
            yield state


def saved_record(g, path):
    g.save(str(path))
    return gzip.decompress(path.read_bytes())


READ_CALLS = {
    "cypher": lambda g, tmp_path: g.cypher(LONG_QUERY)[0]["c"],
    "save": lambda g, tmp_path: saved_record(g, tmp_path / "outer.bin"),
}


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize("where", [on_this_thread, on_another_thread])
@pytest.mark.parametrize("call", READ_CALLS)
def test_a_save_during_a_read_frees_nothing_the_read_uses(read_graph, tmp_path, call, where):
    read = READ_CALLS[call]
    expected = read(read_graph, tmp_path)
    record = saved_record(read_graph, tmp_path / "before.bin")
    inner = tmp_path / "inner.bin"
    with handler_inside(call, where(lambda: save_while_shared(read_graph, inner))) as handler:
        answer = read(read_graph, tmp_path)
    assert handler["acted"]
    assert answer == expected
    assert gzip.decompress(inner.read_bytes()) == record
    assert read_graph.graph_info()["node_count"] == READ_NODES


# ---- a handler raising while a call runs Python code of its own -------------

LIST_ROWS = 20_000


@pytest.fixture
def list_rows_graph():
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(LIST_ROWS)}), "P", "id")
    return g


def run_with_handler_raising(error, method, *args, **kwargs):
    """Runs the graph method `method` while a signal handler, its timer
    firing every millisecond of CPU time, raises `error` once: the first
    time it runs inside Python code that the method runs (not in this
    frame, where the method's own checks for Ctrl-C run it). Gives whether
    it raised and what the method gave or raised."""
    here = sys._getframe()
    raised, calling = [], []

    def handler(signum, frame):
        if calling and frame is not here and not raised:
            raised.append(error)
            raise error

    with handler_every(0.001, handler):
        calling.append(method)
        try:
            outcome = method(*args, **kwargs)
        except BaseException as caught:  # noqa: BLE001 - handed to the test
            outcome = caught
        calling.clear()
    return bool(raised), outcome


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize("error_type", [ValueError, KeyboardInterrupt])
@pytest.mark.parametrize("to_df", [False, True])
def test_a_handler_error_while_list_values_are_read_back_reaches_the_caller(
    list_rows_graph, error_type, to_df
):
    # Reading list text back runs Python code, where the handler's error
    # lands; a ValueError from there is no verdict on the text.
    error = error_type("from the handler")
    query = "MATCH (p:P) RETURN [p.id, 1] AS pair"
    for _ in range(20):
        raised, outcome = run_with_handler_raising(error, list_rows_graph.cypher, query, to_df=to_df)
        if raised:
            break
    assert raised, "the timer never fired inside the call"
    assert outcome is error


# ---- chain steps, read-outs and index builds over millions of entries -------

# P: 1,000,000 nodes with a float w and a text s, the first 600,000 with a
# square as WKT text; K: 4,000,000 connections between them, so that the
# children of every P are 4,000,000 entries in about a million groups. Each
# call works for seconds on that level (or on the WKT texts, or on every P
# for an index) when not stopped, and a stopped one leaves the graph as it
# was, without the index it was building.
SELECTION_CHILD = textwrap.dedent(
    """
    import numpy as np
    import pandas as pd
    import tamblewick

    nodes, edges, shapes = 1_000_000, 4_000_000, 600_000
    rng = np.random.default_rng(11)
    ids = np.arange(nodes)
    frame = pd.DataFrame({"id": ids, "w": rng.random(nodes), "s": (ids * 7919 % nodes).astype(str)})
    corner = rng.uniform(-50, 50, (shapes, 2)).round(3)
    frame["geometry"] = [f"POLYGON (({x} {y}, {x + 1} {y}, {x + 1} {y + 1}, {x} {y + 1}, {x} {y}))"
                         for x, y in corner] + [None] * (nodes - shapes)
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(frame, "P", "id")
    del frame
    ends = pd.DataFrame({"s": rng.integers(0, nodes, edges), "t": rng.integers(0, nodes, edges)})
    g.add_connections(ends, "K", "P", "s", "P", "t")
    children = lambda: g.type_filter("P").traverse("K")
    every_p = lambda: g.type_filter("P")
    calls = {
        "statistics": (children, lambda r: r.statistics("s", None)),
        "filter": (children, lambda r: r.filter({"s": {"contains": "77"}})),
        "get_properties": (children, lambda r: r.get_properties(["s"])),
        "get_titles": (children, lambda r: r.get_titles()),
        "union": (children, lambda r: r.union(r)),
        "contains_point": (every_p, lambda r: r.contains_point(0.5, 0.5)),
        "intersects_geometry": (
            every_p, lambda r: r.intersects_geometry("POLYGON ((0 0, 9 0, 9 9, 0 9, 0 0))")
        ),
        "create_composite_index": (lambda: g, lambda r: r.create_composite_index("P", ["w", "s"])),
    }

    def state():
        return [g.graph_info()["node_count"], g.graph_info()["edge_count"],
                g.list_composite_indexes(), g.list_indexes()]

    print("state", state(), flush=True)
    for _, name, stop_after in calls_sent():
        receiver, call = calls[name]
        r = receiver()
        # The scan checks for Ctrl-C at its end: every call starts a whole
        # stretch of work before its first check, whatever ran before it.
        g.cypher("MATCH (n:P) WHERE n.w < -1 RETURN count(n) AS c")
        print("start", flush=True)
        run_reporting(lambda: call(r), stop_after)
        print("state", state(), flush=True)
    """
)


selection_child = graph_child_fixture("selections", SELECTION_CHILD)


# Each of these went a second or more without a check: statistics reading
# and describing every group, the filter and the read-outs walking them, the
# union hashing every entry, the spatial filters reading each WKT text and
# the index build reading every node. The bound sits far above the
# milliseconds a check takes and well below those stretches; a stopped index
# build also frees the part of the index it made, which takes longer.
@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize(
    "call, within",
    [
        ("statistics", 0.5),
        ("filter", 0.5),
        ("get_properties", 0.5),
        ("get_titles", 0.5),
        ("union", 0.5),
        ("contains_point", 0.5),
        ("intersects_geometry", 0.5),
        ("create_composite_index", 0.8),
    ],
)
def test_sigint_stops_calls_over_levels_of_many_groups(selection_child, call, within):
    selection_child.start().interrupt("read", call, within=within)
