"""The table's own record: recorded spins read and replayed (`--spins`), the live session's
spin log, `history` against the exact figures and a fair wheel, and the `sessions`
command as a person meets it.  Commands run in a process of their own."""

import csv
import json
import locale
import os
import pathlib
import random
import re

import pytest

from hostsim.cli import history
from hostsim.errors import BadSetting
from hostsim.host import wheel_record
from tests.host.test_command_line import POSIX_ONLY, brimlow

# Hand-counted on the sample setting (base unit 1, balance 100, goal 10, loss allowance 50):
# the simulator's first ladder stakes 1 on the double streets, so 5 wins 0.20, and every
# later ladder 5, so each 5 wins 1.00: eleven fives reach 110.20, the goal.  Five zeros lose
# 1 + 2 + 4 + 8 + 16 and leave 69.00, short of the floor 50 plus the next stake of 32.
WON = [5] * 11
LOST = [0] * 5
RECORD = WON + LOST + [5, 5, 5]  # the three fives begin a session the record does not finish


def numbers_of(path):
    return list(wheel_record.Record(path).numbers())


@pytest.mark.parametrize("text, numbers", [
    ("5\n17\n\n0\n", [5, 17, 0]),
    ("5,7,9\n1 2; 3\n", [5, 7, 9, 1, 2, 3]),  # every number of a line, in order
    ("Number\n36\n1\n", [36, 1]),  # a CSV file of one column, with its header
    ("session,spin,number,time\n1,1,13,x\n1,2,0,y\n", [13, 0]),
    ("\ufeff05\r\n36\r\n", [5, 36]),
])
def test_a_record_reads_as_lines_or_a_csv_column(tmp_path, text, numbers):
    path = tmp_path / "spins.txt"
    path.write_text(text, encoding="utf-8", newline="")
    assert numbers_of(path) == numbers


@pytest.mark.parametrize("text, says", [
    ("5\n37\n", "line 2: '37' is not a number of the wheel (0 to 36)"),
    ("5\n5,7,foo\n", "line 2: 'foo' is not a number of the wheel"),
    ("-1\n", "line 1: '-1' is not a number"),
    ("-0\n", "line 1: '-0' is not a number"),
    ("5.0\n", "line 1: '5.0' is not a number"),
    ("+5\n", "line 1: '+5' is not a number"),
    ("1_2\n", "line 1: '1_2' is not a number"),
    ("\u0663\n", "line 1: '\u0663' is not a number"),  # an Arabic-Indic three
    ("\uff13\uff16\n", "line 1: '\uff13\uff16' is not a number"),  # a full-width 36
    ("5\n" + "1," * 3000 + "\n", "line 2: longer than 4096 characters"),
    ("\n\n", "holds no spins"),
    ("spin,pocket\n1,5\n", "line 1: a CSV record with a header needs a 'number' column"),
    ("spin,number\n1,5\n2\n", "line 3: has no column 2 ('number')"),
])
def test_a_record_with_anything_but_spins_is_refused_naming_the_line(tmp_path, text, says):
    path = tmp_path / "spins.txt"
    path.write_text(text, encoding="utf-8", newline="")
    with pytest.raises(BadSetting) as refused:
        numbers_of(path)
    assert str(refused.value).startswith(f"--spins {path}") and says in str(refused.value)


def words_for_a_missing_file():
    """The system's own reason for a file that is not there, as the refusal quotes it
    (Windows words it otherwise than POSIX's "No such file or directory")."""
    try:
        os.stat(pathlib.Path(__file__).with_name("no such record.txt"))
    except FileNotFoundError as missing:
        return missing.strerror


@pytest.mark.parametrize("make, says", [
    (lambda folder: folder / "missing.txt", f"cannot read it ({words_for_a_missing_file()})"),
    (lambda folder: folder, "a folder, not a file of spins"),
    (lambda folder: (folder / "bytes.txt").write_bytes(b"5\n\xff\n") and folder / "bytes.txt",
     "line 2: bytes that are not UTF-8 text"),
    pytest.param(lambda folder: pathlib.Path("/dev/zero"), "/dev/zero: a device, not a file of spins",
                 marks=POSIX_ONLY),
    pytest.param(lambda folder: os.mkfifo(folder / "pipe") or folder / "pipe", "a pipe, not a file of spins",
                 marks=POSIX_ONLY),
])
def test_only_a_regular_file_is_read_as_a_record(tmp_path, make, says):
    with pytest.raises(BadSetting, match=re.escape(says)):
        numbers_of(make(tmp_path))
    with pytest.raises(BadSetting, match="--spins '': names no file"):
        wheel_record.Record("")


@pytest.mark.long
def test_a_record_is_read_only_as_far_as_play_goes(tmp_path):
    # The estimate plays at most 10000 sessions: the line after those spins is never read.
    (tmp_path / "spins.txt").write_text("5\n" * 110_000 + "not a spin\n", encoding="utf-8")
    done = brimlow("estimate", "--spins", "spins.txt", "--json", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    replay = json.loads(done.stdout)["replay"]
    assert (replay["sessions"], replay["spins_used"], replay["spins"], replay["ran_out"]) == (10_000, 110_000,
                                                                                              None, False)
    said = brimlow("estimate", "--spins", "spins.txt", cwd=tmp_path).stdout
    assert "stopped after 10,000 sessions, as many as an estimate plays; the rest of the record was not read" in said
    assert "at most 10000 sessions" in brimlow("estimate", "--help", cwd=tmp_path).stdout


def test_the_estimate_counts_the_sessions_a_hand_counted_record_covers(tmp_path):
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in RECORD), encoding="utf-8")
    done = brimlow("estimate", "--spins", "spins.txt", "--json", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    replay = json.loads(done.stdout)["replay"]
    assert (replay["spins"], replay["sessions"], replay["successes"]) == (len(RECORD), 2, 1)
    assert (replay["spins_used"], replay["spins_left"], replay["ran_out"]) == (16, 3, True)
    said = brimlow("estimate", "--spins", "spins.txt", cwd=tmp_path).stdout
    assert "they covered 2 whole sessions (16 spins)" in said
    assert "the record ran out: its last 3 spins began a session it does not finish" in said


def test_sessions_that_end_before_their_first_spin_claim_no_interval_from_the_record(tmp_path):
    # An allowance below the first stake ends every session before it stakes: the record is
    # never drawn from, so its outcome is no sample of anything.
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in RECORD), encoding="utf-8")
    said = brimlow("estimate", "--spins", "spins.txt", "--max-loss", "0.5", cwd=tmp_path).stdout
    assert "every one ends before its first spin, whatever the record holds: 0 of them reached the goal" in said
    assert "95 % interval" not in said.split("Recorded spins:")[1]


@pytest.mark.parametrize("command", ["estimate", "optimal", "live"])
def test_a_bad_record_stops_every_command_with_its_file_and_line(tmp_path, command):
    (tmp_path / "spins.txt").write_text("99\n5\n", encoding="utf-8")
    (tmp_path / "late.txt").write_text("5\n5\n5\n5,99\n", encoding="utf-8")
    for path, says in (("spins.txt", "line 1: '99' is not a number of the wheel (0 to 36)"),
                       ("missing.txt", "cannot read it")):
        done = brimlow(command, "--spins", path, "--data-dir", "out", cwd=tmp_path)
        assert done.returncode == 2 and done.stdout == ""
        assert done.stderr.startswith(f"brimlow: error: --spins {path}") and says in done.stderr
    assert not (tmp_path / "out").exists()
    # Found where play reaches it: the same one line, and no session recorded.
    quiet = ["--no-graph", "--quiet"] if command == "live" else []
    late = brimlow(command, "--spins", "late.txt", "--data-dir", "out", *quiet, cwd=tmp_path)
    assert late.returncode == 2, late.stderr
    assert late.stderr.splitlines()[-1] == ("brimlow: error: --spins late.txt line 4: '99' is not a number of the "
                                            "wheel (0 to 36)")
    assert not (tmp_path / "out" / "sessions.csv").exists()


def test_the_live_session_plays_the_record_and_logs_its_spins_as_a_replay(tmp_path):
    # The live session stakes five units from its first ladder on: ten fives reach the goal.
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in [5] * 10 + [0]), encoding="utf-8")
    done = brimlow("live", "--spins", "spins.txt", "--no-graph", "--quiet", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    # The file's name as the player's system writes it (data\spins.csv on Windows), like
    # every other file the session names.
    assert "Outcome: Won after 10 spins" in done.stdout
    assert f"Spin log: {pathlib.Path('data', 'spins.csv')}" in done.stdout
    with open(tmp_path / "data" / "spins.csv", encoding="utf-8", newline="") as file:
        rows = list(csv.DictReader(file))
    assert [(r["session"], r["spin"], r["number"], r["stake"], r["step"], r["play"]) for r in rows] == [
        ("1", str(spin), "5", "5.00", "0", "replay") for spin in range(1, 11)]
    times = [r["time"] for r in rows]
    assert times == sorted(times) and len(set(times)) == 10  # 30 s rounds on the virtual clock
    assert [row["play"] for row in csv.DictReader(open(tmp_path / "data" / "sessions.csv"))] == ["replay"]
    # The log is a record too: replayed, it is the same session.
    again = brimlow("live", "--spins", "data/spins.csv", "--no-graph", "--quiet", cwd=tmp_path)
    assert "Outcome: Won after 10 spins" in again.stdout
    assert [r["session"] for r in csv.DictReader(open(tmp_path / "data" / "spins.csv"))][-1] == "2"

    (tmp_path / "short.txt").write_text("5\n5\n", encoding="utf-8")
    short = brimlow("live", "--spins", "short.txt", "--no-graph", "--quiet", "--data-dir", "other", cwd=tmp_path)
    assert short.returncode == 1
    assert short.stderr == ("brimlow: error: --spins short.txt: the recorded spins ran out after 2 spins, "
                            "before the session ended; nothing was recorded\n")
    assert not (tmp_path / "other" / "sessions.csv").exists()


def test_the_search_on_a_short_record_stops_with_one_line(tmp_path):
    (tmp_path / "spins.txt").write_text("".join(f"{n}\n" for n in RECORD), encoding="utf-8")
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


SESSIONS_HEADER = ["date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome",
                   "duration", "currency", "play"]
SPINS_HEADER = ["session", "spin", "number", "time", "stake", "step", "base_unit", "initial_balance", "goal",
                "max_loss", "currency", "play"]


def write_record(folder, outcomes, numbers_per_session=4, number=5, marked=True, currency="EUR", plays=None,
                 ends=("110.00", "69.00")):
    """A data folder as `live` leaves it: a session a outcome (True for won), each with its
    spins.  Unmarked: the layout written before sessions were marked by play (no play
    column, the record's day/month/year dates, CRLF line ends), which is table play."""
    folder.mkdir(parents=True, exist_ok=True)
    plays = plays or ["table"] * len(outcomes)
    keep = slice(None) if marked else slice(None, -1)
    with open(folder / "sessions.csv", "w", encoding="utf-8", newline="") as file:
        writer = csv.writer(file, lineterminator="\n" if marked else "\r\n")
        writer.writerow(SESSIONS_HEADER[keep])
        for won, play in zip(outcomes, plays, strict=True):
            writer.writerow(["2026-12-17" if marked else "17/12/2026", "Demo", "Brimlow", "1.00", "100.00", "10.00",
                             ends[0] if won else ends[1], "Won" if won else "Lost", "3 min", currency, play][keep])
    with open(folder / "spins.csv", "w", encoding="utf-8", newline="") as file:
        writer = csv.writer(file, lineterminator="\n" if marked else "\r\n")
        writer.writerow(SPINS_HEADER[keep])
        for session, play in enumerate(plays, 1):
            for spin in range(1, numbers_per_session + 1):
                writer.writerow([session, spin, number, "2026-12-17T02:00:00", "5.00", 0, "1.00", "100.00", "10.00",
                                 "50.00", currency, play][keep])


@pytest.mark.long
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
    # What a record of 16 spins can show: only a gross bias.
    assert ("16 spins tell a pocket's share to about ±7.95 percentage points (a fair pocket holds 2.70 %): only a "
            "pocket that comes up about 3.9 times as often as a fair one, or never, can show") in said
    assert "on a fair wheel a record carries a mark on any of them with a chance of at most 5 %" in said

    write_record(tmp_path / "bad", [False] * 12)
    said = brimlow("history", "--data-dir", "bad", cwd=tmp_path).stdout
    assert "The record is unlikely under the exact figures" in said
    assert "zero: 0 spins" in said and "<- outside" in said


@pytest.mark.long
def test_history_refuses_before_reading_what_cannot_work(tmp_path):
    write_record(tmp_path / "data", [True])
    for args, says in ((["--data-dir", "nowhere"], "brimlow: error: --data-dir nowhere: no sessions.csv there"),
                       (["--data-dir", " "], "brimlow history: error: argument --data-dir: ' ' names no folder"),
                       (["--report", "data"], "brimlow: error: --report data: the report is an HTML page"),
                       (["--max-loss", "-5"], "brimlow history: error: argument --max-loss: '-5' is not more than 0"),
                       (["--currency", ""], "brimlow history: error: argument --currency: '' is empty")):
        done = brimlow("history", *args, cwd=tmp_path)
        assert done.returncode == 2 and done.stdout == "" and done.stderr.startswith(says), done.stderr


def test_marks_on_the_shares_come_by_chance_in_at_most_one_fair_record_in_twenty():
    # Nine shares judged one by one at 95 % each: about a third of fair records carried a
    # mark somewhere.  Judged together, at most 5 % do, at every size of record.
    draw = random.Random(29)
    for spins in (18, 300, 3000):
        marked = sum(any(not share["inside"] for share in
                         wheel_record.fairness([draw.randrange(37) for _ in range(spins)])["shares"].values())
                     for _ in range(600))
        assert marked / 600 < 0.075, (spins, marked)  # 5 % and three standard errors of 600 records


@pytest.mark.parametrize("spins, says", [
    (16, "only a pocket that comes up about 3.9 times as often as a fair one, or never, can show"),
    (95_521, "a pocket that comes up 4 % more or less often than a fair one can show; a smaller bias cannot"),
])
def test_what_a_record_can_show_fits_its_size(spins, says):
    from hostsim.cli.commands.history import wheel_words

    assert says in wheel_words(wheel_record.fairness([spin % 37 for spin in range(spins)]))


@pytest.mark.long
def test_history_leaves_replays_out_and_judges_the_table_alone(tmp_path):
    write_record(tmp_path / "data", [True, False, True, True], plays=["table", "table", "replay", "table"])
    document = json.loads(brimlow("history", "--json", cwd=tmp_path).stdout)
    assert (document["sessions"]["sessions"], document["sessions"]["won"], document["replays_left_out"]) == (3, 2, 1)
    assert document["spins"]["spins"] == 12  # the replayed session's 4 spins are no new evidence
    assert [row["net"] for row in document["running_net"]] == [10, -21, -11]
    said = brimlow("history", cwd=tmp_path).stdout
    assert "1 replayed session left out: played on recorded spins (live --spins)" in said
    assert "Running net after 3 sessions: -11.00 EUR" in said
    write_record(tmp_path / "replays", [True, False], plays=["replay", "replay"])
    said = brimlow("history", "--data-dir", "replays", cwd=tmp_path).stdout
    assert "2 replayed sessions left out" in said and "No session played at the table to judge." in said


@pytest.mark.long
def test_history_judges_one_currency_at_a_time(tmp_path):
    write_record(tmp_path / "data", [True, False], currency="EUR")
    with open(tmp_path / "data" / "sessions.csv", "a", encoding="utf-8", newline="") as file:
        csv.writer(file, lineterminator="\n").writerow(["2026-12-17", "Stake_us", "Brimlow", "1.00", "100.00",
                                                        "10.00", "110.00", "Won", "3 min", "USD", "table"])
    mixed = brimlow("history", cwd=tmp_path)
    assert mixed.returncode == 2 and mixed.stdout == ""
    assert mixed.stderr == ("brimlow: error: --data-dir data: the records hold sessions in 2 currencies (2 in EUR, 1 "
                            "in USD), whose nets do not add up; judge one at a time: --currency EUR or --currency "
                            "USD\n")
    euros = json.loads(brimlow("history", "--currency", "EUR", "--json", cwd=tmp_path).stdout)
    assert (euros["currency"], euros["sessions"]["sessions"], euros["other_currencies_left_out"]) == ("EUR", 2,
                                                                                                        {"USD": 1})
    assert euros["running_net"][-1]["net"] == -21
    dollars = brimlow("history", "--currency", "USD", "--max-loss", "50", cwd=tmp_path).stdout
    assert "Running net after 1 session: 10.00 USD" in dollars
    assert "2 sessions in other currencies left out (2 in EUR; --currency judges those)" in dollars
    pounds = brimlow("history", "--currency", "GBP", cwd=tmp_path)
    assert pounds.returncode == 2 and pounds.stderr.startswith(
        "brimlow: error: --currency GBP: the records in data hold no sessions played at the table in GBP; they hold "
        "2 in EUR, 1 in USD")


def cut_last_row(path):
    path.write_bytes(path.read_bytes()[:-15])


def as_piped(text):
    """`text` as it comes through the pipe of a command's stderr: in the system's own
    encoding, with what that cannot hold as Python's backslash escapes (on Windows, in
    cp1252, an Arabic-Indic three comes as the six characters of its escape)."""
    encoding = locale.getpreferredencoding(False)
    return text.encode(encoding, "backslashreplace").decode(encoding)


def edit_cell(column, value, line=2):
    def edit(path):
        with open(path, encoding="utf-8", newline="") as file:
            rows = list(csv.reader(file))
        rows[line - 1][column] = value
        with open(path, "w", encoding="utf-8", newline="") as file:
            csv.writer(file, lineterminator="\n").writerows(rows)
    return edit


@pytest.mark.parametrize("name, edit, says", [
    ("sessions.csv", cut_last_row, "line 4: 9 cells where a record has 11 (is the row cut short?)"),
    ("sessions.csv", edit_cell(7, "Maybe"), "line 2: the outcome 'Maybe' is none of 'Won', 'Lost', 'Table Limit'"),
    ("sessions.csv", edit_cell(3, "inf"), "line 2: base_unit 'inf' is not an amount"),
    ("sessions.csv", edit_cell(0, "31/02/2026"), "line 2: the date '31/02/2026' is not a date"),
    ("sessions.csv", edit_cell(10, "drawn"), "line 2: the play 'drawn' is none of 'table', 'replay'"),
    ("sessions.csv", edit_cell(1, "x" * 10_000_000), "line 2: not a row of CSV (field larger than field limit"),
    ("sessions.csv", lambda path: path.write_text("spin,number\n1,5\n", encoding="utf-8"),
     "line 1: the columns spin, number are not those of this host's sessions.csv"),
    ("spins.csv", cut_last_row, "line 13: 10 cells where a spin has 12 (is the row cut short?)"),
    ("spins.csv", edit_cell(2, "-1"), "line 2: the number '-1' is not a number of the wheel (0 to 36)"),
    ("spins.csv", edit_cell(2, "99"), "line 2: the number '99' is not a number of the wheel (0 to 36)"),
    ("spins.csv", edit_cell(2, "\u0663"), "line 2: the number '\u0663' is not a number of the wheel"),
    ("spins.csv", edit_cell(0, "4"), "line 2: session 4, but sessions.csv holds 3 sessions"),
    ("spins.csv", edit_cell(1, "3"), "line 2: spin 3 of session 1 follows spin 0"),
    ("spins.csv", edit_cell(6, "2.00"), "line 2: base_unit 2.00, but session 1's record (line 2 of sessions.csv) "
                                        "has 1.00"),
    ("spins.csv", lambda path: path.write_bytes(path.read_bytes() + b"3,5,\xff\n"),
     "line 14: bytes that are not UTF-8 text"),
])
def test_a_row_that_is_not_a_record_stops_history_naming_the_file_and_line(tmp_path, name, edit, says):
    write_record(tmp_path / "data", [True, False, True])
    edit(tmp_path / "data" / name)
    done = brimlow("history", cwd=tmp_path)
    assert done.returncode == 2 and done.stdout == ""
    # The file as the player's system names it (data\sessions.csv on Windows).
    assert done.stderr.startswith(as_piped(f"brimlow: error: {pathlib.Path('data', name)} {says}")), done.stderr


@pytest.mark.long
def test_an_older_folder_is_read_and_brought_up_to_date_by_the_next_session(tmp_path):
    write_record(tmp_path / "data", [True, False], marked=False)
    before = json.loads(brimlow("history", "--json", cwd=tmp_path).stdout)
    assert (before["sessions"]["sessions"], before["replays_left_out"], before["spins"]["spins"]) == (2, 0, 8)
    played = brimlow("live", "--seed", "3", "--no-graph", "--quiet", cwd=tmp_path)
    assert played.returncode == 0, played.stderr
    sessions = (tmp_path / "data" / "sessions.csv").read_bytes()
    assert b"\r" not in sessions and sessions.startswith(b",".join(name.encode() for name in SESSIONS_HEADER) + b"\n")
    assert [row["date"] for row in csv.DictReader(open(tmp_path / "data" / "sessions.csv"))][:2] == ["2026-12-17"] * 2
    assert {row["play"] for row in csv.DictReader(open(tmp_path / "data" / "spins.csv"))} == {"table"}
    after = json.loads(brimlow("history", "--json", cwd=tmp_path).stdout)
    assert after["sessions"]["sessions"] == 3 and after["spins"]["spins"] > 8


def test_history_says_a_spin_log_of_no_spins_holds_none(tmp_path):
    write_record(tmp_path / "data", [True, False], numbers_per_session=0)
    said = brimlow("history", cwd=tmp_path).stdout
    assert f"Spins: the spin log {pathlib.Path('data', 'spins.csv')} holds no spins\n" in said
    assert "No session's loss allowance is named in the spin log: give --max-loss to judge them." in said
    (tmp_path / "data" / "spins.csv").unlink()
    assert "Spins: no spin log in the folder" in brimlow("history", cwd=tmp_path).stdout


# ---------------------------------------------------------------------------------------
# sessions


@pytest.mark.long
def test_sessions_prints_the_figures_and_refuses_what_cannot_work(tmp_path):
    done = brimlow("sessions", "--sessions", "7", "--target", "5", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "After 7 sessions from a bankroll of 100.00 EUR:" in done.stdout
    assert "Smallest bankroll with a risk of ruin below 5 % over 7 sessions: 154.00 EUR" in done.stdout
    for args, says in ((["--bankroll", "20"], "brimlow: error: --bankroll 20: a bankroll of 20.00 EUR does not cover"),
                       (["--sessions", "0"], "brimlow sessions: error: argument --sessions: '0'"),
                       (["--target", "100"], "brimlow sessions: error: argument --target"),
                       (["--report", "out.txt"], "brimlow: error: --report out.txt: the report is an HTML page"),
                       (["--report", "file/r.html"], "brimlow: error: --report file/r.html: file is not a folder"),
                       (["--report", "none/r.html"], "brimlow: error: --report none/r.html: there is no folder none"),
                       (["--picture", "--data-dir", "file"], "brimlow: error: --data-dir file: cannot write there"),
                       (["--data-dir", ""], "brimlow sessions: error: argument --data-dir: '' names no folder"),
                       (["--max-loss", "0.001"], "brimlow sessions: error: argument --max-loss: '0.001' is less "
                                                 "than a cent"),
                       # Nothing is drawn, so there is no seed to take.
                       (["--seed", "3"], "brimlow sessions: error: unrecognized arguments: --seed 3")):
        (tmp_path / "file").write_text("", encoding="utf-8")
        refused = brimlow("sessions", *args, cwd=tmp_path)
        assert refused.returncode == 2 and refused.stdout == "" and refused.stderr.startswith(says), refused.stderr
