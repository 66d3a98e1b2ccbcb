"""Timing shared by the benchmarks."""

import time


def best_of(repeats, run, before=None):
    """(seconds of the fastest of `repeats` runs of `run()`, what the last run gave);
    `before()`, when given, runs untimed ahead of each run."""
    times, value = [], None
    for _ in range(repeats):
        if before is not None:
            before()
        start = time.perf_counter()
        value = run()
        times.append(time.perf_counter() - start)
    return min(times), value
