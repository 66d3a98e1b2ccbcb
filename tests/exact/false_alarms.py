"""The false-alarm rates of the sampled checks of tests/exact, computed from the exact
distributions: how often a check of a correct module would fail by the luck of its
samples.  Prints figures; judges nothing.  Not collected by pytest; run by hand from the
project's root:

    .venv/bin/python -m tests.exact.false_alarms
"""

import math

import numpy as np
from scipy.stats import binom

import hostsim

hostsim.install_host_modules()

from hostsim import rules  # noqa: E402
from hostsim.exact import bankroll_sessions, solver  # noqa: E402
from hostsim.exact import spread as exact_spread  # noqa: E402
from hostsim.session_settings import Settings  # noqa: E402
from tests.exact.test_estimate_against_exact import false_alarm  # noqa: E402
from tests.exact.test_sessions import MONTE_CARLO, PLAYERS  # noqa: E402
from tests.exact.test_solver import BOUND, SAMPLED, SAMPLED_SESSIONS, SPINS_BOUND  # noqa: E402


def sum_distribution(pmf, n):
    """The distribution of the sum of n independent draws of `pmf` (on 0, 1, 2, ...)."""
    length = 1 << int(math.ceil(math.log2(n * (len(pmf) - 1) + 1)))
    return np.maximum(np.fft.irfft(np.fft.rfft(pmf, length) ** n, length), 0.0)


def mean_false_alarm(values, chances, n, bound):
    """The chance that the mean of n draws lies more than `bound` standard deviations of
    the mean from the true mean; `values` whole multiples of a common unit."""
    values = np.asarray(values, dtype=np.int64)
    unit = int(np.gcd.reduce(values - values.min())) or 1
    low = int(values.min())
    pmf = np.zeros((int(values.max()) - low) // unit + 1)
    np.add.at(pmf, (values - low) // unit, chances)
    pmf /= pmf.sum()
    steps = np.arange(len(pmf))
    mean = steps @ pmf
    sd = math.sqrt(max(steps ** 2 @ pmf - mean * mean, 0.0))
    total = sum_distribution(pmf, n)
    sums = np.arange(len(total))
    outside = np.abs(sums - n * mean) > bound * sd * math.sqrt(n)
    return float(total[outside].sum())


def solver_checks():
    n = SAMPLED_SESSIONS
    print(f"False-alarm rates of the sampled checks in tests/exact/test_solver.py: {n} sessions, "
          f"{BOUND} standard deviations of the mean ({SPINS_BOUND} for the spins), from the exact "
          "distributions (sums by FFT)")
    print(f"{'settings':>22}  {'chance':>9}  {'mean spins':>10}  {'mean profit':>11}")
    together = 0.0
    for settings, _ in SAMPLED:
        figures = solver.solve(Settings(*settings))
        p = figures.chance
        spread = binom.std(n, p)
        chance_rate = float(binom.cdf(math.ceil(n * p - BOUND * spread) - 1, n, p)
                            + binom.sf(math.floor(n * p + BOUND * spread), n, p))
        distribution = exact_spread.spread(Settings(*settings), seconds=math.inf)
        spins_rate = mean_false_alarm(np.arange(len(distribution.spins)), distribution.spins, n, SPINS_BOUND)
        start = round(settings[1], 2)
        cents = [round((float(b) - start) * 100) for b in distribution.balances]
        profit_rate = mean_false_alarm(cents, list(distribution.balances.values()), n, BOUND)
        together += chance_rate + spins_rate + profit_rate
        print(f"{str(settings):>22}  {chance_rate:9.1e}  {spins_rate:10.1e}  {profit_rate:11.1e}")
    print(f"all nine together: at most {together:.1e}")
    # The normal law would give this per check:
    print(f"(the normal law's two tails at {BOUND}: {math.erfc(BOUND / math.sqrt(2)):.1e})")


def sessions_checks():
    print("False-alarm rates of the sampled checks in tests/exact/test_sessions.py (4.5 standard errors, binomial "
          "law), per count:")
    total = 0.0
    for _, settings, bankroll, sessions in MONTE_CARLO:
        document, played = bankroll_sessions.setting_sessions(Settings(*settings), bankroll, sessions,
                                                           play_as=rules.SIMULATED)
        net = played.net
        many = document["sessions"]
        median = float(net.chance[net.values() <= many["net_median"] + 1e-9].sum())
        for name, chance in (("ahead", many["ahead_chance"]), ("ruined", many["ruin"]), ("at or below median", median)):
            rate = false_alarm(chance, PLAYERS)
            total += rate
            print(f"  {settings} bankroll {bankroll}, {sessions} sessions, {name}: chance {chance:.4f}, "
                  f"false alarm {rate:.2e}")
    print(f"  all counts together: at most {total:.2e} (the mean's check adds about 6.8e-6 a case, normal law)")


if __name__ == "__main__":
    solver_checks()
    print()
    sessions_checks()
