"""The table's own record: recorded spins read and replayed (`--spins`), the live session's
spin log, `history` against the exact figures and a fair wheel, and the `sessions`
command as a person meets it.  Commands run in a process of their own."""

import csv
import json
import random

import pytest

from hostsim.cli import history
from hostsim.errors import BadSetting
from hostsim.host import wheel_record
from tests.host.test_command_line import brimlow

# Hand-counted on the sample setting (base unit 1, balance 100, goal 10, loss allowance 50):
# the simulator's first ladder stakes 1 on the double streets, so 5 wins 0.20, and every
# later ladder 5, so each 5 wins 1.00: eleven fives reach 110.20, the goal.  Five zeros lose
# 1 + 2 + 4 + 8 + 16 and leave 69.00, short of the floor 50 plus the next stake of 32.
WON = [5] * 11
LOST = [0] * 5
RECORD = WON + LOST + [5, 5, 5]  # the three fives begin a session the record does not finish


@pytest.mark.parametrize("text, numbers", [
    ("5\n17\n\n0\n", [5, 17, 0]),
    ("Number\n36\n1\n", [36, 1]),  # a CSV file of one column, with its header
    ("session,spin,number,time\n1,1,13,x\n1,2,0,y\n", [13, 0]),
    ("7,foo\n8,bar\n", [7, 8]),
])
def test_a_record_reads_as_lines_or_a_csv_column(tmp_path, text, numbers):
    path = tmp_path / "spins.txt"
    path.write_text(text)
    assert wheel_record.read(path) == numbers


@pytest.mark.parametrize("text, says", [
    ("5\n37\n", "line 2: '37' is not a number of the wheel (0 to 36)"),
    ("-1\n", "line 1: '-1' is not a number"),
    ("5.0\n", "line 1: '5.0' is not a number"),
    ("+5\n", "line 1: '+5' is not a number"),
    ("\n\n", "holds no spins"),
    ("spin,pocket\n1,5\n", "a CSV record with a header needs a 'number' column"),
])
def test_a_record_with_anything_but_spins_is_refused(tmp_path, text, says):
    path = tmp_path / "spins.txt"
    path.write_text(text)
    with pytest.raises(BadSetting, match=f"--spins {path}.*{says}".replace("(", r"\(").replace(")", r"\)")
                       .replace("+", r"\+")):
        wheel_record.read(path)


def test_the_estimate_counts_the_sessions_a_hand_counted_record_covers(tmp_path):
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in RECORD))
    done = brimlow("estimate", "--spins", "spins.txt", "--json", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    replay = json.loads(done.stdout)["replay"]
    assert (replay["spins"], replay["sessions"], replay["successes"]) == (len(RECORD), 2, 1)
    assert (replay["spins_used"], replay["spins_left"], replay["ran_out"]) == (16, 3, True)
    said = brimlow("estimate", "--spins", "spins.txt", cwd=tmp_path).stdout
    assert "they covered 2 whole session(s) (16 spins)" in said
    assert "the record ran out: its last 3 spin(s) began a session it does not finish" in said


@pytest.mark.parametrize("command", ["estimate", "optimal", "live"])
def test_a_bad_record_stops_every_command_before_work(tmp_path, command):
    (tmp_path / "spins.txt").write_text("5\n99\n")
    for path, says in (("spins.txt", "line 2: '99' is not a number of the wheel (0 to 36)"),
                       ("missing.txt", "cannot read it")):
        done = brimlow(command, "--spins", path, "--data-dir", "out", cwd=tmp_path)
        assert done.returncode == 2 and done.stdout == ""
        assert done.stderr.startswith(f"brimlow: error: --spins {path}") and says in done.stderr
    assert not (tmp_path / "out").exists()


def test_the_live_session_plays_the_record_and_logs_its_spins(tmp_path):
    # The live session stakes five units from its first ladder on: ten fives reach the goal.
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in [5] * 10 + [0]))
    done = brimlow("live", "--spins", "spins.txt", "--no-graph", "--quiet", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "Outcome: Won after 10 spins" in done.stdout and "Spin log: data/spins.csv" in done.stdout
    with open(tmp_path / "data" / "spins.csv", newline="") as file:
        rows = list(csv.DictReader(file))
    assert [(r["session"], r["spin"], r["number"], r["stake"], r["step"]) for r in rows] == [
        ("1", str(spin), "5", "5.00", "0") for spin in range(1, 11)]
    times = [r["time"] for r in rows]
    assert times == sorted(times) and len(set(times)) == 10  # 30 s rounds on the virtual clock
    # The log is a record too: replayed, it is the same session.
    again = brimlow("live", "--spins", "data/spins.csv", "--no-graph", "--quiet", cwd=tmp_path)
    assert "Outcome: Won after 10 spins" in again.stdout
    assert [r["session"] for r in csv.DictReader(open(tmp_path / "data" / "spins.csv"))][-1] == "2"

    (tmp_path / "short.txt").write_text("5\n5\n")
    short = brimlow("live", "--spins", "short.txt", "--no-graph", "--quiet", "--data-dir", "other", cwd=tmp_path)
    assert short.returncode == 1
    assert short.stderr == ("brimlow: error: --spins short.txt: the 2 recorded spins ran out after 2 spins, "
                            "before the session ended; nothing was recorded\n")
    assert not (tmp_path / "other" / "sessions.csv").exists()


def test_the_search_on_a_short_record_stops_with_one_line(tmp_path):
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in RECORD))
    done = brimlow("optimal", "--spins", "spins.txt", "--json", cwd=tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr.splitlines()[-1] == (f"brimlow: error: --spins spins.txt: the {len(RECORD)} recorded spins ran "
                                            "out before the search was done (it plays 10000 sessions per base unit)")


# ---------------------------------------------------------------------------------------
# A fair wheel and a loaded one


def test_the_chi_square_of_a_fair_stream_and_of_a_loaded_one():
    fair_draw = random.Random(5)
    # A fair stream's chance under the chi-square law is uniform: below 1e-4 with that chance.
    fair = wheel_record.fairness([fair_draw.randrange(37) for _ in range(37_000)])
    assert fair["p_value"] > 1e-4 and fair["chi_square_sound"]
    # Zero twice as likely as any other pocket: 1/19 instead of 1/37.
    loaded_draw = random.Random(6)
    loaded = wheel_record.fairness([loaded_draw.choice([0] + list(range(37))) for _ in range(37_000)])
    assert loaded["p_value"] < 1e-12
    zero = loaded["shares"]["zero"]
    assert not zero["inside"] and zero["interval"][0] > 1 / 37
    assert all(share["inside"] or name == "zero" or share["share"] < share["fair"]
               for name, share in loaded["shares"].items())


def test_one_spin_per_pocket_is_counted_exactly():
    found = wheel_record.fairness(list(range(37)))
    assert found["chi_square"] == 0 and found["p_value"] == pytest.approx(1.0)
    assert not found["chi_square_sound"]
    shares = found["shares"]
    assert (shares["zero"]["count"], shares["red"]["count"], shares["black"]["count"]) == (1, 18, 18)
    assert [shares[f"double street {a}-{a + 5}"]["count"] for a in range(4, 34, 6)] == [6] * 5
    assert shares["double streets 4-33"]["count"] == 30


# ---------------------------------------------------------------------------------------
# history


def write_record(folder, outcomes, numbers_per_session=4, number=5):
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "sessions.csv", "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(["date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome",
                         "duration", "currency"])
        for won in outcomes:
            writer.writerow(["17/12/2026", "Demo", "Brimlow", "1.00", "100.00", "10.00", "110.00" if won else "69.00",
                             "Won" if won else "Lost", "3 min", "EUR"])
    with open(folder / "spins.csv", "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(["session", "spin", "number", "time", "stake", "step", "base_unit", "initial_balance", "goal",
                         "max_loss", "currency"])
        for session in range(1, len(outcomes) + 1):
            for spin in range(1, numbers_per_session + 1):
                writer.writerow([session, spin, number, "2026-12-17T02:00:00", "5.00", 0, "1.00", "100.00", "10.00",
                                 "50.00", "EUR"])


def test_history_judges_the_wins_against_the_live_rules_exact_chance(tmp_path):
    write_record(tmp_path / "data", [True, False, True, True])
    done = brimlow("history", "--json", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    document = json.loads(done.stdout)
    judged = document["sessions"]
    # The live session's chance: every ladder starts at five units, so not the simulator's.
    chance = sum(c for b, c in history.live_spread((1, 100, 10, 50)).balances.items() if b >= 110)
    assert judged["exact_chance"] == pytest.approx(chance) and 0.70 < chance < 0.71
    pmf = history.poisson_binomial([chance] * 4)
    assert judged["p_value"] == pytest.approx(sum(p for p in pmf if p <= pmf[3] * (1 + 1e-9)))
    assert (judged["sessions"], judged["won"], judged["unlikely"]) == (4, 3, False)
    assert document["spins"]["counts"][5] == 16
    rows = document["running_net"]
    assert [row["net"] for row in rows] == [10, -21, -11, -1]
    assert all(row["p5"] <= row["expected"] <= row["p95"] for row in rows)
    said = brimlow("history", cwd=tmp_path).stdout
    assert "The record agrees with the exact figures" in said
    assert "a small record cannot show a bias" in said

    write_record(tmp_path / "bad", [False] * 12)
    said = brimlow("history", "--data-dir", "bad", cwd=tmp_path).stdout
    assert "The record is unlikely under the exact figures" in said
    assert "zero: 0 spins" in said and "<- outside" in said


def test_history_refuses_before_reading_what_cannot_work(tmp_path):
    write_record(tmp_path / "data", [True])
    for args, says in ((["--data-dir", "nowhere"], "brimlow: error: --data-dir nowhere: no sessions.csv there"),
                       (["--data-dir", " "], "brimlow history: error: argument --data-dir: ' ' names no folder"),
                       (["--report", "data"], "brimlow: error: --report data: the report is an HTML page"),
                       (["--max-loss", "-5"], "brimlow history: error: argument --max-loss: '-5' is not more than 0")):
        done = brimlow("history", *args, cwd=tmp_path)
        assert done.returncode == 2 and done.stdout == "" and done.stderr.startswith(says), done.stderr


# ---------------------------------------------------------------------------------------
# sessions


def test_sessions_prints_the_figures_and_refuses_what_cannot_work(tmp_path):
    done = brimlow("sessions", "--sessions", "7", "--target", "5", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "After 7 sessions from a bankroll of 100.00 EUR:" in done.stdout
    assert "Smallest bankroll with a risk of ruin below 5 % over 7 sessions: 154.00 EUR" in done.stdout
    for args, says in ((["--bankroll", "20"], "brimlow: error: --bankroll 20: a bankroll of 20.00 EUR does not cover"),
                       (["--sessions", "0"], "brimlow sessions: error: argument --sessions: '0'"),
                       (["--target", "100"], "brimlow sessions: error: argument --target"),
                       (["--report", "out.txt"], "brimlow: error: --report out.txt: the report is an HTML page"),
                       (["--report", "file/r.html"], "brimlow: error: --report file: cannot write there"),
                       (["--picture", "--data-dir", "file"], "brimlow: error: --data-dir file: cannot write there"),
                       (["--data-dir", ""], "brimlow sessions: error: argument --data-dir: '' names no folder"),
                       (["--max-loss", "0.001"], "brimlow sessions: error: argument --max-loss: '0.001' is less "
                                                 "than a cent"),
                       # Nothing is drawn, so there is no seed to take.
                       (["--seed", "3"], "brimlow sessions: error: unrecognized arguments: --seed 3")):
        (tmp_path / "file").write_text("")
        refused = brimlow("sessions", *args, cwd=tmp_path)
        assert refused.returncode == 2 and refused.stdout == "" and refused.stderr.startswith(says), refused.stderr
