"""The spin log of the live session: every spin the strategy judged (its number, the time,
the stake and the strategy's step), written beside the session records as `spins.csv`,
one row per spin, keyed to its session's record by the record's row in the sessions file
(1 for the first session recorded there), and marked as table play or a replay as the
record is.

The step is the strategy's: losses in a row since its progression last started again,
which it does after a win and after a loss at the last step (as the live command's spin
lines count it)."""

import datetime
from decimal import Decimal

from .. import rules, spreadsheet
from ..formatting import cents, count_text
from . import cells
from .records import PLAYS, RECORD_FILE, TABLE_PLAY

SPIN_FILE = "spins.csv"
SPIN_HEADER = ("session", "spin", "number", "time", "stake", "step", "base_unit", "initial_balance", "goal",
               "max_loss", "currency", "play")
# The layout before spins were marked by play: its rows are table play.
UNMARKED_HEADER = SPIN_HEADER[:-1]
LAYOUTS = (SPIN_HEADER, UNMARKED_HEADER)
TIME_FORMAT = "%Y-%m-%dT%H:%M:%S"  # ISO 8601, as the records' dates (cells.moment reads it)
SETTINGS = SPIN_HEADER[6:10]  # the session's settings, as played


def spin_file(records_path):
    """The spin log beside a sessions file: spins.csv beside sessions.csv, spins-2.csv
    beside sessions-2.csv."""
    return records_path.with_name(SPIN_FILE.replace("spins", records_path.stem.replace("sessions", "spins", 1)))


class SpinLog:
    """Listens to the table's judged rounds; `write` appends them to the spin log."""

    def __init__(self, clock):
        self.clock = clock
        self.rows = []  # (number, time, stake, step)
        self.losses = 0

    def __call__(self, judged):
        won = judged.returned > 0
        step = self.losses
        self.losses = rules.next_step(step, won)
        when = datetime.datetime.fromtimestamp(self.clock.time()).strftime(TIME_FORMAT)
        self.rows.append((judged.number, when, judged.staked, step))

    def write(self, records_path, session, settings, currency, play=TABLE_PLAY):
        """Append this session's spins to the spin log beside its records file, keyed by
        the record's row `session` there; returns the spin log.  `settings` are (base
        unit, balance, goal, loss allowance) as played."""
        path = spin_file(records_path)
        amounts = [cents(value) for value in settings]
        rows = [[session, spin, number, when, cents(stake), step, *amounts, currency, play]
                for spin, (number, when, stake, step) in enumerate(self.rows, 1)]
        try:
            spreadsheet.append(path, SPIN_HEADER, rows, older={UNMARKED_HEADER: _marked})
        except ValueError:
            raise ValueError(f"{path} is a spin log of another layout; move it away to keep both") from None
        return path


def _marked(old_text):
    return spreadsheet.rewritten(old_text, SPIN_HEADER, lambda row: [*row, TABLE_PLAY], len(UNMARKED_HEADER))


def check_layout(records_path):
    """Why the spin log beside a records file cannot take this session's spins, or None:
    asked before play, so that a session is not played to find it out at its end."""
    path = spin_file(records_path)
    try:
        found = spreadsheet.header_of(path)
    except FileNotFoundError:
        return None
    except spreadsheet.NotAFile:
        return f"{path} is not a file; move it away"
    except OSError as failure:
        return f"{path}: cannot read it ({failure.strerror or failure})"
    if found and tuple(found) not in LAYOUTS:
        return f"{path} is a spin log of another layout; move it away to keep both"
    return None


def _check_settings(path, line, session, fields, record):
    for key in SETTINGS:
        value = cells.amount(path, line, key, fields[key], least=Decimal("0.01"))
        if key != "max_loss" and value != Decimal(record[key]):
            cells.refuse(path, line, f"{key} {fields[key]}, but session {session}'s record (line "
                                     f"{record['line']} of {RECORD_FILE}) has {record[key]}")
    if fields["currency"] != record["currency"]:
        cells.refuse(path, line, f"the currency {fields['currency']!r}, but session {session}'s record has "
                                 f"{record['currency']!r}")
    cells.choice(path, line, "the play", fields["play"], PLAYS)


def read(folder, records):
    """The spin log of a data folder, checked row by row against `records` (the sessions
    file's rows, as `records.read_records` gives them): {session: {"numbers", "max_loss"}}
    and the number of spins the log holds (None when there is no log).  A row that is not
    a spin of that record is a BadRecord naming the file and line."""
    path = folder / SPIN_FILE
    if not path.exists() and not path.is_symlink():
        return {}, None
    logged, last, settings_seen = {}, {}, {}
    for line, header, row in cells.rows(path, LAYOUTS):
        if len(row) != len(header):
            cells.refuse(path, line, f"{len(row)} cells where a spin has {len(header)} (is the row cut short?)")
        if header == UNMARKED_HEADER:
            row = [*row, TABLE_PLAY]  # a log of the layout before spins were marked
        session_cell, spin_cell, number_cell, time_cell, stake_cell, step_cell, *settings = row
        session = cells.whole(path, line, "the session", session_cell, least=1)
        if session > len(records):
            held = count_text(len(records), "session")
            cells.refuse(path, line, f"session {session}, but {RECORD_FILE} holds {held}")
        spin = cells.whole(path, line, "the spin", spin_cell, least=1)
        if spin != last.get(session, 0) + 1:
            cells.refuse(path, line, f"spin {spin} of session {session} follows spin {last.get(session, 0)}")
        last[session] = spin
        number = cells.pocket(path, line, number_cell)
        cells.moment(path, line, "the time", time_cell)
        cells.amount(path, line, "the stake", stake_cell, least=Decimal(0))
        cells.whole(path, line, "the step", step_cell, most=rules.LAST_STEP)
        # A session's settings, currency and play are the same on each of its rows: checked
        # against its record on the first, then only compared.
        if settings_seen.get(session) != settings:
            if session in settings_seen:
                cells.refuse(path, line, f"settings, currency or play other than those of session {session}'s "
                                         "earlier spins")
            _check_settings(path, line, session, dict(zip(SPIN_HEADER[6:], settings, strict=True)),
                            records[session - 1])
            settings_seen[session] = settings
            logged[session] = {"numbers": [], "max_loss": settings[3]}
        logged[session]["numbers"].append(number)
    return logged, sum(last.values())
