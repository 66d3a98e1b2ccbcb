"""`estimate`: the success chance of a set of settings, and one simulated session.

The exact figures of the same rules come first: chance, expected spins, profit and total
staked, the spread of spins and final balance, and flat even-money betting beside them
(hostsim.exact.plan).  Then the module's figure over its sessions, with its 95 %
interval, while progress shows on stderr (on a terminal, or with --progress) against the
exact expected number of spins."""

import json
import sys
import warnings

from ... import install_host_modules, rules
from ...exact import chain
from ...exact import plan as exact_plan
from ...formatting import fraction_of_percent, money_text, percent_text
from .. import replay, which_rules
from ..figure_lines import report_lines
from ..progress import spin_progress, wanted
from ..report_pages import estimate_page
from ..settings import (
    add_currency_argument,
    add_data_dir_argument,
    add_progress_argument,
    add_report_argument,
    add_session_arguments,
    add_spins_argument,
    check_session,
    first_stake_note,
    module_refusals,
    recorded_spins,
    report_page,
    session_settings,
    show_seed,
    warn_precision,
    writable_folder,
)
from ..spread_picture import draw_spread
from .common import files_written

SESSIONS = rules.SESSIONS_PER_ESTIMATE  # the module's estimate plays this many


EXAMPLES = ("--base-unit 0.5 --balance 200 --goal 20 --max-loss 100 --seed 7 --picture",)  # shown under --help

def add_arguments(parser):
    add_session_arguments(parser)
    add_currency_argument(parser)
    add_progress_argument(parser)
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of lines")
    parser.add_argument("--picture", action="store_true",
                        help="draw the exact spread of spins and final balance as a PNG in the data folder")
    add_data_dir_argument(parser, "the picture")
    add_spins_argument(parser, most_sessions=SESSIONS)
    add_report_argument(parser)


def run(args):
    check_session(args)
    record = recorded_spins(args.spins)
    page = report_page(args.report, inputs=(args.spins,), force=args.force)
    folder = writable_folder(args.data_dir, "--data-dir") if args.picture else None
    note = first_stake_note(args.base_unit, args.max_loss, args.currency)
    if note:
        warnings.warn(note, stacklevel=1)
    install_host_modules()
    import Brimlow
    import Odalis

    settings = session_settings(args)

    # The module's own refusals (a session that could never end, say) before anything is
    # shown: it refuses before a spin is drawn, and a session it plays costs a blink.
    with module_refusals():
        Brimlow.Brimlow_Simulator(*settings)
    warn_precision(args)
    if args.json or page or record is not None:
        return _print_json(args, settings, Brimlow, Odalis, folder, record, page)
    currency = args.currency
    print(
        f"Settings: base unit {money_text(args.base_unit, currency)}, balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}"
    )
    print(which_rules.line(rules.SIMULATED))
    kept = []
    report = exact_plan.setting_report(settings, kept=kept)
    for line in report_lines(report, currency):
        print(line)
    if args.picture:
        path = _picture(args, settings, folder, kept)
        print(f"Picture: {path or 'none (no exact spread of these settings)'}")
    Odalis.seed(args.seed)
    total = SESSIONS * report["exact"]["spins"] if "exact" in report else None
    with spin_progress(total, wanted(args), "estimate"), module_refusals():
        percentage = Brimlow.Brimlow_Percentage(*settings, "", False)
    print(f"Success chance over {SESSIONS} simulated sessions: {percent_text(percentage)}")
    low, high = chain.estimate_interval(percentage)
    print(f"  95 % confidence interval of that estimate: {percent_text(low)} to {percent_text(high)}")
    with module_refusals():
        outcome = Brimlow.Brimlow_Simulator(*settings)
    print(f"One more simulated session reached its goal: {outcome}")
    return 0


def estimate_dict(percentage, sessions=SESSIONS):
    """The module's estimate for JSON: chances as fractions from 0 to 1, as everywhere."""
    low, high = chain.estimate_interval(percentage, sessions)
    return {"chance": fraction_of_percent(percentage), "interval": [low / 100, high / 100], "sessions": sessions}


def _picture(args, settings, folder, kept):
    """The spread the figures come from, drawn in the data folder; None without one."""
    if not kept:
        return None

    if wanted(args):
        print("estimate: drawing the exact spread ...", file=sys.stderr, flush=True)
    return draw_spread(settings, folder, args.currency, kept[0])


def _print_json(args, settings, Brimlow, Odalis, folder, record=None, page=None):
    """The figures as JSON, or (with --report or --spins and without --json) as the lines
    and the page of the same document."""
    kept = []
    report = exact_plan.setting_report(settings, kept=kept)
    document = {
        "settings": {**settings._asdict(), "currency": args.currency, "seed": args.seed},
        "rules": which_rules.document(rules.SIMULATED),
    }
    if record is not None:
        with module_refusals():
            document["replay"] = replay.sessions(Brimlow, Odalis, record, settings)
        document.update(report)
    else:
        Odalis.seed(args.seed)
        total = SESSIONS * report["exact"]["spins"] if "exact" in report and not args.json else None
        with spin_progress(total, wanted(args) and not args.json, "estimate"), module_refusals():
            percentage = Brimlow.Brimlow_Percentage(*settings, "", args.json)
            reached = Brimlow.Brimlow_Simulator(*settings)
        document["estimate"] = estimate_dict(percentage)
        document.update(report)
        document["one_session_reached_goal"] = reached == "yes"
    picture = _picture(args, settings, folder, kept) if args.picture else None
    document["files"] = files_written(picture, page)
    if page:
        estimate_page(page, document, args.currency, kept[0] if kept else None)
    if args.json:
        print(json.dumps(document, indent=2))
    else:
        _print_lines(args, document)
        if page:
            print(f"Report: {page}")
    return 0


def _print_lines(args, document):
    """The lines of a document made for the page or from a record."""
    currency = args.currency
    print(
        f"Settings: base unit {money_text(args.base_unit, currency)}, balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}"
    )
    print(document["rules"]["said"])
    for line in report_lines(document, currency):
        print(line)
    if args.picture:
        print(f"Picture: {document['files']['picture'] or 'none (no exact spread of these settings)'}")
    if "replay" in document:
        chance = document["exact"]["chance"] if "exact" in document else None
        for line in replay.lines(document["replay"], chance):
            print(line)
        return
    estimate = document["estimate"]
    print(f"Success chance over {SESSIONS} simulated sessions: {percent_text(100 * estimate['chance'])}")
    low, high = estimate["interval"]
    print(f"  95 % confidence interval of that estimate: {percent_text(100 * low)} to {percent_text(100 * high)}")
    reached = "yes" if document["one_session_reached_goal"] else "no"
    print(f"One more simulated session reached its goal: {reached}")
