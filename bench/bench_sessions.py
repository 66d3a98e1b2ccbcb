"""Cost of the exact figures of many sessions (hostsim.exact.sessions) on the README's
sample setting (base unit 1, balance 100, goal 10, loss allowance 50): the whole answer of
`sessions` (the session's spread, N sessions, ruin, sessions until ruin, value at risk),
for several N and bankrolls, and the bankroll a 5 % risk of ruin needs.  Prints figures;
judges nothing.  (The false-alarm rates of the tests' sampled checks:
tests/exact/false_alarms.py.)

    .venv/bin/python bench/bench_sessions.py

Times are the best of three runs (the machine is shared).
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()

from timing import best_of  # noqa: E402

from hostsim.exact import sessions as exact_sessions  # noqa: E402

SAMPLE = (1, 100, 10, 50)


def main():
    print("sessions on the sample setting (base unit 1, balance 100, goal 10, loss allowance 50):")
    print(f"{'N':>6} {'bankroll':>9} {'target':>7} {'seconds':>8} {'ahead %':>8} {'ruin %':>8} {'until ruin':>11}"
          f" {'target bankroll':>16}")
    for sessions, bankroll, target in ((7, 100, None), (100, 100, None), (1000, 100, None), (1000, 100, 5),
                                       (1000, 500, None), (1000, 2500, None), (1000, 2500, 5)):
        seconds, (document, _) = best_of(3, lambda: exact_sessions.setting_sessions(*SAMPLE, bankroll, sessions,
                                                                                    target))
        many = document["sessions"]
        found = document.get("target", {}).get("bankroll")
        print(f"{sessions:>6} {bankroll:>9} {target or '-':>7} {seconds:>8.3f} {100 * many['ahead_chance']:>8.2f} "
              f"{100 * many['ruin']:>8.2f} {many['expected_sessions_until_ruin']:>11.2f} "
              f"{'-' if found is None else f'{found:.2f}':>16}")


if __name__ == "__main__":
    main()
