"""What showing progress costs the success estimate: the estimate timed with the spin
source silent and with it reporting each batch of spins to a progress bar (drawn into a
null stream, as fast as a terminal takes it), and the exact expected spin count that the
bar counts against beside the spins actually drawn.  Prints figures; judges nothing.

    .venv/bin/python bench/bench_progress.py
"""

import io
import os
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()
import Brimlow  # noqa: E402
import Odalis  # noqa: E402
import tqdm  # noqa: E402,F401  (imported once here, not inside the first timing)

from hostsim import rules  # noqa: E402
from hostsim.cli import progress  # noqa: E402
from hostsim.exact import solver  # noqa: E402
from hostsim.session_settings import Settings

SETTINGS = {
    # base unit, balance, goal, loss allowance
    "README sample": (1, 100, 10, 50),
    "long sessions": (0.5, 100, 50, 90),
    "many sessions' worth": (0.1, 1000, 100, 500),
}
SEED = 12345
REPEATS = 7
SESSIONS = rules.SESSIONS_PER_ESTIMATE


def once(settings, shown, total):
    """The estimate's time, and the part of it spent in the progress reports."""
    Odalis.seed(SEED)
    sink = open(os.devnull, "w")
    saved, sys.stderr = sys.stderr, sink
    in_reports = 0.0
    try:
        start = time.perf_counter()
        with progress.spin_progress(total, shown, "estimate") as shown_progress:
            if shown_progress is not None:
                report = shown_progress.counted

                def timed_report(spins):
                    nonlocal in_reports
                    began = time.perf_counter()
                    report(spins)
                    in_reports += time.perf_counter() - began

                Odalis.on_batch = timed_report
            Brimlow.Brimlow_Percentage(*settings, "", True)
        return time.perf_counter() - start, in_reports
    finally:
        sys.stderr = saved
        sink.close()


def timed(settings, total):
    """Best of REPEATS each way, the two ways taken in turn so that the machine's load
    falls on both alike."""
    silent, shown = [], []
    for _ in range(REPEATS):
        silent.append(once(settings, False, total)[0])
        shown.append(once(settings, True, total))
    return min(silent), min(shown)


def drawn(settings):
    batches = []
    previous, Odalis.on_batch = Odalis.on_batch, batches.append
    try:
        Odalis.seed(SEED)
        Brimlow.Brimlow_Percentage(*settings, "", True)
    finally:
        Odalis.on_batch = previous
    return sum(batches)


def main():
    print(f"Python {sys.version.split()[0]}, seed {SEED}, best of {REPEATS}; a report every "
          f"{Odalis._BATCH} spins")
    print("The share in reports is the time spent inside the spin source's reports to the bar (bar drawing")
    print("included), of the shown run's time: the cost of progress measured directly, free of the machine's load.")
    print(f"{'settings':<22} {'silent s':>9} {'shown s':>9} {'in reports':>11} {'expected spins':>15} {'drawn':>11}")
    for label, settings in SETTINGS.items():
        total = SESSIONS * solver.solve(Settings(*settings)).spins
        with_stdout_quiet = io.StringIO()
        saved, sys.stdout = sys.stdout, with_stdout_quiet
        try:
            silent, shown = timed(settings, total)
            spins = drawn(settings)
        finally:
            sys.stdout = saved
        (shown, in_reports) = shown
        print(f"{label:<22} {silent:9.3f} {shown:9.3f} {100 * in_reports / shown:10.2f}% {total:15.0f} {spins:11d}")


if __name__ == "__main__":
    main()
