"""The textbook betting systems that `compare` sets beside the strategy, in one table: what
each stakes, on what, and how a win and a loss move it.

Every system bets the even chance (18 of 37, paid 1 to 1) and counts its stake in units
of the strategy's fresh stake, round(5 * base_unit, 2), so that every row starts a session
with the same stake as the strategy's live ladders (and as flat betting, the yardstick
`plan` and `estimate` show).  A system's state is a level from 0; its stake is
`units(level)` units; a win and a loss each move the level by one Move.  A session stops
by the strategy's own rules: at the goal, where the next stake would leave less than the
floor (the balance less the allowance), and at a named table where the next stake would
pass its colour maximum.
"""

import enum
from functools import lru_cache
from typing import NamedTuple

from . import rules as strategy_rules


class Turn(enum.Enum):
    """Where a result moves the level."""

    RESET = "back to level 0"
    UP = "up"
    DOWN = "down, never below level 0"
    STAY = "where it is"


class Move(NamedTuple):
    """How a result moves the level: `to` RESET, UP or DOWN by `by`, or STAY; UP past `top`
    (a last level, None for none) starts afresh at 0."""

    to: Turn
    by: int = 0
    top: int | None = None


class Units(enum.Enum):
    """The stake of each level, in units: a sequence over the levels 0, 1, 2, ..."""

    ONE = "one unit"
    DOUBLED = "doubled per level"  # 1, 2, 4, 8, ...
    ONE_MORE = "one unit more per level"  # 1, 2, 3, 4, ...
    FIBONACCI = "the Fibonacci numbers"  # 1, 1, 2, 3, 5, 8, ...


class System(NamedTuple):
    name: str
    bet: strategy_rules.Stake  # what is staked on: an entry of hostsim.rules.BETS
    units: Units  # the stake of each level
    win: Move
    loss: Move
    says: str  # the system in a few words, for the reader


#         name              on                      stakes      after a win             after a loss
SYSTEMS = (
    System("flat", strategy_rules.Stake.EVEN_CHANCE, Units.ONE, Move(Turn.STAY), Move(Turn.STAY),
           "one unit every spin"),
    System("martingale", strategy_rules.Stake.EVEN_CHANCE, Units.DOUBLED, Move(Turn.RESET), Move(Turn.UP, 1),
           "doubling after each loss, back to one unit on a win"),
    System("d'alembert", strategy_rules.Stake.EVEN_CHANCE, Units.ONE_MORE, Move(Turn.DOWN, 1), Move(Turn.UP, 1),
           "one unit more after a loss, one less after a win, never below one"),
    System("fibonacci", strategy_rules.Stake.EVEN_CHANCE, Units.FIBONACCI, Move(Turn.DOWN, 2), Move(Turn.UP, 1),
           "one step on the Fibonacci numbers after a loss, two back after a win"),
    System("paroli", strategy_rules.Stake.EVEN_CHANCE, Units.DOUBLED, Move(Turn.UP, 1, top=3), Move(Turn.RESET),
           "doubling after each win up to three wins, then back to one unit; back on a loss"),
)


def named(name, systems=SYSTEMS):
    """The system of that name; KeyError with the choices otherwise."""
    for system in systems:
        if system.name == name:
            return system
    raise KeyError(f"no system {name!r}; choose from {', '.join(s.name for s in systems)}")


def units(system, level):
    """The stake of `level`, in units."""
    return _units(system.units, level)


@lru_cache(maxsize=4096)
def _units(kind, level):
    if kind is Units.ONE:
        return 1
    if kind is Units.DOUBLED:
        return 2**level
    if kind is Units.ONE_MORE:
        return level + 1
    if kind is Units.FIBONACCI:
        a, b = 1, 1
        for _ in range(level):
            a, b = b, a + b
        return a
    raise ValueError(f"no stake sequence {kind!r}")


def moved(move, level):
    """The level after `move` from `level`."""
    if move.to is Turn.RESET:
        return 0
    if move.to is Turn.STAY:
        return level
    if move.to is Turn.DOWN:
        return max(level - move.by, 0)
    if move.to is Turn.UP:
        up = level + move.by
        return 0 if move.top is not None and up > move.top else up
    raise ValueError(f"no move {move.to!r}")


def unit_stake(base_unit):
    """One unit of every system: the strategy's fresh stake, in the caller's number type."""
    return strategy_rules.fresh_stake(base_unit)
