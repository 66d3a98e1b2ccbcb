"""Session settings as the host passes them: plain Python numbers of the user's own type."""


def amount(text):
    """'100' stays the int 100, '2.5' becomes the float 2.5, as a host form would pass them."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def add_session_arguments(parser, base_unit=True):
    if base_unit:
        parser.add_argument("--base-unit", type=amount, default=1, help="stake per double street (default 1)")
    parser.add_argument("--balance", type=amount, default=100, help="starting balance (default 100)")
    parser.add_argument("--goal", type=amount, default=10, help="profit at which a session stops (default 10)")
    parser.add_argument("--max-loss", type=amount, default=50, help="loss a session may not exceed (default 50)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the spin source, for a reproducible run")


def add_table_arguments(parser):
    """The table a command plays or plans for; returns the group for more table options."""
    table = parser.add_argument_group("table")
    table.add_argument("--casino", default="Demo", help="casino, as the table catalogue names it (default Demo)")
    table.add_argument("--table", default="Roulette 1", help="table of that casino (default 'Roulette 1')")
    table.add_argument("--currency", default="EUR", help="the table's currency (default EUR)")
    return table
