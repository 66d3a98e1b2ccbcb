"""The numbers a player reads, as every command writes them: amounts with the digits they
carry, chances that are not 0 (or not certain) never shown as if they were, counts with
their noun, and the float-precision line where it truly lies."""

import math
from decimal import Decimal

import pytest

from hostsim.cli import settings
from hostsim.formatting import (
    cents,
    chance_text,
    count_text,
    fraction_of_percent,
    money_text,
    number_text,
    percent_number,
    whole_percent,
)

AMOUNTS = [
    # value, as a person reads it, as a CSV cell holds it
    (110, "110.00 EUR", "110.00"),
    (0.1, "0.10 EUR", "0.10"),
    (0.105, "0.105 EUR", "0.105"),  # a sub-cent base unit is not shown as the 0.10 it is not
    (2.675, "2.675 EUR", "2.675"),
    (Decimal("0.125"), "0.125 EUR", "0.125"),
    (7125962.01, "7,125,962.01 EUR", "7125962.01"),
    (99.89500000000001, "99.895 EUR", "99.895"),  # the tail of float arithmetic goes
    (3.5999999999999943, "3.60 EUR", "3.60"),
    (-1.8157759920631311, "-1.82 EUR", "-1.82"),  # a computed figure: cents
    (-0.0, "0.00 EUR", "0.00"),
    (-1e-13, "0.00 EUR", "0.00"),  # never -0.00
    (9007199254740993, "9,007,199,254,740,993.00 EUR", "9007199254740993.00"),
    (10**300, "1e+300 EUR", "1" + "0" * 300 + ".00"),  # absurd for a person, whole in a file
    (1.2345678901234e40, "1.23456789012e+40 EUR", None),
]


@pytest.mark.parametrize("value, shown, cell", AMOUNTS, ids=[repr(case[0])[:24] for case in AMOUNTS])
def test_an_amount_is_shown_with_the_digits_it_carries(value, shown, cell):
    assert money_text(value, "EUR") == shown
    if cell is not None:
        assert cents(value) == cell


CHANCES = [
    (0.0, "0.00 %"), (-0.0, "0.00 %"), (2.08e-05, "< 0.01 %"), (3.8e-21, "< 0.01 %"), (0.00005, "0.01 %"),
    (0.7016, "70.16 %"), (0.99995, "> 99.99 %"), (0.9999999999999998, "100.00 %"), (1.0, "100.00 %"),
    (-0.027, "-2.70 %"), (-1e-7, "> -0.01 %"),
]


@pytest.mark.parametrize("chance, shown", CHANCES)
def test_a_chance_that_is_not_0_never_reads_as_0(chance, shown):
    assert chance_text(chance) == shown


@pytest.mark.parametrize("value, target, shown, whole", [
    (59.78, 60, "59.78", "59.8"), (59.996, 60, "59.996", "59.996"), (60.0, 60, "60.00", "60"),
    (60.004, 60, "60.00", "60"), (59.999999999, 60, "< 60", "< 60"), (62.5, 62.5, "62.50", "62.5"),
    (30.0, 60, "30.00", "30"),
])
def test_against_a_target_a_figure_shows_the_digits_that_tell_its_side(value, target, shown, whole):
    assert percent_number(value, target) == shown and whole_percent(value, target) == whole
    for text in (shown, whole):
        if not text.startswith("<"):
            assert (float(text) >= target) == (value >= target)


def test_counts_take_their_noun_in_the_number_they_take():
    assert [count_text(n, "spin") for n in (0, 1, 2, 2559)] == ["0 spins", "1 spin", "2 spins", "2,559 spins"]
    assert number_text(63.74133) == "63.74" and number_text(5947) == "5,947"
    assert number_text(10.0**300) == "1e+300"


def test_the_module_s_percentage_becomes_a_fraction_without_a_binary_tail():
    for hundredths in range(10001):
        fraction = fraction_of_percent(round(hundredths / 100, 2))
        assert fraction == hundredths / 10000 and repr(fraction) == repr(round(fraction, 4))


def test_the_precision_warning_starts_where_a_float_s_steps_pass_a_cent():
    edge = settings.PRECISE_UP_TO
    assert math.ulp(edge) > 0.01 > math.ulp(math.nextafter(edge, 0))
    assert settings.precision_warning("--balance", math.nextafter(edge, 0)) is None
    assert "70,368,744,177,664.00" in settings.precision_warning("--balance", 8e13)
    # at 8e13 two cents apart are one float
    assert 8e13 + 0.01 == 8e13 + 0.02
    assert settings.goal_balance_warning(edge - 100, 100) and settings.goal_balance_warning(edge - 100, 99) is None
