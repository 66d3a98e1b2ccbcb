"""The rules of the strategy in one table, for the stand-in host, the exact solver, the
table check, the commands and the benchmarks; strategy/rules.hpp is the C++ module's table
of the same shape, and a test compares the two entry by entry.  It holds what each bet
stakes and returns, what each step of the progression stakes and what a loss makes of the
next stake; the constants of a session; and what differs between the simulated and the
live session, side by side.  The wheel's own facts are in hostsim.wheel_facts.

Amounts keep the caller's number types: every stake and credit is formed with the
interpreter's own arithmetic and round(x, 2), in the order written here, so that a float
stake is the very float the module books.  The model in the tests reads its numbers from
here at every call and steps the ladder in its own code: a test that changes one entry
sees the model and the solver both follow it.
"""

import enum
from fractions import Fraction
from functools import lru_cache
from typing import NamedTuple

from . import wheel_facts


class Stake(enum.Enum):
    """What a step stakes."""

    DOUBLE_STREETS = "double streets"
    EVEN_CHANCE = "even chance"


class Bet(NamedTuple):
    """A bet: its total split evenly over `spots`, one of which may win."""

    spots: int  # equal stakes the step's total is split into
    returns: Fraction  # the gross return of a win, stake included, per unit of the total
    wins: range  # the numbers that win it (the live even chance: the colour followed, see below)


BETS = {
    # One of five equal stakes pays 5 to 1: 6/5 of the total comes back.
    Stake.DOUBLE_STREETS: Bet(spots=len(wheel_facts.DOUBLE_STREET_POSITIONS), returns=Fraction(6, 5),
                              wins=wheel_facts.DOUBLE_STREET_NUMBERS),
    # The simulated even chance; it pays 1 to 1.
    Stake.EVEN_CHANCE: Bet(spots=1, returns=Fraction(2, 1), wins=wheel_facts.LOW_HALF),
}


class Step(NamedTuple):
    """A step of the progression: what it stakes, and what a loss there makes of the next
    stake, round(stake * loss_multiplier, 2), or FRESH_START."""

    stakes: Stake
    loss_multiplier: int


FRESH_START = 0  # a loss at a step with this multiplier begins a fresh progression

# Per step (spins lost in a row since the last fresh start); a win at any step begins a
# fresh progression too.
STEPS = (
    Step(Stake.DOUBLE_STREETS, 2),  # 0
    Step(Stake.EVEN_CHANCE, 2),  # 1
    Step(Stake.EVEN_CHANCE, 2),  # 2
    Step(Stake.EVEN_CHANCE, 2),  # 3
    Step(Stake.EVEN_CHANCE, 2),  # 4
    Step(Stake.EVEN_CHANCE, 10),  # 5
    Step(Stake.DOUBLE_STREETS, FRESH_START),  # 6
)
LAST_STEP = len(STEPS) - 1
if STEPS[LAST_STEP].loss_multiplier != FRESH_START:
    raise ImportError("the ladder must end in a fresh start")
# The stake of a fresh start, in base units: one on each of the five double streets.
FRESH_UNITS = 5

# The session's constants.
SESSIONS_PER_ESTIMATE = 10000  # simulated sessions behind one success estimate
# result_check's position of the spin just judged; after a zero the colour bets follow the
# latest non-zero number on the table's board, looked for from the position after it to
# LOOK_BACK_DEEPEST.
LATEST_RESULT_POSITION = 1
LOOK_BACK_DEEPEST = 20
# Casinos whose zero is not looked back past: there a zero sets the colour bets to black.
CASINOS_WITHOUT_LOOK_BACK = ("Stake_us",)


class Colour(enum.Enum):
    """A colour the live session's even chance follows, by the text the host gets."""

    RED = "red"
    BLACK = "black"


COLOUR_AFTER_ZERO_WITHOUT_LOOK_BACK = Colour.BLACK
FIRST_COLOUR = Colour.RED  # the colour the live session's even chance follows at its start
# max_bets' position of the colour maximum, the live session's table limit.
TABLE_LIMIT_POSITION = 6
# The live session's pauses, in seconds.
PAUSE_PER_PASS = 1  # after every pass of the live loop
PAUSE_WHILE_LIGHT = 7  # between the two messages while the table's light is on
PAUSE_AFTER_STREET_CHIP = 0.1  # after a chip on a double street
PAUSE_AFTER_DOUBLE = 0.2  # after a press of the table's double control
PAUSE_AFTER_COLOUR_CHIP = 0.05  # after a chip on a colour


class FirstStake(enum.Enum):
    """The first stake of a session."""

    BASE_UNIT = "the base unit itself"
    FRESH_STAKE = "the fresh stake"


class EvenChance(enum.Enum):
    """What the even-chance steps stake."""

    BET_NUMBERS = "the even-chance bet's numbers"  # BETS[Stake.EVEN_CHANCE].wins
    FOLLOWED_COLOUR = "the colour the session follows"


class Booking(enum.Enum):
    """How a win's credit reaches the balance."""

    SUM = "round(balance + credit, 2)"
    IN_PLACE = "balance += credit, then round(balance, 2)"


class Play(NamedTuple):
    """How one kind of session plays the table above."""

    first_stake: FirstStake
    even_chance: EvenChance
    table_limit: bool  # the session also stops at a stake above the table's limit (TABLE_LIMIT_POSITION)
    booking: Booking


# What differs between the simulated and the live session, side by side.
#                first stake            even chance                  table limit  a win booked
SIMULATED = Play(FirstStake.BASE_UNIT, EvenChance.BET_NUMBERS, False, Booking.SUM)
LIVE = Play(FirstStake.FRESH_STAKE, EvenChance.FOLLOWED_COLOUR, True, Booking.IN_PLACE)


def bet(step):
    """What step `step` stakes."""
    return BETS[STEPS[step].stakes]


def next_step(step, won):
    """The step after a judged spin at `step`: a fresh start (step 0) after a win or after a
    loss at a step whose loss begins one, else the next step."""
    return 0 if won or STEPS[step].loss_multiplier == FRESH_START else step + 1


def fresh_stake(base_unit):
    """round(FRESH_UNITS * base_unit, 2): one unit on each of the double streets."""
    return round(FRESH_UNITS * base_unit, 2)


def first_stake(play, base_unit):
    """The first stake of a session of kind `play` (SIMULATED or LIVE)."""
    return base_unit if play.first_stake == FirstStake.BASE_UNIT else fresh_stake(base_unit)


def ladder(first):
    """The stakes of the steps of a ladder begun at `first`, each as a loss before it
    moves it."""
    stakes = [first]
    for step in STEPS[:-1]:
        stakes.append(round(stakes[-1] * step.loss_multiplier, 2))
    return stakes


def winning_return(step, stake):
    """The gross return of a winning bet, stake included (it was booked as spent when it
    was placed): round(numerator * stake / denominator, 2) of the bet's return, with no
    division when the denominator is 1."""
    returns = bet(step).returns
    if returns.denominator == 1:
        return round(returns.numerator * stake, 2)
    return round(returns.numerator * stake / returns.denominator, 2)


class Rung(NamedTuple):
    """One step of a ladder, whole: what the solver reads of it."""

    stake: object  # the step's total, in the caller's number type
    credit: object  # the gross return of a win there (`winning_return`)
    win_chance: float  # the chance that the step's bet wins on the fair wheel


def rungs(first):
    """The steps of a ladder begun at `first`, each with its stake (`ladder`), its winning
    return and its bet's win chance, in the order of the steps."""
    return [Rung(stake, winning_return(step, stake), win_chance(bet(step), wheel_facts.NUMBERS))
            for step, stake in enumerate(ladder(first))]


def win_chance(placed, wheel):
    """The chance that the bet `placed` wins on a fair `wheel` of numbers."""
    return _share(placed.wins, wheel)


@lru_cache(maxsize=64)
def _share(wins, wheel):
    # Keyed by the winning set itself: a table changed in place asks afresh.
    return sum(n in wins for n in wheel) / len(wheel)
