"""`compare`: each textbook system's exact figures against a plain Monte Carlo of its rules
written out here by hand, against closed forms, the strategy's rows against what
`estimate` and `sessions` report, and the table and the guard at work."""

import json
import subprocess
import sys

import numpy as np
import pytest

from hostsim import systems
from hostsim.exact import chain
from hostsim.exact import compare as exact_compare
from hostsim.exact import systems as walk
from hostsim.intervals import wilson_interval
from hostsim.session_settings import Settings

Q = 19 / 37  # an even chance lost

# Each system as a player would write it down, apart from the table: the stake in units
# from the state, and the state after a win and after a loss (vectorised over sessions).
HAND_WRITTEN = {
    "flat": (lambda s: np.ones_like(s), lambda s: s, lambda s: s),
    "martingale": (lambda s: 2**s, lambda s: 0 * s, lambda s: s + 1),
    "d'alembert": (lambda s: s + 1, lambda s: np.maximum(s - 1, 0), lambda s: s + 1),
    "fibonacci": (lambda s: np.array([1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987])[s],
                  lambda s: np.maximum(s - 2, 0), lambda s: s + 1),
    "paroli": (lambda s: 2**s, lambda s: np.where(s < 3, s + 1, 0), lambda s: 0 * s),
}


def monte_carlo(name, unit_cents, balance, goal, allowance, limit=None, sessions=40_000, seed=1):
    """(goal reached, mean spins, mean profit in cents) of `sessions` sessions played spin by
    spin on a fair wheel, all at once."""
    stake_of, after_win, after_loss = HAND_WRITTEN[name]
    rng = np.random.default_rng(seed)
    start, floor, target = balance * 100, (balance - allowance) * 100, (balance + goal) * 100
    money = np.full(sessions, start, dtype=np.int64)
    state = np.zeros(sessions, dtype=np.int64)
    spins = np.zeros(sessions, dtype=np.int64)
    while True:
        stake = stake_of(np.minimum(state, 15)) * unit_cents
        playing = (money < target) & (money - stake >= floor)
        if limit is not None:
            playing &= stake <= limit * 100
        if not playing.any():
            break
        number = rng.integers(0, 37, sessions)
        won = (number >= 1) & (number <= 18)
        money = np.where(playing, np.where(won, money + stake, money - stake), money)
        state = np.where(playing, np.where(won, after_win(state), after_loss(state)), state)
        spins += playing
    return int((money >= target).sum()), float(spins.mean()), float((money - start).mean())


# Settings with a whole-cent unit of five base units; the last at a table whose limit stops
# the doubling systems short.
SETTINGS = [(1, 100, 10, 50, None), (0.5, 60, 15, 40, None), (1, 200, 30, 150, 40)]


@pytest.mark.long
@pytest.mark.parametrize("name", list(HAND_WRITTEN))
@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: "-".join(map(str, s)))
def test_each_system_s_exact_chance_lies_in_the_sampling_interval_of_a_plain_monte_carlo(name, settings):
    base_unit, balance, goal, allowance, limit = settings
    ends = walk.walk(systems.named(name), Settings(base_unit, balance, goal, allowance), limit)
    sessions = 40_000
    won, spins, profit = monte_carlo(name, round(500 * base_unit), balance, goal, allowance, limit, sessions)
    # A 99.9 % interval: 75 such checks run, and one outside a 95 % interval is no fault.
    low, high = wilson_interval(won, sessions, z=3.29)
    assert low <= ends.chance <= high, (ends.chance, won / sessions)
    assert ends.spins == pytest.approx(spins, rel=0.05)
    assert sum(ends.balances.values()) == pytest.approx(1.0, abs=1e-12)
    # On an even chance every system loses the house edge on what it stakes.
    assert ends.profit == pytest.approx(-ends.staked / 37, rel=1e-9)


@pytest.mark.parametrize("settings", [(1, 100, 10, 50), (0.3, 500, 100, 400), (2, 1000, 25, 990),
                                      (1, 10000, 500, 5000)])
def test_flat_betting_is_the_gambler_s_ruin(settings):
    ends = walk.walk(systems.named("flat"), Settings(*settings))
    chance, spins, profit = chain.flat_betting(Settings(*settings))
    assert (ends.chance, ends.spins, ends.profit) == pytest.approx((chance, spins, profit), rel=1e-9)


@pytest.mark.parametrize("settings, limit, losses, wins", [
    # Seven units of room take three doublings (1 + 2 + 4) and never a fourth, up to the goal.
    ((1, 100, 10, 35), None, 3, 2),
    ((1, 100, 25, 75), None, 4, 5),
    # A table limit of 4 units stops the doubling after three losses, whatever the room.
    ((1, 1000, 15, 900), 20, 3, 3),
])
def test_doubling_capped_at_k_losses_reaches_the_goal_with_the_product_form(settings, limit, losses, wins):
    ends = walk.walk(systems.named("martingale"), Settings(*settings), limit=limit)
    assert ends.chance == pytest.approx((1 - Q**losses) ** wins, rel=1e-12)
    assert ends.at_limit == pytest.approx(0.0 if limit is None else 1 - ends.chance, abs=1e-12)


def command(*args):
    completed = subprocess.run([sys.executable, "-m", "hostsim", *args], capture_output=True, text=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


@pytest.mark.long
def test_the_strategy_s_rows_are_estimate_s_and_sessions_figures_to_the_last_digit():
    settings = ("--base-unit", "0.5", "--balance", "300", "--goal", "40", "--max-loss", "200")
    rows = {row["system"]: row for row in json.loads(command("compare", *settings, "--json"))["rows"]}
    estimated = json.loads(command("estimate", *settings, "--seed", "1", "--json"))
    simulated = rows["brimlow simulated"]
    for figure in ("chance", "spins", "profit", "staked", "ruin"):
        assert simulated[figure] == estimated["exact"][figure], figure
    assert simulated["value_at_risk"] == estimated["risk"]["95"]["value_at_risk"]
    assert simulated["expected_shortfall"] == pytest.approx(estimated["risk"]["95"]["expected_shortfall"], rel=1e-12)
    session = json.loads(command("sessions", *settings, "--sessions", "1", "--json"))["one_session"]
    live = rows["brimlow live"]
    for figure in ("chance", "profit", "staked", "return_on_staked"):
        assert live[figure] == session[figure], figure
    assert live["value_at_risk"] == session["risk"]["95"]["value_at_risk"]
    assert live["expected_shortfall"] == session["risk"]["95"]["expected_shortfall"]


def test_a_system_changed_in_a_copy_of_the_table_changes_its_row_and_no_other():
    steeper = systems.named("d'alembert")._replace(loss=systems.Move(systems.Turn.UP, 2))
    changed = tuple(steeper if s.name == "d'alembert" else s for s in systems.SYSTEMS)
    before = exact_compare.rows(Settings(1, 100, 10, 50))
    after = exact_compare.rows(Settings(1, 100, 10, 50), systems=changed)
    for old, new in zip(before, after, strict=True):
        old.pop("seconds"), new.pop("seconds")
        assert (old == new) == (old["system"] != "d'alembert"), old["system"]


def test_the_guard_refuses_a_row_too_large_to_walk_and_leaves_the_others():
    # Five cents a unit over 20,000 EUR of room: d'Alembert climbs thousands of levels.
    settings = (0.01, 10000, 1000, 10000)
    refused = exact_compare.system_row(systems.named("d'alembert"), Settings(*settings))
    assert refused["refused"].startswith("about ") and "balances and levels to walk over" in refused["refused"]
    flat = exact_compare.system_row(systems.named("flat"), Settings(*settings))
    gamblers_ruin = chain.flat_betting(Settings(*settings))[0]
    assert flat["refused"] is None and flat["chance"] == pytest.approx(gamblers_ruin, rel=1e-9)


@pytest.mark.long
def test_compare_prints_marks_and_writes_its_rows(tmp_path):
    page = tmp_path / "compare.html"
    out = command("compare", "--balance", "10000", "--goal", "500", "--max-loss", "5000", "--casino", "Demo",
                  "--picture", "--data-dir", str(tmp_path), "--report", str(page))
    lines = out.splitlines()
    assert lines[1].startswith("Rules: ") and "colour maximum of 3,000.00 EUR at Demo / Roulette 1" in lines[1]
    table = lines[lines.index("") + 1:]
    assert [line.split("  ")[0].strip() for line in table[1:8]] == [
        "brimlow simulated", "brimlow live", "flat", "martingale", "d'alembert", "fibonacci", "paroli"]
    assert "7 of 7 rows solved exactly" in out and list(tmp_path.glob("compare-*.png"))
    document = json.loads(command("compare", "--balance", "10000", "--goal", "500", "--max-loss", "5000",
                                  "--casino", "Demo", "--json"))
    chances = {row["system"]: row["chance"] for row in document["rows"]}
    assert [row["system"] for row in document["rows"] if "chance" in row["best_on"]] == [max(chances, key=chances.get)]
    text = page.read_text()
    assert f'data-key="rows.3.chance" data-value="{document["rows"][3]["chance"]!r}"' in text


@pytest.mark.parametrize("args, said", [
    (("--max-loss", "200"), "--max-loss 200: a loss allowance"),
    (("--table", "VIP"), "--table names a table of a casino"),
    (("--casino", "Nowhere"), "--casino 'Nowhere': no such casino"),
    (("--base-unit", "0.001"), "--base-unit: '0.001' is less than a cent"),
])
def test_bad_settings_are_refused_before_any_work(args, said, tmp_path):
    completed = subprocess.run([sys.executable, "-m", "hostsim", "compare", *args, "--picture", "--data-dir",
                                str(tmp_path / "pictures")], capture_output=True, text=True, timeout=60)
    assert completed.returncode == 2 and said in completed.stderr and not completed.stdout
