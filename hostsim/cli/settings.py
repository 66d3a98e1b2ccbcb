"""Session settings as the host passes them: plain Python numbers of the user's own type,
checked as a person types them, and against each other, before anything is played or written.

One check per setting, shared by every command: amounts (more than 0, not below a cent, a
word when floats cannot hold their cents), the balance against the loss allowance, counts,
addresses, folders and the mail server's settings.  A check that fails raises BadSetting
(or argparse's ArgumentTypeError while the command line is read): one line and exit 2."""

import argparse
import contextlib
import math
import os
import re
import tempfile
import unicodedata
import warnings
from pathlib import Path

from .. import rules
from ..errors import BadSetting
from ..exact import chain
from ..formatting import amount_number, money_text
from ..host import records
from ..host.wheel_record import Record
from ..session_settings import Settings

DEFAULT_CURRENCY = "EUR"
CENT = 0.01
# From here on a float's steps are wider than a cent (2**46 * 2**-52 = 1/64), and the
# module's cent rounding hands such amounts back unchanged: cents are no longer all there.
PRECISE_UP_TO = 2**46
# The module's parameters by the options that set them, for its refusals.
OPTIONS = {"base_unit": "--base-unit", "initial_balance": "--balance", "goal": "--goal", "max_loss": "--max-loss"}


class PrecisionWarning(UserWarning):
    """An amount accepted, but beyond what the interpreter's floats hold to a cent."""


def amount(text):
    """'100' stays the int 100, '2.5' becomes the float 2.5, as a host form would pass them."""
    try:
        value = int(text)
    except ValueError:
        try:
            value = float(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not an amount") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"{text!r} is not an amount")
    return value


def positive_amount(text):
    """An amount above 0 and not below a cent: what a session can be played with."""
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"{text!r} is not more than 0")
    if value < CENT:
        raise argparse.ArgumentTypeError(f"{text!r} is less than a cent (0.01), which no amount of a session may be")
    return value


def precision_warning(option, value):
    """The one-line warning of an amount past what floats hold to a cent, or None."""
    if abs(value) < PRECISE_UP_TO:
        return None
    return f"{option} {value}: {_PAST_CENTS}"


_PAST_CENTS = (f"from {amount_number(PRECISE_UP_TO)} on a float cannot hold every cent; the interpreter's "
               "float arithmetic rounds the stakes and balances of such amounts to the nearest float it holds, so "
               "cents may be lost or gained")


def goal_balance_warning(balance, goal):
    """The warning of a session whose balance grows past float cents on its way to the goal
    (balance and goal each within them), or None."""
    if abs(balance) >= PRECISE_UP_TO or abs(goal) >= PRECISE_UP_TO or balance + goal < PRECISE_UP_TO:
        return None
    return (f"--balance {balance} with --goal {goal}: a session that reaches its goal holds "
            f"{amount_number(balance + goal)}, and {_PAST_CENTS}")


def warn_precision(args, options=("base_unit", "balance", "goal", "max_loss")):
    for name in options:
        value = getattr(args, name, None)
        if isinstance(value, int | float):
            said = precision_warning(f"--{name.replace('_', '-')}", value)
            if said:
                warnings.warn(said, PrecisionWarning, stacklevel=2)
    balance, goal = getattr(args, "balance", None), getattr(args, "goal", None)
    if "balance" in options and "goal" in options and balance is not None and goal is not None:
        said = goal_balance_warning(balance, goal)
        if said:
            warnings.warn(said, PrecisionWarning, stacklevel=2)


def whole_number(text):
    """The int a whole-number option names, or the option's one-line error."""
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None


def seed(text):
    value = whole_number(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text!r} is below 0: a seed is a whole number from 0")
    return value


def count(text):
    """A whole number from 0."""
    value = whole_number(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text!r} is below 0: a count is a whole number from 0")
    return value


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of seconds") from None
    if not (math.isfinite(value) and value >= 0):
        raise argparse.ArgumentTypeError(f"{text!r} is not a length of time (0 or more seconds)")
    return value


# A mailbox as a person types it: local part, one @, a domain; no spaces, brackets or
# separators, which would make a header of something else.
_ADDRESS = re.compile(r"[^@\s<>(),;:\"\[\]]+@[^@\s<>(),;:\"\[\]]+")


def address_problem(text):
    if not _ADDRESS.fullmatch(text):
        return f"{text!r} is not an e-mail address (name@example.com)"
    return None


def address(text):
    why = address_problem(text)
    if why:
        raise argparse.ArgumentTypeError(why)
    return text


def text_problem(text):
    """Why a name (a currency, a casino, a table) cannot go into a file or a mail header,
    or None: it is empty, or holds a control character (a line feed would end a header and
    begin another), or bytes that are no text."""
    if not text.strip():
        return f"{text!r} is empty"
    for character in text:
        category = unicodedata.category(character)
        if category == "Cs":
            return f"{text!r} holds bytes that are not text"
        if category in ("Cc", "Zl", "Zp"):
            return f"{text!r} holds the control character {character!r}"
    return None


def currency(text):
    why = text_problem(text)
    if why:
        raise argparse.ArgumentTypeError(f"{why}: a currency is a name such as EUR")
    return text


def folder(text):
    """A folder name; the empty one is refused rather than taken as the current folder."""
    if not text.strip():
        raise argparse.ArgumentTypeError(f"{text!r} names no folder (use . for the current one)")
    return text


def writable_folder(path, option):
    """The folder, made if need be, once a file could be written in it."""
    if not str(path).strip():
        raise BadSetting(f"{option} {path!r}: names no folder (use . for the current one)")
    found = Path(path)
    try:
        found.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryFile(dir=found):
            pass
    except OSError as refused:
        reason = refused.strerror or str(refused)
        raise BadSetting(f"{option} {path}: cannot write there ({reason})") from None
    return found


def check_mail_settings(environ=os.environ):
    """The mail server's settings, read from the environment when the report is sent,
    checked before play: a session is not played to find them wrong at its end."""
    port = environ.get(records.SMTP_PORT)
    if port:
        try:
            number = int(port)
        except ValueError:
            number = 0
        if not 0 < number < 65536:
            raise BadSetting(f"{records.SMTP_PORT}={port!r}: not a port number (1 to 65535)")
    host = environ.get(records.SMTP_HOST)
    if host is not None and host != host.strip():
        raise BadSetting(f"{records.SMTP_HOST}={host!r}: a host name has no spaces around it")
    sender = environ.get(records.FROM_ADDR)
    if sender:
        why = address_problem(sender)
        if why:
            raise BadSetting(f"{records.FROM_ADDR}: {why}")


# Said beside every amount option: what it takes, and its default in the currency.
AMOUNT_RANGE = "an amount of at least 0.01"


def _default_amount(value):
    return f"default {value} {DEFAULT_CURRENCY}"


def add_session_arguments(parser, base_unit=True, seeded=True):
    if base_unit:
        parser.add_argument("--base-unit", type=positive_amount, default=1, metavar="AMOUNT",
                            help=f"stake per double street, {AMOUNT_RANGE} ({_default_amount(1)})")
    parser.add_argument("--balance", type=positive_amount, default=100, metavar="AMOUNT",
                        help=f"starting balance, {AMOUNT_RANGE} ({_default_amount(100)})")
    parser.add_argument("--goal", type=positive_amount, default=10, metavar="AMOUNT",
                        help=f"profit at which a session stops, {AMOUNT_RANGE} ({_default_amount(10)})")
    parser.add_argument("--max-loss", type=positive_amount, default=50, metavar="AMOUNT",
                        help=f"loss a session may not exceed, {AMOUNT_RANGE} and at most the balance "
                             f"({_default_amount(50)})")
    if seeded:  # not where the figures are exact: nothing there is drawn
        parser.add_argument("--seed", type=seed, default=None, metavar="N",
                            help="seed of the spin source, a whole number from 0, for a reproducible run "
                                 "(default: a fresh one each run)")


def add_table_arguments(parser):
    """The table a command plays or plans for; returns the group for more table options."""
    table = parser.add_argument_group("table")
    table.add_argument("--casino", default="Demo", help="casino, as the table catalogue names it (default Demo)")
    table.add_argument("--table", help="table of that casino (default: its first, 'Roulette 1' for Demo)")
    table.add_argument("--currency", type=currency, default=DEFAULT_CURRENCY,
                       help=f"the table's currency, that of every amount and default (default {DEFAULT_CURRENCY})")
    return table


def add_currency_argument(parser):
    parser.add_argument("--currency", type=currency, default=DEFAULT_CURRENCY,
                        help=f"currency of every amount and default (default {DEFAULT_CURRENCY})")


def add_progress_argument(parser):
    parser.add_argument("--progress", action="store_true",
                        help="show progress on stderr also when it is not a terminal")


def add_data_dir_argument(parser, what):
    parser.add_argument("--data-dir", type=folder, default="data", help=f"folder for {what} (default data)")


def add_report_argument(parser):
    parser.add_argument("--report", metavar="FILE.html",
                        help="also write the figures as one HTML page, in a folder that exists; a file there is "
                             "replaced only when it is a report of this tool")
    parser.add_argument("--force", action="store_true",
                        help="let --report replace a file that is not a report of this tool (a link there is "
                             "replaced, never what it names; an input of the run never)")


# Every report carries this mark, and is known by it when a later one is to replace it.
REPORT_MARK = b'<meta name="generator" content="Brimlow stand-in host">'
# Reports written before they carried the mark end with this footer.
REPORT_FOOTER = b"<footer>Written by the Brimlow stand-in host on "


def is_report(path):
    """Whether the regular file at `path` is a report page of this tool."""
    try:
        with open(path, "rb") as page:
            head = page.read(2048)
            page.seek(max(0, os.fstat(page.fileno()).st_size - 512))
            tail = page.read()
    except OSError:
        return False
    return REPORT_MARK in head or REPORT_FOOTER in tail


def _same_file(path, inputs):
    """The input of `inputs` that `path` is, or resolves to, or None."""
    for given in inputs:
        if given is None:
            continue
        try:
            if os.path.samefile(path, given):
                return given
        except OSError:
            if os.path.realpath(path) == os.path.realpath(given):
                return given
    return None


def report_page(path, option="--report", inputs=(), force=False):
    """The report's path, or None when none is asked for, checked before any work: an
    .html file in a folder that exists and can be written to; not an input of the run
    (`inputs`), by any name or link; and where a file is there already, one of this tool's
    reports, unless `force` (even then a link is replaced, not what it names)."""
    if path is None:
        return None
    if not path.strip():
        raise BadSetting(f"{option} {path!r}: names no file")
    target = Path(path)
    if target.suffix.lower() not in (".html", ".htm"):
        raise BadSetting(f"{option} {path}: the report is an HTML page; name it FILE.html")
    folder_of = target.parent if str(target.parent) else Path(".")
    if folder_of.exists() and not folder_of.is_dir():
        raise BadSetting(f"{option} {path}: {folder_of} is not a folder")
    if not folder_of.is_dir():
        raise BadSetting(f"{option} {path}: there is no folder {folder_of}; make it first, or name one that is there")
    if target.is_dir():
        raise BadSetting(f"{option} {path}: is a folder; name a file FILE.html")
    writable_folder(folder_of, option)
    if not os.path.lexists(target):
        return target
    source = _same_file(target, inputs)
    if source is not None:
        raise BadSetting(f"{option} {path}: is {source}, an input of this run; name another file for the report")
    if target.is_symlink():
        if not force:
            raise BadSetting(f"{option} {path}: is a link to {os.readlink(target)}; name another file, or give --force "
                             "to replace the link (what it names is left alone)")
        return target
    if not target.is_file():
        raise BadSetting(f"{option} {path}: is not a file; name a file FILE.html")
    if not force and not is_report(target):
        raise BadSetting(f"{option} {path}: is a file that is not a report of this tool; name another file, or give "
                         "--force to replace it")
    return target


def add_spins_argument(parser, most_sessions=None):
    said = f"; the estimate plays at most {most_sessions} sessions on it" if most_sessions else ""
    parser.add_argument("--spins", metavar="FILE",
                        help="play the spins recorded in FILE, in order: numbers 0 to 36, one or more a line, or a "
                             "CSV file with a 'number' column such as the live session's spin log; read as play "
                             f"goes, only as far as it needs{said}")


def recorded_spins(path):
    """The record named by --spins, or None when it is not given: a regular file that can
    be read, with a spin at least, checked before any work (hostsim.host.wheel_record)."""
    return None if path is None else Record(path)


def allowance_problem(balance, max_loss, currency, option="--max-loss"):
    """Why the balance cannot cover the loss allowance, or None: the same words for every
    command."""
    if max_loss <= balance:
        return None
    return (f"{option} {max_loss}: a loss allowance of {money_text(max_loss, currency)} is more than the balance of "
            f"{money_text(balance, currency)} can cover; use {option} {balance} or less")


def bankroll_problem(bankroll, max_loss, currency):
    """Why a bankroll cannot stake one session, or None."""
    if max_loss <= bankroll:
        return None
    return (f"--bankroll {bankroll}: a bankroll of {money_text(bankroll, currency)} does not cover the loss allowance "
            f"of {money_text(max_loss, currency)}, so no session can be played; use --bankroll {max_loss} or more")


def check_session(args):
    """The session's Settings, checked against each other: the balance must cover the
    loss allowance, and the module's own refusals come before anything is played; None
    for a command without a base unit (its allowance checked all the same).  A first
    stake beyond the allowance is played as the module plays it (the session ends at
    once), with a word.  The commands warn of amounts past a float's cents
    (`warn_precision`) once every check has passed, so that a refusal stays one line."""
    why = allowance_problem(args.balance, args.max_loss, args.currency)
    if why:
        raise BadSetting(why)
    if getattr(args, "base_unit", None) is None:
        return None
    settings = session_settings(args)
    check_module_refusal(settings)
    return settings


def session_settings(args):
    """The session's four settings as the command line gives them, unchecked (`live
    --force` plays them so)."""
    return Settings(args.base_unit, args.balance, args.goal, args.max_loss)


def check_module_refusal(settings):
    """What the module refuses, refused here in its own words before any work."""
    with module_refusals():
        chain.refuse(settings)


@contextlib.contextmanager
def module_refusals():
    """A ValueError of the module on settings as the tool's one line: exit 2, the option
    that sets the amount named."""
    try:
        yield
    except ValueError as refused:
        said = str(refused)
        option = next((option for name, option in OPTIONS.items() if said.startswith(name + " ")), None)
        raise BadSetting(f"{option}: {said}" if option else said) from refused


def first_stake_note(base_unit, max_loss, currency):
    """A word when a simulated session's first stake, the base unit itself, is beyond the
    allowance: every session then ends before its first spin."""
    if rules.first_stake(rules.SIMULATED, base_unit) <= max_loss:
        return None
    return (f"--base-unit {base_unit}: the first simulated stake, {money_text(base_unit, currency)}, is more than the "
            f"loss allowance of {money_text(max_loss, currency)}: every session ends before its first spin")


def show_seed(value):
    return "random" if value is None else str(value)
