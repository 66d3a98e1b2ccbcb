"""Exact figures of one simulated session: the chance that it reaches its goal, the
expected number of spins (and their spread), the expected profit (and its spread), the
expected amount staked and the chance of ending with no fresh ladder left within the allowance.

A simulated session is a finite absorbing Markov chain.  Within one ladder (the steps
of rules.STEPS, from a fresh start to the next) every stake is fixed by the step and by
whether the ladder is the session's first, so a ladder begun at a given balance ends in
one of at most one more ways than it has steps, each with a known chance: a win at step
k, every step lost (a fall), or a stop before some step.  The chain is therefore solved
over the balances at which ladders start.

The balances are the very values the simulator holds: every amount is computed with
the interpreter's own arithmetic and `round(x, 2)`, in the simulator's order.  Two
solvers share these rules:

- the general one walks the chain balance by balance, keyed by the type and the value
  of each balance (an int and a float of equal value play apart once amounts pass 2**53),
  and solves it with one sparse LU factorisation;
- the banded one (`hostsim.exact.banded_solver`) serves every setting whose amounts stay far
  below 2**53 cents' worth of precision: there, every later ladder is the same cent
  arithmetic shifted along the balance, so the chain is banded, and it is solved strip
  by strip from the floor to the goal in time and memory linear in the balances.

`hostsim.exact.solver` chooses between them.
"""

import math
import os
from dataclasses import dataclass

import numpy as np

from .. import rules as strategy_rules
from .. import wheel_facts
from ..intervals import wilson_interval

WHEEL = wheel_facts.NUMBERS
# Above this estimated time the commands leave the exact figures out rather than keep the
# player waiting (see `estimate`); MAX_BYTES below caps the memory.
QUICK_SECONDS = 5.0


class TooLarge(ValueError):
    """The chain is larger than the caller allowed."""


@dataclass(frozen=True)
class Figures:
    chance: float  # probability that the session ends "yes"
    spins: float  # expected number of spins
    profit: float  # expected final balance less the starting balance
    staked: float  # expected total of the stakes
    states: int  # ladder starts the chain was solved over
    spins_sd: float = math.nan  # standard deviation of the number of spins
    profit_sd: float = math.nan  # standard deviation of the profit
    # probability that the session ends unable to stake even a fresh ladder within the
    # allowance: no fresh ladder left (the allowance need not be spent to the floor)
    ruin: float = math.nan
    method: str = ""  # "banded" or "general"
    # How sessions end, by the two stop rules: `chance` is the goal reached; `beyond` the
    # next stake beyond the allowance, of which `ruin` is the part where not even a fresh
    # ladder fits.  Solved apart, so that chance + beyond = 1 checks the chain.
    beyond: float = math.nan


@dataclass(frozen=True)
class Rounding:
    """Where the simulator rounds an amount to cents, as the solver follows it.  Each field
    is one rounding of the amounts (not a rule of the strategy): a test turns one the other
    way and sees the figures leave the model's."""

    initial_balance: bool = True
    goal: bool = True
    max_loss: bool = True
    floor: bool = False  # the floor initial_balance - max_loss, formed afresh and never rounded
    credit_booked: bool = True  # round(balance + credit, 2)
    fresh_stake: bool = True  # the fresh stake, rounded to cents


ROUNDING = Rounding()


def refuse(settings):
    """Refuse, with the module's own words, the settings that `Brimlow_Simulator` refuses:
    an amount that is not finite, a base unit not above 0, a reset stake that rounds to 0."""
    # The module's own names for the settings, as its messages give them.
    for name, value in zip(("base_unit", "initial_balance", "goal", "max_loss"), settings, strict=True):
        if isinstance(value, float) and not math.isfinite(value):
            raise ValueError(f"{name} must be a finite amount, not {value!r}")
    base_unit = settings[0]
    if not base_unit > 0:
        raise ValueError(f"base_unit must be greater than 0, not {base_unit!r}")
    if not strategy_rules.fresh_stake(base_unit) > 0:
        raise ValueError(f"base_unit {base_unit!r} is too small: the stake round({strategy_rules.FRESH_UNITS} * "
                         "base_unit, 2) is 0 and can never move the balance")


class Rules:
    """The settings rounded as the simulator rounds them, and the two kinds of ladder, from
    the strategy's table as it reads when they are made (`play`: the live session's first
    ladder instead of the simulator's; `limit`: the live session's table limit, the largest
    stake a step may have, None for none; `rounding`: where amounts are rounded)."""

    def __init__(self, settings, *, play=None, limit=None, rounding=ROUNDING):
        refuse(settings)
        self.settings = settings
        base_unit, balance, goal, max_loss = settings
        self.base_unit = base_unit
        self.limit = limit
        self.balance = balance = round(balance, 2) if rounding.initial_balance else balance
        self.start = round(balance, 2)
        self.max_loss = round(max_loss, 2) if rounding.max_loss else max_loss
        self.goal = round(goal, 2) if rounding.goal else goal
        self.floor = balance - self.max_loss
        self.target = balance + self.goal
        # The floor the loss tests add the stake to, formed as the simulator forms it.
        self._stake_floor = round(self.floor, 2) if rounding.floor else self.floor
        self._credit_rounded = rounding.credit_booked
        # The stakes of the two kinds of ladder, each as the simulator computes it.
        play = strategy_rules.SIMULATED if play is None else play
        fresh = (strategy_rules.fresh_stake(base_unit) if rounding.fresh_stake
                 else strategy_rules.FRESH_UNITS * base_unit)
        first = strategy_rules.rungs(base_unit if play.first_stake == strategy_rules.FirstStake.BASE_UNIT else fresh)
        later = strategy_rules.rungs(fresh)
        self.first_stakes = [rung.stake for rung in first]
        self.later_stakes = [rung.stake for rung in later]
        self.steps = len(later)
        self.first = self._table(first)
        self.later = self._table(later)
        # Below this the balance cannot stake even a fresh ladder within the allowance.
        self.spent = self.floor + self.later_stakes[0]

    def within_limit(self, bet):
        """The live session's third test: the stake within the table's limit."""
        return self.limit is None or round(bet, 2) <= self.limit

    @property
    def limited(self):
        """Whether the table's limit stops some ladder before its last step."""
        return not all(self.within_limit(bet) for bet in (*self.first_stakes, *self.later_stakes))

    def playing(self, balance, bet):
        # The session's tests, in its order: the loss, the goal and (live, at a table) the limit.
        return balance >= self._stake_floor + bet and balance < self.target and self.within_limit(bet)

    def _table(self, rungs):
        """Per step of a ladder (`strategy_rules.rungs`): its stake, the least balance that
        may stake it, its credit on a win, the chances of getting there and of winning
        there, and the totals staked before it and with it."""
        table, reach, staked = [], 1.0, 0
        for bet, credit, won in rungs:
            before, staked = staked, staked + bet
            # A stake beyond the table's limit is never played, whatever the balance.
            least = self._stake_floor + bet if self.within_limit(bet) else math.inf
            table.append((bet, least, credit, reach, reach * won, before, staked))
            reach *= 1 - won
        return table, reach, staked

    def ladder(self, balance, kind):
        """Ways a ladder begun at `balance` ends: (chance, spins, staked, balance, whether
        the next ladder starts or the session stopped before a step)."""
        table, lost_all, staked_all = kind
        rounded = self._credit_rounded
        ways = []
        for step, (bet, least, credit, reach, win, before, staked) in enumerate(table):
            # The session's tests, in its order (the limit is in `least`).
            if not (balance >= least and balance < self.target):
                ways.append((reach, step, before, balance, False))
                return ways
            balance = round(balance - bet, 2)
            ways.append((win, step + 1, staked, round(balance + credit, 2) if rounded else balance + credit, True))
        ways.append((lost_all, self.steps, staked_all, balance, True))
        return ways

    def continues(self, goes_on, end):
        return goes_on and self.playing(end, self.later_stakes[0])


def _check_bytes(needed, max_bytes):
    if needed > max_bytes:
        raise TooLarge(f"about {needed / 1e6:,.0f} MB of memory needed, more than {max_bytes / 1e6:,.0f} MB")


def _memory_cap():
    """A quarter of this machine's memory, at most 4 GB (2 GB where it cannot be told)."""
    try:
        total = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (AttributeError, ValueError, OSError):
        return 2e9
    return min(total / 4, 4e9)


MAX_BYTES = _memory_cap()
# The general walk, balance by balance: measured at about 60 us and 400 bytes a ladder start.
GENERAL_SECONDS = 60e-6
GENERAL_BYTES = 400


class LadderStarts:
    """The ladder starts of a chain, numbered in the order they are reached.  Node 0 is the
    first ladder; every other node is a later ladder keyed by the type and the value of its
    balance, as the simulator's arithmetic tells them apart."""

    def __init__(self, rules, max_states, doing):
        self.rules, self.max_states, self.doing = rules, max_states, doing
        self.order = [(rules.start, rules.first)]
        self._index = {}

    def node(self, balance):
        """The node of a later ladder begun at `balance`, made when it is new."""
        key = (type(balance), balance)
        found = self._index.get(key)
        if found is None:
            found = self._index[key] = len(self.order)
            self.order.append((balance, self.rules.later))
            if len(self.order) > self.max_states:
                raise TooLarge(f"more than {self.max_states} balances to {self.doing}")
        return found


def solve_general(rules, max_states=None):
    """The chain walked balance by balance and solved by one sparse LU factorisation."""
    from scipy.sparse import csc_matrix, identity
    from scipy.sparse.linalg import splu

    start, target = rules.start, rules.target
    max_states = int(MAX_BYTES // GENERAL_BYTES) if max_states is None else max_states
    starts = LadderStarts(rules, max_states, "solve over")
    order = starts.order
    rows, cols, probs, edge_spins = [], [], [], []
    # yes, spins, profit, staked, profit squared, spent, stake beyond the allowance, spins squared
    columns = [[] for _ in range(8)]
    leaks = []
    node = 0
    while node < len(order):
        balance, kind = order[node]
        y = s = f = w = f2 = r = b = s2 = 0.0
        leak = False
        for chance, steps, stake, end, goes_on in rules.ladder(balance, kind):
            s += chance * steps
            s2 += chance * steps * steps
            w += chance * float(stake)
            if rules.continues(goes_on, end):
                rows.append(node)
                cols.append(starts.node(end))
                probs.append(chance)
                edge_spins.append(steps)
            else:
                leak = True
                gain = float(end - start)
                y += chance * (end >= target)
                f += chance * gain
                f2 += chance * gain * gain
                r += chance * (end < rules.spent and not end >= target)
                b += chance * (not end >= target)
        for column, value in zip(columns, (y, s, f, w, f2, r, b, s2), strict=True):
            column.append(value)
        leaks.append(leak)
        node += 1

    count = len(order)
    _check_ends(count, rows, cols, leaks)
    q = csc_matrix((probs, (rows, cols)), shape=(count, count))
    system = splu((identity(count, format="csc") - q).tocsc())
    solution = system.solve(np.column_stack(columns[:7]))
    # The second moment of the spins: this ladder's spins, plus twice this ladder's times
    # the expected rest, plus the rest's own second moment.
    rows, cols = np.asarray(rows, dtype=np.int64), np.asarray(cols, dtype=np.int64)
    cross = np.bincount(rows, weights=np.asarray(probs) * np.asarray(edge_spins) * solution[cols, 1],
                        minlength=count)
    second = system.solve(np.asarray(columns[7]) + 2 * cross)
    return _figures(solution[0], second[0], count, "general")


def _figures(values, spins_square, states, method):
    chance, spins, profit, staked, profit_square, spent, beyond = (float(v) for v in values)
    return Figures(
        chance=min(max(chance, 0.0), 1.0),
        spins=spins,
        profit=profit,
        staked=staked,
        states=states,
        spins_sd=math.sqrt(max(float(spins_square) - spins * spins, 0.0)),
        profit_sd=math.sqrt(max(profit_square - profit * profit, 0.0)),
        ruin=min(max(spent, 0.0), 1.0),
        method=method,
        beyond=min(max(beyond, 0.0), 1.0),
    )


def _check_ends(count, rows, cols, leaks):
    """Every ladder start must lead, with some chance, to the end of the session;
    otherwise (a stake that no longer moves a huge balance, say) the session never ends."""
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import breadth_first_order

    # Edges run backwards, from a ladder start to the ones that lead to it, with one more
    # node standing for the end of the session.
    ends = np.flatnonzero(leaks)
    sources = np.concatenate([np.asarray(cols, dtype=np.int64), np.full(len(ends), count)])
    targets = np.concatenate([np.asarray(rows, dtype=np.int64), ends])
    back = csr_matrix((np.ones(len(sources)), (sources, targets)), shape=(count + 1, count + 1))
    if len(breadth_first_order(back, count, return_predecessors=False)) < count + 1:
        raise ValueError("a session with these settings never ends")


def flat_betting(settings):
    """The yardstick: (chance, expected spins, expected profit) of betting one reset stake
    (the fresh stake) on the even chance (18 of 37) spin after spin, with the same goal and
    allowance: the gambler's ruin, in closed form.  The session stops at the goal or when
    the next stake no longer fits the allowance, as the strategy's does."""
    rules = Rules(settings)
    stake = rules.later_stakes[0]
    # Whole stakes of room above the floor and wins needed to the goal.
    room = math.floor(round(rules.max_loss / stake, 9))
    needed = max(math.ceil(round(rules.goal / stake, 9)), 0)
    p = strategy_rules.win_chance(strategy_rules.BETS[strategy_rules.Stake.EVEN_CHANCE], WHEEL)
    if needed == 0:
        return 1.0, 0.0, 0.0
    if room == 0:
        return 0.0, 0.0, 0.0
    total = room + needed
    ratio = (1 - p) / p
    try:
        chance = (1 - ratio ** room) / (1 - ratio ** total)
    except OverflowError:
        # A long walk: the same quotient divided through by ratio ** total, in powers of
        # the reciprocal ratio, which only shrink.
        step = math.log(ratio)
        chance = math.exp(-needed * step) * math.expm1(-room * step) / math.expm1(-total * step)
    spins = room / (1 - 2 * p) - total / (1 - 2 * p) * chance
    profit = stake * (chance * total - room)
    return chance, spins, float(profit)


def estimate_interval(percentage, sessions=None):
    """The 95 % interval, in percent, of a success percentage counted over `sessions` (those
    of the module's estimate by default)."""
    sessions = strategy_rules.SESSIONS_PER_ESTIMATE if sessions is None else sessions
    low, high = wilson_interval(round(percentage * sessions / 100), sessions)
    return 100 * low, 100 * high
