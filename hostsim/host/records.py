"""What a session leaves behind: the balance curve and the session record as CSV files a
user can open in any spreadsheet, and the session report as an e-mail message."""

import csv
import datetime
import os
import smtplib
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

from ..formatting import cents, money_text
from ..money import money

RECORD_FILE = "sessions.csv"
RECORD_HEADER = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome", "duration")
# The amounts of a record, written with two decimals beside a column naming the currency.
MONEY_FIELDS = frozenset({"base_unit", "initial_balance", "goal", "balance"})
FILE_HEADER = RECORD_HEADER + ("currency",)

# The report goes out by SMTP only when a server is named; credentials, if the server wants
# them, come from the environment and nowhere else.
SMTP_HOST = "BRIMLOW_SMTP_HOST"
SMTP_PORT = "BRIMLOW_SMTP_PORT"
SMTP_USER = "BRIMLOW_SMTP_USER"
SMTP_PASSWORD = "BRIMLOW_SMTP_PASSWORD"
# The sender of the report, read by the strategy itself when it mails it.
FROM_ADDR = "BRIMLOW_FROM_ADDR"


def _new_file(folder, stem, suffix, binary=False):
    """A file of a name not used yet in `folder`, opened for writing: sessions that end in
    the same second each keep their own."""
    folder.mkdir(parents=True, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    for attempt in range(1, 10_000):
        path = folder / f"{stem}-{stamp}{'' if attempt == 1 else f'-{attempt}'}{suffix}"
        try:
            return path, (open(path, "xb") if binary else open(path, "x", newline="", encoding="utf-8"))
        except FileExistsError:
            continue
    raise FileExistsError(f"no free name for {stem}-{stamp}{suffix} in {folder}")


def write_curve(folder, spins, balances, currency):
    """The balance curve, one row per point: spins judged so far, balance before the bet."""
    path, file = _new_file(folder, "balance-curve", ".csv")
    with file:
        writer = csv.writer(file)
        writer.writerow(("spin", "balance", "currency"))
        writer.writerows((spin, cents(balance), currency) for spin, balance in zip(spins, balances, strict=True))
    return path


def _records_file(folder):
    """The sessions file, or, when one of another layout is there already, the first
    numbered one of this layout: an older file is never written into or over."""
    wanted = ",".join(FILE_HEADER)
    for attempt in range(1, 10_000):
        path = folder / (RECORD_FILE if attempt == 1 else RECORD_FILE.replace(".csv", f"-{attempt}.csv"))
        if not path.exists() or path.stat().st_size == 0:
            return path, True
        with open(path, newline="", encoding="utf-8") as file:
            if file.readline().rstrip("\r\n") == wanted:
                return path, False
    raise FileExistsError(f"no free name for {RECORD_FILE} in {folder}")


def append_record(folder, record, currency):
    """One session's record as a row of the sessions file, which gets its header when new."""
    if len(record) != len(RECORD_HEADER):
        raise ValueError(f"a session record has {len(RECORD_HEADER)} fields, not {len(record)}: {record!r}")
    folder.mkdir(parents=True, exist_ok=True)
    path, new = _records_file(folder)
    row = [cents(value) if name in MONEY_FIELDS else value for name, value in zip(RECORD_HEADER, record, strict=True)]
    with open(path, "a", newline="", encoding="utf-8") as file:
        writer = csv.writer(file)
        if new:
            writer.writerow(FILE_HEADER)
        writer.writerow(row + [currency])
    return path


def read_records(folder):
    """The sessions file as a list of dicts keyed by FILE_HEADER."""
    with open(folder / RECORD_FILE, newline="", encoding="utf-8") as file:
        return list(csv.DictReader(file))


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
    path, file = _new_file(outbox, "report", ".eml", binary=True)
    with file:
        file.write(message.as_bytes())
    return path
