"""The module's cent rounding inside the interpreter that runs it, against that interpreter's
own round(x, 2).  A live session hands the table its first stake round(5 * base_unit, 2) and
a fifth of it rounded, then books round(balance - stake, 2) and, on a win, the rounded return
on top: one session on a table that answers at once shows four roundings of doubles chosen
here (random amounts, near-halves of a cent, and the band around 2**46 from which round
gives x back).  BRIMLOW_ROUNDING_SESSIONS sets how many sessions; the Windows run checks a
million."""

import math
import os
import random
import types

import Brimlow

SESSIONS = int(os.environ.get("BRIMLOW_ROUNDING_SESSIONS", "20000"))


def near_half(generator):
    """A half cent exactly (an odd number of eighths), or a double within a few units in the
    last place of one."""
    if generator.randrange(4) == 0:
        return (2 * generator.randrange(10**8) + 1) / 8
    half = (generator.randrange(1, 10**9) * 10 + 5) / 1000
    for _ in range(generator.randrange(3)):
        half = math.nextafter(half, generator.choice((0.0, math.inf)))
    return half


def amounts(generator):
    """(base_unit, balance): kinds of doubles taken in turn."""
    kind = generator.randrange(3)
    if kind == 0:
        base_unit = generator.uniform(0.02, 1000.0)
        return base_unit, generator.uniform(100.0, 1e7)
    if kind == 1:
        base_unit = max(near_half(generator) / 5, 0.02)
        # balance - stake lands on a near-half too.
        return base_unit, near_half(generator) + round(5 * base_unit, 2)
    base_unit = generator.uniform(2.0**40, 2.0**45) / 5
    return base_unit, generator.uniform(2.0**44, 2.0**47)


def test_the_module_rounds_to_cents_as_this_interpreter_does(monkeypatch):
    seen = []

    def placement(casino, table, currency, bets, amount, version):
        seen.append(amount)
        return "Old way"

    def make_up(casino, table, currency, amount, version):
        seen.append(amount)
        return {}

    def save_balance(values):
        seen.append(values[-1])

    # Every stake is accepted, and every spin wins the double streets: one spin ends the
    # session at its goal.
    monkeypatch.setattr(Brimlow, "Kestrano", types.SimpleNamespace(
        max_bets=lambda casino, table: [0, 0, 0, 0, 0, 0, math.inf], is_light=lambda casino, table: False,
        can_I_bet=lambda casino, table: True, bet_time_closed=lambda casino, table: True,
        optimize_bet_placement=placement, find_best_combination=make_up,
        result_check=lambda casino, table, position: 20, save_balance=save_balance,
        format_time=lambda seconds: "", save_data=lambda record: None, send_email=lambda *args, **kwargs: None))
    monkeypatch.setattr(Brimlow, "time", types.SimpleNamespace(time=lambda: 0.0, sleep=lambda seconds: None))

    generator = random.Random(20261217)
    mismatches = []
    for _ in range(SESSIONS):
        base_unit, balance = amounts(generator)
        stake = round(5 * base_unit, 2)
        expected = [stake, round(stake / 5, 2), 1, round(round(balance - stake, 2) + round(6 * stake / 5, 2), 2)]
        seen.clear()
        Brimlow.Brimlow_Strategy("c", "t", "EUR", base_unit, balance, stake / 10, 20 * stake, 0, "me", "v", False)
        if seen != expected:
            mismatches.append((base_unit, balance, seen[:], expected))
    assert not mismatches, f"{len(mismatches)} of {SESSIONS} sessions, the first: {mismatches[:3]}"
