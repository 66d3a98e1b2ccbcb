"""How much faster the module's estimate runs than the same rules in plain Python (the
model in tests/model.py), on the benchmark's two settings.  Prints figures; judges
nothing.  Not collected by pytest; run by hand from the project's root:

    .venv/bin/python -m tests.model_speed

The module's own speed, against the floor of the spin source's calls alone, is
bench/bench_estimate.py's.
"""

import pathlib
import sys

# The benchmark's settings, seed and timing, so that both figures stand on the same runs.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "bench"))

from bench_estimate import SEED, SETTINGS, Brimlow, Odalis, best_of  # noqa: E402

from tests import model  # noqa: E402


def main():
    print(f"seed {SEED}; the module best of 9 runs, the model one run")
    for label, settings in SETTINGS.items():
        module = best_of(9, lambda: Brimlow.Brimlow_Percentage(*settings, "", True))  # noqa: B023
        pure = best_of(1, lambda: model.percentage(Odalis, *settings))  # noqa: B023
        print(f"{label} {settings}: Brimlow_Percentage {module * 1e3:.1f} ms, the model {pure * 1e3:.1f} ms, "
              f"model/module = {pure / module:.1f}")


if __name__ == "__main__":
    main()
