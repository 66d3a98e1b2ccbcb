"""CSV files as a spreadsheet opens them: one row a line with LF line ends, cells quoted
where a comma, a quote or a line end would break them, and no text cell that a
spreadsheet would run as a formula.

A text cell that begins with = + - @, a tab or a carriage return gets a leading
apostrophe (OWASP's rule against CSV injection), and so does one that already begins with
apostrophes before such a character, so that `text` gives every cell back as it was.
Numbers stay numbers: "-21.00" is written as it is.  Files are written whole
(hostsim.files); rows added to a file are added by writing the file anew with them."""

import csv
import io
import os
import re
import stat

from .files import write_whole

_FORMULA = re.compile(r"'*[=+\-@\t\r]")
_NEUTRALISED = re.compile(r"'+[=+\-@\t\r]")
_NUMBER = re.compile(r"[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?")
_QUOTED = re.compile(r'[",\r\n]')


def cell(value):
    """One cell as written: numbers as they print, text neutralised and quoted as needed."""
    shown = value if isinstance(value, str) else "" if value is None else str(value)
    if isinstance(value, str) and _FORMULA.match(shown) and not _NUMBER.fullmatch(shown):
        shown = "'" + shown
    return _quoted(shown)


def _quoted(shown):
    return '"' + shown.replace('"', '""') + '"' if _QUOTED.search(shown) else shown


def text(written):
    """A cell as it was before `cell` neutralised it."""
    return written[1:] if _NEUTRALISED.match(written) else written


def line(row):
    return ",".join(cell(value) for value in row) + "\n"


def lines(rows):
    return "".join(line(row) for row in rows)


def write(path, header, rows):
    """A CSV file of `header` and `rows`, written whole."""
    return write_whole(path, line(header) + lines(rows))


class NotAFile(ValueError):
    """Something other than a regular file (a folder, a device, a pipe) where a CSV file is
    to be read and written."""


def _regular(path):
    """FileNotFoundError when nothing is at `path`, NotAFile when it is no regular file:
    checked before it is opened, so that a pipe or a device put there cannot hold the
    command up or fill its memory."""
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise NotAFile(f"{path} is not a file")


def header_of(path):
    """The cells of a file's first row ([] for an empty file); FileNotFoundError when there is
    none, NotAFile or OSError when it cannot be read."""
    _regular(path)
    with open(path, newline="", encoding="utf-8-sig", errors="replace") as file:
        return [text(name) for name in next(csv.reader(io.StringIO(file.readline(1 << 16))), [])]


def append(path, header, rows, older=None):
    """`rows` added to the CSV file at `path` (made with `header` when missing or empty),
    by writing the file anew, whole: a run stopped part-way leaves the file as it was.
    `older` maps the headers of older layouts to a function that brings such a file's
    text up to `header`; a file of another header still is a ValueError, left untouched.
    Returns the number of rows the file holds after its header (blank lines not counted)."""
    try:
        _regular(path)
        with open(path, "rb") as file:
            # Bytes that are no UTF-8 go back out as they came.
            old = file.read().decode("utf-8", "surrogateescape")
    except FileNotFoundError:
        old = ""
    if old.startswith("\ufeff"):
        old = old[1:]
    if not old.strip():
        write_whole(path, line(header) + lines(rows))
        return len(rows)
    found = tuple(text(name) for name in next(csv.reader(io.StringIO(old.split("\n", 1)[0])), []))
    if found != tuple(header):
        if older is None or found not in older:
            raise ValueError(f"{path} has the columns {', '.join(found)}, not those of this host's {path.name}")
        old = older[found](old)
    if not old.endswith("\n"):
        old += "\n"  # a row cut short stays a row of its own, for the reader to name
    write_whole(path, (old + lines(rows)).encode("utf-8", "surrogateescape"))
    return sum(1 for row in csv.reader(io.StringIO(old, newline="")) if row) - 1 + len(rows)


def rewritten(old_text, header, row_change, old_length):
    """An older file's text under `header`: each row of `old_length` cells changed by
    `row_change` (a list of cells, as read, to a list of values to write); rows of
    another length are kept as they were, for the reader to name."""
    rows = csv.reader(io.StringIO(old_text, newline=""))
    next(rows, None)
    out = [line(header)]
    for row in rows:
        if len(row) == old_length:
            out.append(line(row_change(row)))
        else:
            out.append(",".join(_quoted(c) for c in row) + "\n")
    return "".join(out)
