"""The two tables of the strategy's rules say the same, entry by entry: the C++ module's
(strategy/rules.hpp and strategy/wheel.hpp, printed as JSON by tests/cpp/rules_table.cpp)
and the stand-in host's (hostsim.rules and hostsim.wheel_facts), which the model and the
exact solver read.  A rule changed on one side alone fails here, named by its entry."""

import json
import subprocess

import pytest

from hostsim import rules, wheel_facts

from .conftest import NEEDS_NATIVE_BUILD

pytestmark = NEEDS_NATIVE_BUILD


def _run(numbers):
    return [numbers.start, numbers.stop]


def _name(member):
    return member.name.lower()


def _bet(placed):
    return {"spots": placed.spots, "returns": [placed.returns.numerator, placed.returns.denominator],
            "wins": _run(placed.wins)}


def _play(play):
    return {"first_stake": _name(play.first_stake), "even_chance": _name(play.even_chance),
            "table_limit": play.table_limit, "booking": _name(play.booking)}


def python_table():
    """The stand-in host's table, in the shape the C++ program prints."""
    return {
        "wheel_size": wheel_facts.WHEEL_SIZE,
        "red": list(wheel_facts.RED),
        "black": list(wheel_facts.BLACK),
        "low_half": _run(wheel_facts.LOW_HALF),
        "high_half": _run(wheel_facts.HIGH_HALF),
        "double_street_positions": list(wheel_facts.DOUBLE_STREET_POSITIONS),
        "double_street_numbers": _run(wheel_facts.DOUBLE_STREET_NUMBERS),
        "bets": {_name(stake): _bet(placed) for stake, placed in rules.BETS.items()},
        "fresh_start": rules.FRESH_START,
        "steps": [{"stakes": _name(step.stakes), "loss_multiplier": step.loss_multiplier} for step in rules.STEPS],
        "last_step": rules.LAST_STEP,
        "fresh_units": rules.FRESH_UNITS,
        "sessions_per_estimate": rules.SESSIONS_PER_ESTIMATE,
        "latest_result_position": rules.LATEST_RESULT_POSITION,
        "look_back_deepest": rules.LOOK_BACK_DEEPEST,
        "casinos_without_look_back": list(rules.CASINOS_WITHOUT_LOOK_BACK),
        "colour_after_zero_without_look_back": _name(rules.COLOUR_AFTER_ZERO_WITHOUT_LOOK_BACK),
        "first_colour": _name(rules.FIRST_COLOUR),
        "table_limit_position": rules.TABLE_LIMIT_POSITION,
        "pause_per_pass": rules.PAUSE_PER_PASS,
        "pause_while_light": rules.PAUSE_WHILE_LIGHT,
        "pause_after_street_chip": rules.PAUSE_AFTER_STREET_CHIP,
        "pause_after_double": rules.PAUSE_AFTER_DOUBLE,
        "pause_after_colour_chip": rules.PAUSE_AFTER_COLOUR_CHIP,
        "simulated": _play(rules.SIMULATED),
        "live": _play(rules.LIVE),
    }


def _typed(value):
    # Entry by entry with the number types kept apart: a pause of 1 and one of 1.0 differ
    # for the host (time.sleep gets an int or a float), and True is not 1.
    if isinstance(value, dict):
        return {key: _typed(entry) for key, entry in value.items()}
    if isinstance(value, list):
        return [_typed(entry) for entry in value]
    return type(value).__name__, value


@pytest.fixture(scope="module")
def cpp_table(programs):
    done = subprocess.run([programs("rules_table")], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    return json.loads(done.stdout)


def test_the_cpp_and_the_python_tables_say_the_same_entry_by_entry(cpp_table):
    python = python_table()
    assert sorted(cpp_table) == sorted(python), "the same entries on both sides"
    differing = {key: {"C++": cpp_table[key], "Python": python[key]} for key in python
                 if _typed(cpp_table[key]) != _typed(python[key])}
    assert not differing
