"""How fast whole live sessions play on the simulated table with the virtual clock, and how
that time splits between the table's operations and the rest.  Prints figures; judges nothing.

    .venv/bin/python bench/bench_live.py
"""

import contextlib
import cProfile
import io
import pathlib
import pstats
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()
import Brimlow  # noqa: E402

from hostsim.host import kestrano  # noqa: E402
from hostsim.host.clock import VirtualClock, virtual_time  # noqa: E402

SETUPS = {
    "chips layout": ("Demo", "Roulette 1", "chips", 1, 1000, 50, 700),
    "doubling layout": ("Demo", "Roulette 1", "doubling", 1, 1000, 50, 700),
}
SESSIONS = 100


def play_all(casino, table_name, placement, base_unit, balance, goal, max_loss):
    spins = 0
    for seed in range(SESSIONS):
        table = kestrano.open_table(casino, table_name, "EUR", balance=balance, seed=seed, placement=placement)
        with virtual_time(Brimlow, VirtualClock(start=0)):
            Brimlow.Brimlow_Strategy(casino, table_name, "EUR", base_unit, balance, goal, max_loss, 1,
                                     "player@example.com", "1", False)
        spins += len(table.rounds)
    return spins


def main():
    with tempfile.TemporaryDirectory() as folder:
        kestrano.configure(data_dir=folder)
        for name, setup in SETUPS.items():
            started = time.perf_counter()
            with contextlib.redirect_stdout(io.StringIO()):
                spins = play_all(*setup)
            seconds = time.perf_counter() - started
            print(f"{name}: {SESSIONS} sessions, {spins} spins in {seconds:.2f} s: "
                  f"{1e6 * seconds / spins:.0f} us per spin, {1e3 * seconds / SESSIONS:.1f} ms per session")

            profile = cProfile.Profile()
            with contextlib.redirect_stdout(io.StringIO()):
                profile.runcall(play_all, *setup)
            stats = pstats.Stats(profile)
            table_seconds = sum(
                timing[2] for (file, _, function), timing in stats.stats.items()
                # the stand-in table's files: its cycle, chip make-ups, spots, wheel and catalogue
                if file.endswith(("kestrano.py", "table.py", "make_up.py", "spots.py", "wheel.py", "catalogue.py",
                                  "money.py"))
            )
            files_seconds = sum(
                timing[3] for (file, _, function), timing in stats.stats.items()
                if file.endswith("records.py") and function in ("write_curve", "append_record", "deliver")
            )
            print(f"  under the profiler: table operations {table_seconds:.2f} s (own time), "
                  f"saving curve, record and report {files_seconds:.2f} s, of {stats.total_tt:.2f} s")


if __name__ == "__main__":
    main()
