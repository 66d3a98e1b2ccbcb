"""`live`: play one whole session of the strategy on a simulated table and watch it."""

import contextlib
import sys
import time

from ..settings import add_session_arguments, add_table_arguments
from ..catalogue import CATALOGUE_FILE
from ..money import money
from ..wheel import colour

STRATEGY_NAME = "Brimlow"
# Seconds a round of the simulated table takes on the virtual clock (betting time and spin).
VIRTUAL_ROUND_SECONDS = 30


def add_arguments(parser):
    add_session_arguments(parser)
    table = add_table_arguments(parser)
    table.add_argument("--placement", choices=("chips", "doubling"),
                       help="how the table lays out six-line stakes (default: the catalogue's)")
    table.add_argument("--light", type=int, metavar="N", help="the table holds play up for N lightning questions")
    table.add_argument("--round-seconds", type=float,
                       help=f"length of a round (default {VIRTUAL_ROUND_SECONDS} on the virtual clock, 0 in real time)")
    table.add_argument("--catalogue", help="table catalogue file (default: the one shipped with hostsim)")
    session = parser.add_argument_group("session")
    session.add_argument("--to", default="player@example.com", help="recipient of the session report")
    session.add_argument("--page-version", default="1", help="page version handed through to the table")
    session.add_argument("--no-graph", action="store_true", help="play without the live statistics window")
    session.add_argument("--real-time", action="store_true", help="let the session's pauses take real time")
    session.add_argument("--data-dir", default="data", help="folder for the curve, records and picture (default data)")
    session.add_argument("--outbox", help="folder for report e-mails when no SMTP server is set (default DATA_DIR/outbox)")


class SpinLines:
    """Prints a line for each spin the strategy judges, from what the table saw of it.

    The step is the strategy's: losses in a row since its progression last started again,
    which it does after a win and after step 6."""

    def __init__(self, out=sys.stdout):
        self.out = out
        self.spins = 0
        self.losses = 0

    def __call__(self, judged):
        self.spins += 1
        won = judged.returned > 0
        step = self.losses
        self.losses = 0 if won or step == 6 else step + 1
        spots = "six-lines" if all(name.startswith("six-line") for name in judged.stakes) else "/".join(judged.stakes)
        result = f"won {judged.returned}" if won else "lost"
        print(
            f"spin {self.spins:4d}  step {step}  stake {judged.staked:>8} on {spots or 'nothing':<9}"
            f"  number {judged.number:2d} {colour(judged.number):<5}  {result:<12}  balance {judged.balance}",
            file=self.out,
        )


def run(args):
    from .. import install_host_modules, kestrano, vostrel
    from ..clock import VirtualClock, virtual_time

    install_host_modules()
    import Brimlow

    clock = None if args.real_time else VirtualClock()
    round_seconds = args.round_seconds if args.round_seconds is not None else (0 if args.real_time else VIRTUAL_ROUND_SECONDS)
    kestrano.reset()
    kestrano.configure(data_dir=args.data_dir, outbox=args.outbox, catalogue=args.catalogue or CATALOGUE_FILE,
                       clock=clock or time, round_seconds=round_seconds)
    vostrel.settings.picture_dir = args.data_dir
    vostrel.last_picture = None
    overrides = {key: value for key, value in (("placement", args.placement), ("light_questions", args.light)) if value is not None}
    table = kestrano.open_table(args.casino, args.table, args.currency, balance=args.balance, seed=args.seed, **overrides)
    table.judge_listeners.append(SpinLines())

    print(
        f"Table: {args.casino} / {args.table} in {args.currency}, chips {', '.join(map(str, table.config.chips))}, "
        f"colour maximum {table.config.limits.even_money}, six-line stakes laid out by {table.config.placement}"
    )
    print(
        f"Session: base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, loss allowance {args.max_loss}, "
        f"seed {args.seed if args.seed is not None else 'random'}, {'real' if args.real_time else 'virtual'} time"
    )
    with virtual_time(Brimlow, clock) if clock else contextlib.nullcontext():
        Brimlow.Brimlow_Strategy(args.casino, args.table, args.currency, args.base_unit, args.balance, args.goal,
                                 args.max_loss, 1, args.to, args.page_version, not args.no_graph)

    record = kestrano.last_record
    print(f"Outcome: {record[7]} after {len(table.rounds)} spins, {record[8]}"
          f"{' on the virtual clock' if clock else ''}")
    print(f"Record: {', '.join(map(str, record))}")
    print(f"Curve: {kestrano.last_files['curve']}")
    print(f"Records: {kestrano.last_files['record']}")
    print(f"Picture: {vostrel.last_picture if vostrel.last_picture else 'none (no live statistics window)'}")
    print(f"Report: {kestrano.last_files['report']}")
    booked = kestrano.last_curve[1][-1]
    agree = money(booked) == table.balance and not table.on_table
    left = f"; chips left on the table: {', '.join(f'{a} on {s.name}' for s, a in table.on_table.items())}" if table.on_table else ""
    print(f"Books: the strategy's balance {booked} and the table's {table.balance} "
          f"{'agree' if agree else 'DIFFER'}{left}")
    if table.refusals:
        print(f"The table refused {len(table.refusals)} click(s); the first: {table.refusals[0]}")
    return 0 if agree else 1
