"""Timing helper shared by the benchmarks."""
import gc
import time


def best_of(repeat, fn):
    """The shortest wall time of `repeat` calls of `fn`, in seconds."""
    return timed_best_of(repeat, fn)[0]


def timed_best_of(repeat, fn):
    """(shortest wall time of `repeat` calls of `fn`, result of the last call)."""
    times = []
    result = None
    for _ in range(repeat):
        del result
        gc.collect()
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return min(times), result


def cpu_best_of(repeat, fn):
    """(shortest CPU time of `repeat` calls of `fn`, result of the last call):
    CPU time, which a machine busy with other work does not stretch."""
    best, result = float("inf"), None
    for _ in range(repeat):
        del result
        gc.collect()
        start = time.process_time()
        result = fn()
        best = min(best, time.process_time() - start)
    return best, result


def print_comparison(case_names, measured, goals, count_label):
    """The table of seconds per case and library, with tamblewick's speed-up
    over each peer named in `goals` (peer -> wanted factor).

    `measured` maps a library to {case: (seconds, count)}, or to an error
    text for a library that could not run; every library should agree on
    each case's count.
    """
    done = {lib: r for lib, r in measured.items() if isinstance(r, dict)}
    peers = [p for p in goals if p in done and "tamblewick" in done]
    width = max(24, *(len(name) + 2 for name in case_names))
    header = f"{'case':<{width}}" + "".join(f"{lib + ' ms':>16}" for lib in done)
    header += f"{count_label:>12}" + "".join(f"{'vs ' + p:>14}" for p in peers)
    print(header)
    print("-" * len(header))
    for name in case_names:
        counts = {r[name][1] for r in done.values()}
        line = f"{name:<{width}}" + "".join(f"{r[name][0] * 1000:>16.2f}" for r in done.values())
        line += f"{'/'.join(map(str, sorted(counts))):>12}"
        for peer in peers:
            ratio = done[peer][name][0] / done["tamblewick"][name][0]
            line += f"{ratio:>13.1f}x"
        print(line)
        if len(counts) != 1:
            print(f"  !! the libraries disagree on {name}")
    for lib, result in measured.items():
        if not isinstance(result, dict):
            print(f"{lib}: {result}")
    if peers:
        print("goals: " + ", ".join(f"{g:g}x {p}" for p, g in goals.items()))


def measure_library(library, build, repeat):
    """{case: (seconds, count)} for the cases that `build()` returns as
    (graph, {case: function returning a count}); an error text when the
    library is not installed."""
    try:
        start = time.perf_counter()
        graph, cases = build()
        load = time.perf_counter() - start
    except ImportError as missing:
        return f"unavailable: {missing}"
    results = {name: timed_best_of(repeat, fn) for name, fn in cases.items()}
    del graph, cases
    gc.collect()
    print(f"  {library}: loaded in {load:.1f} s, measured", flush=True)
    return results
