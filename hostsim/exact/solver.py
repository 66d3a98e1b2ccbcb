"""The exact figures of one simulated session, by the solver that holds for its settings:
the banded one or the sparse one in whole cents (`banded_solver`, `sparse_solver`) wherever the
amounts allow, else the general walk balance by balance (`hostsim.exact.chain`); and what
a solve will take, told before solving, so that the commands can leave out figures that
would keep the player waiting.
"""

import math
from dataclasses import dataclass

from . import banded_solver, solver_cost, sparse_solver
from .chain import (
    GENERAL_BYTES,
    GENERAL_SECONDS,
    MAX_BYTES,
    QUICK_SECONDS,
    Figures,
    Rules,
    TooLarge,
    _check_bytes,
    solve_general,
)


def solve(settings, *, max_states=None, method=None, spread=True,
          max_bytes=None, play=None, limit=None):
    """The exact figures of `Brimlow_Simulator(*settings)`
    against a uniform wheel of 0 to 36 (with `play` LIVE and `limit`, of a live session at a
    table of that limit: `chain.Rules`).  `method` "banded", "sparse" or "general" forces a
    solver; by default the banded one answers wherever it holds, the sparse one in whole
    cents elsewhere.  Without `spread` the banded and sparse solvers leave the standard
    deviation of the spins out (nan), for one solve less.  TooLarge when the chain would
    take more than `max_bytes` of memory (MAX_BYTES by default) or has more than
    `max_states` ladder starts."""
    return _solve(Rules(settings, play=play, limit=limit), max_states, method, spread, max_bytes)


def _solve(rules, max_states=None, method=None, spread=True, max_bytes=None):
    max_bytes = MAX_BYTES if max_bytes is None else max_bytes
    if not rules.playing(rules.start, rules.first_stakes[0]):
        reached = rules.start >= rules.target
        return Figures(float(reached), 0.0, 0.0, 0.0, 0, 0.0, 0.0,
                       float(rules.start < rules.spent and not reached), "none", float(not reached))
    chosen, layout = _route(rules, method)
    if chosen == "banded":
        if max_states is not None and layout.states > max_states:
            raise TooLarge(f"more than {max_states} balances to solve over")
        _check_bytes(solver_cost.banded_bytes(layout, spread), max_bytes)
        return banded_solver.solve(rules, layout, spread)
    if chosen == "sparse":
        return sparse_solver.solve_sparse(rules, layout, max_states, max_bytes, spread)
    return solve_general(rules, max_states if max_states is not None else int(max_bytes // GENERAL_BYTES))


def _route(rules, method):
    """The solver for these rules, with its layout in whole cents (None for the general one)."""
    if method == "general":
        return "general", None
    layout = banded_solver.layout(rules)
    # A table limit that stops ladders short leaves the sweep's far interior without its
    # falls; the sparse solver takes such chains as the triangle they are.
    if layout is not None and method in (None, "banded") and banded_solver.banded(layout) and not rules.limited:
        return "banded", layout
    if method == "banded":
        raise ValueError("the banded solver does not hold for these settings")
    if layout is not None:
        return "sparse", layout
    if method == "sparse":
        raise ValueError("the sparse solver in whole cents does not hold for these settings")
    return "general", None


@dataclass(frozen=True)
class Cost:
    """What the exact figures of one setting will take, estimated before solving."""

    states: int  # ladder starts the solver works over
    seconds: float
    bytes: float  # peak memory beyond what the process holds already
    method: str  # the solver that will answer

    def within(self, seconds=None, max_bytes=None):
        """None when the figures answer within these bounds, else why not, for the player."""
        return beyond_bounds(f"about {self.states:,} balances to solve over", self.seconds, self.bytes, seconds,
                             max_bytes)


def beyond_bounds(work, cost_seconds, cost_bytes, seconds=None, max_bytes=None):
    """None when a guessed cost is within the time and memory bounds, else `work` and the
    bound it passes, for the player."""
    seconds = QUICK_SECONDS if seconds is None else seconds
    max_bytes = MAX_BYTES if max_bytes is None else max_bytes
    if cost_seconds > seconds:
        return f"{work}, about {duration_text(cost_seconds, seconds)} (more than {duration_text(seconds)})"
    if cost_bytes > max_bytes:
        return f"{work}, about {cost_bytes / 1e6:,.0f} MB of memory (more than {max_bytes / 1e6:,.0f} MB)"
    return None


def duration_text(seconds, beyond=None):
    """Seconds as a person reads them ('0.4 s', '28 s', '12 min', '3.2 h'), with a digit
    more where the figure would otherwise read as `beyond`, the limit it passes."""
    if seconds < 600:
        if seconds == int(seconds) or seconds >= 10:
            digits = 0
        else:
            digits = 1 if seconds >= 1 else max(1, -math.floor(math.log10(seconds)))
        while beyond is not None and digits < 4 and f"{seconds:.{digits}f}" == f"{beyond:.{digits}f}":
            digits += 1
        return f"{seconds:.{digits}f} s"
    if seconds < 36000:
        return f"{seconds / 60:.0f} min"
    return f"{seconds / 3600:,.1f} h"


def estimate(settings, *, spread=True, method=None, play=None, limit=None):
    """The time and memory the exact figures of these settings take, without solving
    (for the sparse solver the ladder starts it keeps are counted first, at a fraction of
    the solve's time); refusals raise as in `solve`."""
    return _estimate(Rules(settings, play=play, limit=limit), spread, method)


def _estimate(rules, spread=True, method=None):
    if not rules.playing(rules.start, rules.first_stakes[0]):
        return Cost(0, 0.0, 0.0, "none")
    chosen, layout = _route(rules, method)
    if chosen == "banded":
        return Cost(layout.states, solver_cost.banded_seconds(layout, spread), solver_cost.banded_bytes(layout, spread),
                    "banded")
    if chosen == "sparse":
        states, seconds, needed = solver_cost.sparse_cost(rules, layout, spread)
        return Cost(states, seconds, needed, "sparse")
    # The balances of the lattice, once for each type a balance may take, bound the ones
    # the walk reaches.
    states = 2 * banded_solver.lattice_states(rules)
    return Cost(states, states * GENERAL_SECONDS, states * GENERAL_BYTES, "general")


def cost(settings):
    """(ladder starts, seconds) the exact figures of these settings would take, estimated
    without solving; refusals raise as in `solve`."""
    found = estimate(settings)
    return found.states, found.seconds


def quick(settings, limit=QUICK_SECONDS, *, spread=True, play=None,
          table_limit=None):
    """(figures, None) when the exact figures answer within about `limit` seconds and the
    memory cap, else (None, why not) in words for the player: what it would take, or the
    reason the settings are refused."""
    try:
        # One set of rules for the guess and the solve.
        rules = Rules(settings, play=play, limit=table_limit)
        why = _estimate(rules, spread).within(limit)
        if why is not None:
            return None, why
        return _solve(rules, spread=spread), None
    except ValueError as refused:
        return None, str(refused)
