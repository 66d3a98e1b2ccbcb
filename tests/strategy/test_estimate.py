"""The success estimate: 10000 sessions through whatever simulator the namespace holds,
the percentage formed and rounded as the interpreter does, and its one progress line; the
module and the model alike."""

import Brimlow
import Odalis
import pytest

from tests import model

WAIT = "Please wait while calculating the probability ...\n"


class CountingSimulator:
    """Answers "yes" for the first `successes` sessions, and records every call."""

    def __init__(self, successes, answer_yes="yes", answer_no="no"):
        self.successes = successes
        self.calls = []
        self.answers = (answer_yes, answer_no)

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.answers[0] if len(self.calls) <= self.successes else self.answers[1]


@pytest.mark.parametrize("successes, percentage", [(875, 8.75), (1, 0.01), (10000, 100.0), (0, 0.0), (3333, 33.33)])
def test_percentage_is_the_share_of_yes_rounded_to_cents(brimlow, monkeypatch, successes, percentage):
    simulator = CountingSimulator(successes)
    monkeypatch.setattr(brimlow, "Brimlow_Simulator", simulator)
    result = brimlow.Brimlow_Percentage(2, 100, 10, 50, "player", True)
    assert result == percentage and type(result) is float
    assert simulator.calls == [((2, 100, 10, 50), {})] * 10000


def test_answers_are_judged_by_equality_with_yes(brimlow, monkeypatch):
    class Loud(str):
        pass

    monkeypatch.setattr(brimlow, "Brimlow_Simulator", CountingSimulator(4, Loud("yes"), None))
    assert brimlow.Brimlow_Percentage(1, 100, 10, 50, "", True) == 0.04


@pytest.mark.parametrize("already_checked, printed", [(False, WAIT), (0, WAIT), ("", WAIT), (True, ""), ("yes", "")])
def test_progress_line_printed_once_unless_already_checked(brimlow, monkeypatch, capsys, already_checked,
                                                           printed):
    monkeypatch.setattr(brimlow, "Brimlow_Simulator", CountingSimulator(10))
    brimlow.Brimlow_Percentage(1, 100, 10, 50, "", already_checked)
    assert capsys.readouterr().out == printed


@pytest.mark.parametrize(
    "settings_, percentage",
    [((1, 100, 0, 50), 100.0), ((1, 100, -3, 50), 100.0), ((5, 100, 10, 4), 0.0)],
)
def test_sessions_decided_before_any_spin(brimlow, settings_, percentage):
    for username in ("", None, "someone"):
        result = brimlow.Brimlow_Percentage(*settings_, username, True)
        assert result == percentage and type(result) is float


# The estimate keeps its first session's set-up for the others: whole cents, a base unit
# that is not (played natively), and an int balance beyond the native range.
KEPT = [(1, 100, 10, 50), (0.1, 100.0, 10.0, 50.0), (0.125, 100, 10, 50), (1, 2**50, 10, 50)]


@pytest.mark.long
@pytest.mark.parametrize("settings_", KEPT)
def test_own_simulator_and_a_rebound_one_give_the_same_estimate(brimlow, monkeypatch, settings_):
    own = brimlow.Brimlow_Simulator
    Odalis.seed(2024)
    direct = brimlow.Brimlow_Percentage(*settings_, "", True)
    monkeypatch.setattr(brimlow, "Brimlow_Simulator", lambda *args: own(*args))
    Odalis.seed(2024)
    assert brimlow.Brimlow_Percentage(*settings_, "", True) == direct


@pytest.mark.parametrize("settings_", KEPT)
def test_estimates_follow_the_model_on_the_same_spins(settings_):
    estimates = []
    for operations in (Brimlow, model):
        Odalis.seed(99)
        estimates.append(operations.Brimlow_Percentage(*settings_, "", True))
    assert estimates[0] == estimates[1]


def test_a_failing_session_ends_the_estimate_with_its_exception(brimlow, monkeypatch):
    failure = KeyError("spin source gone")
    spins = iter(range(400))

    def failing_wheel():
        if next(spins) == 399:
            raise failure
        return 20

    monkeypatch.setattr(Odalis, "spin_wheel", failing_wheel)
    with pytest.raises(KeyError) as raised:
        brimlow.Brimlow_Percentage(1, 100, 1, 50, "", True)
    assert raised.value is failure
    if brimlow is Brimlow:
        names = [entry.name for entry in raised.traceback]
        assert names[-3:] == ["Brimlow.Brimlow_Percentage", "Brimlow.Brimlow_Simulator", "failing_wheel"]
