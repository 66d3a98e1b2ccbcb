"""Does the module's estimate agree with the exact chance, and would a simulator with a
wrong rule be caught?

The estimate counts successes among n = 10000 sessions, a binomial count, so it is judged
by its distance from the exact chance p in standard errors sqrt(p(1 - p) / n).  The bound
is 4.5 standard errors: a correct simulator breaks it with probability 6.8e-6 per case by
the normal law's two tails, 6.8e-6 to 8.5e-6 by the binomial law itself for the cases
below (each case checks that its own stays under 1e-5), so about 6e-5 for the whole table.
"""

import math

import Brimlow
import Odalis
import pytest
from scipy.stats import binom

from hostsim import rules
from hostsim.exact import solver
from hostsim.session_settings import Settings
from tests.exact import sessions

BOUND = 4.5
SESSIONS = rules.SESSIONS_PER_ESTIMATE

SETTINGS = [
    (1, 100, 10, 50),
    (0.5, 100.25, 10.5, 50.75),
    (1, 100, 10, 400),
    (0.1, 20, 3, 30),
    (2, 500, 50, 300),
    (0.2, 1000, 40, 1000),
    (5, 1000, 100, 2000),
    (0.3125, 100, 0.07, 5),
    # Int amounts past 2**53, where a float balance and an int balance of equal value play
    # apart: the chance that keeps them together is 0.2062, 7.5 standard errors off.
    (1, 2**53, 50, 100),
]


def standard_errors(successes, n, chance):
    return abs(successes - n * chance) / math.sqrt(n * chance * (1 - chance))


def false_alarm(chance, n):
    """The binomial probability that a correct count lies beyond the bound."""
    spread = BOUND * math.sqrt(n * chance * (1 - chance))
    below = binom.cdf(math.ceil(n * chance - spread) - 1, n, chance)
    above = binom.sf(math.floor(n * chance + spread), n, chance)
    return below + above


@pytest.mark.parametrize("seed, settings", list(enumerate(SETTINGS)))
def test_the_module_estimate_lies_within_the_bound_of_the_exact_chance(seed, settings):
    chance = solver.solve(Settings(*settings)).chance
    assert false_alarm(chance, SESSIONS) <= 1e-5
    Odalis.seed(seed)
    percentage = Brimlow.Brimlow_Percentage(*settings, "", True)
    successes = round(percentage * SESSIONS / 100)
    assert standard_errors(successes, SESSIONS, chance) <= BOUND


# Each wrong rule with settings where it changes the game, counted out exactly.
CAUGHT_EXACTLY = [
    ("even money wins on 1 to 19", (1, 100, 10, 50)),
    ("double-street credit not rounded", (0.3125, 100, 0.07, 5)),
    ("first stake five units, as the live session", (1, 100, 10, 50)),
    ("step 5 doubles instead of ten times", (1, 100, 1, 383)),
    ("loss test strict", (1, 10, 1, 3)),
    ("a loss at step 6 goes on doubling", (1, 100, 10, 400)),
]


@pytest.mark.parametrize("rule, settings", CAUGHT_EXACTLY)
def test_a_wrong_rule_in_the_model_changes_its_exact_figures(rule, settings):
    figures = solver.solve(Settings(*settings))
    wrong = sessions.counted_out(sessions.variant(*sessions.WRONG_RULES[rule]), settings)
    assert wrong != pytest.approx((figures.chance, figures.spins, figures.profit), rel=1e-6, abs=1e-9)


# Wrong rules that move the chance enough to be caught from sampled sessions alone: the
# expected distances are about 13 and 60 standard errors, so a miss has a chance below
# 1e-20.
CAUGHT_BY_SAMPLING = [
    ("even money wins on 1 to 19", (1, 100, 10, 50), 40000),
    ("first stake five units, as the live session", (5, 50, 1, 40), 10000),
]


@pytest.mark.parametrize("rule, settings, n", CAUGHT_BY_SAMPLING)
def test_sampled_sessions_of_a_wrong_model_break_the_bound(rule, settings, n):
    chance = solver.solve(Settings(*settings)).chance
    simulate = sessions.variant(*sessions.WRONG_RULES[rule])
    wheel = sessions.RandomWheel(7)
    successes = sum(simulate(wheel, *settings) == "yes" for _ in range(n))
    assert standard_errors(successes, n, chance) > BOUND
