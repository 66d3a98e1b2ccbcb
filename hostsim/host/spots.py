"""The spots of the layout the strategy stakes on: the two colours and the six-lines."""

import dataclasses

from .. import wheel_facts
from .wheel import BLACK, RED


@dataclasses.dataclass(frozen=True)
class Spot:
    name: str
    numbers: frozenset
    pays: int  # to 1
    limit_kind: str  # field of catalogue.Limits


RED_SPOT = Spot("red", RED, 1, "even_money")
BLACK_SPOT = Spot("black", BLACK, 1, "even_money")


def six_line(position):
    """Six-line `position` (1 to 11) of the layout: line 1 covers 1-6, line 2 4-9, ...,
    line 11 31-36, so the even lines 2 to 10 together cover 4 to 33."""
    if not (isinstance(position, int) and 1 <= position <= 11):
        raise ValueError(f"there is no six-line {position!r} on the layout (1 to 11)")
    numbers = wheel_facts.six_line(position)
    return Spot(f"six-line {numbers[0]}-{numbers[-1]}", frozenset(numbers), 5, "line")
