"""The planning commands of the stand-in host's command line, run as a user runs them."""

import re
import subprocess
import sys


def command(*args):
    completed = subprocess.run([sys.executable, "-m", "hostsim", *args], capture_output=True, text=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def test_estimate_is_the_default_command_and_is_reproducible():
    first = command("--base-unit", "0.5", "--balance", "100", "--goal", "5", "--max-loss", "40", "--seed", "11")
    assert "Please wait while calculating the probability ..." in first
    assert re.search(r"Success chance over 10000 simulated sessions: \d+\.\d+ %", first)
    assert re.search(r"reached its goal: (yes|no)", first)
    assert command("estimate", "--base-unit", "0.5", "--goal", "5", "--max-loss", "40", "--seed", "11") == first


def test_optimal_proposes_the_best_candidate_of_its_table():
    out = command("optimal", "--casino", "Velmora", "--balance", "200", "--goal", "20", "--max-loss", "6",
                  "--seed", "4")
    proposed = re.search(r"Proposed base unit: (\S+), success chance (\S+) %", out)
    rows = dict(re.findall(r"^\s+(\S+)\s+(\d+\.\d+ %|not affordable)", out, re.M))
    # Velmora offers 1, 2, 5 and 10: 10 is above the loss allowance of 6.
    assert list(rows) == ["1", "2", "5", "10"] and rows["10"] == "not affordable"
    scores = {unit: float(score.split()[0]) for unit, score in rows.items() if score != "not affordable"}
    assert float(proposed.group(2)) == max(scores.values()) == scores[proposed.group(1)]
