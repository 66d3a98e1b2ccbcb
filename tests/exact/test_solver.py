"""The exact figures against the plain-Python model: its own states counted out exactly,
its sessions sampled, and the house edge that every stake pays."""

import math

import pytest
from scipy.stats import binomtest

from hostsim import exact
from tests import model
from tests.exact import sessions

# Settings small enough to count out, with the cases that an idealised cents model would
# get wrong: a first stake of 0.3125 whose rounded credit just reaches a 0.07 goal, float
# amounts, a loss allowance of exactly one first stake, no goal at all, a first stake
# above the allowance, and the last step of a first ladder reached.
COUNTED = [
    (1, 10, 1, 3),
    (0.5, 20.25, 1.5, 8.75),
    (0.3125, 100, 0.07, 5),
    (0.3125, 100, 0.07, 2),
    (1, 100, 10, 1),
    (1, 100, 0, 50),
    (1, 100, 10, 0.5),
    (1, 100, 10, 50),
    (2, 30, 3, 12),
    (0.1, 20, 3, 30),
    (1, 100, 1, 383),
]


@pytest.mark.parametrize("settings", COUNTED)
def test_figures_are_those_of_the_model_counted_out(settings):
    figures = exact.solve(*settings)
    chance, spins, profit = sessions.counted_out(model.simulate, settings)
    assert figures.chance == pytest.approx(chance, abs=1e-12)
    assert figures.spins == pytest.approx(spins, rel=1e-10, abs=1e-12)
    assert figures.profit == pytest.approx(profit, rel=1e-10, abs=1e-12)


@pytest.mark.parametrize("settings, seed", [((1, 100, 10, 400), 1), ((0.1, 100, 5, 200), 2), ((3, 90.5, 7.25, 60), 3)])
def test_sampled_sessions_of_the_model_agree_with_the_figures(settings, seed):
    # Sessions too long to count out, the second with the last step of later ladders in
    # reach.  4.5 standard errors either side: a false alarm about once in 150000 per
    # figure.
    figures = exact.solve(*settings)
    n = 3000
    successes, mean_spins, mean_profit, spread_spins, spread_profit = _sampled_with_spread(settings, n, seed)
    assert abs(successes / n - figures.chance) <= 4.5 * math.sqrt(figures.chance * (1 - figures.chance) / n)
    assert abs(mean_spins - figures.spins) <= 4.5 * spread_spins / math.sqrt(n)
    assert abs(mean_profit - figures.profit) <= 4.5 * spread_profit / math.sqrt(n)


def _sampled_with_spread(settings, n, seed):
    wheel = sessions.RandomWheel(seed)
    start = round(settings[1], 2)
    successes, spins, profits = 0, [], []
    for _ in range(n):
        before = wheel.spins
        outcome, balance = sessions.play(model.simulate, wheel, settings)
        successes += outcome == "yes"
        spins.append(wheel.spins - before)
        profits.append(float(balance - start))

    def mean_and_spread(values):
        mean = sum(values) / len(values)
        return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))

    (mean_spins, spread_spins), (mean_profit, spread_profit) = mean_and_spread(spins), mean_and_spread(profits)
    return successes, mean_spins, mean_profit, spread_spins, spread_profit


@pytest.mark.parametrize("settings", [(1, 100, 10, 50), (5, 1000, 100, 2000), (1, 10000, 1000, 2000), (2, 500, 50, 300)])
def test_a_session_loses_one_37th_of_all_it_stakes(settings):
    # Whole-unit stakes make every credit exact, so each stake returns 36/37 of itself on
    # average: the expected profit and the expected total staked are tied, though the
    # solver sums them apart.
    figures = exact.solve(*settings)
    assert figures.profit == pytest.approx(-figures.staked / 37, rel=1e-9)


@pytest.mark.parametrize("settings", [(0, 100, 10, 50), (0.0004, 100, 10, 50), (-1, 100, 10, 50),
                                      (1, float("inf"), 10, 50), (1, 100, float("nan"), 50)])
def test_settings_of_a_session_that_never_ends_or_never_starts_are_refused(settings):
    with pytest.raises(ValueError):
        exact.solve(*settings)


@pytest.mark.parametrize("successes, trials", [(0, 10000), (10000, 10000), (7016, 10000), (3, 40)])
def test_the_interval_is_the_wilson_score_interval(successes, trials):
    expected = binomtest(successes, trials).proportion_ci(0.95, method="wilson")
    assert exact.wilson_interval(successes, trials) == pytest.approx((expected.low, expected.high), abs=1e-12)
