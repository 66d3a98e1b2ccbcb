"""`sessions` on the rules a player plays: the live session's by default (every ladder
begins with the reset stake, and at a named table a stop where the stake passes its colour
maximum), the simulator's on request; and `history` judging a record by the same chance.
Each against the plain-Python model's sessions counted out exactly."""

import json
import subprocess
import sys

import pytest

from hostsim import rules
from hostsim.cli import history
from hostsim.exact import bankroll_sessions
from hostsim.session_settings import Settings
from tests.exact import sessions as model_sessions

# (settings, the table's colour maximum): none; one that stops the sixth step (160, 32 times
# the reset stake of 5), which the allowance reaches; one that stops the fifth (40, 16 times
# 2.50) and on.
CASES = [((1, 100, 10, 50), None), ((1, 400, 30, 350), 100), ((0.5, 200, 20, 100), 30)]


@pytest.mark.long
@pytest.mark.parametrize("settings, limit", CASES)
def test_sessions_follow_the_live_session_and_its_table_limit(settings, limit):
    chance, _, profit = model_sessions.counted_out(model_sessions.live_session(limit), settings)
    document, played = bankroll_sessions.setting_sessions(Settings(*settings), settings[1], 3, limit=limit)
    one = document["one_session"]
    assert (one["chance"], one["profit"]) == pytest.approx((chance, profit), rel=1e-9, abs=1e-12)
    # The net each session adds is that session's, as the model ends it.
    rules_ = bankroll_sessions.session_rules(Settings(*settings), limit=limit)
    kernel_mean = bankroll_sessions.session_kernel(rules_).mean_cents / 100
    assert kernel_mean == pytest.approx(profit, rel=1e-9)
    # The simulator's rules are another chance: a `sessions` on them would be caught here.
    simulated, _, _ = model_sessions.counted_out(model_sessions.model.simulate, settings)
    assert abs(simulated - chance) > 1e-4
    wrong, _ = bankroll_sessions.setting_sessions(Settings(*settings), settings[1], 3, play_as=rules.SIMULATED)
    assert wrong["one_session"]["chance"] == pytest.approx(simulated, rel=1e-9)


@pytest.mark.long
@pytest.mark.parametrize("settings", [(1, 100, 10, 50), (0.5, 100.25, 10.5, 50.75), (0.105, 100, 10, 50)])
def test_history_judges_a_record_by_the_chance_sessions_gives(settings):
    base_unit, balance, goal, max_loss = settings
    record = [{"session": 1, "base_unit": base_unit, "balance": balance, "goal": goal, "max_loss": max_loss,
               "won": True, "net": goal, "numbers": []}]
    judged, _ = history.judged_sessions(record)
    document, _ = bankroll_sessions.setting_sessions(Settings(*settings), balance, 1)
    assert judged["exact_chance"] == pytest.approx(document["one_session"]["chance"], rel=1e-9)


def sessions_json(*options):
    done = subprocess.run([sys.executable, "-m", "hostsim", "sessions", *options, "--json"], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.mark.long
def test_the_command_says_which_rules_and_takes_a_named_table_s_limit():
    live = sessions_json()
    assert live["rules"]["session"] == "live" and live["rules"]["table_limit"] is None
    assert live["one_session"]["chance"] == pytest.approx(0.706925437, abs=1e-9)
    simulated = sessions_json("--rules", "simulated")
    assert simulated["rules"]["session"] == "simulated"
    assert simulated["one_session"]["chance"] == pytest.approx(0.7015992, abs=1e-7)
    # Velmora's colour maximum of 1000 stops a base unit of 1 before its seventh step (1600),
    # which an allowance of 2000 reaches.
    settings = ("--balance", "2000", "--goal", "100", "--max-loss", "2000")
    table = sessions_json(*settings, "--casino", "Velmora")
    assert table["rules"]["table_limit"] == 1000 and table["rules"]["table"] == "Velmora / Main"
    chance, _, _ = model_sessions.counted_out(model_sessions.live_session(1000), (1, 2000, 100, 2000))
    assert table["one_session"]["chance"] == pytest.approx(chance, rel=1e-9)
    assert sessions_json(*settings)["one_session"]["chance"] > chance + 1e-3
    assert "live session's" in live["rules"]["said"] and "differs" in live["rules"]["said"]
