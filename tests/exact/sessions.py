"""Sessions of the plain-Python model, counted out exactly or sampled, with the final
balance read from the model itself; and variants of the model with one rule made wrong."""

import inspect
import random
import sys

import numpy as np
from scipy.sparse import csc_matrix, identity
from scipy.sparse.linalg import spsolve

from hostsim.exact import chain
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

    def watch(frame, event, arg):
        if event == "return" and frame.f_code is simulate.__code__:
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


def variant(old, new):
    """The model's `simulate` with the text `old` of the model's source changed to `new`:
    the rules it shares with the live session are written beside it, once."""
    source = inspect.getsource(model)
    assert source.count(old) == 1, f"{old!r} is not one place of the model"
    space = {"__name__": "wrong_model"}
    exec(compile(source.replace(old, new), "<wrong model>", "exec"), space)
    return space["simulate"]


WRONG_RULES = {
    "even money wins on 1 to 19": ("result in range(1, 19)", "result in range(1, 20)"),
    "double-street credit not rounded": ("round(6 * bet_amount / 5, 2)", "6 * bet_amount / 5"),
    "first stake five units, as the live session": ("bet_amount = base_unit\n",
                                                    "bet_amount = round(5 * base_unit, 2)\n"),
    "step 5 doubles instead of ten times": ("round(bet_amount * 10, 2)", "round(bet_amount * 2, 2)"),
    "loss test strict": ("balance >= (initial_balance - max_loss) + bet_amount",
                         "balance > (initial_balance - max_loss) + bet_amount"),
    "a loss at step 6 goes on doubling": ("if won or cons_losses == 6:", "if won:"),
}


def wrong_solver(old, new, places=1):
    """The solver's rules with the text `old`, found in `places` places of their source,
    changed to `new`: a function of the settings giving (chance, spins, profit)."""
    source = inspect.getsource(chain.ladder_stakes) + "\n\n" + inspect.getsource(chain.Rules)
    assert source.count(old) == places, f"{old!r} is not {places} place(s) of the solver"
    space = vars(chain).copy()
    exec(compile(source.replace(old, new), "<wrong solver>", "exec"), space)

    def solve(settings):
        rules = space["Rules"](*settings)
        if not rules.playing(rules.start, rules.first_stakes[0]):
            return float(rules.start >= rules.target), 0.0, 0.0
        figures = chain.solve_general(rules)
        return figures.chance, figures.spins, figures.profit

    return solve


# Rules of the solver made wrong, each with settings where the wrong rule changes the
# figures: amounts of three decimals that reach the floor or the goal only as the
# simulator rounds them.
WRONG_SOLVER_RULES = {
    "goal not rounded": (("self.goal = round(goal, 2)", "self.goal = goal"), (2.94, 0.887, 0.004, 1.14)),
    "initial balance not rounded": (
        ("self.initial_balance = initial_balance = round(initial_balance, 2)",
         "self.initial_balance = initial_balance"),
        (0.66, 19.503, 0.003, 8.414)),
    "loss allowance not rounded": (("self.max_loss = round(max_loss, 2)", "self.max_loss = max_loss"),
                                   (0.49, 10.349, 1.488, 7.349)),
    "loss floor rounded to cents": (("(self.initial_balance - self.max_loss) + bet",
                                     "round(self.initial_balance - self.max_loss, 2) + bet", 2),
                                    (0.45, 26.61, 3.35, 13.05)),
    "balance not rounded after a credit": (("round(balance + credit, 2)", "balance + credit"),
                                           (0.69, 25.5, 1.34, 2.76)),
    "reset stake not rounded": (("round(5 * base_unit, 2)", "5 * base_unit"), (2.675, 99.99, 13.37, 80.01)),
}
