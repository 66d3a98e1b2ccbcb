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
    show_seed,
    warn_precision,
    writable_folder,
)
from ..spread_picture import draw_spread, spread_figure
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
    settings = check_session(args)
    record = recorded_spins(args.spins)
    page = report_page(args.report, inputs=(args.spins,), force=args.force)
    folder = writable_folder(args.data_dir, "--data-dir") if args.picture else None
    note = first_stake_note(args.base_unit, args.max_loss, args.currency)
    if note:
        warnings.warn(note, stacklevel=1)
    install_host_modules()
    import Brimlow
    import Odalis

    # The module's own refusals (a session that could never end, say) before anything is
    # shown: it refuses before a spin is drawn, and a session it plays costs a blink.
    with module_refusals():
        Brimlow.Brimlow_Simulator(*settings)
    warn_precision(args)
    # One document, its lines said as its parts are ready (the exact figures before the
    # sessions are played); with --json it is printed whole at the end instead.
    say = _ignore if args.json else print
    head = {"settings": {**settings._asdict(), "currency": args.currency, "seed": args.seed},
            "rules": which_rules.document(rules.SIMULATED)}
    say(_settings_line(head["settings"]))
    say(head["rules"]["said"])
    kept = []
    report = exact_plan.setting_report(settings, kept=kept)
    for line in report_lines(report, args.currency):
        say(line)
    spread = kept[0] if kept else None
    picture = _picture(args, settings, folder, spread) if args.picture else None
    if args.picture:
        say(f"Picture: {picture or 'none (no exact spread of these settings)'}")
    if record is not None:
        with module_refusals():
            played = replay.sessions(Brimlow, Odalis, record, settings)
        for line in replay.lines(played, report["exact"]["chance"] if "exact" in report else None):
            say(line)
        document = {**head, "replay": played, **report}
    else:
        Odalis.seed(args.seed)
        total = SESSIONS * report["exact"]["spins"] if "exact" in report else None
        with spin_progress(total, wanted(args) and not args.json, "estimate"), module_refusals():
            percentage = Brimlow.Brimlow_Percentage(*settings, "", args.json)
        say(f"Success chance over {SESSIONS} simulated sessions: {percent_text(percentage)}")
        low, high = chain.estimate_interval(percentage)
        say(f"  95 % confidence interval of that estimate: {percent_text(low)} to {percent_text(high)}")
        with module_refusals():
            reached = Brimlow.Brimlow_Simulator(*settings)
        say(f"One more simulated session reached its goal: {reached}")
        document = {**head, "estimate": estimate_dict(percentage), **report,
                    "one_session_reached_goal": reached == "yes"}
    document["files"] = files_written(picture, page)
    if page:
        # The page's own figure: one saved already would lay itself out anew at the page's size.
        estimate_page(page, document, args.currency,
                      None if spread is None else spread_figure(settings, args.currency, spread))
        say(f"Report: {page}")
    if args.json:
        print(json.dumps(document, indent=2))
    return 0


def _ignore(line):
    """Where --json prints the document alone."""


def _settings_line(settings):
    currency = settings["currency"]
    return (f"Settings: base unit {money_text(settings['base_unit'], currency)}, balance "
            f"{money_text(settings['balance'], currency)}, goal {money_text(settings['goal'], currency)}, loss "
            f"allowance {money_text(settings['max_loss'], currency)}, seed {show_seed(settings['seed'])}")


def estimate_dict(percentage, sessions=SESSIONS):
    """The module's estimate for JSON: chances as fractions from 0 to 1, as everywhere."""
    low, high = chain.estimate_interval(percentage, sessions)
    return {"chance": fraction_of_percent(percentage), "interval": [low / 100, high / 100], "sessions": sessions}


def _picture(args, settings, folder, spread):
    """The spread the figures come from, drawn in the data folder; None without one."""
    if spread is None:
        return None
    if wanted(args):
        print("estimate: drawing the exact spread ...", file=sys.stderr, flush=True)
    return draw_spread(settings, folder, args.currency, spread)
