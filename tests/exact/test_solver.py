"""The exact figures against the plain-Python model: its own states counted out exactly,
its sessions sampled, and the house edge that every stake pays."""

import decimal
import math
import re

import Brimlow
import numpy as np
import pytest
from scipy.stats import binomtest

from hostsim import intervals, rules
from hostsim.exact import banded_solver, chain, solver
from hostsim.exact import spread as exact_spread
from hostsim.session_settings import Settings
from tests import model
from tests.exact import sessions

# Settings small enough to count out, with the cases that an idealised cents model would
# get wrong: a first stake of 0.3125 whose rounded credit just reaches a 0.07 goal, float
# amounts, a loss allowance of exactly one first stake, no goal at all, a first stake
# above the allowance, the last step of a first ladder reached, amounts of three decimals
# that reach the floor or the goal only as the simulator rounds them (one for each wrong
# rule below), and int balances so large that an int and a float of equal value play
# apart.
COUNTED = [
    *(settings for _, settings in sessions.WRONG_SOLVER_RULES.values()),
    (1, 2**53, 50, 100),
    (1, 10**17, 30, 60),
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
    figures = solver.solve(Settings(*settings))
    chance, spins, profit = sessions.counted_out(model.simulate, settings)
    assert figures.chance == pytest.approx(chance, abs=1e-12)
    assert figures.spins == pytest.approx(spins, rel=1e-10, abs=1e-12)
    assert figures.profit == pytest.approx(profit, rel=1e-10, abs=1e-12)


@pytest.mark.parametrize("rule", sessions.WRONG_SOLVER_RULES)
def test_a_solver_with_a_wrong_rule_fails_on_its_counted_settings(rule):
    change, settings = sessions.WRONG_SOLVER_RULES[rule]
    wrong = sessions.wrong_solver(change)(settings)
    assert wrong != pytest.approx(sessions.counted_out(model.simulate, settings), rel=1e-6, abs=1e-9)


# One entry of the strategy's table changed, with settings that reach the changed rule:
# the model and the solvers read it when they play or are built, so the model's states
# counted out give the solvers' changed figures, which differ from the unchanged ones.
def _step_five_triples():
    return (*rules.STEPS[:5], rules.STEPS[5]._replace(loss_multiplier=3), *rules.STEPS[6:])


CHANGED = [
    ({"STEPS": _step_five_triples()}, (1, 100, 1, 383)),
    ({"FRESH_UNITS": 4}, (0.5, 20.25, 1.5, 8.75)),
    ({"STEPS": tuple(step._replace(stakes=rules.Stake.EVEN_CHANCE) for step in rules.STEPS)}, (1, 100, 10, 50)),
]


@pytest.mark.long
@pytest.mark.parametrize("change, settings", CHANGED)
def test_a_rule_changed_in_the_table_is_followed_by_the_model_and_the_solvers(monkeypatch, change, settings):
    unchanged = solver.solve(Settings(*settings))
    for entry, value in change.items():
        monkeypatch.setattr(rules, entry, value)
    counted = sessions.counted_out(model.simulate, settings)
    for method in (None, "general"):
        figures = solver.solve(Settings(*settings), method=method)
        assert (figures.chance, figures.spins, figures.profit) == pytest.approx(counted, rel=1e-10, abs=1e-12)
    assert counted != pytest.approx((unchanged.chance, unchanged.spins, unchanged.profit), rel=1e-6)


@pytest.mark.long
def test_sampled_sessions_of_the_model_follow_a_changed_multiplier(monkeypatch):
    # Step 6 within the allowance only when a loss at step 5 triples the stake: the chances
    # lie 12 standard errors of these sessions apart.
    settings = (1, 100, 50, 900)
    unchanged = solver.solve(Settings(*settings)).chance
    monkeypatch.setattr(rules, "STEPS", _step_five_triples())
    figures = solver.solve(Settings(*settings))
    n = SAMPLED_SESSIONS
    successes, mean_spins, _ = _sampled(settings, n, 4)
    assert abs(successes - n * figures.chance) <= BOUND * math.sqrt(n * figures.chance * (1 - figures.chance))
    assert abs(mean_spins - figures.spins) <= SPINS_BOUND * figures.spins_sd / math.sqrt(n)
    assert abs(successes - n * unchanged) > BOUND * math.sqrt(n * unchanged * (1 - unchanged))


# Ints, floats at cent-rounding edges, no goal, an allowance below the first stake, a
# sub-cent base unit, base units whose first credit is a fifth of a reset stake and ones
# where it is not, strips cut short by the goal, and balances into the millions.
BOTH = [
    (1, 100, 10, 50), (0.5, 20.25, 1.5, 8.75), (1, 100, 0, 50), (1, 100, -3, 50), (1, 100, 10, 0.5),
    (0.45, 26.61, 3.35, 13.05), (0.49, 10.349, 1.488, 7.349), (0.69, 25.5, 1.34, 2.76), (0.005, 100, 5, 50),
    (0.003, 100, 1, 20), (12.37, 1000, 100, 900), (0.1, 100, 5, 200), (1, 100, 10, 400), (5, 1000, 100, 2000),
    (0.37, 5000, 555, 1300), (1, 10000, 1000, 2000), (2, 1000000, 1000, 8000), (0.2, 1000, 40, 1000),
]


@pytest.mark.parametrize("settings", BOTH)
def test_the_banded_solver_gives_the_general_one_s_figures(settings):
    banded, general = solver.solve(Settings(*settings)), solver.solve(Settings(*settings), method="general")
    assert banded.method in ("banded", "none")
    for name in ("chance", "spins", "profit", "staked", "spins_sd", "profit_sd", "ruin"):
        assert getattr(banded, name) == pytest.approx(getattr(general, name), rel=1e-11, abs=1e-12), name


# A plan's allowances share the strips out of the goal's reach, counted from the floor: a
# wide band of a few long strips, and many short ones.
SHARING = [(0.205, 1000, 100, (300, 500, 250, 520)), (1, 10000, 1000, (4000, 6000, 3000))]


@pytest.mark.parametrize("unit, balance, goal, allowances", SHARING)
def test_allowances_solved_one_after_another_keep_the_figures_each_has_alone(unit, balance, goal, allowances):
    alone = {}
    for allowance in allowances:
        banded_solver._last_prefix[0] = None
        alone[allowance] = solver.solve(Settings(unit, balance, goal, allowance))
    for allowance in (*allowances, *reversed(allowances)):
        shared = solver.solve(Settings(unit, balance, goal, allowance))
        for name in ("chance", "spins", "profit", "staked", "spins_sd", "profit_sd", "ruin", "beyond"):
            assert getattr(shared, name) == pytest.approx(getattr(alone[allowance], name), rel=1e-13), name
    assert banded_solver._last_prefix[0].strips  # the strips were shared


# Sessions too long to count out, the second with the last step of later ladders in reach;
# 3000 sessions each.  Each mean is judged by the exact standard deviation of one session
# (the solver's second moments).  The number of spins is skewed to the right (a ladder of
# seven losses makes a session long), so its mean gets a wider bound.  The false-alarm
# rates are those of the exact distributions of the sums, computed in tests/exact/false_alarms.py:
# per check at most 1.5e-6 for the chance (binomial), 3.4e-6 for the mean spins and
# 1.4e-6 for the mean profit; about 1e-5 for the nine together.  (At 5 standard
# deviations the mean spins of the first setting would raise a false alarm 1.8e-4 of the
# time, 300 times the normal law's rate.)
SAMPLED = [((1, 100, 10, 400), 1), ((0.1, 100, 5, 200), 2), ((3, 90.5, 7.25, 60), 3)]
SAMPLED_SESSIONS = 3000
BOUND = 5.0
SPINS_BOUND = 7.0


@pytest.mark.long
@pytest.mark.parametrize("settings, seed", SAMPLED)
def test_sampled_sessions_of_the_model_agree_with_the_figures(settings, seed):
    figures = solver.solve(Settings(*settings))
    n = SAMPLED_SESSIONS
    successes, mean_spins, mean_profit = _sampled(settings, n, seed)
    assert abs(successes - n * figures.chance) <= BOUND * math.sqrt(n * figures.chance * (1 - figures.chance))
    assert abs(mean_spins - figures.spins) <= SPINS_BOUND * figures.spins_sd / math.sqrt(n)
    assert abs(mean_profit - figures.profit) <= BOUND * figures.profit_sd / math.sqrt(n)


def _sampled(settings, n, seed):
    wheel = sessions.RandomWheel(seed)
    start = round(settings[1], 2)
    successes, profit = 0, 0.0
    for _ in range(n):
        outcome, balance = sessions.play(model.simulate, wheel, settings)
        successes += outcome == "yes"
        profit += float(balance - start)
    return successes, wheel.spins / n, profit / n


@pytest.mark.parametrize("settings", [(0.1, 100, 5, 200), (1, 100, 10, 50), (0.45, 26.61, 3.35, 13.05)])
def test_the_spread_of_a_session_sums_to_one_and_matches_the_means(settings):
    figures = solver.solve(Settings(*settings))
    spread = exact_spread.spread(Settings(*settings), seconds=math.inf)
    spins = np.arange(len(spread.spins))
    assert spread.spins.sum() + spread.unfinished == pytest.approx(1, abs=1e-12) and spread.unfinished < 1e-11
    assert spins @ spread.spins == pytest.approx(figures.spins, rel=1e-9)
    assert math.sqrt(spins ** 2 @ spread.spins - figures.spins ** 2) == pytest.approx(figures.spins_sd, rel=1e-6)
    assert sum(spread.balances.values()) == pytest.approx(1, abs=1e-12)
    start = round(settings[1], 2)
    assert sum(c * (float(b) - start) for b, c in spread.balances.items()) == pytest.approx(figures.profit, rel=1e-9)
    target = start + round(settings[2], 2)
    assert sum(c for b, c in spread.balances.items() if b >= target) == pytest.approx(figures.chance, abs=1e-12)
    # The allowance is spent when what is left cannot stake a fresh ladder.
    spent = start - round(settings[3], 2) + round(5 * settings[0], 2)
    spent_chance = sum(c for b, c in spread.balances.items() if b < spent and b < target)
    assert spent_chance == pytest.approx(figures.ruin, abs=1e-12)


@pytest.mark.parametrize("settings", [(1, 100, 10, 50), (0.2, 1000, 40, 1000), (1, 100, 0, 50), (1, 100, 10, 3),
                                      (0.5, 20.25, 1.5, 8.75)])
def test_the_flat_betting_yardstick_is_the_gambler_s_ruin(settings):
    # Even money of one reset stake a spin, solved as a walk between the floor and the goal.
    chance, spins, profit = chain.flat_betting(Settings(*settings))
    stake = round(5 * settings[0], 2)
    room = int(round(settings[3], 2) // stake + 1e-9)
    need = max(0, math.ceil(round(settings[2], 2) / stake - 1e-9))
    total = room + need
    if need == 0 or room == 0:
        assert (chance, spins, profit) == (float(need == 0), 0.0, 0.0)
        return
    p = 18 / 37
    walk = np.eye(total + 1)
    rhs = np.zeros((total + 1, 2))
    for i in range(1, total):
        walk[i, i + 1] -= p
        walk[i, i - 1] -= 1 - p
        rhs[i, 1] = 1
    rhs[total, 0] = 1
    reach, length = np.linalg.solve(walk, rhs)[room]
    assert (chance, spins) == pytest.approx((reach, length), rel=1e-9)
    assert profit == pytest.approx(stake * (reach * total - room), rel=1e-9)


def _flat_in_decimals(room, needed, stake):
    # The gambler's ruin in closed form, in 60 significant digits: no power overflows.
    with decimal.localcontext() as context:
        context.prec = 60
        ratio = decimal.Decimal(19) / decimal.Decimal(18)
        total = room + needed
        chance = (1 - ratio ** room) / (1 - ratio ** total)
        spins = 37 * (room - total * chance)
        profit = stake * (chance * total - room)
        return float(chance), float(spins), float(profit)


# A million stakes of room (and of goal): powers of 19/18 far past the floats' range.
@pytest.mark.parametrize("settings", [(1, 5_000_000, 5, 5_000_000), (1, 5_000_000, 500, 5_000_000),
                                      (1, 5_000_000, 50_000, 5_000_000), (1, 10_000_000, 5_000_000, 5_000_000),
                                      (0.1, 10000, 100, 7000), (1, 100, 10, 50)])
def test_the_yardstick_answers_at_any_size_as_the_closed_form_in_decimals(settings):
    stake = round(5 * settings[0], 2)
    room, needed = round(settings[3] / stake), round(settings[2] / stake)
    expected = _flat_in_decimals(room, needed, decimal.Decimal(str(stake)))
    got = chain.flat_betting(Settings(*settings))
    assert got == pytest.approx(expected, rel=1e-11, abs=1e-300)


@pytest.mark.parametrize("settings",
                         [(1, 100, 10, 50), (5, 1000, 100, 2000), (1, 10000, 1000, 2000), (2, 500, 50, 300)])
def test_a_session_loses_one_37th_of_all_it_stakes(settings):
    # Whole-unit stakes make every credit exact, so each stake returns 36/37 of itself on
    # average: the expected profit and the expected total staked are tied, though the
    # solver sums them apart.
    figures = solver.solve(Settings(*settings))
    assert figures.profit == pytest.approx(-figures.staked / 37, rel=1e-9)


@pytest.mark.parametrize("settings", [(0, 100, 10, 50), (0.0004, 100, 10, 50), (-1, 100, 10, 50),
                                      (0.0009, 10, 0.5, 0), (0.0009, 10, 0, 50), (1, float("inf"), 10, 50),
                                      (1, 100, float("nan"), 50), (float("nan"), 100, 10, 50)])
def test_the_settings_the_simulator_refuses_are_refused_in_its_words(settings):
    with pytest.raises(ValueError) as simulator:
        Brimlow.Brimlow_Simulator(*settings)
    with pytest.raises(ValueError) as solved:
        solver.solve(Settings(*settings))
    assert str(solved.value) == str(simulator.value)
    with pytest.raises(ValueError, match=re.escape(str(simulator.value))):
        solver.cost(Settings(*settings))


def test_a_session_whose_stake_no_longer_moves_its_balance_is_refused():
    with pytest.raises(ValueError, match="never ends"):
        solver.solve(Settings(1, 1e20, 100000, 100000))


def test_settings_too_large_to_answer_quickly_are_skipped_without_solving():
    states, seconds = solver.cost(Settings(0.01, 1_000_000.0, 200_000.0, 800_000.0))
    assert states > 5 * 10**7 and seconds > chain.QUICK_SECONDS
    figures, why = solver.quick(Settings(0.01, 1_000_000.0, 200_000.0, 800_000.0))
    assert figures is None and why.startswith("about ") and f"(more than {chain.QUICK_SECONDS:g} s)" in why
    figures, why = solver.quick(Settings(1, 100, 10, 50))
    assert why is None and figures == solver.solve(Settings(1, 100, 10, 50))


@pytest.mark.parametrize("successes, trials", [(0, 10000), (10000, 10000), (7016, 10000), (3, 40)])
def test_the_interval_is_the_wilson_score_interval(successes, trials):
    expected = binomtest(successes, trials).proportion_ci(0.95, method="wilson")
    low, high = intervals.wilson_interval(successes, trials)
    assert (low, high) == pytest.approx((expected.low, expected.high), abs=1e-12)
    # No success leaves the lower bound at 0 itself, every success the upper at 1.
    assert (low == 0.0) == (successes == 0) and (high == 1.0) == (successes == trials)
