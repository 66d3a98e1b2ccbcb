"""Cost of `compare` (hostsim.exact.compare): every row's time, states and the guard's guess
for it, on the README's sample setting, a high-stakes one with and without a table limit,
and settings of a growing room in units, up to where the guard leaves d'Alembert out (its
states grow with the square of the room).  Prints figures; judges nothing.

    .venv/bin/python bench/bench_compare.py

Each setting's time is the best of three runs (the machine is shared).
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()

from timing import best_of  # noqa: E402

from hostsim import systems  # noqa: E402
from hostsim.exact import compare  # noqa: E402
from hostsim.exact import systems as walk  # noqa: E402
from hostsim.session_settings import Settings  # noqa: E402

# (base unit, balance, goal, allowance, table limit)
SETTINGS = [
    (1, 100, 10, 50, None),  # the README's sample
    (1, 10000, 500, 5000, None),  # high stakes: 1,100 units of room
    (1, 10000, 500, 5000, 3000),  # at Demo / Roulette 1's colour maximum
    (0.5, 4000, 250, 3600, None),  # 1,540 units of room
    (0.1, 1000, 100, 1000, None),  # 4,400 units: d'Alembert past the guard
]


def main():
    for setting in SETTINGS:
        *amounts, limit = setting
        seconds, rows = best_of(3, lambda amounts=amounts, limit=limit: compare.rows(Settings(*amounts), limit))
        print(f"\n{tuple(amounts)} limit {limit}: all rows in {seconds:.2f} s")
        print(f"  {'row':<18} {'seconds':>8} {'states':>10} {'guessed s':>10}  answer")
        for row in rows:
            guess = ""
            if not row["system"].startswith("brimlow"):
                guess = f"{walk.cost(systems.named(row['system']), Settings(*amounts), limit).seconds:.2f}"
            answer = f"left out: {row['refused']}" if row["refused"] else f"chance {100 * row['chance']:.4f} %"
            print(f"  {row['system']:<18} {row['seconds']:>8.3f} {row.get('states', ''):>10} {guess:>10}  {answer}")


if __name__ == "__main__":
    main()
