"""The rules of the strategy in one table, for the stand-in host, the exact solver, the
table check, the commands and the benchmarks (the C++ module keeps the same table): what
each step of the progression stakes, how a loss moves the stake, what wins and what it
returns; the constants of a session; and what differs between the simulated and the live
session, side by side.

Amounts keep the caller's number types: every stake and credit is formed with the
interpreter's own arithmetic and round(x, 2), in the order written here, so that a float
stake is the very float the module books.  The model in the tests reads its numbers from
here at every call and steps the ladder in its own code: a test that changes one entry
sees the model and the solver both follow it.
"""

from functools import lru_cache
from typing import NamedTuple


class Bet(NamedTuple):
    """What a step stakes: its total split evenly over `spots`, one of which may win."""

    spots: int  # equal stakes the step's total is split into
    pays: int  # to 1, on the spot that wins
    wins: range  # the numbers that win it (the live even chance: the colour followed, see below)


# The six-lines of the layout (numbered as in hostsim.spots) that the double streets stake:
# together they cover 4 to 33.
DOUBLE_STREET_POSITIONS = (2, 4, 6, 8, 10)

DOUBLE_STREETS = "double streets"
EVEN_CHANCE = "even chance"
BETS = {
    DOUBLE_STREETS: Bet(spots=len(DOUBLE_STREET_POSITIONS), pays=5, wins=range(4, 34)),
    EVEN_CHANCE: Bet(spots=1, pays=1, wins=range(1, 19)),
}

# Per step (spins lost in a row since the last fresh start) what it stakes, and the
# multiplier of the stake after a loss there; a loss at the last step starts afresh, as
# any win does.
#  step:     0               1            2            3            4            5            6
STEP_BETS = (DOUBLE_STREETS, EVEN_CHANCE, EVEN_CHANCE, EVEN_CHANCE, EVEN_CHANCE, EVEN_CHANCE, DOUBLE_STREETS)
LOSS_MULTIPLIERS = (2, 2, 2, 2, 2, 10)
STEPS = len(STEP_BETS)
LAST_STEP = STEPS - 1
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
COLOUR_AFTER_ZERO_WITHOUT_LOOK_BACK = "black"
FIRST_COLOUR = "red"  # the colour the live session's even chance follows at its start
# max_bets' position of the colour maximum, the live session's table limit.
TABLE_LIMIT_POSITION = 6
# The live session's pauses, in seconds.
PAUSE_PER_PASS = 1  # after every pass of the live loop
PAUSE_WHILE_LIGHT = 7  # between the two messages while the table's light is on
PAUSE_AFTER_STREET_CHIP = 0.1  # after a chip on a double street
PAUSE_AFTER_DOUBLE = 0.2  # after a press of the table's double control
PAUSE_AFTER_COLOUR_CHIP = 0.05  # after a chip on a colour


class Play(NamedTuple):
    """How one kind of session plays the table above."""

    first_stake: str  # BASE_UNIT or FRESH_STAKE
    table_limit: int | None  # max_bets' position of the limit on every stake, None for none
    booking: str  # how a win's credit reaches the balance: SUM or IN_PLACE


BASE_UNIT = "the base unit itself"
FRESH_STAKE = "the fresh stake"
SUM = "round(balance + credit, 2)"
IN_PLACE = "balance += credit, then round(balance, 2)"

# What differs between the simulated and the live session, side by side.  Besides these,
# the simulator's even chance wins on 1 to 18, the live one on the colour of the latest
# non-zero number (a hand-written switch of bet, not a number).
#                first stake  table limit           a win booked
SIMULATED = Play(BASE_UNIT, None, SUM)
LIVE = Play(FRESH_STAKE, TABLE_LIMIT_POSITION, IN_PLACE)


def bet(step):
    """What step `step` stakes."""
    return BETS[STEP_BETS[step]]


def fresh_stake(base_unit):
    """round(5 * base_unit, 2): one unit on each of the five double streets."""
    return round(FRESH_UNITS * base_unit, 2)


def first_stake(play, base_unit):
    """The first stake of a session of kind `play` (SIMULATED or LIVE)."""
    return base_unit if play.first_stake == BASE_UNIT else fresh_stake(base_unit)


def ladder(first):
    """The stakes of the steps of a ladder begun at `first`, each as a loss before it
    moves it."""
    stakes = [first]
    for multiplier in LOSS_MULTIPLIERS:
        stakes.append(round(stakes[-1] * multiplier, 2))
    return stakes


def winning_return(step, stake):
    """The gross return of a winning bet, stake included (it was booked as spent when it
    was placed): one of five equal double-street stakes pays 5 to 1, an even chance 1 to 1."""
    placed = bet(step)
    if placed.spots == 1:
        return round((placed.pays + 1) * stake, 2)
    return round((placed.pays + 1) * stake / placed.spots, 2)


def win_chance(placed, wheel):
    """The chance that the bet `placed` wins on a fair `wheel` of numbers."""
    return _share(placed.wins, wheel)


@lru_cache(maxsize=64)
def _share(wins, wheel):
    # Keyed by the winning set itself: a table changed in place asks afresh.
    return sum(n in wins for n in wheel) / len(wheel)
