"""A simulated session: its worked examples, its number semantics and the refusal of stakes
that can never move the balance, judged on the module and the model alike; and the
module's sessions against the model's on the same spins."""

import itertools
import json
import math
import random
import types
from decimal import Decimal
from fractions import Fraction

import Brimlow
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tests import model


class ScriptedWheel:
    """A spin source that hands out the given numbers and counts the spins drawn."""

    def __init__(self, numbers):
        self.numbers = iter(numbers)
        self.drawn = 0

    def spin_wheel(self):
        self.drawn += 1
        return next(self.numbers)


@pytest.fixture
def wheel(brimlow, monkeypatch):
    def install(numbers):
        scripted = ScriptedWheel(numbers)
        monkeypatch.setattr(brimlow, "Odalis", scripted)
        return scripted

    return install


@pytest.mark.parametrize(
    "settings_, spins, answer, drawn",
    [
        # goal <= 0: reached before any spin
        ((1, 100, 0, 50), [], "yes", 0),
        ((1, 100, -5, 50), [], "yes", 0),
        # the loss allowance does not cover the first stake
        ((5, 100, 10, 4.99), [], "no", 0),
        # an allowance equal to the first stake plays the first spin
        ((5, 100, 1, 5), [20], "yes", 1),
        # first stake 5 wins 6: 51 >= 51
        ((5, 50, 1, 40), [20], "yes", 1),
        # stakes 1, 2, 4, 8 lost; 16 more would leave 69 < 70
        ((1, 100, 10, 30), [0, 20, 20, 20], "no", 4),
        # six losses, then the 320 stake at step 6 wins 384: 101, then a fresh ladder
        ((1, 100, 1, 400), [0, 20, 20, 20, 20, 20, 10], "yes", 7),
    ],
)
def test_worked_sessions(brimlow, wheel, settings_, spins, answer, drawn):
    scripted = wheel(spins)
    assert brimlow.Brimlow_Simulator(*settings_) == answer
    assert scripted.drawn == drawn


def play_both(numbers, settings_, monkeypatch):
    """The module's and the model's answers and spin counts on the same spins."""
    scripted = ScriptedWheel(numbers)
    monkeypatch.setattr(Brimlow, "Odalis", scripted)
    answer = Brimlow.Brimlow_Simulator(*settings_)
    reference = ScriptedWheel(numbers)
    return (answer, scripted.drawn), (model.simulate(reference, *settings_), reference.drawn)


SETTINGS = [
    (1, 100, 10, 50),
    (5, 1000, 100, 700),
    (0.1, 10, 1, 8),
    (1.005, 100.005, 10.015, 60.285),
    (2.675, 500, 50, 400),
    (0.285, 20.5, 2.675, 15),
    (0.01, 5, 1, 4),
    (3, 250.75, 25.5, 199.99),
    # played in whole cents up to 2**40, natively beyond, and for a base unit of no whole cents
    (1, 2.0**40 - 100, 10, 50),
    (0.2, 2.0**40 - 5, 10, 50),
    (0.25, -250.5, 30, 120.75),
    (0.5, 100, 10, 50),
    (0.125, 100, 10.5, 50),
]


@pytest.mark.parametrize("settings_", SETTINGS)
def test_sessions_follow_the_model_on_seeded_spins(settings_, monkeypatch):
    generator = random.Random(hash(settings_) & 0xFFFF)
    for _ in range(200):
        numbers = [generator.randrange(37) for _ in range(5000)]
        mine, expected = play_both(numbers, settings_, monkeypatch)
        assert mine == expected


def seeded_spins(seed):
    generator = random.Random(seed)
    return iter(lambda: generator.randrange(37), None)


class Exactly(float):
    """A float subclass with no operators of its own: takes the generic path, and must
    give the fast path's answers."""


class Whole(int):
    """An int subclass with no operators of its own."""


amounts = st.one_of(
    st.integers(min_value=1, max_value=5000),
    st.floats(min_value=0.01, max_value=5000, allow_nan=False, allow_infinity=False),
    st.decimals(min_value=Decimal("0.01"), max_value=Decimal(5000), places=3).map(float),
)


@pytest.mark.long
@settings(max_examples=300, deadline=None)
@given(
    base_unit=st.one_of(st.integers(1, 20), st.floats(0.01, 20)),
    balance=amounts,
    goal=amounts,
    max_loss=amounts,
    seed=st.integers(0, 2**32),
)
def test_fast_and_generic_paths_agree(base_unit, balance, goal, max_loss, seed):
    settings_ = (base_unit, balance, goal, max_loss)
    wrapped = tuple(Whole(value) if type(value) is int else Exactly(value) for value in settings_)
    answers = []
    for arguments in (settings_, wrapped):
        scripted = ScriptedWheel(seeded_spins(seed))
        Brimlow.Odalis = scripted
        try:
            answers.append((Brimlow.Brimlow_Simulator(*arguments), scripted.drawn))
        finally:
            Brimlow.Odalis = model_odalis
    reference = ScriptedWheel(seeded_spins(seed))
    assert answers[0] == answers[1] == (model.simulate(reference, *settings_), reference.drawn)


model_odalis = Brimlow.Odalis


@pytest.mark.parametrize(
    "settings_",
    [
        (Decimal(1), Decimal(100), Decimal(10), Decimal(50)),
        (Decimal("0.25"), Decimal("100.005"), Decimal("10.015"), Decimal("60")),
        (Fraction(1, 3), 100, 10, 50),
        (True, 100, 10, 50),
        (np.float64(0.35), np.float64(100.1), np.float64(9.99), np.float64(70)),
        (np.int64(1), np.int64(100), np.int64(10), np.int64(50)),
        (np.int64(2), 100.25, np.float64(10.5), 50),
        (1, 2**60, 10, 50),
        (2**54, 2**60, 2**55, 2**58),
        (1, 10**30, 7, 10**29 - 10**29 + 40),
    ],
)
def test_other_number_types_follow_the_model(settings_, monkeypatch):
    generator = random.Random(7)
    for _ in range(30):
        numbers = [generator.randrange(37) for _ in range(5000)]
        mine, expected = play_both(numbers, settings_, monkeypatch)
        assert mine == expected


@pytest.mark.parametrize("start", [2**48 - 2, 2**53 - 3])
@pytest.mark.parametrize("numbers", [[0, 5] * 40, [20, 0, 5, 20, 30, 0, 0, 12] * 50])
def test_a_balance_that_outgrows_the_fast_range_carries_on(monkeypatch, start, numbers):
    # Int balances near the range where doubles stop holding ints exactly: losses and
    # even-chance wins keep them ints while they cross it.
    mine, expected = play_both(numbers, (1, start, 25, 200), monkeypatch)
    assert mine == expected


@pytest.mark.parametrize(
    "number, wins_at_double_streets, wins_at_even_chance",
    [
        (0, False, False), (1, False, True), (3, False, True), (4, True, True), (18, True, True),
        (19, True, False), (33, True, False), (34, False, False), (36, False, False),
        (4.0, True, True), (True, False, True), (2**70, False, False), ("4", False, False), (None, False, False),
    ],
)
def test_spin_numbers_are_judged_by_membership(brimlow, wheel, number, wins_at_double_streets, wins_at_even_chance):
    # Step 0 with stake 10 then (on a loss) step 1 with stake 20; a win at step 0 ends
    # the session at the goal of 2, a win at step 1 too.
    wheel([number, number])
    answer = brimlow.Brimlow_Simulator(10, 1000, 2, 25)
    assert answer == ("yes" if wins_at_double_streets else "no")
    wheel([0, number])
    assert brimlow.Brimlow_Simulator(10, 1000, 2, 35) == ("yes" if wins_at_even_chance else "no")


def test_rebinding_the_spin_source_mid_session_is_honoured(brimlow, monkeypatch):
    first, second = ScriptedWheel(itertools.repeat(0)), ScriptedWheel(itertools.repeat(10))
    replacement = types.SimpleNamespace(spin_wheel=None)

    def switch():
        # At the third spin the host swaps the whole module; its operation is bound later.
        if first.drawn == 2:
            monkeypatch.setattr(brimlow, "Odalis", replacement)
            replacement.spin_wheel = second.spin_wheel
        return first.spin_wheel()

    monkeypatch.setattr(brimlow, "Odalis", types.SimpleNamespace(spin_wheel=switch))
    # Stakes 1, 2, 4 lost on zeros, then 8 at step 3 wins 16 on the new wheel's 10: 101.
    assert brimlow.Brimlow_Simulator(1, 100, 1, 50) == "yes"
    assert (first.drawn, second.drawn) == (3, 1)


@pytest.mark.parametrize(
    "arguments, parameter",
    [
        ((0, 100, 10, 50), "base_unit"),
        ((-1, 100, 10, 50), "base_unit"),
        ((0.0009, 100, 10, 50), "base_unit"),
        ((float("nan"), 100, 10, 50), "base_unit"),
        ((Decimal("0.0001"), 100, 10, 50), "base_unit"),
        ((1, float("inf"), 10, 50), "initial_balance"),
        ((1, 100, float("nan"), 50), "goal"),
        ((1, 100, 10, float("-inf")), "max_loss"),
        ((1, 100, -1, float("inf")), "max_loss"),
    ],
)
def test_a_stake_that_cannot_move_the_balance_is_refused_before_any_spin(brimlow, wheel, arguments, parameter):
    scripted = wheel([])
    with pytest.raises(ValueError, match=parameter):
        brimlow.Brimlow_Simulator(*arguments)
    assert scripted.drawn == 0


def test_a_valid_unit_with_no_goal_left_still_answers_yes(brimlow, wheel):
    assert brimlow.Brimlow_Simulator(0.01, 100, 0, 50) == "yes"


@pytest.mark.parametrize(
    "arguments, message",
    [
        (("x", 100, 10, 50), "unsupported operand type(s) for +: 'int' and 'str'"),
        ((1, "100", 10, 50), "type str doesn't define __round__ method"),
        ((1, 100, None, 50), "type NoneType doesn't define __round__ method"),
    ],
)
def test_non_numbers_fail_as_the_arithmetic_does(brimlow, wheel, arguments, message):
    wheel([])
    with pytest.raises(TypeError) as raised:
        brimlow.Brimlow_Simulator(*arguments)
    assert str(raised.value) == message
    if brimlow is Brimlow:
        assert raised.traceback[-1].name == "Brimlow.Brimlow_Simulator"


def test_a_failing_spin_source_ends_the_session_with_its_exception(brimlow, monkeypatch):
    failure = RuntimeError("wheel jammed")

    def jammed():
        raise failure

    monkeypatch.setattr(brimlow, "Odalis", types.SimpleNamespace(spin_wheel=jammed))
    with pytest.raises(RuntimeError) as raised:
        brimlow.Brimlow_Simulator(1, 100, 10, 50)
    assert raised.value is failure
    if brimlow is not Brimlow:
        return
    # Our entry sits between the caller and the spin source, at the simulator's spin.
    *_, ours, source = raised.traceback
    assert (ours.name, source.name) == ("Brimlow.Brimlow_Simulator", "jammed")
    assert ours.frame.code.raw.co_filename == "strategy/simulator.cpp"


# Balances so large that neither the largest stake of a ladder nor its largest win moves
# them (1e20 holds steps of 16384): the session could never end.
ENDLESS = [
    (1, 1e20, 1e5, 1e3),
    (1, 2.0**65, 1e5, 1e3),  # steps of 8192 above and 4096 below: 1600 and 1920 fall short of half
    (0.01, 2.0**58, 1e5, 1e3),
    (1000, 1e23, 1e9, 1e7),
    (5, -1e21, 1e7, 1e3),
    # the int balance turns float at the first stake, 0.5: 10**20 - 0.5 is 1e20
    (0.5, 10**20, 100, 100),
    # amounts that compute as ints and floats: a subclass keeping the built-in operators,
    # bool, numpy's float64 and int64
    (1, Exactly(1e20), 1e5, 1e3),
    (Exactly(1.0), Exactly(1e20), Exactly(1e5), Exactly(1e3)),
    (True, 1e20, 1e5, 1e3),
    (Whole(1), 1e20, Whole(10**5), Whole(10**3)),
    (np.float64(1), np.float64(1e20), np.float64(1e5), np.float64(1e3)),
    (np.int64(1), 1e20, np.int64(10**5), np.int64(10**3)),
    (np.int64(1), np.float64(1e20), 1e5, 1e3),
]


@pytest.mark.parametrize("settings_", ENDLESS)
def test_a_balance_no_stake_can_move_is_refused_before_any_spin(brimlow, wheel, settings_):
    scripted = wheel([])
    with pytest.raises(ValueError, match=r"^initial_balance .* too large for these stakes to move the balance"):
        brimlow.Brimlow_Simulator(*settings_)
    assert scripted.drawn == 0


@pytest.mark.parametrize(
    "settings_, spins",
    [
        # an int balance becomes the float 1e20 at the first double-street win, and sticks
        ((1, 10**20, 1e5, 1e3), [20, 20]),
        ((Whole(1), Whole(10**20), 1e5, 1e3), [20, 20]),
        # just below 2**58 (steps of 32) the largest stake 16.0 is half a step: ties to the
        # even neighbour hold the balance between 2**58 - 32 and 2**58 - 64, far from the
        # goal and the floor; the first spin, whose stake of 0.01 does not show, finds it
        ((0.01, math.nextafter(2.0**58, 0), 1e5, 1e3), [0]),
    ],
)
def test_a_balance_no_stake_can_move_reached_later_is_refused_at_that_spin(brimlow, wheel, settings_, spins):
    scripted = wheel(spins)
    with pytest.raises(ValueError, match=r"^initial_balance .* too large for these stakes to move the balance"):
        brimlow.Brimlow_Simulator(*settings_)
    assert scripted.drawn == len(spins)


def test_a_balance_no_stake_moves_plays_on_to_a_stake_beyond_the_allowance(brimlow, wheel):
    # The first double-street win leaves the float 1e20, which no stake moves; but the int
    # floor 10**20 - 1000 plus the step-six stake of 1600 is above it: the ladder's way there
    # (five more losses) ends the session.
    scripted = wheel([20] + [0] * 6)
    assert brimlow.Brimlow_Simulator(1, 10**20, 1e5, 1000) == "no"
    assert scripted.drawn == 7


@pytest.mark.parametrize(
    "settings_",
    [
        # a step of the balance inside the edge: the largest stake and win still move it
        (1, 2.0**63, 1e4, 1e4),
        (1000, 2.0**73, 1e7, 1e7),
        (1, 2**63, 10**4, 10**4),
        # where a stake of 0.01 or 1 does not show: the states the session can reach are
        # explored, and it can end from all of them
        (0.01, 2.0**57, 64.0, 64.0),
        (1, math.nextafter(2.0**64, 0), 4096.0, 4096.0),
        # sessions that end at once still end as ever
        (1, 1e20, 0, 1e3),
        # (at 1e20 an allowance of 0.5 still covers a stake of 1: the floor rounds to 1e20)
        (1, 1e20, 1e5, -1e5),
    ],
)
def test_settings_inside_the_edge_play_as_the_model_does(settings_, monkeypatch):
    generator = random.Random(11)
    for _ in range(5):
        numbers = [generator.randrange(37) for _ in range(20000)]
        mine, expected = play_both(numbers, settings_, monkeypatch)
        assert mine == expected


def test_every_operation_refuses_an_endless_session_in_a_fresh_process(fresh):
    # A fresh interpreter, so that a session that does not stop cannot hold up the others;
    # the guard only turns a hang into a failure with a traceback.
    completed = fresh(
        """
        import faulthandler, json
        faulthandler.dump_traceback_later(60, exit=True)
        import Brimlow
        from tests.host_double import RecordingHost
        host = RecordingHost({"get_base_units": [[1, 2]]})
        for name in RecordingHost.MODULES:
            setattr(Brimlow, name, getattr(host, name))
        endless = (1, 1e20, 1e5, 1e3)
        calls = {
            "Brimlow_Simulator": endless,
            "Brimlow_Percentage": (*endless, "me", True),
            "Brimlow_Optimal_Base_Unit": ("c", "t", "EUR", *endless[1:], "me"),
            "Brimlow_Strategy": ("c", "t", "EUR", *endless, 0, "me", "v", True),
        }
        seen = {}
        for name, arguments in calls.items():
            host.trace.clear()
            try:
                getattr(Brimlow, name)(*arguments)
            except ValueError as refused:
                seen[name] = [str(refused).split(":")[0], host.names()]
        print(json.dumps(seen))
        """,
        host=True,
    )
    seen = json.loads(completed.stdout.splitlines()[-1])
    refusal = "initial_balance 1e+20 is too large for these stakes to move the balance"
    assert seen == {
        "Brimlow_Simulator": [refusal, []],
        "Brimlow_Percentage": [refusal, []],
        "Brimlow_Optimal_Base_Unit": [refusal, ["get_base_units"]],
        "Brimlow_Strategy": [refusal, []],
    }
