"""The planning commands of the stand-in host's command line, run as a user runs them."""

import re
import subprocess
import sys

import pytest

from hostsim.exact import solver
from hostsim.session_settings import Settings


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


def test_estimate_shows_the_interval_of_its_figure_and_the_exact_figures():
    out = command("--base-unit", "0.25", "--balance", "50.5", "--goal", "4", "--max-loss", "20", "--seed", "2")
    estimate = float(re.search(r"simulated sessions: (\S+) %", out).group(1))
    low, high = map(float, re.search(r"95 % confidence interval of that estimate: (\S+) % to (\S+) %", out).groups())
    # 10000 sessions give an interval under two points wide.
    assert low < estimate < high and high - low < 2
    figures = solver.solve(Settings(0.25, 50.5, 4, 20))
    def shown(pattern):
        return float(re.search(pattern, out).group(1))

    assert shown(r"Exact success chance: (\S+) %") == pytest.approx(100 * figures.chance, abs=0.005)
    assert shown(r"Expected spins per session: (\S+)") == pytest.approx(figures.spins, abs=0.005)
    assert shown(r"Expected profit per session: (\S+) EUR") == pytest.approx(figures.profit, abs=0.005)


@pytest.mark.parametrize("played", [(), ("--spins", "spins.txt")], ids=["simulated", "recorded spins"])
def test_estimate_says_the_same_lines_with_a_report_with_the_exact_figures_before_the_play(tmp_path, played):
    (tmp_path / "spins.txt").write_text("5 17 0 32 8\n" * 40, encoding="utf-8")
    settings = ("estimate", "--base-unit", "0.5", "--balance", "100", "--goal", "5", "--max-loss", "40", "--seed", "11",
                *played)
    alone = subprocess.run([sys.executable, "-m", "hostsim", *settings], capture_output=True, text=True, timeout=300,
                           cwd=tmp_path, check=True).stdout.splitlines()
    paged = subprocess.run([sys.executable, "-m", "hostsim", *settings, "--report", "r.html"], capture_output=True,
                           text=True, timeout=300, cwd=tmp_path, check=True).stdout.splitlines()
    assert paged == [*alone, "Report: r.html"]
    assert (tmp_path / "r.html").is_file()
    exact = next(i for i, line in enumerate(alone) if line.startswith("Exact success chance: "))
    play = next(i for i, line in enumerate(alone) if line.startswith(("Please wait", "Recorded spins: ")))
    assert exact < play


def test_optimal_proposes_the_best_candidate_of_its_table(tmp_path):
    out = command("optimal", "--casino", "Velmora", "--balance", "200", "--goal", "20", "--max-loss", "6",
                  "--seed", "4", "--data-dir", str(tmp_path))
    proposed = re.search(r"Proposed base unit: (\S+) EUR, success chance (\S+) %", out)
    rows = dict(re.findall(r"^\s+(\S+) EUR\s+(\d+\.\d+ %|not affordable)", out, re.M))
    # Velmora offers 1, 2, 5 and 10: 10 is above the loss allowance of 6.
    assert list(rows) == ["1.00", "2.00", "5.00", "10.00"] and rows["10.00"] == "not affordable"
    scores = {unit: float(score.split()[0]) for unit, score in rows.items() if score != "not affordable"}
    assert float(proposed.group(2)) == max(scores.values()) == scores[proposed.group(1)]


def test_optimal_shows_every_candidate_s_exact_figures_and_draws_them(tmp_path):
    out = command("optimal", "--balance", "100", "--goal", "10", "--max-loss", "3", "--seed", "5",
                  "--data-dir", str(tmp_path))
    rows = re.findall(r"^\s+(\S+) EUR\s+(\S+) %\s+(\S+) - (\S+) %\s+(\S+) %\s+(\S+) EUR", out, re.M)
    # The Demo table offers 0.1, 0.2, 0.5, 1, 2 and 5: 5 is above the loss allowance of 3.
    assert [row[0] for row in rows] == ["0.10", "0.20", "0.50", "1.00", "2.00"]
    assert re.search(r"^\s+5.00 EUR\s+not affordable$", out, re.M)
    solved = {}
    for unit, estimate, low, high, chance, profit in rows:
        figures = solved[unit] = solver.solve(Settings(float(unit), 100, 10, 3))
        assert float(low) <= float(estimate) <= float(high)
        assert float(chance) == pytest.approx(100 * figures.chance, abs=0.005)
        assert float(profit) == pytest.approx(figures.profit, abs=0.005)
    best = max(solved, key=lambda unit: solved[unit].chance)
    assert re.search(rf"Best base unit by exact chance: {re.escape(best)} EUR, ", out)
    picture = tmp_path / re.search(r"Picture: .*?(base-units-\S+\.png)$", out, re.M).group(1)
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_without_a_seed_optimal_s_headline_is_its_own_row(tmp_path):
    out = command("optimal", "--balance", "100", "--goal", "10", "--max-loss", "30", "--data-dir", str(tmp_path))
    unit, chance = re.search(r"Proposed base unit: (\S+ EUR), success chance (\S+ %)", out).groups()
    assert re.search(rf"^\s+{re.escape(unit)}\s+{re.escape(chance)}\s.*<- proposed$", out, re.M)
