"""The base-unit search: which candidates are estimated, which one is chosen, and the
errors of candidate lists that cannot serve; the module and the model alike."""

import types

import Brimlow
import pytest

from tests.host_double import RecordingHost

WAIT = "Please wait while calculating the optimal base unit ...\n"


@pytest.fixture
def search(brimlow, monkeypatch):
    def run(candidates, scores, initial_balance=100, goal=10, max_loss=50):
        table = RecordingHost({"get_base_units": lambda *args: candidates})
        estimated = []

        def percentage(*args, **kwargs):
            estimated.append((args, kwargs))
            return scores[args[0]]

        table.install(monkeypatch, brimlow, ["Kestrano"])
        monkeypatch.setattr(brimlow, "Brimlow_Percentage", percentage)
        result = brimlow.Brimlow_Optimal_Base_Unit("casino", "table", "EUR", initial_balance, goal, max_loss, "me")
        assert table.trace == [("get_base_units", ("casino", "table", "EUR"))]
        return result, estimated

    return run


@pytest.mark.parametrize(
    "candidates, scores, bounds, chosen, estimated_units",
    [
        # the best one wins
        ([1, 2, 5], {1: 40.0, 2: 55.5, 5: 30.0}, (100, 10, 50), (2, 55.5), [1, 2, 5]),
        # ties go to the earlier candidate
        ([1, 2, 5], {1: 55.5, 2: 55.5, 5: 30.0}, (100, 10, 50), (1, 55.5), [1, 2, 5]),
        # 5 is above the loss allowance of 3: scored 0.0 unsimulated
        ([1, 2, 5], {1: 10.0, 2: 20.0}, (100, 10, 3), (2, 20.0), [1, 2]),
        # bounds equal to a candidate admit it, just above refuse it
        ([3, 3.01], {3: 1.0}, (3, 3, 3), (3, 1.0), [3]),
        # nothing affordable: the first candidate with 0.0
        ([7, 8], {}, (5, 5, 5), (7, 0.0), []),
        # an estimate of 0.0 ties with the placeholders; the earliest entry wins
        ([9, 1], {1: 0.0}, (5, 5, 5), (9, 0.0), [1]),
        ((0.5, 1), {0.5: 12.5, 1: 12.25}, (100, 10, 50), (0.5, 12.5), [0.5, 1]),
    ],
)
def test_selection_rules(search, capsys, candidates, scores, bounds, chosen, estimated_units):
    initial_balance, goal, max_loss = bounds
    result, estimated = search(candidates, scores, initial_balance, goal, max_loss)
    assert result == chosen and type(result) is tuple
    assert estimated == [((unit, initial_balance, goal, max_loss, "me", True), {}) for unit in estimated_units]
    assert capsys.readouterr().out == WAIT


def test_the_candidate_object_itself_is_returned(search):
    class Unit(float):
        pass

    unit = Unit(2.5)
    (best, score), _ = search([1, unit], {1: 1.0, unit: 2.0})
    assert best is unit and score == 2.0


def test_affordability_tests_goal_then_balance_then_allowance(search, monkeypatch):
    asked = []

    class Watched:
        def __le__(self, bound):
            asked.append(bound)
            return bound != "balance"

    search([Watched()], {}, initial_balance="balance", goal="goal", max_loss="allowance")
    assert asked == ["goal", "balance"]


@pytest.mark.parametrize(
    "candidates, error, message",
    [
        ([], ValueError, "max() iterable argument is empty"),
        ({1, 2}, TypeError, "'set' object is not subscriptable"),
        ([1, "two"], TypeError, "'<=' not supported between instances of 'str' and 'int'"),
    ],
)
def test_candidate_lists_that_cannot_serve(brimlow, search, capsys, candidates, error, message):
    with pytest.raises(error) as raised:
        search(candidates, {1: 5.0, 2: 7.0})
    assert str(raised.value) == message
    if brimlow is Brimlow:
        assert raised.traceback[-1].name == "Brimlow.Brimlow_Optimal_Base_Unit"
    assert capsys.readouterr().out == WAIT


def test_a_unit_the_simulator_refuses_ends_the_search(brimlow, monkeypatch):
    monkeypatch.setattr(brimlow, "Kestrano", types.SimpleNamespace(get_base_units=lambda *args: [1, 0.0001]))
    with pytest.raises(ValueError, match="base_unit"):
        brimlow.Brimlow_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "")


def test_the_search_runs_the_module_estimates(brimlow, monkeypatch):
    import Odalis

    monkeypatch.setattr(brimlow, "Kestrano", types.SimpleNamespace(get_base_units=lambda *args: [200, 5, 1]))
    Odalis.seed(99)
    expected = brimlow.Brimlow_Percentage(1, 100, 10, 4, "", True)
    Odalis.seed(99)
    assert brimlow.Brimlow_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 4, "") == (1, expected)
