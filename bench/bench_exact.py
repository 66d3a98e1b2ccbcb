"""Cost of the exact figures of a session: the banded solver beside the general one (the
chain walked balance by balance and solved by a sparse LU, the method the project used
before), with their agreement; the size guard's estimates beside the measured cost; the
plan grid.  Prints figures; judges nothing.  (The false-alarm rates of the tests' sampled
checks: tests/exact/false_alarms.py.)

    .venv/bin/python bench/bench_exact.py [--guard]

The solvers' times are the best of several runs (the machine is shared); memory is the peak
traced by tracemalloc during one banded solve.  The guard's table measures the first solve
of each setting in a fresh process, what a command pays, in processor seconds.
"""

import collections
import json
import os
import pathlib
import subprocess
import sys
import time
import tracemalloc

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()

from timing import best_of  # noqa: E402

from hostsim.exact import chain, solver  # noqa: E402
from hostsim.exact import plan as exact_plan  # noqa: E402
from hostsim.session_settings import Settings

# (base unit, balance, goal, loss allowance): from a hundred base units of goal plus
# allowance to a million, whole and fractional amounts.
SETTINGS = [
    (1, 100, 10, 50),
    (0.5, 100.25, 10.5, 50.75),
    (1, 2000, 200, 800),
    (0.1, 1000, 100, 300),
    (0.37, 5000, 555, 1300),
    (1, 100000, 3000, 7000),
    (0.01, 1000.0, 100.0, 500.0),
    (1, 100000, 10000, 50000),
    (0.01, 10000.0, 2000.0, 8000.0),
    (1, 1000000, 200000, 800000),
    # Stakes that move by odd cents: the sparse solver.
    (4.999, 2000, 200, 800),
    (2.675, 5000, 500, 2000),
    (1.105, 1000, 100, 920),
    (0.505, 1000, 100, 1000),
    (0.3125, 10000, 50, 1000),
]
# The general solver is timed up to this many ladder starts (beyond, it takes minutes).
GENERAL_UP_TO = 150_000


TODAY = ("chance", "spins", "profit", "staked")
SPREADS = ("spins_sd", "profit_sd", "ruin", "beyond")


def largest_difference(a, b, names):
    worst = 0.0
    for name in names:
        x, y = getattr(a, name), getattr(b, name)
        worst = max(worst, abs(x - y) / max(1.0, abs(y)))
    return worst


def solvers():
    print("The solver that answers (banded or sparse) beside the general walk, balance by balance; the first: "
          "best of 3, general: best of 2 (1 above 50000 ladder starts); peak MB traced by tracemalloc")
    print(f"{'settings':>34}  {'method':>7}  {'starts':>9}  {'seconds':>9}  {'peak MB':>8}  {'general':>9}  "
          f"{'starts':>9}  "
          f"{'figures':>8}  {'spreads':>8}  {'chance %':>9}  {'spins':>10}")
    for settings in SETTINGS:
        seconds, figures = best_of(3, lambda: solver.solve(Settings(*settings)))
        tracemalloc.start()
        solver.solve(Settings(*settings))
        peak = tracemalloc.get_traced_memory()[1] / 1e6
        tracemalloc.stop()
        general_shown, general_states, difference, spreads = "-", "-", "-", "-"
        if figures.states <= GENERAL_UP_TO:
            general_seconds, general = best_of(2 if figures.states < 50_000 else 1,
                                               lambda: solver.solve(Settings(*settings), method="general"))
            general_shown = f"{general_seconds:8.3f}s"
            general_states = str(general.states)
            difference = f"{largest_difference(figures, general, TODAY):.1e}"
            spreads = f"{largest_difference(figures, general, SPREADS):.1e}"
        print(f"{str(settings):>34}  {figures.method:>7}  {figures.states:9d}  {seconds:8.3f}s  {peak:8.1f}  "
              f"{general_shown:>9}  "
              f"{general_states:>9}  {difference:>8}  {spreads:>8}  {100 * figures.chance:9.4f}  {figures.spins:10.1f}")
    print("(figures: the largest difference of chance, spins, profit and staked; spreads: of the standard\n"
          " deviations of spins and profit, the chances of the allowance spent and of the next stake beyond\n"
          " it; relative above 1, absolute below.  starts: ladder starts solved over; the banded solver\n"
          " counts every balance of the lattice, the sparse one those it reaches, the general one those it\n"
          " reaches of each type, and the first ladder)\n")


def grid():
    units = [round(0.1 * k, 1) for k in range(1, 21)]
    allowances = [50 * k for k in range(1, 21)]
    n = len(allowances)
    seconds, (rows, _) = best_of(3, lambda: exact_plan.grid(units, [1000] * n, [100] * n, allowances))
    print(f"plan grid: {len(units)} base units 0.1 to 2 by {n} allowances 50 to 1000, balance 1000, goal 100: "
          f"{len(rows)} settings in {seconds:.2f} s (best of 3)")
    allowances = [20 * k for k in range(1, 51)]
    for name, units in (("two", [round(0.1 * k, 1) for k in range(1, 51)]),
                        ("three", [round(0.105 + 0.1 * k, 3) for k in range(50)])):
        spent = collections.Counter()
        last = [time.perf_counter()]

        def done(row):
            now = time.perf_counter()
            spent[row.get("method") or "skipped"] += now - last[0]
            last[0] = now

        last[0] = time.perf_counter()
        seconds, (rows, _) = best_of(1, lambda units=units: exact_plan.grid(units, [1000] * 50, [100] * 50,
                                                                              allowances, done=done))
        methods = collections.Counter(row.get("method") or "skipped" for row in rows)
        split = ", ".join(f"{count} {method} in {spent[method]:.1f} s" for method, count in methods.items())
        print(f"plan grid: 50 {name}-decimal base units {units[0]} to {units[-1]} by 50 allowances 20 to 1000, "
              f"balance 1000, goal 100: {len(rows)} settings in {seconds:.1f} s ({split})")
    print()


# The guard's estimates beside the measured figures: whole-cent base units from a thousand
# ladder starts to ten million (1, N, N/10, 4N/10), wide bands, and base units whose stakes
# move by odd cents, with and without seven-loss falls among the balances reached.
GUARDED = [
    (1, 1000, 100, 400), (1, 10000, 1000, 4000), (1, 100000, 10000, 40000), (1, 1000000, 100000, 400000),
    (1, 10000000, 1000000, 4000000), (0.01, 1000.0, 100.0, 500.0), (0.37, 5000, 555, 1300),
    (0.105, 1000, 100, 200), (0.105, 1000, 100, 920),
    (4.999, 2000, 200, 800), (2.675, 5000, 500, 2000), (1.105, 1000, 100, 920), (5.005, 1000, 100, 1000),
    (0.605, 1000, 100, 500), (0.505, 1000, 100, 1000), (0.305, 1000, 100, 900), (0.3125, 10000, 50, 1000),
    (0.705, 2000, 100, 2000), (0.3125, 10000, 50, 2000),
]


# One thread for the libraries' pools: the solvers' work runs on one, and the time
# measured is the processor time of the process (a shared machine's load does not count).
ONE_THREAD = {name: "1" for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS")}


def _measured(settings):
    """(seconds, MB, wall seconds) of the first solve with the spread in a fresh process,
    what a command pays (a repeat of the same setting reuses the strips it kept, and can be
    ten times as fast), after a warm-up on another setting (the imports): its processor
    time, and the peak resident memory beyond what the process held before it (Linux's
    peak is reset through /proc/self/clear_refs)."""
    script = (
        "import json, sys, time\n"
        f"sys.path.insert(0, {str(ROOT)!r})\n"
        "from hostsim.exact import solver\n"
        "from hostsim.session_settings import Settings\n"
        "solver.solve(Settings(1, 100, 10, 50))\n"
        "solver.solve(Settings(0.105, 100, 10, 50))\n"
        "def status(name):\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith(name):\n"
        "            return int(line.split()[1])\n"
        "with open('/proc/self/clear_refs', 'w') as out:\n"
        "    out.write('5')\n"
        "before = status('VmRSS:')\n"
        "began, wall = time.process_time(), time.perf_counter()\n"
        f"solver.solve(Settings(*{settings!r}), max_bytes=float('inf'))\n"
        "seconds, wall = time.process_time() - began, time.perf_counter() - wall\n"
        "print(json.dumps([seconds, (status('VmHWM:') - before) / 1e3, wall]))\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True,
                         env={**os.environ, **ONE_THREAD}).stdout
    return json.loads(out)


def guard():
    print("The size guard: estimated beside measured time and memory of the first solve with the spread in a fresh "
          "process, what a command pays (processor seconds; memory: the peak resident size beyond the process "
          "before the solve)")
    print(f"{'settings':>34}  {'method':>7}  {'starts':>9}  {'guess s':>8}  {'real s':>8}  {'ratio':>5}  "
          f"{'guess MB':>8}  {'real MB':>8}  {'ratio':>5}  {'wall s':>7}")
    worst_time = worst_memory = 1.0
    for settings in GUARDED:
        cost = solver.estimate(Settings(*settings))
        seconds, megabytes, wall = _measured(settings)
        time_shown = "    -"
        if seconds >= 0.05 or cost.seconds >= 0.05:
            time_ratio = cost.seconds / max(seconds, 1e-4)
            worst_time = max(worst_time, time_ratio, 1 / time_ratio)
            time_shown = f"{time_ratio:5.2f}"
        # Below a few megabytes the peak is pages the process had already: no ratio.
        memory_shown = "    -"
        if megabytes >= 4:
            memory_ratio = cost.bytes / 1e6 / max(megabytes, 0.1)
            worst_memory = max(worst_memory, memory_ratio, 1 / memory_ratio)
            memory_shown = f"{memory_ratio:5.2f}"
        print(f"{str(settings):>34}  {cost.method:>7}  {cost.states:9d}  {cost.seconds:8.3f}  {seconds:8.3f}  "
              f"{time_shown}  {cost.bytes / 1e6:8.1f}  {megabytes:8.1f}  {memory_shown}  {wall:7.2f}")
    print(f"(ratio: guess over measured, none where both are under 0.05 s or under 4 MB measured; the farthest "
          f"from 1: time "
          f"{worst_time:.2f}, memory {worst_memory:.2f}; the cap: {chain.QUICK_SECONDS:g} s and "
          f"{chain.MAX_BYTES / 1e6:,.0f} MB of memory on this machine)\n")


def main():
    print(f"Python {sys.version.split()[0]}\n")
    guard()
    if "--guard" not in sys.argv:
        solvers()
        grid()


if __name__ == "__main__":
    main()
