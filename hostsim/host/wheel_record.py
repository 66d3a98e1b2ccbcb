"""Spins recorded at a table: reading them (one number a line, several to a line, or a
column of a CSV file such as the live session's spin log), handing them out again in
order, and judging them against a fair single-zero wheel.

A record is read as a stream: only as many spins as are played, however large the file.
What can be checked before play is (a regular file that can be read, its header, at
least one spin); a line that holds anything but the numbers 0 to 36 in ASCII digits is a
bad setting when play reaches it, named with its file and line.
"""

import csv
import math
import os
import re
import stat

from ..errors import BadSetting
from ..wheel_facts import DOUBLE_STREET_NUMBERS, DOUBLE_STREETS, WHEEL_SIZE
from .wheel import BLACK, RED

# The column of a CSV record that holds the numbers, when it has a header row.
NUMBER_COLUMN = "number"
# A line longer than this is no line of spins (a spin log's rows are under 100 characters).
LONGEST_LINE = 4096
# Numbers on a line without a header are set apart by commas, semicolons or spaces.
_APART = re.compile(r"[\s,;]+")
_POCKET = re.compile(r"[0-9]{1,2}")
_KINDS = ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a pipe"), (stat.S_ISCHR, "a device"),
          (stat.S_ISBLK, "a device"), (stat.S_ISSOCK, "a socket"))


class RecordEnded(Exception):
    """The recorded spins are all handed out and another one was asked for."""


class Record:
    """A file of recorded spins, checked before play as far as that needs no more than its
    first spin; `numbers()` reads it from the start, as a stream."""

    def __init__(self, path, option="--spins"):
        self.path, self.option = path, option
        if not str(path).strip():
            raise BadSetting(f"{option} {path!r}: names no file")
        try:
            found = os.stat(path)
        except OSError as refused:
            raise self.bad(f"cannot read it ({refused.strerror or refused})") from None
        self._check_kind(found)
        first = self.numbers()
        try:
            if next(first, None) is None:
                raise self.bad("holds no spins")
        finally:
            first.close()

    def bad(self, why, line=None):
        """The one-line refusal of this record, naming its file (and line)."""
        where = f" line {line}" if line is not None else ""
        return BadSetting(f"{self.option} {self.path}{where}: {why}")

    def _check_kind(self, found):
        if not stat.S_ISREG(found.st_mode):
            kind = next((name for test, name in _KINDS if test(found.st_mode)), "not a regular file")
            raise self.bad(f"{kind}, not a file of spins")

    def numbers(self):
        """The recorded numbers in order, read as they are asked for."""
        try:
            # Not blocking on a pipe put in the file's place since it was checked.
            descriptor = os.open(self.path, os.O_RDONLY | getattr(os, "O_BINARY", 0) | getattr(os, "O_NONBLOCK", 0))
        except OSError as refused:
            raise self.bad(f"cannot read it ({refused.strerror or refused})") from None
        with open(descriptor, "rb") as file:
            self._check_kind(os.fstat(file.fileno()))
            column = None  # None: not known yet; -1: no header, numbers set apart on each line
            for line_number, raw in enumerate(iter(lambda: file.readline(LONGEST_LINE + 1), b""), 1):
                if len(raw) > LONGEST_LINE:
                    raise self.bad(f"longer than {LONGEST_LINE} characters: not a line of spins", line_number)
                try:
                    text = raw.decode("utf-8-sig" if line_number == 1 else "utf-8").strip()
                except UnicodeDecodeError:
                    raise self.bad("bytes that are not UTF-8 text", line_number) from None
                if not text:
                    continue
                if column is None:
                    column = self._header(text, line_number)
                    if column >= 0:
                        continue
                if column < 0:
                    yield from (self._pocket(cell, line_number) for cell in _APART.split(text))
                    continue
                row = next(csv.reader([text]), [])
                if column >= len(row):
                    raise self.bad(f"has no column {column + 1} ({NUMBER_COLUMN!r})", line_number)
                yield self._pocket(row[column].strip(), line_number)

    def _header(self, text, line_number):
        """The number column of a header line (one whose cells begin with a letter), or -1
        for a first line of numbers."""
        cells = [cell.strip().lower() for cell in next(csv.reader([text]), [])]
        if not any(cell[:1].isascii() and cell[:1].isalpha() for cell in cells):
            return -1
        if NUMBER_COLUMN not in cells:
            raise self.bad(f"a CSV record with a header needs a {NUMBER_COLUMN!r} column; it has "
                        f"{', '.join(repr(cell) for cell in cells)}", line_number)
        return cells.index(NUMBER_COLUMN)

    def _pocket(self, cell, line_number):
        if not _POCKET.fullmatch(cell) or int(cell) >= WHEEL_SIZE:
            raise self.bad(f"{cell!r} is not a number of the wheel (0 to 36)", line_number)
        return int(cell)


class Replay:
    """Hands out recorded numbers in order; `spin()` raises RecordEnded past the last."""

    def __init__(self, numbers, source="the record"):
        self._numbers = iter(numbers)
        self._ahead = []
        self.source = source
        self.used = 0

    def spin(self):
        if self._ahead:
            number = self._ahead.pop()
        else:
            try:
                number = next(self._numbers)
            except StopIteration:
                raise RecordEnded(f"the recorded spins of {self.source} ran out after {self.used} spins") from None
        self.used += 1
        return number

    __call__ = spin

    def close(self):
        """Let go of the record's file (on Windows a file held open cannot be replaced)."""
        close = getattr(self._numbers, "close", None)
        if close is not None:
            close()

    def more(self):
        """Whether the record holds a spin not handed out yet (read ahead by one)."""
        if not self._ahead:
            try:
                following = next(self._numbers, None)
            except BadSetting:
                return True  # a line follows, though not one of spins
            if following is None:
                return False
            self._ahead.append(following)
        return True


# ---------------------------------------------------------------------------------------
# The record against a fair wheel


# The shares judged, each a set of pockets.
SHARES = (("zero", frozenset({0})), ("red", RED), ("black", BLACK),
          *((f"double street {s[0]}-{s[-1]}", frozenset(s)) for s in DOUBLE_STREETS),
          (f"double streets {DOUBLE_STREET_NUMBERS[0]}-{DOUBLE_STREET_NUMBERS[-1]}", frozenset(DOUBLE_STREET_NUMBERS)))
# The chance that a fair wheel's record carries a mark at all, on any of the shares.
FALSE_MARK_CHANCE = 0.05


def joint_intervals(hits, n, shares=None, miss=FALSE_MARK_CHANCE):
    """The intervals of shares (`hits` of `n` spins each) judged `shares` (all of SHARES) at once: each the
    exact (Clopper-Pearson) interval at 1 - miss/shares.  Each misses a fair share with a
    chance of at most miss/shares, at any size of record, so all of them together miss with
    a chance of at most `miss`, whatever ties the shares together (red and black, say)."""
    import numpy as np
    from scipy.stats import beta

    hits = np.asarray(hits, dtype=float)
    shares = len(SHARES) if shares is None else shares
    if n <= 0:
        return [(0.0, 1.0)] * len(hits)
    tail = miss / shares / 2
    with np.errstate(invalid="ignore"):
        low = np.where(hits > 0, beta.ppf(tail, hits, n - hits + 1), 0.0)
        high = np.where(hits < n, beta.ppf(1 - tail, hits + 1, n - hits), 1.0)
    return [(float(a), float(b)) for a, b in zip(low, high, strict=True)]


def fairness(numbers):
    """The record against a fair single-zero wheel: the chi-square over the 37 pockets and
    the shares of zero, red, black and of the strategy's double streets, each with the
    share a fair wheel gives and its interval judged with all the others at once, so that
    a fair wheel's record carries a mark ("inside" false) on any share with a chance of at
    most FALSE_MARK_CHANCE."""
    from scipy.stats import chi2

    n = len(numbers)
    counts = [0] * WHEEL_SIZE
    for number in numbers:
        counts[number] += 1
    expected = n / WHEEL_SIZE
    statistic = sum((c - expected) ** 2 / expected for c in counts) if n else 0.0
    shares = {}
    hits_of = [sum(counts[p] for p in pockets) for _, pockets in SHARES]
    for (name, pockets), hits, (low, high) in zip(SHARES, hits_of, joint_intervals(hits_of, n), strict=True):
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
        "shares_judged_together": len(SHARES),
        "false_mark_chance": FALSE_MARK_CHANCE,
        # Half the width of a pocket's 95 % interval: a bias smaller than this cannot show.
        "pocket_resolution": 1.959963984540054 * math.sqrt((1 / WHEEL_SIZE) * (1 - 1 / WHEEL_SIZE) / n) if n else None,
    }
