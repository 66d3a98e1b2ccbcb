"""The wheel of a European roulette table: its numbers' colours (hostsim.wheel_facts), and a
seedable wheel that draws numbers given in advance first."""

import random

from .. import wheel_facts
from ..wheel_facts import WHEEL_SIZE

RED = frozenset(wheel_facts.RED)
BLACK = frozenset(wheel_facts.BLACK)


def colour(number):
    return "red" if number in RED else "black" if number in BLACK else "green"


class Wheel:
    """A seedable wheel; numbers given in advance are drawn first, in order."""

    def __init__(self, seed=None, numbers=()):
        self._random = random.Random(seed)
        self._queued = list(numbers)

    def queue(self, numbers):
        for number in numbers:
            if not (isinstance(number, int) and 0 <= number < WHEEL_SIZE):
                raise ValueError(f"{number!r} is not a number of the wheel")
            self._queued.append(number)

    def spin(self):
        if self._queued:
            return self._queued.pop(0)
        return self._random.randrange(WHEEL_SIZE)
