"""`live`: play one whole session of the strategy on a simulated table and watch it.

Before play the settings are checked against the table, as a real host would: a balance
that covers the loss allowance, and stakes at every step the table's chips can lay out
exactly and its limits allow.  `--force` plays settings that fail the table check anyway,
for those who want to watch the books differ."""

import contextlib
import io
import json
import sys
import time
import warnings

from ... import install_host_modules, rules
from ...errors import BadSetting, RunFailed
from ...formatting import chips_text, count_text, fields_text, money_text
from ...host import kestrano, records, spin_log, vostrel, wheel_record
from ...host.catalogue import CATALOGUE_FILE
from ...host.clock import VirtualClock, virtual_time
from ...host.records import MONEY_FIELDS, RECORD_HEADER
from ...host.wheel import colour
from ...host.wheel_record import Replay
from ...money import money, plain
from .. import table_check
from ..settings import (
    add_data_dir_argument,
    add_session_arguments,
    add_spins_argument,
    add_table_arguments,
    address,
    check_mail_settings,
    check_session,
    count,
    folder,
    module_refusals,
    recorded_spins,
    seconds,
    session_settings,
    show_seed,
    warn_precision,
)
from .common import chosen_table, writable_folder

# Seconds a round of the simulated table takes on the virtual clock (betting time and spin).
VIRTUAL_ROUND_SECONDS = 30


EXAMPLES = ('--casino Demo --table "Roulette 1" --base-unit 0.5 --seed 7 --no-graph',)  # shown under --help

def add_arguments(parser):
    add_session_arguments(parser)
    table = add_table_arguments(parser)
    table.add_argument("--placement", choices=("chips", "doubling"),
                       help="how the table lays out double-street stakes (default: the catalogue's)")
    table.add_argument("--light", type=count, metavar="N", help="the table holds play up for N lightning questions")
    table.add_argument("--round-seconds", type=seconds,
                       help=f"length of a round (default {VIRTUAL_ROUND_SECONDS} on the virtual clock, 0 in real time)")
    table.add_argument("--catalogue", help="table catalogue file (default: the one shipped with hostsim)")
    session = parser.add_argument_group("session")
    session.add_argument("--to", type=address, default="player@example.com", help="recipient of the session report")
    session.add_argument("--page-version", default="1", help="page version handed through to the table")
    session.add_argument("--no-graph", action="store_true", help="play without the live statistics window")
    session.add_argument("--real-time", action="store_true", help="let the session's pauses take real time")
    add_data_dir_argument(session, "the curve, records and picture")
    session.add_argument("--outbox", type=folder,
                         help="folder for report e-mails when no SMTP server is set (default DATA_DIR/outbox)")
    session.add_argument("--quiet", action="store_true", help="print the summary only, not every spin")
    session.add_argument("--force", action="store_true",
                         help="play settings that fail the checks before play (the books may differ)")
    session.add_argument("--json", action="store_true",
                         help="print the outcome as JSON instead of lines (the spins are not printed)")
    add_spins_argument(session)


class SpinLines:
    """Follows each spin the strategy judges, from what the table saw of it, and prints a
    line for it unless quiet.

    The step is the strategy's: losses in a row since its progression last started again,
    which it does after a win and after the last step."""

    def __init__(self, currency, out=None, quiet=False):
        self.currency = currency
        self.out = out
        self.quiet = quiet
        self.spins = 0
        self.losses = 0  # the step of the next stake

    def __call__(self, judged):
        self.spins += 1
        won = judged.returned > 0
        step = self.losses
        self.losses = rules.next_step(step, won)
        if self.quiet:
            return
        # The strategy's words: five double streets (the table's six-lines) or a colour.
        spots = ("double streets" if all(name.startswith("six-line") for name in judged.stakes)
                 else "/".join(judged.stakes))
        # The net result of the spin, as the balance moves by it.
        net = money(judged.returned) - money(judged.staked)
        result = (f"won {money_text(net, self.currency)}" if net > 0 else
                  f"lost {money_text(-net, self.currency)}" if net < 0 else "even")
        print(
            f"spin {self.spins:4d}  step {step}  stake {money_text(judged.staked, self.currency):>12} on "
            f"{spots or 'nothing':<14}  number {judged.number:2d} {colour(judged.number):<5}  {result:<16}  "
            f"balance {money_text(judged.balance, self.currency)}",
            file=self.out or sys.stdout,
        )


def stop_rule(args, table, step):
    """Which of the strategy's stop rules ended the session, from the table's books."""
    currency = args.currency
    balance = table.balance
    stake = table_check.next_stake(args.base_unit, step)
    if balance >= money(args.balance) + money(args.goal):
        return "goal reached"
    if balance < money(args.balance) - money(args.max_loss) + money(stake):
        return f"the next stake, {money_text(stake, currency)}, would go beyond the loss allowance"
    if money(stake) > table.config.limits.even_money:
        return (f"table limit: the next stake, {money_text(stake, currency)}, is above the colour maximum "
                f"{money_text(table.config.limits.even_money, currency)}")
    return "no more bets"


def check_table(args, table):
    why = table_check.problem(args.base_unit, args.goal, args.max_loss, table.config, args.currency)
    if why is None or args.force:
        return why
    nearby = table_check.nearby_units(args.base_unit, args.goal, args.max_loss, table.config, args.currency)
    works = f"; base units this table can play nearby: {' and '.join(map(str, nearby))}" if nearby else ""
    raise BadSetting(f"--base-unit {args.base_unit}: {why}{works} (--force plays it anyway)")


def check_first_stake(args):
    """The live session's first stake, five double streets of the base unit, within the
    allowance: else it ends before its first spin."""
    first = table_check.next_stake(args.base_unit, 0)
    if first > args.max_loss:
        raise BadSetting(
            f"--base-unit {args.base_unit}: the first stake, {money_text(first, args.currency)} on five double "
            f"streets, is more than the loss allowance of {money_text(args.max_loss, args.currency)}; use --base-unit "
            f"{_largest_fitting_unit(args.max_loss)} or less, or a larger --max-loss (--force plays it anyway)"
        )


def _largest_fitting_unit(max_loss):
    return plain((money(max_loss) / rules.FRESH_UNITS).quantize(money("0.01"), rounding="ROUND_FLOOR"))


def check_records_folder(data_dir):
    """The records and the spin log the session will add to, readable and of this host's
    layout: found out before play, not after the session."""
    try:
        path = records.records_file(data_dir)
    except OSError as refused:
        raise BadSetting(f"--data-dir {data_dir}: the records there cannot be read ({refused.strerror or refused})") \
            from None
    why = spin_log.check_layout(path)
    if why:
        raise BadSetting(f"--data-dir {data_dir}: {why}")


def run(args):
    if args.force:
        settings = session_settings(args)
    else:
        settings = check_session(args)
        check_first_stake(args)
    args.table = chosen_table(args.casino, args.table, args.catalogue)
    check_mail_settings()
    record = recorded_spins(args.spins)
    install_host_modules()
    import Brimlow

    quiet = io.StringIO() if args.quiet or args.json else None
    clock = None if args.real_time else VirtualClock()
    round_seconds = args.round_seconds
    if round_seconds is None:
        round_seconds = 0 if args.real_time else VIRTUAL_ROUND_SECONDS
    kestrano.reset()
    kestrano.configure(catalogue=args.catalogue or CATALOGUE_FILE, clock=clock or time, round_seconds=round_seconds,
                       out=quiet)
    chosen = (("placement", args.placement), ("light_questions", args.light))
    overrides = {key: value for key, value in chosen if value is not None}
    table = kestrano.open_table(args.casino, args.table, args.currency, balance=args.balance, seed=args.seed,
                                **overrides)
    forced = check_table(args, table)
    if record is not None:  # the board shows drawn numbers; the play is the record's
        table.wheel = wheel_record.Replay(record.numbers(), args.spins)
    # The folders last: a session refused leaves nothing behind.
    outbox = writable_folder(args.outbox, "--outbox") if args.outbox else None
    data_dir = writable_folder(args.data_dir, "--data-dir")
    check_records_folder(data_dir)
    warn_precision(args)
    limit = table_check.limit_note(args.base_unit, args.goal, args.max_loss, table.config, args.currency)
    if limit:
        warnings.warn(f"--base-unit {args.base_unit}: {limit}", stacklevel=1)
    kestrano.configure(data_dir=data_dir, outbox=outbox, play=records.TABLE_PLAY if record is None else records.REPLAY)
    vostrel.settings.picture_dir = data_dir
    vostrel.settings.goal_line = money(args.balance) + money(args.goal)
    vostrel.settings.floor_line = money(args.balance) - money(args.max_loss)
    vostrel.settings.currency = args.currency
    vostrel.last_picture = None
    spins = SpinLines(args.currency, quiet=args.quiet or args.json)
    table.judge_listeners.append(spins)
    logged = spin_log.SpinLog(clock or time)
    table.judge_listeners.append(logged)

    currency = args.currency
    out = sys.stderr if args.json else sys.stdout
    print(
        f"Table: {args.casino} / {args.table} in {currency}, chips {chips_text(table.config.chips, currency)}, "
        f"colour maximum {money_text(table.config.limits.even_money, currency)}, double-street stakes laid out by "
        f"{table.config.placement}",
        file=out,
    )
    print(
        f"Session: base unit {money_text(args.base_unit, currency)}, balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}, {'real' if args.real_time else 'virtual'} time",
        file=out,
    )
    if forced:
        print(f"Played on --force although {forced}", file=out)
    ending = Ending(args, settings, kestrano, vostrel, table, spins, clock, forced, logged)
    # The window blocks until closed: what the session left is told before that.
    vostrel.settings.before_show = ending.tell
    try:
        with contextlib.ExitStack() as stack:
            if clock:
                stack.enter_context(virtual_time(Brimlow, clock))
            if quiet:
                stack.enter_context(contextlib.redirect_stdout(quiet))
            stack.enter_context(module_refusals())
            Brimlow.Brimlow_Strategy(args.casino, args.table, currency, args.base_unit, args.balance, args.goal,
                                     args.max_loss, 1, args.to, args.page_version, not args.no_graph)
    except wheel_record.RecordEnded:
        raise RunFailed(f"--spins {args.spins}: the recorded spins ran out after {count_text(spins.spins, 'spin')}, "
                        "before the session ended; nothing was recorded") from None
    finally:
        vostrel.settings.before_show = None
    ending.tell()
    return ending.verdict()


class Ending:
    """The end of a live session, told once: as lines, or as one JSON document."""

    def __init__(self, args, settings, kestrano, vostrel, table, spins, clock, forced, logged):
        self.args, self.settings, self.kestrano, self.vostrel, self.table = args, settings, kestrano, vostrel, table
        self.spins, self.clock, self.forced, self.logged = spins, clock, forced, logged
        self.told = False
        # Told from within the session too (before the window blocks), where the strategy's
        # output may be redirected: the command's own stdout is the one of now.
        self.out = sys.stdout

    def books(self):
        booked = self.kestrano.last_curve[1][-1]
        return booked, money(booked) == self.table.balance and not self.table.on_table

    def tell(self):
        if self.told:
            return
        self.told = True
        if isinstance(self.table.wheel, Replay):
            self.table.wheel.close()  # play is over; the spin log may be the record itself
        if self.kestrano.last_record is not None:
            self.kestrano.last_files["spins"] = self.logged.write(
                self.kestrano.last_files["record"], self.kestrano.last_row, self.settings, self.args.currency,
                self.kestrano.settings.play)
        if self.args.json:
            print(json.dumps(self.document(), indent=2), file=self.out)
        else:
            for line in self.lines():
                print(line, file=self.out)
        self.out.flush()

    def document(self):
        args, kestrano, table = self.args, self.kestrano, self.table
        record = kestrano.last_record
        booked, agree = self.books()
        return {
            "table": {"casino": args.casino, "table": args.table, "currency": args.currency,
                      "placement": table.config.placement},
            "settings": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                         "max_loss": args.max_loss, "seed": args.seed, "real_time": bool(args.real_time)},
            "forced": self.forced,
            "outcome": record[7],
            "reached_goal": table.balance >= money(args.balance) + money(args.goal),
            "spins": len(table.rounds),
            "stop_rule": stop_rule(args, table, self.spins.losses),
            "duration_seconds": kestrano.last_seconds,
            "virtual_clock": self.clock is not None,
            "record": dict(zip(RECORD_HEADER, record, strict=True)),
            "files": {"curve": str(kestrano.last_files["curve"]), "records": str(kestrano.last_files["record"]),
                      "spins": str(kestrano.last_files["spins"]),
                      "picture": str(self.vostrel.last_picture) if self.vostrel.last_picture else None,
                      "report": str(kestrano.last_files["report"])},
            "books": {"strategy_balance": booked, "table_balance": float(table.balance), "agree": agree,
                      "left_on_table": {spot.name: float(amount) for spot, amount in table.on_table.items()}},
            "refusals": list(map(str, table.refusals)),
            "report_undelivered": kestrano.undelivered,
        }

    def lines(self):
        args, kestrano, vostrel, table = self.args, self.kestrano, self.vostrel, self.table
        currency = args.currency
        record = kestrano.last_record
        lines = [f"Outcome: {record[7]} after {count_text(len(table.rounds), 'spin')} "
                 f"({stop_rule(args, table, self.spins.losses)}), "
                 f"{record[8]}{' on the virtual clock' if self.clock else ''}"]
        shown = [money_text(value, currency) if name in MONEY_FIELDS else value
                 for name, value in zip(RECORD_HEADER, record, strict=True)]
        lines.append(f"Record: {fields_text(RECORD_HEADER, shown)}")
        lines.append(f"Curve: {kestrano.last_files['curve']}")
        lines.append(f"Records: {kestrano.last_files['record']}")
        lines.append(f"Spin log: {kestrano.last_files['spins']}")
        lines.append(f"Picture: {vostrel.last_picture if vostrel.last_picture else 'none (no live statistics window)'}")
        lines.append(f"Report: {kestrano.last_files['report']}")
        booked, agree = self.books()
        on_table = ", ".join(f"{money_text(amount, currency)} on {spot.name}"
                             for spot, amount in table.on_table.items())
        left = f"; chips left on the table: {on_table}" if on_table else ""
        lines.append(f"Books: the strategy's balance {money_text(booked, currency)} and the table's "
                     f"{money_text(table.balance, currency)} {'agree' if agree else 'DIFFER'}{left}")
        if table.refusals:
            lines.append(f"The table refused {count_text(len(table.refusals), 'click')}; the first: "
                         f"{table.refusals[0]}")
        return lines

    def verdict(self):
        kestrano = self.kestrano
        if kestrano.undelivered:
            raise RunFailed(f"the report could not be mailed ({kestrano.undelivered}); it is kept as "
                            f"{kestrano.last_files['report']}")
        if not self.books()[1]:
            raise RunFailed("the strategy's books and the table's differ" + (" (played on --force)" if self.args.force
                                                                             else ""))
        return 0
