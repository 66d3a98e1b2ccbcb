"""The single-zero wheel and its layout, as the strategy and the stand-in host both know it:
the 37 numbers, the two colours, the six-lines and the halves of the layout's even chances.
What the strategy stakes of them is in hostsim.rules."""

WHEEL_SIZE = 37
NUMBERS = range(WHEEL_SIZE)
RED = (1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36)
BLACK = (2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35)
# The halves of the layout's even chances: 1 to 18 and 19 to 36.
LOW_HALF = range(1, 19)
HIGH_HALF = range(19, WHEEL_SIZE)


def six_line(position):
    """The numbers of six-line `position` (1 to 11): line 1 covers 1-6, line 2 4-9, ...,
    line 11 31-36."""
    first = 3 * position - 2
    return range(first, first + 6)


# The six-lines that the strategy's double streets stake (4-9, 10-15, 16-21, 22-27, 28-33),
# and the numbers they cover together.
DOUBLE_STREET_POSITIONS = (2, 4, 6, 8, 10)
DOUBLE_STREETS = tuple(six_line(position) for position in DOUBLE_STREET_POSITIONS)
DOUBLE_STREET_NUMBERS = range(DOUBLE_STREETS[0].start, DOUBLE_STREETS[-1].stop)
if set().union(*DOUBLE_STREETS) != set(DOUBLE_STREET_NUMBERS):
    raise ImportError("the double streets must cover one run of numbers: they are judged as one range")
