"""The exact figures of a session of a textbook system (`hostsim.systems`), by a walk over
its states: a state is the balance, in whole cents, and the system's level.

Every stake is a whole number of units and every result moves the balance by whole
stakes, so the balances of a session lie on the lattice start + j * unit.  The states a
session can be in before a spin are those of the lattice from one unit above the floor up
to below the goal, at each level whose stake fits the room there: a grid, built at once
with numpy.  Each state plays one spin, or is an end of the session by the stop rules (the
goal, the next stake beyond the allowance, the table's limit).  One sparse LU solve of the
transposed chain over the states reached from the start gives the expected visits of
every state, and from them everything: the spins (one per visit), the amount staked, and
the chance of every final balance, whence the chance of the goal, the profit, the loss of
the whole allowance and the value at risk.
"""

import math
from dataclasses import dataclass
from decimal import Decimal

import numpy as np

from .. import rules as strategy_rules
from .. import systems as table
from ..money import money
from .chain import WHEEL, TooLarge
from .solver import beyond_bounds

# Amounts up to this many cents keep whole cents exact, with a wide margin.
SAFE_CENTS = 10**13
# Measured here (bench/bench_compare.py): up to about 1.3 us and 270 bytes a state of the
# grid, build and solve together, at a million states and more.
SECONDS_PER_STATE = 1.5e-6
BYTES_PER_STATE = 300
# More levels than this is a system that never stops climbing within the room.
MOST_LEVELS = 1_000_000


@dataclass(frozen=True)
class Ends:
    """How a session of a system ends, exactly."""

    chance: float  # the goal reached
    spins: float  # expected
    profit: float  # expected, in the currency
    staked: float  # expected total of the stakes
    ruin: float  # ends with less than one unit left above the floor: the allowance lost
    at_limit: float  # ends where the next stake would pass the table's limit
    balances: dict  # final balance (an amount) -> chance
    states: int  # states walked
    method: str = "walk"


def cents(amount):
    """An amount of whole cents (already rounded to cents) as an int."""
    value = money(amount) * 100
    if not value == value.to_integral_value() or abs(value) >= SAFE_CENTS:
        raise ValueError(f"{amount!r} is beyond the amounts a walk in whole cents holds")
    return int(value)


@dataclass(frozen=True)
class Grid:
    """The lattice and levels of a system's states, before any is built."""

    unit: int  # cents of one unit
    start: int  # cents
    floor: int
    target: int  # least cents at the goal
    limit: int | None  # cents of the largest stake the table takes, None for none
    low: int  # lowest lattice index j that can stake one unit
    high: int  # highest lattice index below the goal
    levels: int  # levels 0 .. levels - 1 whose stake can fit somewhere

    @property
    def states(self):
        return max(self.high - self.low + 1, 0) * self.levels


def grid(system, settings, limit=None):
    """The Grid of a session of `system` with these settings (amounts as the simulator
    rounds them, the unit the strategy's fresh stake)."""
    base_unit, balance, goal, max_loss = settings
    unit = cents(table.unit_stake(base_unit))
    if unit <= 0:
        raise ValueError(f"base_unit {base_unit!r} is too small: a unit rounds to 0 and can never move the balance")
    start = cents(round(balance, 2))
    floor = start - cents(round(max_loss, 2))
    target = start + cents(round(goal, 2))
    limit_cents = None if limit is None else cents(round(limit, 2))
    low = -((start - floor - unit) // unit)  # ceil((floor + unit - start) / unit)
    high = -(-(target - start) // unit) - 1  # below the goal
    room = start + high * unit - floor  # the most the last state below the goal can stake
    largest = room if limit_cents is None else min(room, limit_cents)
    return Grid(unit, start, floor, target, limit_cents, low, high, _levels(system, largest // unit))


def _levels(system, most_units):
    """1 + the highest level reached from 0 through levels whose stake is at most `most_units`."""
    seen, todo = {0}, [0]
    while todo:
        level = todo.pop()
        if table.units(system, level) > most_units:
            continue
        for move in (system.win, system.loss):
            after = table.moved(move, level)
            if after not in seen:
                seen.add(after)
                todo.append(after)
                if len(seen) > MOST_LEVELS:
                    raise TooLarge(f"more than {MOST_LEVELS:,} levels of {system.name}")
    playable = [level for level in seen if table.units(system, level) <= most_units]
    return max(playable, default=-1) + 1


@dataclass(frozen=True)
class Cost:
    states: int
    seconds: float
    bytes: float

    def within(self, seconds=None, max_bytes=None):
        """None when the walk answers within these bounds, else why not, for the player."""
        return beyond_bounds(f"about {self.states:,} balances and levels to walk over", self.seconds, self.bytes,
                             seconds, max_bytes)


def cost(system, settings, limit=None):
    """What the walk of these settings will take, told before it is begun."""
    states = grid(system, settings, limit).states
    return Cost(states, states * SECONDS_PER_STATE, states * BYTES_PER_STATE)


def walk(system, settings, limit=None):
    """The exact Ends of a session of `system` with these settings: stake `units(level)`
    units on its bet while the balance is below the goal, the stake leaves at least the
    floor and (at a table of colour maximum `limit`) the stake is within it."""
    from scipy.sparse import csc_matrix, csr_matrix, identity
    from scipy.sparse.csgraph import breadth_first_order
    from scipy.sparse.linalg import splu

    g = grid(system, settings, limit)
    placed = strategy_rules.BETS[system.bet]
    p = strategy_rules.win_chance(placed, WHEEL)
    levels = g.levels
    if levels == 0 or g.high < g.low or not _playing(g, g.start, table.units(system, 0) * g.unit):
        return _ended(g, system, g.start)
    level = np.arange(levels)
    stake = np.array([table.units(system, k) for k in range(levels)], dtype=np.int64)
    after_win = np.array([table.moved(system.win, k) for k in range(levels)], dtype=np.int64)
    after_loss = np.array([table.moved(system.loss, k) for k in range(levels)], dtype=np.int64)
    points = g.high - g.low + 1
    j = np.repeat(np.arange(g.low, g.high + 1, dtype=np.int64), levels)
    k = np.tile(level, points)
    balance = g.start + j * g.unit
    s = stake[k] * g.unit
    plays = _playing(g, balance, s)
    n = len(j)
    index = (j - g.low) * levels + k

    def ending(to_j, to_k):
        """Of each move: the state it reaches when that one plays on, else -1."""
        inside = (to_j >= g.low) & (to_j <= g.high) & (to_k < levels)
        target = np.where(inside, (to_j - g.low) * levels + np.minimum(to_k, levels - 1), 0)
        return np.where(inside & plays[target], target, -1)

    step = stake[k]
    win_j, loss_j = j + step * _net_units(placed), j - step
    win_k, loss_k = after_win[k], after_loss[k]
    win_to, loss_to = ending(win_j, win_k), ending(loss_j, loss_k)
    rows, cols, probs = [], [], []
    for to, chance in ((win_to, p), (loss_to, 1 - p)):
        on = plays & (to >= 0)
        rows.append(index[on])
        cols.append(to[on])
        probs.append(np.full(int(on.sum()), chance))
    rows, cols, probs = np.concatenate(rows), np.concatenate(cols), np.concatenate(probs)
    begin = (0 - g.low) * levels
    # Only the states reached from the start are solved over.
    graph = csr_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
    reached = np.sort(breadth_first_order(graph, begin, directed=True, return_predecessors=False))
    renumber = np.full(n, -1, dtype=np.int64)
    renumber[reached] = np.arange(len(reached))
    keep = renumber[rows] >= 0
    m = len(reached)
    q = csc_matrix((probs[keep], (renumber[rows[keep]], renumber[cols[keep]])), shape=(m, m))
    start_vector = np.zeros(m)
    start_vector[renumber[begin]] = 1.0
    visits = splu((identity(m, format="csc") - q).T.tocsc()).solve(start_vector)
    spins = float(visits.sum())
    staked_cents = float(np.dot(visits, s[reached]))
    # The ends: every move of a reached state that does not play on.
    ends_j, ends_mass, at_limit = [], [], 0.0
    for to, chance, to_j, to_k in ((win_to, p, win_j, win_k), (loss_to, 1 - p, loss_j, loss_k)):
        stops = to[reached] < 0
        where = reached[stops]
        mass = visits[stops] * chance
        ends_j.append(to_j[where])
        ends_mass.append(mass)
        if g.limit is not None:
            end_balance = g.start + to_j[where] * g.unit
            after = to_k[where]
            units = np.array([table.units(system, int(x)) for x in range(int(after.max(initial=0)) + 1)],
                             dtype=np.int64)
            end_stake = units[after] * g.unit
            limited = (end_balance < g.target) & (end_balance - end_stake >= g.floor) & (end_stake > g.limit)
            at_limit += float(mass[limited].sum())
    ends_j, ends_mass = np.concatenate(ends_j), np.concatenate(ends_mass)
    lowest = int(ends_j.min())
    summed = np.bincount(ends_j - lowest, weights=ends_mass)
    finals = {g.start + (lowest + int(i)) * g.unit: float(summed[i]) for i in np.flatnonzero(summed)}
    return _ends(g, finals, spins, staked_cents, at_limit, m)


def _net_units(placed):
    """What a win adds per unit staked: a whole number for the systems' bets, which the walk
    keeps in whole units."""
    net = placed.returns - 1
    if net.denominator != 1:
        raise ValueError(f"a system's bet must pay whole units, not {net}")
    return int(net)


def _playing(g, balance, stake):
    """The session's tests, in its order: the loss, the goal and (at a table) the limit."""
    fits = (balance - stake >= g.floor) & (balance < g.target)
    if g.limit is not None:
        fits = fits & (stake <= g.limit)
    return fits


def _ended(g, system, balance):
    """A session that ends before its first spin."""
    first = table.units(system, 0) * g.unit
    at_limit = float(g.limit is not None and balance < g.target and balance - first >= g.floor and first > g.limit)
    return _ends(g, {balance: 1.0}, 0.0, 0.0, at_limit, 0)


def _ends(g, finals, spins, staked_cents, at_limit, states):
    total = sum(finals.values())
    chance = float(sum(c for b, c in finals.items() if b >= g.target))
    ruin = float(sum(c for b, c in finals.items() if b < g.target and b - g.unit < g.floor))
    profit = float(sum(c * (b - g.start) for b, c in finals.items()) / 100)
    if not math.isclose(total, 1.0, abs_tol=1e-6):
        raise ValueError(f"the walk's ends add up to {total!r}, not 1: a session with these settings may never end")
    balances = {_amount(b): c for b, c in sorted(finals.items())}
    return Ends(min(max(chance, 0.0), 1.0), spins, profit, staked_cents / 100, min(max(ruin, 0.0), 1.0),
                min(max(at_limit, 0.0), 1.0), balances, states)


def _amount(cents_):
    value = Decimal(cents_) / 100
    return int(value) if value == value.to_integral_value() else float(value)
