"""Threads sharing one graph: readers never refuse readers, a writer
among them makes the others wait instead of failing, and the interpreter
exits normally while daemon threads still wait for a graph or work in one."""

import os
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pandas as pd
import pytest

import tamblewick
from tamblewick import KnowledgeGraph

NODES = 1_000
SECONDS = 3.0


@pytest.fixture
def people():
    rng = np.random.default_rng(7)
    g = KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": np.arange(NODES), "age": rng.integers(0, 60, NODES)}), "P", "id")
    edges = pd.DataFrame({"s": rng.integers(0, NODES, 3 * NODES), "t": rng.integers(0, NODES, 3 * NODES)})
    g.add_connections(edges, "K", "P", "s", "P", "t")
    return g


@pytest.fixture
def frequent_switches():
    """Threads switch every few bytecodes, so every call meets the others
    half-way through its Python parts (argument conversion, DataFrames)."""
    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(before)


def read_calls(g, tmp_path):
    """(name, call, check) for the read-only methods mixed by the threads;
    each check compares a call's answer with the answer from before the run."""
    older = int((g.cypher("MATCH (n:P) WHERE n.age > 10 RETURN count(n) AS c")[0]["c"]))
    return [
        (
            "cypher to_df",
            lambda i: g.cypher("MATCH (n:P) WHERE n.age > 10 RETURN n.age AS a", to_df=True),
            lambda out: len(out) == older and (out["a"] > 10).all(),
        ),
        (
            "filter to_df",
            lambda i: g.filter({"age": {">": 10}}).to_df(),
            lambda out: len(out) == older,
        ),
        ("get_node_by_id", lambda i: g.get_node_by_id("P", i % NODES), lambda out: out["id"] < NODES),
        (
            "match_pattern",
            lambda i: g.match_pattern("(a:P)-[:K]->(b:P)", max_matches=20),
            lambda out: len(out) == 20,
        ),
        (
            "traverse",
            lambda i: g.type_filter("P").max_nodes(5).traverse("K").node_count(),
            lambda out: out >= 0,
        ),
        (
            "components",
            lambda i: g.connected_components(),
            lambda out: sum(node["type"] == "P" for part in out for node in part) == NODES,
        ),
        ("pagerank", lambda i: g.pagerank(top_k=3), lambda out: len(out) == 3),
        ("export", lambda i: g.export_string("graphml"), lambda out: out.count("<node ") >= NODES),
        ("save", lambda i: g.save(str(tmp_path / f"save{i % 4}.bin")), lambda out: out is None),
    ]


def run_threads(workers, seconds=SECONDS):
    """Runs each worker(stop) on its own thread for `seconds`, and on a busy
    machine for as long as they take to have that much CPU time, so that
    they do as much work there; returns the exceptions they raised."""
    stop = threading.Event()
    failures = []

    def guarded(worker):
        try:
            worker(stop)
        except BaseException as error:  # noqa: BLE001 - reported to the test
            failures.append(error)
            stop.set()

    threads = [threading.Thread(target=guarded, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    began, started = time.process_time(), time.monotonic()
    # The last bound only ends a run whose threads wait on each other for good.
    while (
        time.monotonic() - started < seconds or time.process_time() - began < seconds
    ) and time.monotonic() - started < 20 * seconds:
        time.sleep(0.05)
    stop.set()
    for t in threads:
        t.join(60)
    assert not any(t.is_alive() for t in threads), "a thread hangs"
    return failures


def reader(calls, offset, counts):
    def work(stop):
        i = offset
        while not stop.is_set():
            name, call, check = calls[i % len(calls)]
            out = call(i)
            assert check(out), f"{name} answered {out!r}"
            counts[name] = counts.get(name, 0) + 1
            i += 1

    return work


def test_four_reader_threads_never_refuse_each_other(people, frequent_switches, tmp_path):
    calls = read_calls(people, tmp_path)
    counts = {}
    failures = run_threads([reader(calls, k * 2, counts) for k in range(4)])
    assert failures == []
    assert set(counts) == {name for name, _, _ in calls}  # every call ran, many times


def test_a_writer_among_readers_makes_them_wait_not_fail(people, frequent_switches, tmp_path):
    calls = read_calls(people, tmp_path)
    counts = {}
    written = []

    def writer(stop):
        i = 0
        while not stop.is_set():
            if i % 2:
                people.cypher("CREATE (:W {id: $i})", params={"i": i})
            else:
                people.add_nodes(pd.DataFrame({"id": [i]}), "W", "id")
            written.append(i)
            i += 1

    def watcher(stop):
        # Each answer sees the graph before or after a write, never half of one.
        seen = 0
        while not stop.is_set():
            before = len(written)
            count = people.cypher("MATCH (n:W) RETURN count(n) AS c")[0]["c"]
            assert before <= count <= len(written) + 1
            assert count >= seen
            seen = count
            assert people.type_filter("W").node_count() >= count

    workers = [reader(calls, k * 3, counts) for k in range(3)] + [writer, watcher]
    failures = run_threads(workers)
    assert failures == []
    assert len(written) > 10 and set(counts) == {name for name, _, _ in calls}
    assert people.cypher("MATCH (n:W) RETURN count(n) AS c")[0]["c"] == len(written)
    assert people.type_filter("P").node_count() == NODES


def test_a_callback_reentering_its_own_graph_is_still_refused_among_threads(people):
    """The re-entry message stays for the calling thread while other threads
    only wait for the same graph."""
    refused = []
    selected = people.type_filter("P").max_nodes(3)

    class Reentrant:
        def __index__(self):
            try:
                selected.explain()
            except RuntimeError as error:
                refused.append(str(error))
            return 1

    def reading(stop):
        while not stop.is_set():
            assert selected.node_count() == 3

    def updating(stop):
        while not stop.is_set():
            selected.update({"x": Reentrant()})

    assert run_threads([reading, reading, updating], seconds=1.0) == []
    assert refused and set(refused) == {"Already mutably borrowed"}


def test_set_operations_across_two_written_graphs_neither_fail_nor_hang(people, frequent_switches):
    """Each union holds one graph while it borrows the other, as writers of
    both wait: a holder never queues behind a waiting writer, so the threads
    cannot wait on each other in a ring. Once a writer has added a node, the
    two hold different versions of the graph, which a union refuses."""
    other = people.type_filter("P").max_nodes(10)
    left, right = people.type_filter("P"), other

    def uniting(a, b):
        def work(stop):
            while not stop.is_set():
                try:
                    a.union(b)
                except ValueError as error:
                    assert "different versions of one graph" in str(error)

        return work

    def writing(g, offset):
        def work(stop):
            i = offset
            while not stop.is_set():
                g.add_nodes(pd.DataFrame({"id": [i]}), "W", "id")
                i += 2

        return work

    workers = [uniting(left, right), uniting(right, left), writing(left, 0), writing(right, 1)]
    assert run_threads(workers, seconds=2.0) == []


# A daemon thread blocks inside update() (its value's __index__ never
# returns), holding the graph; a second daemon thread calls `waiting` on the
# same graph and waits for the borrow; the main thread exits meanwhile. The
# interpreter ends the waiting thread with a forced unwind as it takes the
# lock again; a handler that swallowed it aborted the process (status 134).
EXIT_WHILE_WAITING = textwrap.dedent(
    """
    import sys, threading, time
    import pandas as pd
    import tamblewick

    waiting_call = sys.argv[1]
    g = tamblewick.KnowledgeGraph()
    g.add_nodes(pd.DataFrame({"id": [1, 2, 3]}), "P", "id")
    g = g.type_filter("P")
    holding, never, calling = threading.Event(), threading.Event(), threading.Event()

    class Blocking:
        def __index__(self):
            holding.set()
            never.wait()

    def note_the_call(frame, event, arg):
        if event == "c_call" and getattr(arg, "__name__", None) == waiting_call:
            calling.set()

    def wait_for_the_graph():
        sys.setprofile(note_the_call)
        if waiting_call == "node_count":
            g.node_count()
        else:
            g.update({"y": 1})

    threading.Thread(target=lambda: g.update({"x": Blocking()}), daemon=True).start()
    assert holding.wait(10)
    waiter = threading.Thread(target=wait_for_the_graph, daemon=True)
    waiter.start()
    assert calling.wait(10)
    # The call gives up the interpreter lock only in its wait for the borrow.
    time.sleep(0.2)
    assert waiter.is_alive()
    print("exiting", flush=True)
    """
)


def run_until_exit(tmp_path, script_text, *args):
    """Runs `script_text` in a child interpreter with this module, to its exit."""
    script = tmp_path / "child.py"
    script.write_text(script_text)
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(tamblewick.__file__), env.get("PYTHONPATH", "")]
    )
    # Under AddressSanitizer only (elsewhere the variable is not read): its
    # runtime checks its own sigaltstack call against the frames a forced
    # unwind leaves behind, which it never saw end, and reports that call.
    suppressions = tmp_path / "asan.supp"
    suppressions.write_text("interceptor_name:sigaltstack\n")
    env["ASAN_OPTIONS"] = ":".join(
        filter(None, [env.get("ASAN_OPTIONS"), f"suppressions={suppressions}"])
    )
    return subprocess.run(
        [sys.executable, str(script), *args],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=env,
        timeout=60,
    )


@pytest.mark.parametrize("waiting_call", ["node_count", "update"])  # shared, exclusive
def test_exit_with_a_daemon_thread_waiting_for_a_borrow_is_normal(waiting_call, tmp_path):
    done = run_until_exit(tmp_path, EXIT_WHILE_WAITING, waiting_call)
    assert done.stdout == "exiting\n", done.stderr
    assert done.returncode == 0, done.stderr


# Daemon threads call `call` on graphs of their own over and over while the
# main thread exits. The interpreter ends each of them wherever it next asks
# for the interpreter lock, most often inside pandas or numpy code the call
# runs; the unwind then passes the frames that hold references and buffers.
# Releasing them there, without the lock and beside the finalizing thread,
# crashed the process (status 139) in most runs.
EXIT_WHILE_CALLING = textwrap.dedent(
    """
    import sys, threading, time
    import pandas as pd
    import tamblewick

    call = sys.argv[1]
    nodes = pd.DataFrame({"id": range(1000), "name": [f"n{i}" for i in range(1000)]})
    links = pd.DataFrame({"s": range(999), "t": range(1, 1000), "note": ["x"] * 999})
    calls = {
        "add_nodes": lambda g: g.add_nodes(nodes, "T", "id", "name", conflict_handling="replace"),
        "add_connections": lambda g: g.add_connections(links, "R", "T", "s", "T", "t"),
        "cypher": lambda g: g.cypher(
            "MATCH (n:T) WHERE n.id < $k RETURN n.id AS id, n.name AS name",
            params={"k": 500},
            to_df=True,
        ),
    }
    go = threading.Event()

    def work():
        g = tamblewick.KnowledgeGraph()
        g.add_nodes(nodes, "T", "id", "name")
        go.wait()
        while True:
            calls[call](g)

    for _ in range(4):
        threading.Thread(target=work, daemon=True).start()
    go.set()
    time.sleep(0.2)
    print("exiting", flush=True)
    """
)


@pytest.mark.parametrize("call", ["add_nodes", "add_connections", "cypher"])
def test_exit_with_daemon_threads_inside_calls_is_normal(call, tmp_path):
    # A crash needs the exit to meet a thread at the wrong moment: the
    # unmended module crashed in four runs of five or more (every run under
    # AddressSanitizer); two runs make a pass by luck unlikely.
    for _ in range(2):
        done = run_until_exit(tmp_path, EXIT_WHILE_CALLING, call)
        assert done.stdout == "exiting\n", done.stderr
        assert done.returncode == 0, done.stderr
