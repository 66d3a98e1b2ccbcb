"""Cost of the exact figures of many sessions (hostsim.exact.sessions) on the README's
sample setting (base unit 1, balance 100, goal 10, loss allowance 50): the whole answer of
`sessions` (the session's spread, N sessions, ruin, sessions until ruin, value at risk),
for several N and bankrolls, and the bankroll a 5 % risk of ruin needs.  Also the false
alarm rates of the sampled checks in tests/exact/test_sessions.py, from the exact figures.
Prints figures; judges nothing.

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
    print()
    print("false-alarm rates of the sampled checks (4.5 standard errors, binomial law), per count:")
    from tests.exact.test_estimate_against_exact import false_alarm
    from tests.exact.test_sessions import MONTE_CARLO, PLAYERS

    total = 0.0
    for _, settings, bankroll, sessions in MONTE_CARLO:
        document, net = exact_sessions.setting_sessions(*settings, bankroll, sessions)
        many = document["sessions"]
        median = float(net.chance[net.values() <= many["net_median"] + 1e-9].sum())
        for name, chance in (("ahead", many["ahead_chance"]), ("ruined", many["ruin"]), ("at or below median", median)):
            rate = false_alarm(chance, PLAYERS)
            total += rate
            print(f"  {settings} bankroll {bankroll}, {sessions} sessions, {name}: chance {chance:.4f}, "
                  f"false alarm {rate:.2e}")
    print(f"  all counts together: at most {total:.2e} (the mean's check adds about 6.8e-6 a case, normal law)")


if __name__ == "__main__":
    main()
