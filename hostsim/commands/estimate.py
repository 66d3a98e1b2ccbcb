"""`estimate`: the success chance of a set of settings, and one simulated session.

The exact figures of the same rules come first: chance, expected spins, profit and total
staked, the spread of spins and final balance, and flat even-money betting beside them
(hostsim.exact_plan).  Then the module's figure over 10000 sessions, with its 95 %
interval, while progress shows on stderr (on a terminal, or with --progress) against the
exact expected number of spins."""

from .. import exact
from ..formatting import money_text, percent_text
from ..progress import spin_progress, wanted
from ..settings import add_currency_argument, add_progress_argument, add_session_arguments, check_session, show_seed

SESSIONS = 10000  # the module's estimate plays this many


def add_arguments(parser):
    add_session_arguments(parser)
    add_currency_argument(parser)
    add_progress_argument(parser)
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of lines")
    parser.add_argument("--picture", action="store_true",
                        help="draw the exact spread of spins and final balance as a PNG in the data folder")
    parser.add_argument("--data-dir", default="data", help="folder for the picture (default data)")
    from .. import replay

    replay.add_spins_argument(parser)
    parser.add_argument("--report", metavar="FILE.html", help="also write the figures as one HTML page")


def run(args):
    from .. import exact_plan, install_host_modules, replay
    from ..report import check_target

    check_session(args)
    record, page = replay.checked(args), check_target(args.report)
    install_host_modules()
    import Brimlow
    import Odalis

    if args.json or page or record is not None:
        return _print_json(args, Brimlow, Odalis, record, page)
    currency = args.currency
    print(
        f"Settings: base unit {money_text(args.base_unit, currency)}, balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}"
    )
    report = exact_plan.setting_report(args.base_unit, args.balance, args.goal, args.max_loss)
    for line in exact_plan.report_lines(report, currency):
        print(line)
    if args.picture and "spread" in report:
        path = exact_plan.draw_spread(args.base_unit, args.balance, args.goal, args.max_loss, args.data_dir)
        print(f"Picture: {path}")
    Odalis.seed(args.seed)
    total = SESSIONS * report["exact"]["spins"] if "exact" in report else None
    with spin_progress(total, wanted(args), "estimate"):
        percentage = Brimlow.Brimlow_Percentage(args.base_unit, args.balance, args.goal, args.max_loss, "", False)
    print(f"Success chance over {SESSIONS} simulated sessions: {percent_text(percentage)}")
    low, high = exact.estimate_interval(percentage)
    print(f"  95 % confidence interval of that estimate: {percent_text(low)} to {percent_text(high)}")
    outcome = Brimlow.Brimlow_Simulator(args.base_unit, args.balance, args.goal, args.max_loss)
    print(f"One more simulated session reached its goal: {outcome}")
    return 0


def _print_json(args, Brimlow, Odalis, record=None, page=None):
    """The figures as JSON, or (with --report and without --json) as the lines and the page."""
    import json

    from .. import exact_plan, replay

    report = exact_plan.setting_report(args.base_unit, args.balance, args.goal, args.max_loss)
    document = {
        "settings": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                     "max_loss": args.max_loss, "currency": args.currency, "seed": args.seed},
    }
    settings = (args.base_unit, args.balance, args.goal, args.max_loss)
    if record is not None:
        document["replay"] = replay.sessions(Brimlow, Odalis, record, args.spins, settings)
        document.update(report)
    else:
        Odalis.seed(args.seed)
        total = SESSIONS * report["exact"]["spins"] if "exact" in report and not args.json else None
        with spin_progress(total, wanted(args) and not args.json, "estimate"):
            percentage = Brimlow.Brimlow_Percentage(*settings, "", args.json)
        low, high = exact.estimate_interval(percentage)
        document["estimate"] = {"percentage": percentage, "interval": [low, high], "sessions": SESSIONS}
        document.update(report)
        document["one_session"] = Brimlow.Brimlow_Simulator(*settings)
    if args.json:
        print(json.dumps(document, indent=2))
    else:
        _print_lines(args, document)
    if page:
        from ..report_pages import estimate_page

        estimate_page(page, document, args.currency)
        if not args.json:
            print(f"Report: {page}")
    return 0


def _print_lines(args, document):
    """The lines of a document made for the page or from a record."""
    from .. import exact_plan, replay

    currency = args.currency
    print(
        f"Settings: base unit {money_text(args.base_unit, currency)}, balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}"
    )
    for line in exact_plan.report_lines(document, currency):
        print(line)
    if args.picture and "spread" in document:
        path = exact_plan.draw_spread(args.base_unit, args.balance, args.goal, args.max_loss, args.data_dir)
        print(f"Picture: {path}")
    if "replay" in document:
        chance = document["exact"]["chance"] if "exact" in document else None
        for line in replay.lines(document["replay"], chance):
            print(line)
        return
    estimate = document["estimate"]
    print(f"Success chance over {SESSIONS} simulated sessions: {percent_text(estimate['percentage'])}")
    low, high = estimate["interval"]
    print(f"  95 % confidence interval of that estimate: {percent_text(low)} to {percent_text(high)}")
    print(f"One more simulated session reached its goal: {document['one_session']}")
