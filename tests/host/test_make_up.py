"""How the table makes stakes up from its chips, and both ways it lays out a six-line stake."""

import types
from decimal import Decimal

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from hostsim.host import kestrano as K
from hostsim.host.make_up import doubling_plan, make_up
from hostsim.money import money
from tests import model

from .conftest import CASINO, CURRENCY, TABLE

LINES = (2, 4, 6, 8, 10)


def total(counts):
    return sum((money(chip) * count for chip, count in counts.items()), Decimal(0))


@pytest.fixture
def place_on_five_lines(monkeypatch):
    """Lay a stake over the five double streets the way the strategy does (the model's
    placement, on the stand-in table, without its pauses); says which way the table chose."""
    monkeypatch.setattr(model, "time", types.SimpleNamespace(sleep=lambda seconds: None))

    def place(stake):
        way = "chips" if K.optimize_bet_placement(CASINO, TABLE, CURRENCY, 5, stake, "1") == "Old way" else "doubling"
        model.place_double_street_bet(CASINO, TABLE, CURRENCY, stake, 0, 0, "1")
        return way

    return place


@pytest.mark.parametrize("placement", ["chips", "doubling"])
# Each example opens its own table, so the fixtures' state does not carry over.
@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(tenths=st.integers(min_value=1, max_value=6000))
def test_both_layouts_leave_a_fifth_of_the_stake_on_each_double_street(open_table, place_on_five_lines, placement,
                                                                         tenths):
    per_line = Decimal(tenths) / 10
    stake = float(per_line * 5)
    table = open_table(balance=10**6, placement=placement)

    assert place_on_five_lines(stake) == placement
    assert table.on_table == {K.six_line(p): per_line for p in LINES}
    assert table.balance == 10**6 - per_line * 5
    assert not table.refusals


def test_a_stake_the_double_control_cannot_lay_out_falls_back_to_chips(open_table):
    open_table(placement="doubling", chips=[0.2, 1])
    # 0.1 per line: no chip divides it
    assert K.optimize_bet_placement(CASINO, TABLE, CURRENCY, 5, 0.5, "1") == "Old way"
    assert K.optimize_bet_placement(CASINO, TABLE, CURRENCY, 5, 3, "1") == ([0.2, 0.2], [1, 0])


@pytest.mark.parametrize(
    "amount, plan",
    [
        ("4", [(Decimal(1), 2)]),  # one chip, doubled twice
        ("5", [(Decimal(5), 0)]),
        ("0.6", [(Decimal("0.1"), 1), (Decimal("0.1"), 1)]),  # 0.1 doubled, +0.1, doubled
        ("0.05", None),
    ],
)
def test_doubling_plans(amount, plan):
    chips = tuple(Decimal(c) for c in ("0.1", "1", "5"))
    assert doubling_plan(Decimal(amount), chips) == plan


RACKS = {
    "default": (0.1, 0.5, 1, 5, 10, 25, 100, 500),
    "Stake_us": (0.2, 1, 2, 10, 50, 200, 1000),
}


@pytest.mark.parametrize("casino", RACKS)
@settings(suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(units=st.integers(min_value=0, max_value=50_000))
def test_a_make_up_sums_to_the_amount_in_rack_chips(casino, units):
    rack = RACKS[casino]
    amount = money(rack[0]) * units
    counts = K.find_best_combination(casino, TABLE, CURRENCY, float(amount), "1")
    assert total(counts) == amount
    assert set(counts) <= set(rack) and all(isinstance(c, int) and c > 0 for c in counts.values())
    assert list(counts) == sorted(counts, reverse=True)  # largest chips first


@pytest.mark.parametrize(
    "amount, chips, counts",
    [
        ("187.6", ("0.1", "0.5", "1", "5", "10", "25", "100"),
         {"100": 1, "25": 3, "10": 1, "1": 2, "0.5": 1, "0.1": 1}),
        ("0.6", ("0.2", "0.5"), {"0.2": 3}),  # greedy takes 0.5 and misses
        ("1.1", ("0.2", "0.5"), {"0.5": 1, "0.2": 3}),
        ("0.3", ("0.2", "0.5"), None),
        ("0", ("1",), {}),
    ],
)
def test_make_ups(amount, chips, counts):
    rack = tuple(Decimal(c) for c in chips)
    expected = None if counts is None else {Decimal(c): n for c, n in counts.items()}
    assert make_up(Decimal(amount), rack) == expected


def test_an_amount_the_rack_cannot_make_is_offered_short_and_said(open_table, capsys):
    open_table(chips=[1, 5])
    assert K.find_best_combination(CASINO, TABLE, CURRENCY, 7.5, "1") == {5: 1, 1: 2}
    assert "cannot make up 7.5" in capsys.readouterr().out
