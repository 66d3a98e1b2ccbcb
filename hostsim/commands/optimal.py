"""`optimal`: the base unit the strategy proposes for a table, and every candidate's chance."""

from ..settings import add_session_arguments


def add_arguments(parser):
    add_session_arguments(parser, base_unit=False)
    table = parser.add_argument_group("table")
    table.add_argument("--casino", default="Demo", help="casino, as the table catalogue names it (default Demo)")
    table.add_argument("--table", default="Roulette 1", help="table of that casino (default 'Roulette 1')")
    table.add_argument("--currency", default="EUR", help="the table's currency (default EUR)")
    parser.add_argument("--username", default="player", help="the player's name, handed through to the estimates")


def affordable(unit, args):
    return unit <= args.goal and unit <= args.balance and unit <= args.max_loss


def run(args):
    from .. import install_host_modules

    install_host_modules()
    import Brimlow
    import Kestrano
    import Odalis

    print(
        f"Table: {args.casino} / {args.table} in {args.currency}; balance {args.balance}, goal {args.goal}, "
        f"loss allowance {args.max_loss}, seed {args.seed if args.seed is not None else 'random'}"
    )
    Odalis.seed(args.seed)
    unit, percentage = Brimlow.Brimlow_Optimal_Base_Unit(
        args.casino, args.table, args.currency, args.balance, args.goal, args.max_loss, args.username
    )
    print(f"Proposed base unit: {unit}, success chance {percentage} %")

    # The same seed again replays the search's own spins, candidate after candidate, so
    # the table shows the very figures the search compared.
    if args.seed is not None:
        Odalis.seed(args.seed)
    print(f"\n{'base unit':>10}  {'success chance':>15}")
    for candidate in Kestrano.get_base_units(args.casino, args.table, args.currency):
        if affordable(candidate, args):
            chance = Brimlow.Brimlow_Percentage(candidate, args.balance, args.goal, args.max_loss, args.username, True)
            shown = f"{chance:.2f} %"
        else:
            shown = "not affordable"
        marker = "  <- proposed" if candidate == unit else ""
        print(f"{candidate:>10}  {shown:>15}{marker}")
    return 0
