"""Sessions of the plain-Python model, counted out exactly or sampled, with the final
balance read from the model itself; and variants of the model and of the solver with one
rule made wrong, through the strategy's table or a keyword for how amounts are handled."""

import contextlib
import dataclasses
import functools
import inspect
import random
import sys

import numpy as np
from scipy.sparse import csc_matrix, identity
from scipy.sparse.linalg import spsolve

from hostsim import rules
from hostsim.exact import chain
from hostsim.session_settings import Settings
from tests import model

# Cells of the wheel, each a number standing for the numbers that behave alike, and how
# many numbers it stands for.  19 has a cell of its own so that a winning set one number
# too wide shows.
CELLS = ((0, 1), (2, 3), (10, 15), (19, 1), (25, 14), (35, 3))
assert sum(weight for _, weight in CELLS) == 37


class RandomWheel:
    def __init__(self, seed):
        self.draw = random.Random(seed).randrange
        self.spins = 0

    def spin_wheel(self):
        self.spins += 1
        return self.draw(37)


def play(simulate, wheel, settings):
    """(outcome, final balance) of one session of `simulate`; the balance is the model's
    own local as the function returns."""
    seen = {}
    code = inspect.unwrap(simulate).__code__

    def watch(frame, event, arg):
        if event == "return" and frame.f_code is code:
            seen["balance"] = frame.f_locals["balance"]

    previous = sys.getprofile()
    sys.setprofile(watch)
    try:
        outcome = simulate(wheel, *settings)
    finally:
        sys.setprofile(previous)
    return outcome, seen["balance"]


class _Paused(Exception):
    """The session wants a spin beyond the script; it carries the model's state then."""

    def __init__(self, state):
        super().__init__(state)
        self.state = state


class PausingWheel:
    """Hands out the given numbers, then stops the session at its next spin and reports
    the model's own state there: (balance, cons_losses, bet_amount)."""

    def __init__(self, numbers):
        self.numbers = iter(numbers)

    def spin_wheel(self):
        for number in self.numbers:
            return number
        seen = sys._getframe(1).f_locals
        raise _Paused((seen["balance"], seen["cons_losses"], seen["bet_amount"]))


def counted_out(simulate, settings, max_states=50_000):
    """(chance, expected spins, expected profit) of `simulate`, exactly: the chain over the
    states that the model itself holds before each spin, found by replaying it, one cell
    of the wheel after another, and solved as an absorbing chain."""
    start = round(settings[1], 2)

    def replay(numbers):
        try:
            outcome, balance = play(simulate, PausingWheel(numbers), settings)
        except _Paused as paused:
            return paused.state, None
        return None, (outcome == "yes", float(balance - start))

    def key(state):
        # An int and a float of equal value play apart once amounts pass 2**53.
        return tuple((type(x), x) for x in state)

    state, end = replay(())
    if end is not None:
        return float(end[0]), 0.0, end[1]
    index, ways = {key(state): 0}, [()]
    rows, cols, probs, yes, profit = [], [], [], [], []
    # Breadth first, so that every state is reached again by one of its shortest scripts.
    for node, numbers in enumerate(ways):
        y = f = 0.0
        for cell, weight in CELLS:
            after, end = replay(numbers + (cell,))
            if end is not None:
                y += weight / 37 * end[0]
                f += weight / 37 * end[1]
                continue
            if key(after) not in index:
                index[key(after)] = len(ways)
                ways.append(numbers + (cell,))
                assert len(ways) <= max_states, "settings too large to count out"
            rows.append(node)
            cols.append(index[key(after)])
            probs.append(weight / 37)
        yes.append(y)
        profit.append(f)
    count = len(ways)
    chain = identity(count, format="csc") - csc_matrix((probs, (rows, cols)), shape=(count, count))
    solution = spsolve(chain, np.column_stack([yes, np.ones(count), profit]))
    return tuple(float(x) for x in solution[0])


def sampled(simulate, settings, sessions, seed):
    """(successes, mean spins, mean profit) over `sessions` random sessions."""
    wheel = RandomWheel(seed)
    start = round(settings[1], 2)
    successes, profit = 0, 0.0
    for _ in range(sessions):
        outcome, balance = play(simulate, wheel, settings)
        successes += outcome == "yes"
        profit += float(balance - start)
    return successes, wheel.spins / sessions, profit / sessions


@contextlib.contextmanager
def table_changed(changes):
    """The strategy's table with `changes` (entry -> value) for the block."""
    saved = {name: getattr(rules, name) for name in changes}
    vars(rules).update(changes)
    try:
        yield
    finally:
        vars(rules).update(saved)


def variant(changes, keywords):
    """The model's `simulate` with one rule made wrong: `changes` to the strategy's table
    (entry -> value), made only while the model plays, and `keywords` of `simulate`."""

    @functools.wraps(model.simulate)
    def simulate(wheel, *settings):
        with table_changed(changes):
            return model.simulate(wheel, *settings, **keywords)

    return simulate


def _even_chance_wins(wins):
    even = rules.Stake.EVEN_CHANCE
    return {"BETS": {**rules.BETS, even: rules.BETS[even]._replace(wins=wins)}}


# A loss at the last step goes on to further even-chance steps, doubled each time, beyond
# any allowance the tests play.
_DOUBLING_ON = 40

WRONG_RULES = {
    "even money wins on 1 to 19": (_even_chance_wins(range(1, 20)), {}),
    "double-street credit not rounded": ({}, {"round_credit": False}),
    "first stake five units, as the live session": (
        {"SIMULATED": rules.SIMULATED._replace(first_stake=rules.LIVE.first_stake)}, {}),
    "step 5 doubles instead of ten times": (
        {"STEPS": (*rules.STEPS[:5], rules.STEPS[5]._replace(loss_multiplier=2), *rules.STEPS[6:])}, {}),
    "loss test strict": ({}, {"to_floor": False}),
    "a loss at step 6 goes on doubling": ({"STEPS": (*rules.STEPS[:6], rules.STEPS[6]._replace(loss_multiplier=2),
                                                     *(rules.Step(rules.Stake.EVEN_CHANCE, 2),) * (_DOUBLING_ON - 1),
                                                     rules.Step(rules.Stake.EVEN_CHANCE, rules.FRESH_START))}, {}),
}


def wrong_solver(rounding):
    """The general solver with the simulator's roundings changed to `rounding`'s: a
    function of the settings giving (chance, spins, profit)."""

    def solve(settings):
        rules_ = chain.Rules(Settings(*settings), rounding=rounding)
        if not rules_.playing(rules_.start, rules_.first_stakes[0]):
            return float(rules_.start >= rules_.target), 0.0, 0.0
        figures = chain.solve_general(rules_)
        return figures.chance, figures.spins, figures.profit

    return solve


def _rounding(**changes):
    return dataclasses.replace(chain.ROUNDING, **changes)


# Roundings of the solver made wrong, each with settings where the wrong rounding changes
# the figures: amounts of three decimals that reach the floor or the goal only as the
# simulator rounds them.
WRONG_SOLVER_RULES = {
    "goal not rounded": (_rounding(goal=False), (2.94, 0.887, 0.004, 1.14)),
    "initial balance not rounded": (_rounding(initial_balance=False), (0.66, 19.503, 0.003, 8.414)),
    "loss allowance not rounded": (_rounding(max_loss=False), (0.49, 10.349, 1.488, 7.349)),
    "loss floor rounded to cents": (_rounding(floor=True), (0.45, 26.61, 3.35, 13.05)),
    "balance not rounded after a credit": (_rounding(credit_booked=False), (0.69, 25.5, 1.34, 2.76)),
    "reset stake not rounded": (_rounding(fresh_stake=False), (2.675, 99.99, 13.37, 80.01)),
}


def live_session(limit=None):
    """The live session's money as the model's live operation keeps it, on a spin source
    handed over: its first stake the reset stake, a stop where the stake passes the table's
    colour maximum `limit`, a win booked in place.  Its even chance wins on 1 to 18, as
    often on a fair wheel as the colour the live session follows."""

    def simulate(wheel, base_unit, initial_balance, goal, max_loss):
        balance = initial_balance
        bet_amount = model.first_stake(rules.LIVE, base_unit)
        cons_losses = 0
        while (model.goes_on(balance, initial_balance, goal, max_loss, bet_amount)
               and (limit is None or round(bet_amount, 2) <= limit)):
            result = wheel.spin_wheel()
            balance = round(balance - bet_amount, 2)
            won = result in rules.BETS[rules.STEPS[cons_losses].stakes].wins
            cons_losses, balance, bet_amount = model.settle(won, cons_losses, balance, bet_amount, base_unit,
                                                            in_place=rules.LIVE.booking == rules.Booking.IN_PLACE)
        return "yes" if balance >= initial_balance + goal else "no"

    return simulate
