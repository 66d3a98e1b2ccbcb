"""Amounts as the stand-in host keeps them: exact decimal money on the table, and back to
the plain numbers a host form hands over."""

from decimal import Decimal


def money(value):
    """An amount as exact decimal money; a float counts as the decimal it prints as."""
    if isinstance(value, Decimal):
        return value
    if isinstance(value, float):
        return Decimal(repr(value))
    return Decimal(value)


def plain(amount):
    """Decimal money as the number a host form hands over: an int when whole, else a float."""
    return int(amount) if amount == amount.to_integral_value() else float(amount)
