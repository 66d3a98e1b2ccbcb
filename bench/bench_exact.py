"""Cost of the exact figures of a session, for realistic settings, beside the module's
estimate over 10000 sessions.  Prints figures; judges nothing.

    .venv/bin/python bench/bench_exact.py
"""

import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()
import Brimlow  # noqa: E402
import Odalis  # noqa: E402

from hostsim import exact  # noqa: E402

# (base unit, balance, goal, loss allowance): goal plus allowance from a hundred to ten
# thousand base units, whole and fractional amounts.
SETTINGS = [
    (1, 100, 10, 50),
    (0.5, 100.25, 10.5, 50.75),
    (1, 2000, 200, 800),
    (1, 10000, 1000, 2000),
    (0.1, 1000, 100, 300),
    (1, 10000, 2000, 3000),
    (0.37, 5000, 555, 1300),
    (1, 100000, 3000, 7000),
]
SEED = 12345


def best_of(repeats, run):
    times, value = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        value = run()
        times.append(time.perf_counter() - start)
    return min(times), value


def main():
    print(f"Python {sys.version.split()[0]}; exact: best of 3 runs; estimate: one call, seed {SEED}\n")
    print(f"{'settings':>32}  {'units':>6}  {'states':>7}  {'exact':>9}  {'chance %':>9}  {'spins':>8}  "
          f"{'profit':>9}  {'estimate':>9}  {'its %':>6}")
    for settings in SETTINGS:
        seconds, figures = best_of(3, lambda: exact.solve(*settings))
        Odalis.seed(SEED)
        start = time.perf_counter()
        percentage = Brimlow.Brimlow_Percentage(*settings, "", True)
        estimate_seconds = time.perf_counter() - start
        units = (settings[2] + settings[3]) / settings[0]
        print(f"{str(settings):>32}  {units:6.0f}  {figures.states:7d}  {seconds * 1e3:6.1f} ms  "
              f"{100 * figures.chance:9.4f}  {figures.spins:8.1f}  {figures.profit:9.2f}  "
              f"{estimate_seconds * 1e3:6.0f} ms  {percentage:6.2f}")


if __name__ == "__main__":
    main()
