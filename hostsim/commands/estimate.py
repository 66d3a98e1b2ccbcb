"""`estimate`: the success chance of a set of settings, and one simulated session."""

from ..settings import add_session_arguments


def add_arguments(parser):
    add_session_arguments(parser)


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
    outcome = Brimlow.Brimlow_Simulator(args.base_unit, args.balance, args.goal, args.max_loss)
    print(f"One more simulated session reached its goal: {outcome}")
    return 0
