"""How the stand-in host writes the numbers a person reads, in lines, pages and pictures
alike; the values handed to the modules are not touched: these only make text.

- Money: two decimals, or the digits an amount carries when it has more (a base unit of
  0.105 is shown as 0.105, not as the 0.10 it is not); thousands separators; scientific
  form for amounts past any table's money; never "-0.00".
- Percentages: two decimals; a chance that is not 0 never reads as 0.00 % ("< 0.01 %"),
  one that is not certain never as 100.00 % ("> 99.99 %"); against a target, as many
  decimals as it takes to tell on which side of it a figure lies.
- Counts with their noun in the number it takes: "1 spin", "2 spins".

Files read by programs (CSV) get the same digits without separators (`cents`).
"""

import difflib
import math
from decimal import ROUND_HALF_EVEN, Decimal, localcontext

from .money import money

PERCENT_DIGITS = 2  # the module's success percentage comes in steps of 0.01
# From here up an amount or a count is past any table's money or any evening's play: it
# is written in scientific form, its first digits and its size (a 301-digit balance).
ABSURD = Decimal(10) ** 18
SCIENTIFIC_DIGITS = 12
# A float's shortest decimal is faithful to 15 significant digits.  An amount that, so
# written, ends within this many decimals and digits is one typed or staked as such (0.105,
# 99.895); longer tails are arithmetic's, and show as cents.
MOST_PLACES = 6
MOST_CARRIED_DIGITS = 12
# A chance near 1 is held only to about 1e-16 (its arithmetic leaves 0.9999999999999998 for
# a certainty): this close to 100 % it is shown as 100.00 %.
CERTAIN_WITHIN = 1e-9
# The most decimals a percentage takes to tell its side of a target.
MOST_DECIDING_PLACES = 8


def _decimal(value, places=None):
    """An amount as a Decimal, to be shown with `places` decimals (None: those it carries).
    A float counts as the 15 significant digits it holds faithfully, so that the tail of its
    arithmetic (99.89500000000001) goes; shown in cents, as the decimal it prints as (money)."""
    if isinstance(value, float) and (places is None or places > 2):
        return Decimal(f"{value:.15g}")
    return money(value)


def places_carried(value):
    """The decimals an amount is shown with: two, or more when it carries more (0.105)."""
    if isinstance(value, float) and not math.isfinite(value):
        return 2
    amount = _decimal(value)
    if amount == 0:
        return 2
    sign, digits, exponent = amount.normalize().as_tuple()
    places = -exponent
    if 2 < places <= MOST_PLACES and len(digits) <= MOST_CARRIED_DIGITS:
        return places
    return 2


def _scientific(amount):
    """'1e+300', '7.12596201e+20': the first digits and the power of ten."""
    mantissa, power = f"{amount:.{SCIENTIFIC_DIGITS - 1}e}".split("e")
    mantissa = mantissa.rstrip("0").rstrip(".") if "." in mantissa else mantissa
    return f"{mantissa}e{power}"


def _fixed(value, places, grouped=True):
    """`value` with `places` decimals (half to even, of the amount's own decimal), the
    thousands grouped, scientific past ABSURD, and no sign on a zero."""
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    amount = _decimal(value, places)
    if grouped and abs(amount) >= ABSURD:
        return _scientific(amount)
    with localcontext() as context:
        # As many digits as the amount has: a 301-digit balance in a file is written whole.
        context.prec = max(context.prec, amount.adjusted() + places + 2)
        shown = amount.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_EVEN)
    if shown == 0:
        shown = abs(shown)
    return f"{shown:{',' if grouped else ''}.{places}f}"


def cents(value):
    """An amount for a file a program reads: '110.00', '0.105', no separators (for a CSV
    column that names its currency)."""
    return _fixed(value, places_carried(value), grouped=False)


def amount_number(value):
    """An amount without its currency, for a column or cell that names it: '7,125,962.01'."""
    return _fixed(value, places_carried(value))


def money_text(value, currency):
    """'110.00 EUR', '0.105 EUR', '7,125,962.01 EUR', '1e+300 EUR'."""
    return f"{amount_number(value)} {currency}"


def number_text(value, places=2):
    """A count or an average of counts: '63.74', '5,947', '1.23e+299'; ints without decimals."""
    if isinstance(value, int) and not isinstance(value, bool):
        return _fixed(value, 0)
    return _fixed(value, places)


def count_text(count, noun):
    """'1 spin', '2 spins', '10,000 sessions': the noun in the number the count takes."""
    return f"{number_text(count)} {noun}{'' if count == 1 else 's'}"


def percent_number(value, against=None, column=False):
    """A percentage (0 to 100) without its sign: '71.32', '< 0.01', '> 99.99'.  With
    `against` (a target in percent), as many decimals as tell on which side of it the
    figure lies: 59.996 against 60 is '59.996', never a '60.00' that reads as reached.
    In a `column` of a text table, one word: '<0.01'."""
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    smallest = 10 ** -PERCENT_DIGITS
    gap = "" if column else " "
    if 0 < value < smallest / 2:
        return f"<{gap}{smallest:.{PERCENT_DIGITS}f}"
    if -smallest / 2 < value < 0:
        return f">{gap}-{smallest:.{PERCENT_DIGITS}f}"
    if 100 - smallest / 2 <= value < 100 - CERTAIN_WITHIN:
        return f">{gap}{100 - smallest:.{PERCENT_DIGITS}f}"
    shown = _deciding(value, against, PERCENT_DIGITS)
    return shown.replace(" ", "") if column else shown


def _deciding(value, target, places):
    """`value` with `places` decimals, or with as many more as it takes for the figure
    shown and the value to lie on the same side of `target`; no sign on a zero."""
    reached = None if target is None else value >= target
    for digits in range(places, MOST_DECIDING_PLACES + 1):
        shown = f"{value:.{digits}f}"
        if float(shown) == 0:
            shown = shown.lstrip("-")
        if reached is None or (float(shown) >= target) == reached:
            return shown
    return f"{'>=' if reached else '<'} {target:g}"


def whole_percent(value, against=None):
    """A percentage in whole points for a small cell ('60'), with the decimals that tell
    its side of `against` where whole points would not ('59.8')."""
    return _deciding(value, against, 0)


def percent_text(value, against=None):
    """A percentage (0 to 100) as '71.32 %', '< 0.01 %'."""
    return f"{percent_number(value, against)} %"


def chance_text(chance, against=None):
    """A chance (0 to 1) as a percentage: '71.32 %'; `against` a target chance (0 to 1)."""
    return percent_text(100 * chance, None if against is None else 100 * against)


def fraction_of_percent(percentage):
    """The module's success percentage (steps of 0.01) as the fraction it stands for, with
    no tail of binary arithmetic: 60.52 is 0.6052, not 0.6052000000000001."""
    return float(money(percentage) / 100)


def chips_text(chips, currency):
    """A chip rack: '0.10, 0.50, 1.00 EUR'."""
    return f"{', '.join(amount_number(chip) for chip in chips)} {currency}"


def fields_text(names, values):
    """'name value, name value, ...' for a record a person reads."""
    return ", ".join(f"{name} {value}" for name, value in zip(names, values, strict=True))


def choices_text(name, choices):
    """The choices for a name a person typed, the close matches first: "'X', 'Y', 'Z'"."""
    close = difflib.get_close_matches(name, choices, n=3, cutoff=0.5)
    return ", ".join(repr(choice) for choice in close + [choice for choice in choices if choice not in close])
