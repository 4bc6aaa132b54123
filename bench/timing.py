"""Timing helper shared by the benchmarks."""
import gc
import time


def best_of(repeat, fn):
    """The shortest wall time of `repeat` calls of `fn`, in seconds."""
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
        del result
    return min(times)
