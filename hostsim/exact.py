"""Exact figures of one simulated session: the chance that it reaches its goal, the
expected number of spins, the expected profit and the expected amount staked.

A simulated session is a finite absorbing Markov chain.  Within one ladder (the seven
steps from a reset to the next) every stake is fixed by the step and by whether the
ladder is the session's first, so a ladder begun at a given balance ends in one of at
most eight ways, each with a known chance: a win at step k, seven losses, or a stop
before some step.  The chain is therefore solved over the balances at which ladders
start: one sparse linear system, four right-hand sides.

The balances are the very values the simulator holds: every amount is computed with
the interpreter's own arithmetic and `round(x, 2)`, in the simulator's order, and a
state is keyed by that value, so no idealised cents model stands between the figures
and the rules.
"""

from dataclasses import dataclass
import math

import numpy as np
from scipy.sparse import csc_matrix, csr_matrix, identity
from scipy.sparse.csgraph import breadth_first_order
from scipy.sparse.linalg import splu

WHEEL = range(37)
# The double streets 4-33 win at the first and last steps, the numbers 1-18 at the even
# money steps; zero loses both.
STREETS_WIN = sum(n in range(4, 34) for n in WHEEL) / len(WHEEL)
EVEN_WIN = sum(n in range(1, 19) for n in WHEEL) / len(WHEEL)
STEPS = 7
MAX_STATES = 2_000_000


@dataclass(frozen=True)
class Figures:
    chance: float  # probability that the session ends "yes"
    spins: float  # expected number of spins
    profit: float  # expected final balance less the starting balance
    staked: float  # expected total of the stakes
    states: int  # ladder starts the chain was solved over


def ladder_stakes(base_unit, first):
    """The seven stakes of a ladder, each as the simulator computes it."""
    bet = base_unit if first else round(5 * base_unit, 2)
    stakes = [bet]
    for step in range(STEPS - 1):
        bet = round(bet * 10, 2) if step == 5 else round(bet * 2, 2)
        stakes.append(bet)
    return stakes


def _credit(step, bet):
    if step in (0, STEPS - 1):
        return round(6 * bet / 5, 2)
    return round(2 * bet, 2)


def _win_chance(step):
    return STREETS_WIN if step in (0, STEPS - 1) else EVEN_WIN


def solve(base_unit, initial_balance, goal, max_loss, *, max_states=MAX_STATES):
    """The exact figures of `Brimlow_Simulator(base_unit, initial_balance, goal, max_loss)`
    against a uniform wheel of 0 to 36."""
    for name, value in zip(("base_unit", "initial_balance", "goal", "max_loss"),
                           (base_unit, initial_balance, goal, max_loss)):
        if not math.isfinite(value):
            raise ValueError(f"{name} must be a finite amount, not {value!r}")
    if not base_unit > 0:
        raise ValueError(f"base_unit must be positive, not {base_unit!r}")
    initial_balance = round(initial_balance, 2)
    start = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    target = initial_balance + goal

    def playing(balance, bet):
        # The simulator's two tests, written as it writes them.
        return balance >= (initial_balance - max_loss) + bet and balance < initial_balance + goal

    def rungs(stakes):
        """Per step of a ladder: its stake, the least balance that may stake it, its
        credit on a win, the chances of getting there and of winning there, and the
        totals staked before it and with it."""
        table, reach, staked = [], 1.0, 0
        for step, bet in enumerate(stakes):
            won = _win_chance(step)
            before, staked = staked, staked + bet
            table.append((bet, (initial_balance - max_loss) + bet, _credit(step, bet), reach, reach * won,
                          before, staked))
            reach *= 1 - won
        return table, reach, staked

    def ladder(balance, kind):
        """Ways a ladder begun at `balance` ends: (chance, spins, staked, balance, whether
        the next ladder starts or the session stopped before a step)."""
        table, lost_all, staked_all = kind
        ways = []
        for step, (bet, least, credit, reach, win, before, staked) in enumerate(table):
            # The simulator's two tests, in its order.
            if not (balance >= least and balance < target):
                ways.append((reach, step, before, balance, False))
                return ways
            balance = round(balance - bet, 2)
            ways.append((win, step + 1, staked, round(balance + credit, 2), True))
        ways.append((lost_all, STEPS, staked_all, balance, True))
        return ways

    first_stakes = ladder_stakes(base_unit, True)
    later_stakes = ladder_stakes(base_unit, False)
    first, later = rungs(first_stakes), rungs(later_stakes)
    if not playing(start, first_stakes[0]):
        return Figures(float(start >= target), 0.0, 0.0, 0.0, 0)

    # Node 0 is the first ladder; every other node is a later ladder keyed by its balance.
    index = {}
    order = [(start, first)]
    rows, cols, probs = [], [], []
    yes, spins, profit, staked = [], [], [], []
    leaks = []
    node = 0
    while node < len(order):
        balance, kind = order[node]
        y = s = f = w = 0.0
        leak = False
        for chance, steps, stake, end, goes_on in ladder(balance, kind):
            s += chance * steps
            w += chance * float(stake)
            if goes_on and playing(end, later_stakes[0]):
                successor = index.get(end)
                if successor is None:
                    successor = index[end] = len(order)
                    order.append((end, later))
                    if len(order) > max_states:
                        raise ValueError(f"more than {max_states} balances to solve over")
                rows.append(node)
                cols.append(successor)
                probs.append(chance)
            else:
                leak = True
                y += chance * (end >= target)
                f += chance * float(end - start)
        yes.append(y)
        spins.append(s)
        profit.append(f)
        staked.append(w)
        leaks.append(leak)
        node += 1

    count = len(order)
    _check_ends(count, rows, cols, leaks)
    q = csc_matrix((probs, (rows, cols)), shape=(count, count))
    system = splu((identity(count, format="csc") - q).tocsc())
    solution = system.solve(np.column_stack([yes, spins, profit, staked]))
    chance, expected_spins, expected_profit, expected_staked = solution[0]
    return Figures(
        chance=min(max(float(chance), 0.0), 1.0),
        spins=float(expected_spins),
        profit=float(expected_profit),
        staked=float(expected_staked),
        states=count,
    )


def _check_ends(count, rows, cols, leaks):
    """Every ladder start must lead, with some chance, to the end of the session;
    otherwise (a stake that rounds to nothing, say) the session never ends."""
    # Edges run backwards, from a ladder start to the ones that lead to it, with one more
    # node standing for the end of the session.
    ends = np.flatnonzero(leaks)
    sources = np.concatenate([np.asarray(cols, dtype=np.int64), np.full(len(ends), count)])
    targets = np.concatenate([np.asarray(rows, dtype=np.int64), ends])
    back = csr_matrix((np.ones(len(sources)), (sources, targets)), shape=(count + 1, count + 1))
    if len(breadth_first_order(back, count, return_predecessors=False)) < count + 1:
        raise ValueError("a session with these settings never ends")


def wilson_interval(successes, trials, z=1.959963984540054):
    """The 95 % Wilson score interval of a success share, as fractions; it stays inside
    0..1 and is sound at 0 and at every success too."""
    if trials <= 0:
        return 0.0, 1.0
    share = successes / trials
    centre = share + z * z / (2 * trials)
    spread = z * math.sqrt(share * (1 - share) / trials + z * z / (4 * trials * trials))
    scale = 1 + z * z / trials
    return max(0.0, (centre - spread) / scale), min(1.0, (centre + spread) / scale)


def estimate_interval(percentage, sessions=10000):
    """The 95 % interval, in percent, of a success percentage counted over `sessions`."""
    low, high = wilson_interval(round(percentage * sessions / 100), sessions)
    return 100 * low, 100 * high
