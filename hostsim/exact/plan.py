"""Planning with the exact figures: a grid of base units by loss allowances (or balances),
the smallest allowance and the largest goal that reach a chance, and the figures of one
setting as plain dicts and lines for the commands.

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
        from . import spread as exact_spread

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
            from .sessions import spread_risk

            report["risk"] = spread_risk(spread.balances, round(settings.balance, 2))
    return report


def report_lines(report, currency):
    """The lines `estimate` prints for a setting report, money in `currency`."""
    from ..formatting import chance_text, count_text, money_text, number_text

    if "skipped" in report:
        return [f"Exact figures: skipped, {report['skipped']}"]
    figures, flat = report["exact"], report["flat"]
    sd = figures["spins_sd"]
    lines = [
        f"Exact success chance: {chance_text(figures['chance'])}   "
        f"({FLAT_WORDS} instead: {chance_text(flat['chance'])})",
        f"Expected spins per session: {number_text(figures['spins'])}"
        + (f" (standard deviation {number_text(sd)})" if sd is not None else "")
        + f"   ({FLAT_SHORT}: {number_text(flat['spins'])})",
        f"Expected profit per session: {money_text(figures['profit'], currency)} "
        f"(expected total staked {money_text(figures['staked'], currency)})"
        f"   ({FLAT_SHORT}: {money_text(flat['profit'], currency)})",
        f"Chance of ending with too little left for a new progression's first stake: {chance_text(figures['ruin'])}",
        f"How sessions end: goal reached {chance_text(figures['ends_goal_reached_chance'])}, next stake beyond the "
        f"allowance {chance_text(figures['ends_stake_beyond_allowance_chance'])} (of which too little left even for "
        f"the first stake of a new progression, {chance_text(figures['ends_no_fresh_ladder_chance'])})",
    ]
    if "risk" in report:
        from .sessions import risk_lines

        lines[3:3] = risk_lines(report["risk"], currency, "one session", "sessions")
    spread = report.get("spread")
    if spread:
        points = {"spins_median": "half of the sessions are over within", "spins_p90": "90 % within",
                  "spins_p99": "99 % within"}
        found = [f"{words} {count_text(spread[key], 'spin')}" for key, words in points.items()
                 if spread[key] is not None]
        beyond = [name for key, name in zip(points, ("median", "90 %", "99 %"), strict=True) if spread[key] is None]
        if beyond:
            unfinished = spread.get("unfinished") or 0
            points_beyond = ", ".join(beyond[:-1]) + (" and " if len(beyond) > 1 else "") + beyond[-1]
            found.append(f"{chance_text(unfinished)} of sessions last longer than the "
                         f"{count_text(spread['spins_counted'], 'spin')} followed (the {points_beyond} "
                         f"{'points are' if len(beyond) > 1 else 'point is'} further out)")
        lines.append(f"Spins per session: {', '.join(found)}")
        lines.append(f"Final balance: 1 % end at or below {money_text(spread['balance_p1'], currency)}, "
                     f"10 % at or below {money_text(spread['balance_p10'], currency)}, "
                     f"median {money_text(spread['balance_median'], currency)}, "
                     f"90 % at or below {money_text(spread['balance_p90'], currency)}")
    elif "spread_skipped" in report:
        lines.append(f"Spread: skipped ({report['spread_skipped']})")
    lines.append(f"  solved exactly over {count_text(figures['states'], 'balance')} at which the progression starts "
                 "afresh")
    return lines
