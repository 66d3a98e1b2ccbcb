"""Planning with the exact figures: a grid of base units by loss allowances (or balances),
the smallest allowance and the largest goal that reach a chance, and the figures of one
setting as plain dicts for the commands (their lines: `hostsim.cli.figure_lines`).

The success chance never falls as the allowance grows and never rises as the goal grows:
two sessions on the same spins play alike until the one with the smaller allowance stops
(and fails) or the one with the smaller goal stops (and succeeds).  So both answers are
found by bisection on the cent, and checked on both sides by the tests.
"""

import math
import time

from .. import rules
from ..session_settings import Settings
from . import chain, solver
from . import spread as exact_spread
from .sessions import spread_risk

FIGURE_NAMES = ("chance", "profit", "spins", "staked", "ruin", "beyond")
# A grid row's key for each figure: a chance in a key that says so.
ROW_KEYS = {name: name for name in FIGURE_NAMES} | {"beyond": "ends_stake_beyond_allowance_chance"}
# The spread follows the chain spin by spin: up to this many ladder starts.
SPREAD_STATES = 50_000
# The yardstick beside the strategy's figures (chain.flat_betting), in a player's words.
FLAT_WORDS = "five base units on red, or any even chance, every spin"
FLAT_SHORT = "red every spin"


def amount_of(cents):
    """Whole amounts as ints, others as floats, as a player would type them."""
    return cents // 100 if cents % 100 == 0 else cents / 100


def cents_of(value):
    return round(value * 100)


def figures_dict(figures):
    """The figures of one solve, for JSON and CSV."""
    shown = {
        "chance": figures.chance,
        "profit": figures.profit,
        "spins": figures.spins,
        "staked": figures.staked,
        "ruin": figures.ruin,
        # How sessions end, as fractions summing to 1: the goal reached, or the next stake
        # beyond the allowance (of which "ruin", not even a fresh ladder within it, is a part).
        "ends_goal_reached_chance": figures.chance,
        "ends_stake_beyond_allowance_chance": figures.beyond,
        "ends_no_fresh_ladder_chance": figures.ruin,
        "spins_sd": figures.spins_sd,
        "profit_sd": figures.profit_sd,
        "states": figures.states,
    }
    return {key: (None if isinstance(value, float) and math.isnan(value) else value) for key, value in shown.items()}


def flat_dict(settings):
    chance, spins, profit = chain.flat_betting(settings)
    return {"chance": chance, "spins": spins, "profit": profit}


def grid(units, balances, goals, allowances, *, limit=chain.QUICK_SECONDS, done=None):
    """One row per base unit and setting; `balances`, `goals` and `allowances` are
    sequences of equal length (the settings varied together).  Each setting's cost is
    estimated first: one beyond `limit` seconds or the memory cap is left out, its row
    saying why.  `done(row)` is called after each row.  Returns (rows, seconds)."""
    rows = []
    began = time.perf_counter()
    for unit in units:
        for balance, goal, allowance in zip(balances, goals, allowances, strict=True):
            settings = Settings(unit, balance, goal, allowance)
            row = settings._asdict()
            figures, why = solver.quick(settings, limit, spread=False)
            if figures is None:
                row.update({ROW_KEYS[name]: None for name in FIGURE_NAMES}, refused=why)
            else:
                row.update({ROW_KEYS[name]: getattr(figures, name) for name in FIGURE_NAMES}, method=figures.method)
                row["flat_chance"] = chain.flat_betting(settings)[0]
            rows.append(row)
            if done is not None:
                done(row)
    return rows, time.perf_counter() - began


def _chance(settings, limit):
    cost = solver.estimate(settings, spread=False)
    if cost.within(limit) is not None:
        raise chain.TooLarge(f"about {cost.states:,} balances to solve over")
    return solver.solve(settings, spread=False).chance


def smallest_allowance(unit, balance, goal, chance, *, largest=None, limit=chain.QUICK_SECONDS):
    """The least loss allowance, in cents, at which the exact chance reaches `chance`,
    searched up to `largest` (the balance by default); None when it is not reached there."""
    high = cents_of(balance if largest is None else largest)
    if _chance(Settings(unit, balance, goal, amount_of(high)), limit) < chance:
        return None
    low = -1  # below every allowance that reaches the chance
    while high - low > 1:
        middle = (low + high) // 2
        if _chance(Settings(unit, balance, goal, amount_of(middle)), limit) >= chance:
            high = middle
        else:
            low = middle
    return amount_of(high)


def largest_goal(unit, balance, allowance, chance, *, limit=chain.QUICK_SECONDS):
    """The greatest goal, in whole cents above 0, at which the exact chance still reaches
    `chance`; None when even a goal of one cent misses it.  Returns (goal, capped): capped
    when the goals the solver answers in time all reach it."""
    if _chance(Settings(unit, balance, 0.01, allowance), limit) < chance:
        return None, False
    low = 1  # reaches the chance
    high = max(2, cents_of(rules.FRESH_UNITS * unit))
    try:
        while _chance(Settings(unit, balance, amount_of(high), allowance), limit) >= chance:
            low, high = high, 2 * high
    except chain.TooLarge:
        return amount_of(low), True
    while high - low > 1:
        middle = (low + high) // 2
        if _chance(Settings(unit, balance, amount_of(middle), allowance), limit) >= chance:
            low = middle
        else:
            high = middle
    return amount_of(low), False


def setting_report(settings, *, with_spread=True, limit=chain.QUICK_SECONDS, kept=None):
    """The exact figures of one setting, its spread and the flat-betting yardstick, as a
    dict; "skipped" holds the reason when the figures are left out.  `kept`, a list, is
    handed the spread itself, for a picture of the very spread the figures come from."""
    figures, why = solver.quick(settings, limit)
    if figures is None:
        return {"skipped": why}
    report = {"exact": figures_dict(figures), "flat": flat_dict(settings)}
    if with_spread and figures.states > SPREAD_STATES:
        report["spread_skipped"] = (f"more than {SPREAD_STATES:,} balances at which the progression starts afresh, "
                                    "too many to follow spin by spin")
    elif with_spread:
        try:
            spread = exact_spread.spread(settings, seconds=1.5)
        except ValueError as refused:
            report["spread_skipped"] = str(refused)
        else:
            if kept is not None:
                kept.append(spread)
            report["spread"] = spread.summary()
            report["spread"]["unfinished"] = spread.unfinished
            report["spread"]["spins_counted"] = len(spread.spins) - 1
            report["risk"] = spread_risk(spread.balances, round(settings.balance, 2))
    return report
