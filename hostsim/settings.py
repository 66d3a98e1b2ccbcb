"""Session settings as the host passes them: plain Python numbers of the user's own type,
checked as a person types them, and against each other, before anything is played."""

import argparse
import math

from .errors import BadSetting
from .formatting import money_text

DEFAULT_CURRENCY = "EUR"


def amount(text):
    """'100' stays the int 100, '2.5' becomes the float 2.5, as a host form would pass them."""
    try:
        value = int(text)
    except ValueError:
        try:
            value = float(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not an amount") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"{text!r} is not an amount")
    return value


def positive_amount(text):
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"{text!r} is not more than 0")
    return value


def seed(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text!r} is below 0: a seed is a whole number from 0")
    return value


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of seconds") from None
    if not (math.isfinite(value) and value >= 0):
        raise argparse.ArgumentTypeError(f"{text!r} is not a length of time (0 or more seconds)")
    return value


def add_session_arguments(parser, base_unit=True):
    if base_unit:
        parser.add_argument("--base-unit", type=positive_amount, default=1, help="stake per double street (default 1)")
    parser.add_argument("--balance", type=positive_amount, default=100, help="starting balance (default 100)")
    parser.add_argument("--goal", type=positive_amount, default=10, help="profit at which a session stops (default 10)")
    parser.add_argument("--max-loss", type=positive_amount, default=50,
                        help="loss a session may not exceed (default 50)")
    parser.add_argument("--seed", type=seed, default=None, help="seed of the spin source, for a reproducible run")


def add_table_arguments(parser):
    """The table a command plays or plans for; returns the group for more table options."""
    table = parser.add_argument_group("table")
    table.add_argument("--casino", default="Demo", help="casino, as the table catalogue names it (default Demo)")
    table.add_argument("--table", help="table of that casino (default: its first, 'Roulette 1' for Demo)")
    table.add_argument("--currency", default=DEFAULT_CURRENCY,
                       help=f"the table's currency (default {DEFAULT_CURRENCY})")
    return table


def add_currency_argument(parser):
    parser.add_argument("--currency", default=DEFAULT_CURRENCY,
                        help=f"currency the amounts are shown in (default {DEFAULT_CURRENCY})")


def add_progress_argument(parser):
    parser.add_argument("--progress", action="store_true",
                        help="show progress on stderr also when it is not a terminal")


def check_session(args):
    """The settings against each other: the balance must cover the loss allowance, and the
    first stake must fit it, or no session can be played as the settings mean."""
    currency = args.currency
    if args.max_loss > args.balance:
        raise BadSetting(
            f"--max-loss {args.max_loss}: a loss allowance of {money_text(args.max_loss, currency)} is more than the "
            f"balance of {money_text(args.balance, currency)} can cover; use --max-loss {args.balance} or less"
        )
    base_unit = getattr(args, "base_unit", None)
    if base_unit is not None:
        first = round(5 * base_unit, 2)
        if first > args.max_loss:
            raise BadSetting(
                f"--base-unit {base_unit}: the first stake, {money_text(first, currency)} on five double streets, "
                f"is more than the loss allowance of {money_text(args.max_loss, currency)}; use --base-unit "
                f"{_largest_fitting_unit(args.max_loss)} or less, or a larger --max-loss"
            )


def _largest_fitting_unit(max_loss):
    from .money import money, plain

    return plain((money(max_loss) / 5).quantize(money("0.01"), rounding="ROUND_FLOOR"))


def show_seed(value):
    return "random" if value is None else str(value)
