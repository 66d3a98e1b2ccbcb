"""Argument binding of the four operations: the binding texts, the order in which the
rules are judged, and the traceback entry of a binding error."""

import Brimlow
import pytest

SIMULATOR = "Brimlow_Simulator() takes exactly 4 positional arguments ({} given)"
STRATEGY = "Brimlow_Strategy() takes exactly 11 positional arguments ({} given)"


@pytest.mark.parametrize(
    "operation, args, kwargs, message",
    [
        ("Brimlow_Simulator", (1, 2), {}, SIMULATOR.format(2)),
        ("Brimlow_Simulator", (), {}, SIMULATOR.format(0)),
        ("Brimlow_Simulator", (1, 2, 3, 4, 5), {}, SIMULATOR.format(5)),
        ("Brimlow_Simulator", (1, 2, 3, 4, 5), {"goal": 3}, SIMULATOR.format(5)),
        # the count names the first missing parameter, not the arguments given
        ("Brimlow_Simulator", (), {"base_unit": 1, "goal": 2, "max_loss": 3}, SIMULATOR.format(1)),
        ("Brimlow_Simulator", (), {"goal": 2}, SIMULATOR.format(0)),
        ("Brimlow_Simulator", (1,), {"goal": 2, "max_loss": 3}, SIMULATOR.format(1)),
        # a missing parameter is reported before a keyword that names none
        ("Brimlow_Strategy", tuple(range(10)), {"livestats": True}, STRATEGY.format(10)),
        ("Brimlow_Simulator", (1, 2, 3, 4), {"base_unit": 1},
         "Brimlow_Simulator() got multiple values for keyword argument 'base_unit'"),
        ("Brimlow_Percentage", (1, 2, 3, 4, 5, 6), {"spins": 1},
         "Brimlow_Percentage() got an unexpected keyword argument 'spins'"),
        # only the first offending keyword, in the caller's order
        ("Brimlow_Simulator", (1, 2), {"goal": 3, "max_loss": 4, "stake": 0, "base_unit": 1},
         "Brimlow_Simulator() got an unexpected keyword argument 'stake'"),
        ("Brimlow_Simulator", (1, 2), {"goal": 3, "max_loss": 4, "base_unit": 1, "stake": 0},
         "Brimlow_Simulator() got multiple values for keyword argument 'base_unit'"),
        ("Brimlow_Optimal_Base_Unit", (1, 2, 3, 4, 5, 6, 7), {1: 2},
         "Brimlow_Optimal_Base_Unit() keywords must be strings"),
        ("Brimlow_Simulator", (1, 2, 3, 4), {2: 0, "zz": 1}, "Brimlow_Simulator() keywords must be strings"),
        ("Brimlow_Simulator", (1, 2, 3, 4), {"zz": 1, 2: 0},
         "Brimlow_Simulator() got an unexpected keyword argument 'zz'"),
        ("Brimlow_Optimal_Base_Unit", (), {"casino": 1, "Table": 2},
         "Brimlow_Optimal_Base_Unit() takes exactly 7 positional arguments (1 given)"),
    ],
)
def test_calls_that_do_not_fit_get_the_binding_texts(operation, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        getattr(Brimlow, operation)(*args, **kwargs)
    assert str(raised.value) == message
    ours = raised.traceback[-1]
    assert ours.name == f"Brimlow.{operation}"
    assert ours.frame.code.raw.co_filename == "strategy/operations.cpp"


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((0.5, 100, 0, 50), {}),
        ((), {"max_loss": 50, "goal": 0, "initial_balance": 100, "base_unit": 0.5}),
        ((0.5, 100), {"max_loss": 50, "goal": 0}),
        ((0.5, 100, 0, 50), None),
    ],
)
def test_positional_and_keyword_calls_bind_the_same_values(args, kwargs, monkeypatch):
    seen = []
    monkeypatch.setattr(Brimlow, "Brimlow_Simulator", lambda *values: seen.append(values) or "yes")
    # The estimate hands its own bound arguments on to the simulator by position.
    if kwargs is None:
        kwargs = {}
    assert Brimlow.Brimlow_Percentage(*args, **kwargs, username="", already_checked=True) == 100.0
    assert set(seen) == {(0.5, 100, 0, 50)}


def test_operations_are_plain_built_in_functions():
    for name in ("Brimlow_Strategy", "Brimlow_Simulator", "Brimlow_Percentage", "Brimlow_Optimal_Base_Unit"):
        operation = getattr(Brimlow, name)
        assert type(operation).__name__ == "builtin_function_or_method"
        assert (operation.__name__, operation.__module__) == (name, "Brimlow")
        assert operation.__doc__ is None and operation.__text_signature__ is None
