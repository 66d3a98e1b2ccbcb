"""How the stand-in host writes the numbers a person reads: money with two decimals and
its currency, percentages with one precision.  The values handed to the modules are not
touched: these only make text."""

import difflib

from .money import money

PERCENT_DIGITS = 2  # the module's success percentage comes in steps of 0.01


def cents(value):
    """An amount with two decimals and no currency: '110.00' (for a CSV column that names it)."""
    return f"{money(value):.2f}"


def money_text(value, currency):
    """'110.00 EUR'."""
    return f"{cents(value)} {currency}"


def percent_text(value):
    """A percentage (0 to 100) as '71.32 %'."""
    return f"{value:.{PERCENT_DIGITS}f} %"


def chance_text(chance):
    """A chance (0 to 1) as a percentage: '71.32 %'."""
    return percent_text(100 * chance)


def chips_text(chips, currency):
    """A chip rack: '0.10, 0.50, 1.00 EUR'."""
    return f"{', '.join(cents(chip) for chip in chips)} {currency}"


def fields_text(names, values):
    """'name value, name value, ...' for a record a person reads."""
    return ", ".join(f"{name} {value}" for name, value in zip(names, values, strict=True))


def choices_text(name, choices):
    """The choices for a name a person typed, the close matches first: "'X', 'Y', 'Z'"."""
    close = difflib.get_close_matches(name, choices, n=3, cutoff=0.5)
    return ", ".join(repr(choice) for choice in close + [choice for choice in choices if choice not in close])
