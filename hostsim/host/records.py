"""What a session leaves behind: the balance curve and the session record as CSV files a
user can open in any spreadsheet, and the session report as an e-mail message."""

import datetime
import os
import smtplib
from decimal import Decimal
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

from .. import spreadsheet
from ..files import write_new
from ..formatting import cents, money_text
from ..money import money
from . import cells

RECORD_FILE = "sessions.csv"
RECORD_HEADER = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome", "duration")
# The amounts of a record, written with two decimals beside a column naming the currency.
MONEY_FIELDS = frozenset({"base_unit", "initial_balance", "goal", "balance"})
OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
STRATEGY_NAME = "Brimlow"  # the strategy's display name, in every record it hands over
# How a session was played: at the table, or on spins recorded before (`live --spins`),
# which are no new evidence of the table's wheel.
TABLE_PLAY, REPLAY = "table", "replay"
PLAYS = (TABLE_PLAY, REPLAY)
FILE_HEADER = RECORD_HEADER + ("currency", "play")
# The layout before sessions were marked by play: its rows are table play.
UNMARKED_HEADER = RECORD_HEADER + ("currency",)
LAYOUTS = (FILE_HEADER, UNMARKED_HEADER)
# Dates in every CSV file of the host: ISO 8601.  The strategy hands its record's date as
# day/month/year; files of the older layout hold that form.
DATE_FORMAT = "%Y-%m-%d"
RECORD_DATE_FORMAT = "%d/%m/%Y"
DATE_FORMATS = (DATE_FORMAT, RECORD_DATE_FORMAT)

# The report goes out by SMTP only when a server is named; credentials, if the server wants
# them, come from the environment and nowhere else.
SMTP_HOST = "BRIMLOW_SMTP_HOST"
SMTP_PORT = "BRIMLOW_SMTP_PORT"
SMTP_USER = "BRIMLOW_SMTP_USER"
SMTP_PASSWORD = "BRIMLOW_SMTP_PASSWORD"
# The sender of the report, read by the strategy itself when it mails it.
FROM_ADDR = "BRIMLOW_FROM_ADDR"


def write_curve(folder, spins, balances, currency):
    """The balance curve, one row per point: spins judged so far, balance before the bet."""
    rows = [(spin, cents(balance), currency) for spin, balance in zip(spins, balances, strict=True)]
    return write_new(folder, "balance-curve", ".csv", spreadsheet.line(("spin", "balance", "currency"))
                     + spreadsheet.lines(rows))


def iso_date(text):
    """The record's date in the files' form; a text of another form is kept as it is."""
    try:
        return datetime.datetime.strptime(text, RECORD_DATE_FORMAT).strftime(DATE_FORMAT)
    except (TypeError, ValueError):
        return text


def records_file(folder):
    """The sessions file, or, when one of another layout is there already, the first
    numbered one of this host's layouts: a file of another layout is never written into
    or over."""
    for attempt in range(1, 10_000):
        path = folder / (RECORD_FILE if attempt == 1 else RECORD_FILE.replace(".csv", f"-{attempt}.csv"))
        try:
            found = spreadsheet.header_of(path)
        except FileNotFoundError:
            return path
        except spreadsheet.NotAFile:
            continue
        if not found or tuple(found) in LAYOUTS:
            return path
    raise FileExistsError(f"no free name for {RECORD_FILE} in {folder}")


def _marked(old_text):
    """A sessions file of the unmarked layout under the marked header: its rows marked as
    table play, their dates in the files' form."""
    return spreadsheet.rewritten(old_text, FILE_HEADER, lambda row: [iso_date(row[0]), *row[1:], TABLE_PLAY],
                                 len(UNMARKED_HEADER))


def append_record(folder, record, currency, play=TABLE_PLAY):
    """One session's record as a row of the sessions file, which gets its header when new
    (and the play column, when it is of the older layout).  Returns the file and the
    record's row there (1 for the first)."""
    if len(record) != len(RECORD_HEADER):
        raise ValueError(f"a session record has {len(RECORD_HEADER)} fields, not {len(record)}: {record!r}")
    folder.mkdir(parents=True, exist_ok=True)
    path = records_file(folder)
    row = [cents(value) if name in MONEY_FIELDS else value for name, value in zip(RECORD_HEADER, record, strict=True)]
    row[0] = iso_date(row[0])
    count = spreadsheet.append(path, FILE_HEADER, [row + [currency, play]], older={UNMARKED_HEADER: _marked})
    return path, count


def read_records(folder):
    """The sessions file as a list of dicts keyed by FILE_HEADER, each row checked: its
    amounts, outcome, date (as DATE_FORMAT) and play (table play where the file has no
    such column).  A row that is not a record is a BadRecord naming the file and line."""
    path = folder / RECORD_FILE
    found = []
    for line, header, row in cells.rows(path, LAYOUTS):
        if len(row) != len(header):
            cells.refuse(path, line, f"{len(row)} cells where a record has {len(header)} (is the row cut short?)")
        fields = dict(zip(header, row, strict=True))
        fields["date"] = cells.date(path, line, "the date", fields["date"], DATE_FORMATS)
        cells.name(path, line, "the casino", fields["casino"])
        cells.choice(path, line, "the strategy", fields["strategy"], (STRATEGY_NAME,))
        for key in ("base_unit", "initial_balance", "goal"):
            cells.amount(path, line, key, fields[key], least=Decimal("0.01"))
        cells.amount(path, line, "balance", fields["balance"])
        cells.choice(path, line, "the outcome", fields["outcome"], OUTCOMES)
        cells.name(path, line, "the currency", fields["currency"])
        # A file of the layout before sessions were marked holds table play only.
        fields["play"] = cells.choice(path, line, "the play", fields.get("play", TABLE_PLAY), PLAYS)
        fields["line"] = line
        found.append(fields)
    return found


def build_report(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal, total_time,
                 strategy_name, from_addr):
    message = EmailMessage()
    message["Subject"] = f"{strategy_name} at {casino} ({table}): {result}, balance {money_text(balance, currency)}"
    message["From"] = from_addr
    if to_addr:
        message["To"] = to_addr
    message["Date"] = formatdate(localtime=True)
    message["Message-ID"] = make_msgid(domain=from_addr.rpartition("@")[2] or "localhost")
    profit = money(balance) - money(initial_balance)
    rows = [
        ("Casino", casino),
        ("Table", table),
        ("Outcome", result),
        ("Currency", currency),
        ("Base unit", money_text(base_unit, currency)),
        ("Starting balance", money_text(initial_balance, currency)),
        ("Final balance", money_text(balance, currency)),
        ("Profit", money_text(profit, currency)),
        ("Goal", money_text(goal, currency)),
        ("Duration", total_time),
    ]
    width = max(len(label) for label, _ in rows) + 1
    lines = [f"{strategy_name} session report", ""] + [f"{label + ':':<{width}} {value}" for label, value in rows]
    message.set_content("\n".join(lines) + "\n")
    return message


def deliver(message, outbox, environ=os.environ):
    """Send the report by SMTP when a server is configured, else (or when it names no
    recipient) file it in the outbox as a .eml file.  Returns where it went and, when a
    server was named but could not take it, why (the report is then filed, not lost)."""
    host = environ.get(SMTP_HOST)
    if host and message["To"]:
        try:
            port = int(environ.get(SMTP_PORT) or smtplib.SMTP_PORT)
            _send(message, host, port, environ)
        except (OSError, ValueError, smtplib.SMTPException) as refused:
            return file_message(message, outbox), f"SMTP server {host}: {refused}"
        return f"SMTP server {host}:{port}, to {message['To']}", None
    return file_message(message, outbox), None


def _send(message, host, port, environ):
    with smtplib.SMTP(host, port, timeout=30) as server:
        server.ehlo()
        if server.has_extn("starttls"):
            server.starttls()
            server.ehlo()
        user = environ.get(SMTP_USER)
        if user:
            server.login(user, environ.get(SMTP_PASSWORD, ""))
        server.send_message(message)


def file_message(message, outbox):
    return write_new(outbox, "report", ".eml", message.as_bytes())
