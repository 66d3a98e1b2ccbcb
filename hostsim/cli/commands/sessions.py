"""`sessions`: a week (or a year) of play, exactly.  A player with a bankroll plays one
session after another with the same settings while the bankroll covers the loss
allowance: the net after N sessions (chance of being ahead, median, 5 % and 95 % points,
value at risk), the chance of ruin within N sessions and the expected sessions until ruin,
and with --target the smallest bankroll whose risk of ruin stays below P % (hostsim.exact.sessions).
The sessions are live ones by default, as at a table (--casino adds the table's colour
maximum); --rules simulated follows the module's simulated session instead.  The settings
are checked and printed first; each part of the work is shown as it begins."""

import argparse
import json
import warnings

from ... import rules
from ...errors import BadSetting
from ...exact import bankroll_sessions, sessions_cost
from ...files import write_picture
from ...formatting import count_text, money_text
from .. import which_rules
from ..figure_lines import sessions_lines
from ..progress import phases, wanted
from ..report import Page, chance_row, figure_rows, money_row, number_row
from ..report_pages import risk_rows
from ..sessions_picture import sessions_figure
from ..settings import (
    add_currency_argument,
    add_data_dir_argument,
    add_progress_argument,
    add_report_argument,
    add_session_arguments,
    bankroll_problem,
    check_session,
    first_stake_note,
    positive_amount,
    report_page,
    warn_precision,
    whole_number,
    writable_folder,
)
from .common import files_written, print_files, table_colour_limit

DEFAULT_SESSIONS = 7  # one a night for a week
MOST_SESSIONS = 100_000


def count(text):
    value = whole_number(text)
    if not 1 <= value <= MOST_SESSIONS:
        raise argparse.ArgumentTypeError(f"{text!r}: a number of sessions from 1 to {MOST_SESSIONS}")
    return value


def risk_percent(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a percentage") from None
    if not 0 < value < 100:
        raise argparse.ArgumentTypeError(f"a risk of ruin in percent above 0 and below 100, not {text}")
    return value


EXAMPLES = ("--bankroll 300 --sessions 30 --target 5",)  # shown under --help
RULES = {"live": rules.LIVE, "simulated": rules.SIMULATED}

def add_arguments(parser):
    add_session_arguments(parser, seeded=False)
    add_currency_argument(parser)
    parser.add_argument("--bankroll", type=positive_amount, metavar="AMOUNT",
                        help="the money the player brings to all the sessions (default: the balance)")
    parser.add_argument("--sessions", type=count, default=DEFAULT_SESSIONS, metavar="N",
                        help=f"sessions played one after another, 1 to {MOST_SESSIONS:,} and as many as answer "
                             f"within {sessions_cost.LIMIT_SECONDS:g} s for the settings, a refusal saying what to "
                             f"change (default {DEFAULT_SESSIONS})")
    parser.add_argument("--target", type=risk_percent, metavar="P",
                        help="a risk of ruin in percent, above 0 and below 100: also find the smallest bankroll whose "
                             "risk of ruin over the N sessions is below it (in `plan`, --target is a success chance "
                             "instead)")
    parser.add_argument("--rules", choices=list(RULES), default="live",
                        help="the live session's rules, as a player at a table plays (every progression starts with "
                             "five base units; the default), or the simulator's, as the module's estimate plays (its "
                             "first stake is the base unit itself)")
    parser.add_argument("--casino", help="with the live rules, also stop where the stake passes this casino's table "
                                         "limit (its colour maximum), as the live session does")
    parser.add_argument("--table", help="the casino's table for that limit (default: its first)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of lines")
    parser.add_argument("--picture", action="store_true",
                        help="draw the net after N sessions and ruin by session as a PNG in the data folder")
    add_data_dir_argument(parser, "the picture")
    add_report_argument(parser)
    add_progress_argument(parser)


def table_limit(args):
    """(colour maximum, 'casino / table') of the table named, or (None, None)."""
    if args.casino is not None and args.rules != "live":
        raise BadSetting("--casino: the simulator's rules know no table limit; use --rules live for a table's")
    return table_colour_limit(args)


def run(args):
    session = check_session(args)
    bankroll = args.balance if args.bankroll is None else args.bankroll
    why = bankroll_problem(bankroll, args.max_loss, args.currency)
    if why:
        raise BadSetting(why)
    limit, table = table_limit(args)
    page_path = report_page(args.report, force=args.force)
    folder = writable_folder(args.data_dir, "--data-dir") if args.picture else None
    play_as = RULES[args.rules]
    note = first_stake_note(args.base_unit, args.max_loss, args.currency) if play_as == rules.SIMULATED else None
    if note:
        warnings.warn(note, stacklevel=1)
    warn_precision(args, ("base_unit", "balance", "goal", "max_loss", "bankroll"))
    currency = args.currency
    settings = {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                "currency": currency, "bankroll": bankroll, "sessions": args.sessions}
    game = {"play_as": play_as, "limit": limit}
    try:
        # One session's exact figures first (a blink, under their own guard): they tell what
        # the rest will take, and settings beyond reach are refused before anything is said.
        guard = bankroll_sessions.checked(session, bankroll, args.sessions, args.target, **game)
    except ValueError as refused:
        raise BadSetting(str(refused)) from None
    if not args.json:
        # The settings first: the work that follows may take a while.
        print(f"Settings: base unit {money_text(args.base_unit, currency)}, balance "
              f"{money_text(args.balance, currency)}, goal {money_text(args.goal, currency)}, loss allowance "
              f"{money_text(args.max_loss, currency)}; {count_text(args.sessions, 'session')} from a bankroll of "
              f"{money_text(bankroll, currency)}", flush=True)
    with phases(wanted(args)) as shown:
        try:
            document, played = bankroll_sessions.setting_sessions(
                session, bankroll, args.sessions, args.target, progress=shown, guard=guard, **game)
        except ValueError as refused:
            raise BadSetting(str(refused)) from None
    document = {"settings": settings, "rules": which_rules.document(play_as, limit, table, currency), **document}
    if not args.json:
        print(document["rules"]["said"])
        for line in sessions_lines(document, currency):
            print(line)
    figure = sessions_figure(document, played, currency) if folder or page_path else None
    picture = None
    if folder:
        picture = write_picture(folder, "sessions", figure)
    document["files"] = files_written(picture, page_path)
    if page_path:
        write_page(page_path, document, figure, currency)
    if args.json:
        print(json.dumps(document, indent=2))
        return 0
    print_files(picture, page_path)
    return 0


def write_page(path, document, figure, currency):
    settings, one, many = document["settings"], document["one_session"], document["sessions"]
    n = many["count"]
    page = Page(f"Brimlow: {count_text(n, 'session')} from a bankroll of {money_text(many['bankroll'], currency)}")
    page.heading("Settings")
    page.table([money_row("Base unit", settings["base_unit"], currency, "settings.base_unit"),
                money_row("Balance of a session", settings["balance"], currency, "settings.balance"),
                money_row("Goal", settings["goal"], currency, "settings.goal"),
                money_row("Loss allowance", settings["max_loss"], currency, "settings.max_loss"),
                money_row("Bankroll", settings["bankroll"], currency, "settings.bankroll"),
                number_row("Sessions", n, "sessions", "settings.sessions")])
    page.heading("One session")
    rows = [chance_row("Success chance", one["chance"], "one_session.chance"),
            money_row("Expected profit", one["profit"], currency, "one_session.profit"),
            money_row("Expected total staked", one["staked"], currency, "one_session.staked")]
    if one["return_on_staked"] is not None:
        rows.append(chance_row("Return on the amount staked", one["return_on_staked"], "one_session.return_on_staked"))
    page.table(rows + figure_rows(document, risk_rows("one_session.risk"), currency))
    page.heading(f"After {count_text(n, 'session')}")
    until = many["expected_sessions_until_ruin"]
    rows = [chance_row("Chance of being ahead", many["ahead_chance"], "sessions.ahead_chance"),
            money_row("Expected net", many["expected_net"], currency, "sessions.expected_net"),
            money_row("Net, 5 % point", many["net_p5"], currency, "sessions.net_p5"),
            money_row("Net, median", many["net_median"], currency, "sessions.net_median"),
            money_row("Net, 95 % point", many["net_p95"], currency, "sessions.net_p95"),
            chance_row(f"Chance of ruin within {count_text(n, 'session')}", many["ruin"], "sessions.ruin"),
            number_row("Expected sessions played", many["expected_sessions_played"], "sessions",
                       "sessions.expected_sessions_played"),
            money_row("Expected total staked", many["expected_staked"], currency, "sessions.expected_staked")]
    rows.append(number_row("Expected sessions until ruin, playing on without a limit", until, "sessions",
                           "sessions.expected_sessions_until_ruin")
                if until is not None else ("Expected sessions until ruin", "none: a session does not lose on "
                                           "average, so ruin is not certain", "", None, None))
    page.table(rows + figure_rows(document, risk_rows("sessions.risk"), currency))
    page.paragraph("Ruin means the bankroll no longer covers the loss allowance of a session; the net of a "
                   "ruined bankroll stays where it was.  Value at risk is the loss that the given share of "
                   "outcomes do not exceed; the average loss of the worst 5 % (1 %) is that of the outcomes at "
                   "and beyond it.")
    page.paragraph(document["rules"]["said"])
    target = document.get("target")
    if target:
        page.heading("Bankroll for a target risk of ruin")
        page.table([chance_row("Target risk of ruin", target["chance"], "target.chance"),
                    money_row("Smallest bankroll below it", target["bankroll"], currency, "target.bankroll"),
                    chance_row("Its risk of ruin", target["ruin"], "target.ruin")])
    if figure is not None:
        page.heading("Pictures")
        page.picture(figure, f"net after {count_text(n, 'session')} and ruin by session")
    page.write(path)

