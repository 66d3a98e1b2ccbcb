"""Spins recorded at a table: reading them (one number a line, or a column of a CSV file
such as the live session's spin log), handing them out again in order, and judging them
against a fair single-zero wheel.

A record is read whole and checked before anything is played: a file that cannot be read,
holds no spins or anything but the numbers 0 to 36 is a bad setting.
"""

import csv
import io
import math
from pathlib import Path

from ..errors import BadSetting
from .wheel import BLACK, RED, WHEEL_SIZE

# The column of a CSV record that holds the numbers, when it has a header row.
NUMBER_COLUMN = "number"
# The five double streets the strategy stakes at its first and last step.
DOUBLE_STREETS = tuple(range(first, first + 6) for first in range(4, 34, 6))


class RecordEnded(Exception):
    """The recorded spins are all handed out and another one was asked for."""


def _number(text, where, option):
    text = text.strip()
    try:
        value = int(text)
    except ValueError:
        value = None
    if value is None or not 0 <= value < WHEEL_SIZE or text.startswith("+"):
        raise BadSetting(f"{option} {where}: {text!r} is not a number of the wheel (0 to 36)")
    return value


def read(path, option="--spins"):
    """The numbers of a record, in order.  A file whose first line holds a comma is read as
    CSV: by its 'number' column when the first row names one, else by its first column."""
    try:
        text = Path(path).read_text(encoding="utf-8-sig")
    except (OSError, UnicodeDecodeError) as refused:
        reason = getattr(refused, "strerror", None) or str(refused)
        raise BadSetting(f"{option} {path}: cannot read it ({reason})") from None
    lines = text.splitlines()
    first = next((line for line in lines if line.strip()), "")
    numbers = []
    if "," in first:
        rows = list(csv.reader(io.StringIO(text)))
        header = [cell.strip().lower() for cell in rows[0]] if rows else []
        column, start = 0, 0
        if header and not header[0].lstrip("-").isdigit():
            if NUMBER_COLUMN not in header:
                raise BadSetting(f"{option} {path}: a CSV record with a header needs a {NUMBER_COLUMN!r} column; "
                                 f"it has {', '.join(repr(name) for name in header)}")
            column, start = header.index(NUMBER_COLUMN), 1
        for line_number, row in enumerate(rows[start:], start + 1):
            if not any(cell.strip() for cell in row):
                continue
            if column >= len(row):
                raise BadSetting(f"{option} {path}: line {line_number} has no column {column + 1}")
            numbers.append(_number(row[column], f"{path} line {line_number}", option))
    else:
        named = first.strip().lower() == NUMBER_COLUMN  # a one-column CSV file with its header
        for line_number, line in enumerate(lines, 1):
            if named and line.strip().lower() == NUMBER_COLUMN:
                named = False
                continue
            if line.strip():
                numbers.append(_number(line, f"{path} line {line_number}", option))
    if not numbers:
        raise BadSetting(f"{option} {path}: holds no spins")
    return numbers


class Replay:
    """Hands out the recorded numbers in order; `spin()` raises RecordEnded past the last."""

    def __init__(self, numbers, source="the record"):
        self.numbers = list(numbers)
        self.source = source
        self.used = 0

    def spin(self):
        if self.used >= len(self.numbers):
            raise RecordEnded(f"the recorded spins of {self.source} ran out after {self.used} spins")
        number = self.numbers[self.used]
        self.used += 1
        return number

    __call__ = spin


# ---------------------------------------------------------------------------------------
# The record against a fair wheel


def wilson(successes, trials):
    from ..intervals import wilson_interval

    return wilson_interval(successes, trials)


def fairness(numbers):
    """The record against a fair single-zero wheel: the chi-square over the 37 pockets and
    the shares of zero, red, black and of the strategy's double streets, each with its 95 %
    interval and the share a fair wheel gives."""
    from scipy.stats import chi2

    n = len(numbers)
    counts = [0] * WHEEL_SIZE
    for number in numbers:
        counts[number] += 1
    expected = n / WHEEL_SIZE
    statistic = sum((c - expected) ** 2 / expected for c in counts) if n else 0.0
    shares = {}
    groups = [("zero", {0}), ("red", RED), ("black", BLACK)]
    groups += [(f"double street {s[0]}-{s[-1]}", set(s)) for s in DOUBLE_STREETS]
    groups.append(("double streets 4-33", set(range(4, 34))))
    for name, pockets in groups:
        hits = sum(counts[p] for p in pockets)
        low, high = wilson(hits, n)
        fair = len(pockets) / WHEEL_SIZE
        shares[name] = {"count": hits, "share": hits / n if n else None, "interval": [low, high], "fair": fair,
                        "inside": low <= fair <= high}
    return {
        "spins": n,
        "counts": counts,
        "chi_square": statistic,
        "degrees_of_freedom": WHEEL_SIZE - 1,
        "p_value": float(chi2.sf(statistic, WHEEL_SIZE - 1)) if n else None,
        # The chi-square's chances hold when every pocket expects 5 spins or more.
        "chi_square_sound": expected >= 5,
        "shares": shares,
        # Half the width of a pocket's 95 % interval: a bias smaller than this cannot show.
        "pocket_resolution": 1.959963984540054 * math.sqrt((1 / WHEEL_SIZE) * (1 - 1 / WHEEL_SIZE) / n) if n else None,
    }
