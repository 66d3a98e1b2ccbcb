"""How much faster the module's estimate runs than the same rules in plain Python (the
model in tests/model.py), on the benchmark's two settings.  Prints figures; judges
nothing.  Not collected by pytest; run by hand from the project's root:

    .venv/bin/python -m tests.model_speed

The module's own speed, against the floor of the spin source's calls alone, is
bench/bench_estimate.py's.
"""

import time

import hostsim

hostsim.install_host_modules()

import Brimlow  # noqa: E402
import Odalis  # noqa: E402

from tests import model  # noqa: E402

SETTINGS = {
    "int amounts": (1, 100, 10, 50),
    "float amounts": (0.5, 100.25, 10.5, 50.75),
}
SEED = 12345


def best_of(repeats, run):
    """The fastest of `repeats` runs, each from the same seed of the spin source."""
    best = float("inf")
    for _ in range(repeats):
        Odalis.seed(SEED)
        began = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - began)
    return best


def main():
    print(f"seed {SEED}; the module best of 9 runs, the model one run")
    for label, settings in SETTINGS.items():
        module = best_of(9, lambda: Brimlow.Brimlow_Percentage(*settings, "", True))  # noqa: B023
        pure = best_of(1, lambda: model.percentage(Odalis, *settings))  # noqa: B023
        print(f"{label} {settings}: Brimlow_Percentage {module * 1e3:.1f} ms, the model {pure * 1e3:.1f} ms, "
              f"model/module = {pure / module:.1f}")


if __name__ == "__main__":
    main()
