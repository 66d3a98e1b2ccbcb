"""Planning by the exact figures: the answers of --target on both sides of the cent, and
the plan command's table, files and JSON."""

import argparse
import csv
import json
import re
import subprocess
import sys
from pathlib import Path

import pytest

from hostsim.exact import chain, solver
from hostsim.exact import plan as exact_plan
from hostsim.session_settings import Settings


def chance(unit, balance, goal, allowance):
    return solver.solve(Settings(unit, balance, goal, allowance)).chance


@pytest.mark.parametrize("unit, balance, goal, target", [(1, 1000, 100, 0.6), (0.1, 1000, 100, 0.6),
                                                         (0.5, 100.25, 10.5, 0.5), (5, 1000, 100, 0.1),
                                                         (0.2, 1000, 100, 0.69)])
def test_the_smallest_allowance_reaches_the_chance_and_one_cent_less_does_not(unit, balance, goal, target):
    allowance = exact_plan.smallest_allowance(unit, balance, goal, target)
    assert chance(unit, balance, goal, allowance) >= target > chance(unit, balance, goal, round(allowance - 0.01, 2))


@pytest.mark.parametrize("unit, balance, allowance, target", [(1, 1000, 500, 0.6), (0.1, 1000, 500, 0.6),
                                                              (0.5, 100.25, 50.75, 0.5), (2, 500, 300, 0.9)])
def test_the_largest_goal_reaches_the_chance_and_one_cent_more_does_not(unit, balance, allowance, target):
    goal, capped = exact_plan.largest_goal(unit, balance, allowance, target)
    assert not capped
    assert chance(unit, balance, goal, allowance) >= target > chance(unit, balance, round(goal + 0.01, 2), allowance)


def test_a_chance_out_of_reach_has_no_answer():
    # Ten units of allowance cannot pay a seven-step ladder: no allowance up to the balance
    # of 10 lifts the chance of a goal of 100 to one half.
    assert exact_plan.smallest_allowance(1, 10, 100, 0.5) is None
    assert exact_plan.largest_goal(1, 100, 0.5, 0.5) == (None, False)


def plan(*args, code=0):
    completed = subprocess.run([sys.executable, "-m", "hostsim", "plan", *args], capture_output=True, text=True,
                               timeout=300)
    assert completed.returncode == code, completed.stderr
    return completed


@pytest.mark.long
def test_a_grid_of_twenty_units_by_twenty_allowances_is_tabled_drawn_and_written(tmp_path):
    units = ",".join(str(round(0.1 * k, 1)) for k in range(1, 21))
    out = plan("--balance", "1000", "--goal", "100", "--base-units", units, "--allowances", "50:1000:50",
               "--data-dir", str(tmp_path)).stdout
    assert "400 settings solved exactly in" in out
    written = sorted(tmp_path.iterdir())
    assert [path.suffix for path in written] == [".csv", ".json", ".png"]
    rows = list(csv.DictReader(written[0].open()))
    assert len(rows) == 400 and rows[0]["base_unit"] == "0.10" and rows[-1]["max_loss"] == "1000.00"
    assert {row["currency"] for row in rows} == {"EUR"}
    document = json.loads(written[1].read_text())
    cell = next(row for row in document["rows"] if row["base_unit"] == 0.7 and row["max_loss"] == 350)
    figures = solver.solve(Settings(0.7, 1000, 100, 350))
    assert (cell["chance"], cell["profit"], cell["spins"], cell["staked"], cell["ruin"]) == pytest.approx(
        (figures.chance, figures.profit, figures.spins, figures.staked, figures.ruin), rel=1e-12)
    assert cell["flat_chance"] == chain.flat_betting(Settings(0.7, 1000, 100, 350))[0]
    line = re.search(r"^\s+0\.70\s+350\.00\s+(\S+)\s+(\S+)\s+(\S+)", out, re.M)
    assert float(line.group(1)) == pytest.approx(100 * figures.chance, abs=0.005)
    assert written[2].read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_host_s_base_units_are_planned_and_printed_as_json(tmp_path):
    out = plan("--casino", "Velmora", "--balance", "200", "--goal", "20", "--max-loss", "60", "--json",
               "--data-dir", str(tmp_path)).stdout
    document = json.loads(out)
    # Velmora offers 1, 2, 5 and 10; ten allowances from 6 to 60 by default.
    assert sorted({row["base_unit"] for row in document["rows"]}) == [1, 2, 5, 10]
    assert sorted({row["max_loss"] for row in document["rows"]}) == list(range(6, 61, 6))
    assert sorted(document["files"]) == ["csv", "json", "picture", "report"] and document["files"]["report"] is None
    assert all(Path(document["files"][name]).is_file() for name in ("csv", "json", "picture"))


def test_target_adds_its_answers_to_the_grid_and_its_files(tmp_path):
    out = plan("--base-units", "1,2", "--balance", "1000", "--goal", "100", "--allowances", "250:500:250",
               "--target", "60", "--data-dir", str(tmp_path)).stdout
    # the grid is still there, with the largest goal of each of its settings
    rows = re.findall(r"^\s+(\S+)\s+(\S+)\s+\S+\s+\S+\s+\S+\s+\S+\s+\S+\s+\S+\s+(\S+)$", out, re.M)
    assert [row[:2] for row in rows] == [("1.00", "250.00"), ("1.00", "500.00"), ("2.00", "250.00"), ("2.00", "500.00")]
    for unit, allowance, goal in rows:
        assert float(goal) == exact_plan.largest_goal(float(unit), 1000, float(allowance), 0.6)[0]
    found = re.search(r"^Base unit 1.00 EUR: a loss allowance of (\S+) EUR is the least that reaches 60.00 %", out,
                      re.M)
    assert float(found.group(1)) == exact_plan.smallest_allowance(1, 1000, 100, 0.6)
    assert [path.suffix for path in sorted(tmp_path.iterdir())] == [".csv", ".json", ".png"]
    document = json.loads(next(tmp_path.glob("*.json")).read_text())
    assert document["target"]["chance"] == 0.6 and len(document["target"]["answers"]) == 2
    assert all("largest_goal" in row for row in document["rows"])
    assert all(row["largest_goal"] for row in csv.DictReader(next(tmp_path.glob("*.csv")).open()))


def test_a_cell_by_the_target_shows_the_digits_that_tell_its_side_of_it(tmp_path):
    from hostsim.cli.commands import plan as plan_command

    # 59.78 % reads "60" in whole points, as if it reached a target of 60 % it misses
    rows = [{"base_unit": 1, "max_loss": allowance, "chance": chance}
            for allowance, chance in ((50, 0.5978), (100, 0.6002), (150, 0.59996), (200, 0.3))]
    args = argparse.Namespace(target=60, currency="EUR", casino="Demo", table="Roulette 1", goal=10, balance=100,
                              max_loss=200)
    axes = plan_command._draw(rows, "max_loss", args).axes[0]
    assert [text.get_text() for text in axes.texts] == ["59.8", "60", "59.996", "30"]
    outlined = sorted(round(patch.get_x() + 0.5) for patch in axes.patches if patch.get_edgecolor()[0] == 1)
    assert outlined == [1]


def test_the_plan_page_shows_its_heat_map_before_the_rows(tmp_path):
    page = tmp_path / "plan.html"
    plan("--base-units", "1,2", "--allowances", "20:60:20", "--target", "60", "--data-dir", str(tmp_path),
         "--report", str(page))
    text = page.read_text()
    assert text.index("<img") < text.index("Exact figures per base unit") < text.index('data-key="rows.0.chance"')
def test_a_setting_left_out_of_the_grid_is_counted_apart_and_says_its_true_cost(tmp_path):
    # An allowance of a billion is billions of balances to solve over: the guard leaves that row out.
    out = plan("--base-units", "1", "--balance", "1000000000", "--goal", "10", "--allowances", "50,1000000000",
               "--data-dir", str(tmp_path)).stdout
    assert "\n1 of 2 settings solved exactly in " in out and "; 1 left out, each row saying why" in out
    left = re.search(r"^\s+1\.00\s+1,000,000,000\.00\s+left out: about [\d,]+ balances to solve over, about "
                     r"(.+) \(more than 5 s\)$", out, re.M)
    assert left and left.group(1) != "5 s"
    document = json.loads(next(tmp_path.glob("*.json")).read_text())
    assert [row["chance"] is None for row in document["rows"]] == [False, True]


@pytest.mark.parametrize("seconds, limit, shown", [(5.129, 5, "5.1 s"), (5.004, 5, "5.004 s"), (27.6, None, "28 s"),
                                                   (0.3, None, "0.3 s"), (5, None, "5 s"), (700, None, "12 min")])
def test_a_duration_never_reads_as_the_limit_it_passes(seconds, limit, shown):
    assert solver.duration_text(seconds, limit) == shown


def test_target_s_search_is_timed_in_the_footer(tmp_path):
    out = plan("--base-units", "1", "--balance", "1000", "--goal", "100", "--allowances", "250,500", "--target", "60",
               "--data-dir", str(tmp_path), "--progress")
    found = re.search(r"^2 settings solved exactly in (\S+) s \(the grid (\S+) s, the search for 60 % (\S+) s\)$",
                      out.stdout, re.M)
    assert found and float(found.group(1)) >= float(found.group(2)) + float(found.group(3)) - 0.02
    assert "plan: 60 %" in out.stderr and "searches" in out.stderr


@pytest.mark.parametrize("text, amounts", [("50:1000:50", [50 * k for k in range(1, 21)]),
                                           ("10:25:10", [10, 20]), ("0.1:0.5:0.1", [0.1, 0.2, 0.3, 0.4, 0.5]),
                                           ("1.5:1.5:1", [1.5]), ("0.1,2,3.5", [0.1, 2, 3.5])])
def test_a_grid_is_a_list_or_start_stop_step_with_the_stop_where_a_step_lands(text, amounts):
    from hostsim.cli.commands import plan as command

    assert command.amounts(text) == amounts


@pytest.mark.parametrize("option", [("--allowances", "50:x:3"), ("--allowances", "50:10:5"), ("--allowances", "1:2"),
                                    ("--allowances", "0.01:1e9:0.01"), ("--target", "0"), ("--target", "101"),
                                    ("--base-units", "1,,2"), ("--base-units", "0.001"),
                                    ("--balance", "100", "--allowances", "50,200"), ("--data-dir", "")])
def test_bad_plan_settings_end_with_one_line_and_code_2(option):
    completed = plan(*option, code=2)
    assert completed.stdout == "" and "Traceback" not in completed.stderr
