"""The host's own CSV files read back: every row checked cell by cell, and a row that is
not a record refused in one line that names the file and the line.

The files are read as a stream of rows (a large spin log is never held as text), and
what cannot be a record at all (a cell of megabytes, bytes that are no UTF-8, a device
where a file should be) is refused the same way."""

import csv
import datetime
import os
import re
import stat
from decimal import Decimal

from ..errors import BadSetting
from ..spreadsheet import text
from .wheel import WHEEL_SIZE

_AMOUNT = re.compile(r"-?[0-9]+(?:\.[0-9]+)?")
_UNDECODED = re.compile("[\udc80-\udcff]")
_MOMENT = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")
_MOMENT_FORM = "YYYY-MM-DDTHH:MM:SS"
# The widest cell a record of ours holds; more is not a record.
WIDEST_CELL = 1000


class BadRecord(BadSetting):
    """A file of records that holds something else: exit 2, the file and line named."""


def refuse(path, line, why):
    raise BadRecord(f"{path} line {line}: {why}")


def rows(path, layouts):
    """(line, header, cells) for every row of the CSV file at `path` after its header;
    `layouts` are the headers it may have.  Cells come back as they were before the file
    neutralised them."""
    try:
        found = os.stat(path)
    except OSError as failure:
        raise BadRecord(f"{path}: cannot read it ({failure.strerror or failure})") from None
    if not stat.S_ISREG(found.st_mode):
        raise BadRecord(f"{path}: not a file of records")
    reader = None
    try:
        # Bytes that are no UTF-8 come through as surrogates, to be named with their line.
        with open(path, newline="", encoding="utf-8-sig", errors="surrogateescape") as file:
            reader = csv.reader(file)
            header = tuple(text(name) for name in next(reader, ()))
            if not header:
                return  # an empty file: no rows
            if header not in layouts:
                refuse(path, 1, f"the columns {', '.join(header) or '(none)'} are not those of this host's "
                                f"{os.path.basename(path)} ({', '.join(layouts[0])})")
            for cells in reader:
                if not cells:
                    continue  # a blank line, as a spreadsheet may leave at the end
                if max(map(len, cells)) > WIDEST_CELL:
                    refuse(path, reader.line_num, f"a cell of more than {WIDEST_CELL} characters")
                joined = "".join(cells)
                if _UNDECODED.search(joined):
                    refuse(path, reader.line_num, "bytes that are not UTF-8 text")
                yield reader.line_num, header, [text(cell) for cell in cells] if "'" in joined else cells
    except csv.Error as failure:
        refuse(path, max(reader.line_num, 1) if reader is not None else 1, f"not a row of CSV ({failure})")
    except OSError as failure:
        raise BadRecord(f"{path}: cannot read it ({failure.strerror or failure})") from None


def amount(path, line, name, cell, least=None):
    """An amount as written (digits, a point, two decimals), as Decimal."""
    if not _AMOUNT.fullmatch(cell):
        refuse(path, line, f"{name} {cell!r} is not an amount")
    value = Decimal(cell)
    if least is not None and value < least:
        refuse(path, line, f"{name} {cell} is below {least}")
    return value


def whole(path, line, name, cell, least=0, most=None):
    if not (cell.isascii() and cell.isdigit()) or len(cell) > 12:
        refuse(path, line, f"{name} {cell!r} is not a whole number")
    value = int(cell)
    if value < least or (most is not None and value > most):
        refuse(path, line, f"{name} {value} is not from {least} to {most}" if most is not None
               else f"{name} {value} is below {least}")
    return value


def pocket(path, line, cell):
    """A number of the wheel, 0 to 36, in ASCII digits."""
    if not (cell.isascii() and cell.isdigit() and len(cell) <= 2) or int(cell) >= WHEEL_SIZE:
        refuse(path, line, f"the number {cell!r} is not a number of the wheel (0 to 36)")
    return int(cell)


def name(path, line, what, cell):
    """A name (a casino, a currency): some text, with no control character in it."""
    if not cell.strip() or any(ord(c) < 32 or 127 <= ord(c) < 160 for c in cell):
        refuse(path, line, f"{what} {cell!r} is not a name")
    return cell


def choice(path, line, what, cell, choices):
    if cell not in choices:
        refuse(path, line, f"{what} {cell!r} is none of {', '.join(repr(c) for c in choices)}")
    return cell


def moment(path, line, what, cell):
    """A time of day on a date, as ISO 8601 writes it to the second (2026-12-17T20:15:00)."""
    try:
        if _MOMENT.fullmatch(cell):
            datetime.datetime.fromisoformat(cell)
            return cell
    except ValueError:
        pass
    refuse(path, line, f"{what} {cell!r} is not a time ({_MOMENT_FORM})")


def date(path, line, what, cell, formats):
    """A date (or time) in one of `formats`; returns it in the first."""
    for form in formats:
        try:
            return datetime.datetime.strptime(cell, form).strftime(formats[0])
        except ValueError:
            continue
    refuse(path, line, f"{what} {cell!r} is not a date ({' or '.join(formats)})")
