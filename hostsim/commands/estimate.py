"""`estimate`: the success chance of a set of settings, and one simulated session.

Beside the module's figure over 10000 sessions it shows that figure's 95 % interval and
the exact chance, expected spins and expected profit of the same rules."""

from .. import exact
from ..settings import add_session_arguments


def add_arguments(parser):
    add_session_arguments(parser)


def exact_lines(figures):
    return [
        f"Exact success chance: {100 * figures.chance:.4f} %",
        f"Expected spins per session: {figures.spins:.2f}",
        f"Expected profit per session: {figures.profit:.2f} (expected total staked {figures.staked:.2f})",
        f"  solved over {figures.states} ladder starts",
    ]


def run(args):
    from .. import install_host_modules

    install_host_modules()
    import Brimlow
    import Odalis

    Odalis.seed(args.seed)
    print(
        f"Settings: base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, "
        f"loss allowance {args.max_loss}, seed {args.seed if args.seed is not None else 'random'}"
    )
    percentage = Brimlow.Brimlow_Percentage(args.base_unit, args.balance, args.goal, args.max_loss, "", False)
    print(f"Success chance over 10000 simulated sessions: {percentage} %")
    low, high = exact.estimate_interval(percentage)
    print(f"  95 % confidence interval of that estimate: {low:.2f} % to {high:.2f} %")
    try:
        figures = exact.solve(args.base_unit, args.balance, args.goal, args.max_loss)
    except ValueError as refused:
        print(f"Exact figures: not computed ({refused})")
    else:
        for line in exact_lines(figures):
            print(line)
    outcome = Brimlow.Brimlow_Simulator(args.base_unit, args.balance, args.goal, args.max_loss)
    print(f"One more simulated session reached its goal: {outcome}")
    return 0
