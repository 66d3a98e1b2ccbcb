"""Hostile values for every parameter and every host answer: the module must never crash
and must end exactly as the plain-Python model of the same rules does, with the same
host calls, the same calls on the hostile values, and the same result or the same
exception, by type and text."""

import contextlib
import io
import math
from collections import Counter
from decimal import Decimal
from fractions import Fraction

import Brimlow
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from tests import model
from tests.hardening.hostile import (
    PLAN,
    Crooked,
    NotPairs,
    RaisingSequence,
    RaisingTruth,
    Sabotage,
    Shifty,
    amounts,
    hostile_scalars,
    int_boundaries,
    ordinary_amounts,
    plans,
    playable_amounts,
    playable_units,
    spin_numbers,
)
from tests.host_double import RecordingHost, bound

HYPOTHESIS = settings(max_examples=1000, deadline=None,
                      suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])


def ending(run, plan):
    """How `run()` ends, with the hostile values' log: the repr of its result, or the
    type and text of its exception."""
    PLAN.reset(*plan)
    try:
        end = ("returned", repr(run()))
    except Exception as error:  # every way out is compared, none is expected
        end = ("raised", type(error).__name__, str(error))
    return end, list(PLAN.log)


def judge(check, module_run, model_run, plan):
    mine = ending(module_run, plan)
    expected = ending(model_run, plan)
    tally(check, mine)
    assert mine == expected
    return mine


# How the cases that the running test judged ended, by check: the run's summary adds them up
# over every test.
ENDINGS = {}


def tally(check, end):
    (kind, what, *_), _ = end
    ENDINGS.setdefault(check, Counter())["returned" if kind == "returned" else what] += 1


@pytest.fixture(autouse=True)
def report_case_counts(figures):
    ENDINGS.clear()
    yield
    for check, endings in ENDINGS.items():
        figures.count(f"hostile values: {check}: {{total}} generated cases, module and model agree ({{counts}})",
                      endings)


@HYPOTHESIS
@given(settings_=st.tuples(st.one_of(playable_units, playable_units.map(Shifty), amounts),
                           *[st.one_of(playable_amounts, playable_amounts.map(Shifty), amounts)] * 3),
       spins=st.lists(spin_numbers, max_size=40),
       plan=plans)
def test_simulator(settings_, spins, plan):
    hosts = RecordingHost({"spin_wheel": spins}), RecordingHost({"spin_wheel": spins})

    def run(operations, host):
        with host.bound(operations, ["Odalis"]):
            return operations.Brimlow_Simulator(*settings_)

    judge("Brimlow_Simulator", lambda: run(Brimlow, hosts[0]), lambda: run(model, hosts[1]), plan)
    assert hosts[0].shown() == hosts[1].shown()


truths = st.one_of(st.booleans(), st.booleans(), st.sampled_from([0, 1, "", "x", None, [], [0], RaisingTruth(),
                                                                  Crooked(0), Shifty(2.0), math.nan]))
seven_limits = st.builds(lambda first, sixth: [*first, sixth], st.lists(st.integers(0, 9), min_size=6, max_size=6),
                         st.one_of(st.integers(0, 2000), st.integers(0, 2000), int_boundaries, amounts))
max_bets_answers = st.one_of(
    seven_limits, seven_limits,
    st.builds(RaisingSequence, seven_limits, st.integers(0, 7)),
    st.sampled_from([None, [1, 2, 3], "abcdefg", {6: 500}, (0,) * 6 + (Decimal("NaN"),)]),
)
# A count far above any table's chips would click for ever, in the model as in the module.
counts = st.one_of(st.integers(-1, 3), st.integers(-1, 3),
                   hostile_scalars.filter(lambda value: not (isinstance(value, int) and int(value) > 3)))
chip_values = st.one_of(st.sampled_from([0.5, 1, 2, 5]), hostile_scalars)
# Dictionary keys must hash and compare quietly while the case is being made.
chip_keys = st.sampled_from([0.5, 1, 2, 5, 0, "a", None, b"x", Decimal("1.5"), Fraction(1, 2), 2**70, -0.0])
plain_make_ups = st.dictionaries(st.sampled_from([0.5, 1, 2, 5]), st.integers(0, 3), min_size=1, max_size=2)
make_ups = st.one_of(
    plain_make_ups, plain_make_ups, plain_make_ups,
    st.dictionaries(chip_keys, counts, max_size=3),
    st.builds(NotPairs, st.lists(st.one_of(st.tuples(chip_values, counts), st.tuples(chip_values),
                                           st.tuples(chip_values, counts, counts), st.just("ab"), st.just("abc"),
                                           st.integers(0, 3)), max_size=3)),
    st.sampled_from([None, [(1, 1)], "Old way"]),
)
steps = st.lists(st.one_of(st.integers(0, 3), st.integers(0, 3), counts), max_size=4)
placements = st.one_of(
    st.just("Old way"), st.just("Old way"), st.just("Old way"), st.just("Old way"),
    st.tuples(steps, steps),
    st.builds(lambda bets, doubles, bad: (RaisingSequence(bets, bad), doubles), steps, steps, st.integers(0, 3)),
    st.sampled_from([None, 5, ("a", "b", "c"), [[1], [0], [1]], ([1],), "xy", Shifty(1.0)]),
)


@pytest.mark.long
@HYPOTHESIS
@given(
    settings_=st.tuples(
        st.one_of(playable_units, playable_units, playable_units.map(Shifty), amounts),
        *[st.one_of(playable_amounts, playable_amounts, playable_amounts.map(Shifty), amounts)] * 3,
    ),
    casino=st.sampled_from(["casino", "Stake_us", Shifty(3.0), None]),
    live_stats=truths,
    answers=st.fixed_dictionaries({
        "max_bets": st.one_of(st.lists(seven_limits, min_size=2, max_size=2),
                              st.lists(max_bets_answers, min_size=1, max_size=2)),
        "is_light": st.one_of(st.just([False]), st.lists(truths, max_size=3).map(lambda answers: [*answers, False])),
        "can_I_bet": st.lists(st.one_of(st.just(True), truths), min_size=1, max_size=40),
        "bet_time_closed": st.lists(st.one_of(st.just(True), truths), min_size=1, max_size=40),
        "optimize_bet_placement": st.lists(placements, max_size=30),
        "find_best_combination": st.lists(make_ups, max_size=30),
        "result_check": st.lists(st.one_of(st.integers(0, 36), spin_numbers), max_size=80),
        "format_time": st.lists(st.one_of(st.text(max_size=3), hostile_scalars), max_size=1),
    }),
    plan=plans,
)
def test_live_session(settings_, casino, live_stats, answers, plan):
    arguments = (casino, "table", "EUR", *settings_, 7, "me@example.org", "v2", live_stats)
    judge_live_session(answers, lambda: arguments, plan)


def judge_live_session(answers, arguments, plan=(None, ())):
    """A live session of the module and one of the model, each on its own host with the
    same answers and with the arguments `arguments()` makes."""
    hosts = RecordingHost(answers), RecordingHost(answers)

    def run(operations, host):
        with host.bound(operations):
            return operations.Brimlow_Strategy(*arguments())

    judge("Brimlow_Strategy", lambda: run(Brimlow, hosts[0]), lambda: run(model, hosts[1]), plan)
    assert hosts[0].shown() == hosts[1].shown()


class Answer:
    """A simulator's answer whose comparison with "yes" gives what it is told, or raises."""

    def __init__(self, equal):
        self.equal = equal

    def __eq__(self, other):
        if isinstance(self.equal, Exception):
            raise self.equal
        return self.equal

    __hash__ = object.__hash__

    def __repr__(self):
        return f"Answer({self.equal!r})"


def in_turn(name, answers, **more):
    """A host whose operation `name` (standing in for one of our own) answers from `answers`
    round and round, from the second on; `more` answers the table's operations."""
    host = RecordingHost({name: lambda *args: answers[host.counts[name] % len(answers)], **more})
    return host


simulator_answers = st.one_of(
    st.sampled_from(["yes", "no", "yes", "no", None, 1, "Yes"]),
    st.builds(Answer, st.one_of(st.booleans(), st.sampled_from([2, 0.5, Decimal(1), "x", None, Sabotage("eq")]))),
)


@pytest.mark.long
@settings(HYPOTHESIS, max_examples=100)
@given(settings_=st.tuples(*[amounts] * 4), already_checked=truths,
       answers=st.lists(simulator_answers, min_size=1, max_size=5), plan=plans)
def test_estimate(settings_, already_checked, answers, plan):
    hosts = in_turn("Brimlow_Simulator", answers), in_turn("Brimlow_Simulator", answers)
    arguments = (*settings_, "player", already_checked)

    def run(operations, host):
        with bound(operations, Brimlow_Simulator=host.operation("Brimlow_Simulator")):
            return operations.Brimlow_Percentage(*arguments)

    printed = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(printed[0]):
        mine = ending(lambda: run(Brimlow, hosts[0]), plan)
    with contextlib.redirect_stdout(printed[1]):
        expected = ending(lambda: run(model, hosts[1]), plan)
    tally("Brimlow_Percentage", mine)
    assert mine == expected
    assert hosts[0].shown() == hosts[1].shown() and printed[0].getvalue() == printed[1].getvalue()


candidate_lists = st.one_of(
    st.lists(amounts, max_size=4), st.lists(ordinary_amounts, min_size=1, max_size=4),
    st.lists(amounts, max_size=4).map(tuple),
    st.builds(RaisingSequence, st.lists(ordinary_amounts, min_size=1, max_size=4), st.integers(0, 3)),
    st.sampled_from([None, {1, 2}, "ab", 5, range(1, 4)]),
)
percentages = st.one_of(st.floats(0, 100), st.sampled_from([math.nan, None, "50", Shifty(3.0), Decimal(2)]))


@settings(HYPOTHESIS, max_examples=300)
@given(bounds=st.tuples(*[amounts] * 3), candidates=candidate_lists,
       scores=st.lists(percentages, min_size=1, max_size=4), plan=plans)
def test_base_unit_search(bounds, candidates, scores, plan):
    hosts = [in_turn("Brimlow_Percentage", scores, get_base_units=[candidates]) for _ in range(2)]
    arguments = ("casino", "table", "EUR", *bounds, "player")

    def run(operations, host):
        with bound(operations, Kestrano=host.Kestrano, Brimlow_Percentage=host.operation("Brimlow_Percentage")):
            return operations.Brimlow_Optimal_Base_Unit(*arguments)

    with contextlib.redirect_stdout(io.StringIO()):
        judge("Brimlow_Optimal_Base_Unit", lambda: run(Brimlow, hosts[0]), lambda: run(model, hosts[1]), plan)
    assert hosts[0].shown() == hosts[1].shown()


@pytest.mark.parametrize("count", [-(2**64) - 1, -(2**200), Crooked(-(2**70)), True, Decimal(2), 2.0])
@pytest.mark.parametrize("placement", ["Old way", ([1, 2], [0, 0]), ([0, 1], [1, 0])])
def test_counts_beyond_native_ints_and_counts_that_are_not_ints(count, placement):
    # Found by the generated cases: a count below every native int once raised OverflowError
    # where range() simply makes no pass.
    if placement != "Old way":
        placement = (placement[0], [count if n else 0 for n in placement[1]])
    answers = {"max_bets": [[0] * 6 + [100]] * 2, "is_light": [False], "can_I_bet": [True] * 9,
               "bet_time_closed": [True] * 9, "optimize_bet_placement": [placement] * 4,
               "find_best_combination": [{1: count}], "result_check": [20, 20]}
    judge_live_session(answers, lambda: ("casino", "table", "EUR", 1, 100, 1, 50, 7, "me", "v2", False))


class Flipping:
    """A liveStats whose truth follows a script, one answer per test."""

    def __init__(self, answers):
        self.answers = iter(answers)

    def __bool__(self):
        return next(self.answers)


@pytest.mark.parametrize("truths", [
    # false at the set-up, true before the first bet: no window to feed
    [False, True],
    # false at the set-up and through the session, true at the end
    [False, False, True],
    [False, False, False, True],
    # true at the set-up, then false, then true at the end
    [True, False, True, True],
])
def test_a_live_stats_that_changes_its_mind(truths):
    # Found by the generated cases: the window was then used without ever being made.
    answers = {"max_bets": [[0] * 6 + [100]] * 2, "is_light": [False], "can_I_bet": [True] * 9,
               "bet_time_closed": [True] * 9, "result_check": [20, 20]}
    judge_live_session(answers,
                       lambda: ("casino", "table", "EUR", 1, 100, 1, 50, 7, "me", "v2", Flipping(truths + [True] * 9)))
