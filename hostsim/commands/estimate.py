"""`estimate`: the success chance of a set of settings, and one simulated session.

Beside the module's figure over 10000 sessions it shows that figure's 95 % interval and
the exact chance, expected spins and expected profit of the same rules."""

from .. import exact
from ..settings import add_session_arguments


def add_arguments(parser):
    add_session_arguments(parser)
    # Exact figures: options of hostsim.exact_plan.
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of lines")
    parser.add_argument("--picture", action="store_true",
                        help="draw the exact spread of spins and final balance as a PNG in the data folder")
    parser.add_argument("--data-dir", default="data", help="folder for the picture (default data)")


def run(args):
    from .. import install_host_modules

    install_host_modules()
    import Brimlow
    import Odalis

    Odalis.seed(args.seed)
    if args.json:
        return _print_json(args, Brimlow)
    print(
        f"Settings: base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, "
        f"loss allowance {args.max_loss}, seed {args.seed if args.seed is not None else 'random'}"
    )
    percentage = Brimlow.Brimlow_Percentage(args.base_unit, args.balance, args.goal, args.max_loss, "", False)
    print(f"Success chance over 10000 simulated sessions: {percentage} %")
    low, high = exact.estimate_interval(percentage)
    print(f"  95 % confidence interval of that estimate: {low:.2f} % to {high:.2f} %")
    for line in _exact_report(args):
        print(line)
    outcome = Brimlow.Brimlow_Simulator(args.base_unit, args.balance, args.goal, args.max_loss)
    print(f"One more simulated session reached its goal: {outcome}")
    return 0


# Exact figures, their spread and the flat-betting yardstick: hostsim.exact_plan.
def _exact_report(args):
    from .. import exact_plan

    report = exact_plan.setting_report(args.base_unit, args.balance, args.goal, args.max_loss)
    lines = exact_plan.report_lines(report)
    if args.picture and "spread" in report:
        lines.append(f"Picture: {exact_plan.draw_spread(args.base_unit, args.balance, args.goal, args.max_loss, args.data_dir)}")
    return lines


def _print_json(args, Brimlow):
    import json

    from .. import exact_plan

    percentage = Brimlow.Brimlow_Percentage(args.base_unit, args.balance, args.goal, args.max_loss, "", True)
    low, high = exact.estimate_interval(percentage)
    document = {
        "settings": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                     "max_loss": args.max_loss, "seed": args.seed},
        "estimate": {"percentage": percentage, "interval": [low, high], "sessions": 10000},
        **exact_plan.setting_report(args.base_unit, args.balance, args.goal, args.max_loss),
        "one_session": Brimlow.Brimlow_Simulator(args.base_unit, args.balance, args.goal, args.max_loss),
    }
    print(json.dumps(document, indent=2))
    return 0
