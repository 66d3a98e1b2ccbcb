"""The JSON of every command that prints figures, checked in one place against one schema:
every chance a fraction from 0 to 1 in a key that says so, every yes or no a boolean, and
the keys a reader of each command relies on."""

import json
import math
import subprocess
import sys

import pytest

from tests.host.test_record import write_record

# A chance is a fraction from 0 to 1, in a key that names it so; "ruin" is the chance of
# ending with no fresh ladder left within the allowance (or a bankroll ruined), "interval" a chance's 95 %
# interval; a record's shares, a fair pocket's share and a test's p-value are fractions too.
CHANCE_KEYS = ("chance",)
FRACTION_KEYS = ("ruin", "share", "fair", "p_value")
NUMBER = (int, float)
NULLABLE_NUMBER = (int, float, type(None))

SETTINGS = {"balance": NUMBER, "goal": NUMBER, "max_loss": NUMBER, "seed": (int, type(None))}
ESTIMATE = {"chance": float, "interval": list, "sessions": int}
EXACT = {"chance": float, "profit": float, "spins": float, "staked": float, "ruin": float, "states": int,
         "ends_goal_reached_chance": float, "ends_stake_beyond_allowance_chance": float,
         "ends_no_fresh_ladder_chance": float}
TABLE = {"casino": str, "table": str, "currency": str}
# Every document names the files its run wrote, in one key; None for one not asked for.
FILE = (str, type(None))

SCHEMAS = {
    "estimate": {"settings": {**SETTINGS, "base_unit": NUMBER, "currency": str}, "estimate": ESTIMATE,
                 "exact": EXACT, "flat": {"chance": float, "spins": float, "profit": float}, "spread": dict,
                 "one_session_reached_goal": bool, "files": {"picture": FILE, "report": FILE}},
    "optimal": {"table": TABLE, "settings": SETTINGS, "proposed": {"base_unit": NUMBER, "chance": float},
                "exact_best_base_unit": NULLABLE_NUMBER, "candidates": [{"base_unit": NUMBER, "affordable": bool}],
                "files": {"picture": str}},
    "plan": {"table": TABLE, "varied": str, "solved_seconds": float,
             "files": {"csv": str, "json": str, "picture": str, "report": FILE},
             "rows": [{"base_unit": NUMBER, "balance": NUMBER, "goal": NUMBER, "max_loss": NUMBER,
                       "chance": float, "flat_chance": float, "ruin": float,
                       "ends_stake_beyond_allowance_chance": float, "largest_goal": NULLABLE_NUMBER,
                       "goal_capped": bool}],
             "target": {"chance": float, "answers": [{"base_unit": NUMBER, "smallest_allowance": NULLABLE_NUMBER}]}},
    "sessions": {"settings": {"base_unit": NUMBER, "balance": NUMBER, "goal": NUMBER, "max_loss": NUMBER,
                              "currency": str, "bankroll": NUMBER, "sessions": int},
                 "one_session": {"chance": float, "profit": float, "staked": float, "risk": dict},
                 "sessions": {"count": int, "ahead_chance": float, "expected_net": float, "ruin": float,
                              "expected_sessions_until_ruin": NULLABLE_NUMBER, "ruin_by_session": [float],
                              "risk": {"95": {"value_at_risk": NUMBER, "expected_shortfall": NUMBER}}},
                 "target": {"chance": float, "bankroll": NUMBER, "ruin": float},
                 "files": {"picture": FILE, "report": FILE}},
    "compare": {"settings": {"base_unit": NUMBER, "balance": NUMBER, "goal": NUMBER, "max_loss": NUMBER,
                             "currency": str},
                "rules": {"table_limit": NULLABLE_NUMBER, "said": str},
                "rows": [{"system": str, "chance": float, "spins": float, "profit": float, "staked": float,
                          "ruin": float, "value_at_risk": NUMBER, "expected_shortfall": NUMBER,
                          "table_limit_chance": (float, type(None)), "refused": type(None), "best_on": list}],
                "files": {"picture": FILE, "report": FILE}},
    "history": {"currency": str,
                "sessions": {"sessions": int, "won": int, "share": float, "interval": list, "exact_chance": float,
                             "p_value": float, "unlikely": bool},
                "spins": {"spins": int, "chi_square": float, "p_value": float, "chi_square_sound": bool,
                          "shares": {"zero": {"count": int, "share": float, "interval": list, "fair": float,
                                              "inside": bool}}},
                "running_net": [{"session": int, "net": NUMBER, "expected": NUMBER, "p5": NUMBER, "p95": NUMBER}],
                "files": {"picture": FILE, "report": FILE}},
    "live": {"table": {**TABLE, "placement": str}, "settings": {**SETTINGS, "base_unit": NUMBER, "real_time": bool},
             "outcome": str, "reached_goal": bool, "spins": int, "stop_rule": str, "virtual_clock": bool,
             "duration_seconds": int,
             "record": dict, "files": {"curve": str, "records": str, "report": str},
             "books": {"strategy_balance": NUMBER, "table_balance": NUMBER, "agree": bool}},
}

COMMANDS = {
    "estimate": ["estimate", "--base-unit", "0.5", "--balance", "100", "--goal", "5", "--max-loss", "40",
                 "--seed", "3"],
    "optimal": ["optimal", "--casino", "Velmora", "--balance", "200", "--goal", "20", "--max-loss", "6", "--seed", "4"],
    "plan": ["plan", "--casino", "Velmora", "--balance", "200", "--goal", "20", "--allowances", "20:60:20",
             "--target", "50"],
    "live": ["live", "--seed", "7", "--no-graph"],
    "sessions": ["sessions", "--sessions", "30", "--bankroll", "300", "--target", "10"],
    "history": ["history"],
    "compare": ["compare", "--casino", "Demo"],
}


def conforms(value, schema, where):
    """Faults of `value` against `schema`: a type (or tuple of types), a dict of required
    keys, or a one-item list whose item every element must meet."""
    if isinstance(schema, dict):
        if not isinstance(value, dict):
            return [f"{where}: not an object"]
        return [fault for key, inner in schema.items()
                for fault in (conforms(value[key], inner, f"{where}.{key}") if key in value
                              else [f"{where}.{key}: missing"])]
    if isinstance(schema, list):
        if not isinstance(value, list) or not value:
            return [f"{where}: not a list of items"]
        return [fault for index, item in enumerate(value) for fault in conforms(item, schema[0], f"{where}[{index}]")]
    # A bool is an int to Python, never to a reader of JSON.
    if isinstance(value, bool) and bool not in (schema if isinstance(schema, tuple) else (schema,)):
        return [f"{where}: a boolean, not {schema}"]
    return [] if isinstance(value, schema) else [f"{where}: {value!r} is not {schema}"]


def units_faults(value, where="$"):
    """Faults of units anywhere in a document: a chance outside 0..1, a percentage, a yes
    or no in words."""
    faults = []
    if isinstance(value, dict):
        for key, inner in value.items():
            path = f"{where}.{key}"
            if "percent" in key:
                faults.append(f"{path}: a percentage where every chance is a fraction")
            fraction = key.endswith(CHANCE_KEYS) or key in FRACTION_KEYS
            if fraction and inner is not None and not (isinstance(inner, float) and 0 <= inner <= 1):
                faults.append(f"{path}: {inner!r} is not a fraction from 0 to 1")
            if key == "interval" and not (len(inner) == 2 and all(0 <= end <= 1 for end in inner)):
                faults.append(f"{path}: {inner!r} is not an interval of fractions")
            faults += units_faults(inner, path)
    elif isinstance(value, list):
        for index, inner in enumerate(value):
            faults += units_faults(inner, f"{where}[{index}]")
    elif isinstance(value, str) and value.lower() in ("yes", "no", "true", "false"):
        faults.append(f"{where}: {value!r} in words where a boolean belongs")
    elif isinstance(value, float) and not math.isfinite(value):
        faults.append(f"{where}: {value!r} is no JSON number")
    return faults


# Figures that are exact decimals (the module's percentage in steps of 0.01, a record's
# cents) and the places they carry: their JSON number has no tail of binary arithmetic
# (0.6052, not 0.6052000000000001).
DECIMAL_FIGURES = {"estimate": [("estimate.chance", 4)],
                   "optimal": [("proposed.chance", 4), ("candidates.*.estimate.chance", 4)],
                   "history": [("running_net.*.net", 2)]}


def figures_at(document, path):
    found = [document]
    for part in path.split("."):
        found = [item for value in found for item in (value if part == "*" else [value[part]] if part in value
                                                      else [])]
    return found


def noise_faults(document, name):
    return [f"{path}: {value!r} carries a binary tail" for path, places in DECIMAL_FIGURES.get(name, [])
            for value in figures_at(document, path) if repr(value) != repr(round(value, places))]


@pytest.mark.parametrize("name", list(COMMANDS))
def test_every_command_s_json_has_one_unit_for_chances_and_booleans_as_booleans(tmp_path, name):
    if name == "history":  # what live sessions leave: five sessions and their spins
        # balances in odd cents, whose differences floats do not hold exactly
        write_record(tmp_path / "out", [True, False, True, True, False], ends=("110.20", "67.80"))
    done = subprocess.run([sys.executable, "-m", "hostsim", *COMMANDS[name], "--json", "--data-dir", "out"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    document = json.loads(done.stdout)  # stdout holds the JSON alone
    assert conforms(document, SCHEMAS[name], "$") + units_faults(document) + noise_faults(document, name) == []
