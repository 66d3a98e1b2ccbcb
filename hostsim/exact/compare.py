"""The strategy beside the textbook systems, exactly: one row of figures per system, at the
same settings and stopped by the same rules.

The strategy's rows come from its own solvers (`hostsim.exact.solver`, the final balances
from `hostsim.exact.bankroll_sessions.session_kernel`), under the simulator's rules (as `estimate`
reports them) and under the live session's (as `sessions` follows them, with the table's
limit where one is named).  The systems' rows come from the walk over balance and level
(`hostsim.exact.systems`).  Each row is solved under the size guard on its own: a row the
guard refuses says why and the others stand.
"""

import math
import time
from decimal import Decimal

from .. import rules as strategy_rules
from .. import systems as system_table
from ..money import money, plain
from . import bankroll_sessions, sessions_cost, solver
from . import sessions as exact_sessions
from . import systems as walk
from .chain import QUICK_SECONDS

STRATEGY_ROWS = (("brimlow simulated", strategy_rules.SIMULATED), ("brimlow live", strategy_rules.LIVE))
STRATEGY_SAYS = {
    "brimlow simulated": "the strategy as the module's estimate plays it (first stake the base unit itself)",
    "brimlow live": "the strategy as a live session plays it (every progression from five base units)",
}
LEVEL = "95"  # the value at risk and expected shortfall shown
# Per figure: whether more is better (True) or less (False).
BEST = {"chance": True, "spins": False, "profit": True, "staked": False, "return_on_staked": True, "ruin": False,
        "value_at_risk": False, "expected_shortfall": False}


def _row(name, says, chance, spins, profit, staked, ruin, balances, start, states, method, at_limit=None):
    risk = exact_sessions.spread_risk(balances, start)[LEVEL]
    return {"system": name, "says": says, "chance": chance, "spins": spins, "profit": profit, "staked": staked,
            "return_on_staked": profit / staked if staked else None, "ruin": ruin,
            "value_at_risk": risk["value_at_risk"], "expected_shortfall": risk["expected_shortfall"],
            "table_limit_chance": at_limit, "states": states, "method": method, "refused": None,
            "final_balances": [[balance, chance_] for balance, chance_ in sorted(balances.items())]}


def _refused(name, says, why):
    return {"system": name, "says": says, "refused": why}


def strategy_row(name, play, settings, limit=None, seconds=QUICK_SECONDS):
    """The strategy's row under `play` (SIMULATED plays no table limit, as the simulator)."""
    says = STRATEGY_SAYS[name]
    table_limit = limit if play == strategy_rules.LIVE else None
    figures, why = solver.quick(settings, seconds, play=play, table_limit=table_limit)
    if figures is None:
        return _refused(name, says, why)
    rules_ = bankroll_sessions.session_rules(settings, play_as=play, limit=table_limit)
    part, _ = sessions_cost.kernel_part(rules_)
    if part.seconds > seconds:
        return _refused(name, says, f"{part.what}, about {solver.duration_text(part.seconds, seconds)} (more than "
                                    f"{solver.duration_text(seconds)})")
    kernel = bankroll_sessions.session_kernel(rules_)
    start = rules_.start
    nets = range(kernel.low, kernel.low + len(kernel.chance))
    balances = {}
    for net, chance in zip(nets, kernel.chance.tolist(), strict=True):
        if chance:
            balances[_plus_cents(start, net * kernel.step)] = chance
    return _row(name, says, figures.chance, figures.spins, figures.profit, figures.staked, figures.ruin, balances,
                start, figures.states, figures.method)


def _plus_cents(start, cents):
    return plain(money(start) + Decimal(cents) / 100)


def system_row(system, settings, limit=None, seconds=QUICK_SECONDS, max_bytes=None):
    try:
        why = walk.cost(system, settings, limit).within(seconds, max_bytes)
        if why is not None:
            return _refused(system.name, system.says, why)
        ends = walk.walk(system, settings, limit)
    except ValueError as refused:
        return _refused(system.name, system.says, str(refused))
    return _row(system.name, system.says, ends.chance, ends.spins, ends.profit, ends.staked, ends.ruin, ends.balances,
                round(settings.balance, 2), ends.states, ends.method, ends.at_limit if limit is not None else None)


def rows(settings, limit=None, *, systems=system_table.SYSTEMS, seconds=QUICK_SECONDS,
         max_bytes=None, done=None):
    """Every row, the strategy's first; `done(row)` after each."""
    done = done or (lambda row: None)
    found = []
    for name, play in STRATEGY_ROWS:
        began = time.perf_counter()
        row = strategy_row(name, play, settings, limit, seconds)
        row["seconds"] = time.perf_counter() - began
        found.append(row)
        done(row)
    for system in systems:
        began = time.perf_counter()
        row = system_row(system, settings, limit, seconds, max_bytes)
        row["seconds"] = time.perf_counter() - began
        found.append(row)
        done(row)
    return found


def best(rows_):
    """Per figure, the systems best on it (all of them where they tie to 12 digits)."""
    marked = {}
    for figure, more in BEST.items():
        values = [(row["system"], row[figure]) for row in rows_
                  if row["refused"] is None and row.get(figure) is not None and math.isfinite(row[figure])]
        if not values:
            marked[figure] = []
            continue
        top = (max if more else min)(value for _, value in values)
        marked[figure] = [name for name, value in values
                          if math.isclose(value, top, rel_tol=1e-12, abs_tol=1e-12)]
    return marked
