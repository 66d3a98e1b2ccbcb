"""The exact figures as `estimate` and `optimal` show them: skipped above what answers in
seconds, and as JSON with the spread and the flat-betting yardstick."""

import json
import subprocess
import sys

import pytest

from hostsim.exact import chain, solver
from hostsim.exact import spread as exact_spread
from hostsim.session_settings import Settings


def command(*args):
    completed = subprocess.run([sys.executable, "-m", "hostsim", *args], capture_output=True, text=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


@pytest.mark.long
def test_estimate_skips_the_exact_figures_of_a_chain_too_large_to_solve_in_seconds():
    # A reset stake of 1.56 and a first credit of 1.87 move the balance by single cents:
    # the sparse solver would work over more than a million of them.
    out = command("estimate", "--base-unit", "0.3125", "--balance", "20000", "--goal", "50", "--max-loss", "15000",
                  "--seed", "1")
    assert "Exact figures: skipped, about " in out and "balances to solve over" in out
    assert "One more simulated session reached its goal" in out


def test_estimate_prints_its_figures_as_json():
    document = json.loads(command("estimate", "--base-unit", "0.1", "--balance", "200", "--goal", "5",
                                  "--max-loss", "200", "--seed", "3", "--json"))
    figures = solver.solve(Settings(0.1, 200, 5, 200))
    assert document["exact"]["chance"] == figures.chance and document["exact"]["spins_sd"] == figures.spins_sd
    assert tuple(document["flat"].values()) == chain.flat_betting(Settings(0.1, 200, 5, 200))
    spread = exact_spread.spread(Settings(0.1, 200, 5, 200)).summary()
    assert {key: document["spread"][key] for key in spread} == spread
    low, high = document["estimate"]["interval"]
    assert low <= document["estimate"]["chance"] <= high
    assert document["one_session_reached_goal"] in (True, False)


@pytest.mark.long
def test_optimal_prints_the_exact_choice_beside_the_search_s_as_json():
    completed = subprocess.run([sys.executable, "-m", "hostsim", "optimal", "--balance", "1000", "--goal", "100",
                                "--max-loss", "500", "--seed", "3", "--json"], capture_output=True, text=True,
                               timeout=300)
    document = json.loads(completed.stdout)
    assert "Please wait while calculating the optimal base unit ..." in completed.stderr
    chances = {row["base_unit"]: row["exact"]["chance"] for row in document["candidates"]}
    exact = {unit: solver.solve(Settings(unit, 1000, 100, 500)).chance for unit in chances}
    assert chances == pytest.approx(exact, rel=1e-12)
    assert document["exact_best_base_unit"] == max(chances, key=chances.get)
    assert document["proposed"]["base_unit"] in chances


def test_sessions_prints_its_settings_then_tells_each_part_as_it_begins():
    completed = subprocess.run([sys.executable, "-m", "hostsim", "sessions", "--sessions", "30", "--target", "5",
                                "--progress"], capture_output=True, text=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    lines = completed.stdout.splitlines()
    assert lines[0].startswith("Settings: base unit 1.00 EUR") and "30 sessions from a bankroll of" in lines[0]
    assert lines[1].startswith("Rules: the live session's")
    for part in ("one session's final balances", "30 sessions", "sessions until ruin",
                 "the bankroll for a risk of ruin below 5 %"):
        assert part in completed.stderr


def test_sessions_too_large_to_follow_are_refused_first_in_a_player_s_words():
    completed = subprocess.run([sys.executable, "-m", "hostsim", "sessions", "--goal", "1000000"],
                               capture_output=True, text=True, timeout=60)
    assert completed.returncode == 2 and completed.stdout == ""
    said = completed.stderr.strip()
    assert said.startswith("brimlow: error: these settings take about ") and "\n" not in said
    # One session's exact figures are the only work before it (they tell what the rest takes).
    assert "(more than 20 s) to follow exactly, most of it for " in said
    advice = said.split("; ")[-1]
    assert "goal" in advice and advice.split(" (")[0].endswith("answers sooner")
