"""`estimate`: the success chance of a set of settings, and one simulated session.

The exact chance, expected spins and expected profit of the same rules come first; then
the module's figure over 10000 sessions, with its 95 % interval, while progress shows on
stderr (on a terminal, or with --progress) against the exact expected number of spins."""

from .. import exact
from ..formatting import chance_text, money_text, percent_text
from ..progress import spin_progress, wanted
from ..settings import add_currency_argument, add_progress_argument, add_session_arguments, check_session, show_seed

SESSIONS = 10000  # the module's estimate plays this many


def add_arguments(parser):
    add_session_arguments(parser)
    add_currency_argument(parser)
    add_progress_argument(parser)


def exact_lines(figures, currency):
    return [
        f"Exact success chance: {chance_text(figures.chance)}",
        f"Expected spins per session: {figures.spins:.2f}",
        f"Expected profit per session: {money_text(figures.profit, currency)} "
        f"(expected total staked {money_text(figures.staked, currency)})",
        f"  solved over {figures.states} ladder starts",
    ]


def exact_figures(args):
    """The exact figures of the settings, printed; None when the solver declines them."""
    try:
        figures = exact.solve(args.base_unit, args.balance, args.goal, args.max_loss)
    except ValueError as refused:
        print(f"Exact figures: not computed ({refused})")
        return None
    for line in exact_lines(figures, args.currency):
        print(line)
    return figures


def run(args):
    from .. import install_host_modules

    check_session(args)
    install_host_modules()
    import Brimlow
    import Odalis

    currency = args.currency
    print(
        f"Settings: base unit {money_text(args.base_unit, currency)}, balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}"
    )
    figures = exact_figures(args)
    Odalis.seed(args.seed)
    total = SESSIONS * figures.spins if figures else None
    with spin_progress(total, wanted(args), "estimate"):
        percentage = Brimlow.Brimlow_Percentage(args.base_unit, args.balance, args.goal, args.max_loss, "", False)
    print(f"Success chance over {SESSIONS} simulated sessions: {percent_text(percentage)}")
    low, high = exact.estimate_interval(percentage)
    print(f"  95 % confidence interval of that estimate: {percent_text(low)} to {percent_text(high)}")
    outcome = Brimlow.Brimlow_Simulator(args.base_unit, args.balance, args.goal, args.max_loss)
    print(f"One more simulated session reached its goal: {outcome}")
    return 0
