"""The wheel of a European roulette table: 37 numbers, their colours, and a seedable wheel
that draws numbers given in advance first."""

import random

WHEEL_SIZE = 37
RED = frozenset({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36})
BLACK = frozenset(range(1, WHEEL_SIZE)) - RED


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
