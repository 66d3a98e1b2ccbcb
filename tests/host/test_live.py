"""Whole sessions of the strategy on the simulated table, on the virtual clock: the
strategy's books against the table's, and the live command."""

import random

import Brimlow
import pytest

from hostsim.cli.main import main
from hostsim.host import kestrano as K
from hostsim.host.clock import VirtualClock, virtual_time
from hostsim.money import money

SETUPS = [
    # casino, table, placement, balance, goal, max_loss
    ("Demo", "Roulette 1", "chips", 100, 10, 50),
    ("Demo", "Roulette 1", "doubling", 1000, 25, 700),
    ("Stake_us", "Auto", "doubling", 80.5, 7.3, 60),
    ("Velmora", "Main", "chips", 500, 30, 450),
    ("Velmora", "Main", "chips", 5000, 100, 4000),  # some sessions stop at the colour maximum
]


def play(casino, table_name, seed, base_unit, balance, goal, max_loss, live_stats=False, **table_settings):
    table = K.open_table(casino, table_name, "EUR", balance=balance, seed=seed, **table_settings)
    with virtual_time(Brimlow, VirtualClock(start=0)) as clock:
        Brimlow.Brimlow_Strategy(casino, table_name, "EUR", base_unit, balance, goal, max_loss, 1,
                                 "player@example.com", "1", live_stats)
    return table, clock


@pytest.mark.parametrize("casino, table_name, placement, balance, goal, max_loss", SETUPS)
def test_the_strategys_books_match_the_tables_to_the_cent(casino, table_name, placement, balance, goal, max_loss):
    for seed in range(30):
        base_unit = random.Random(seed).choice(K.get_base_units(casino, table_name, "EUR")[:4])
        table, clock = play(casino, table_name, seed, base_unit, balance, goal, max_loss, placement=placement)
        spins, balances = K.last_curve
        where = f"seed {seed}, base unit {base_unit}"

        assert money(balances[-1]) == table.balance, where
        # every point of the curve is the table's balance after the spin before it
        assert [money(b) for b in balances[1:]] == [r.balance for r in table.rounds], where
        assert spins[-1] == len(table.rounds), where
        assert all(r.judged and r.stakes for r in table.rounds), where
        assert not table.on_table and not table.refusals, where
        record = K.last_record
        assert record[6] == balances[-1] and (record[7] == "Won") == (table.balance >= money(balance) + money(goal))
        assert record[8] == K.format_time(int(clock.elapsed)), where


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_the_lightning_wait_mutes_once_and_speaks_twice_on_the_virtual_clock(in_tmp, capsys):
    table, clock = play("Stake_us", "Lightning Roulette", 4, 0.2, 50, 5, 30)
    out = capsys.readouterr().out
    assert out.count("lightning round on") == 3 and out.count("sound muted") == 1
    assert K.spoken == [K.SPOKEN_MESSAGE] * 2
    assert clock.elapsed >= 7
    assert money(K.last_curve[1][-1]) == table.balance


def test_the_live_command_shows_every_judged_spin_and_the_books(in_tmp, capsys):
    code = main(["live", "--seed", "9", "--casino", "Stake_us", "--table", "Auto", "--base-unit", "0.2",
                     "--balance", "60", "--goal", "4", "--max-loss", "40", "--data-dir", "out"])
    out = capsys.readouterr().out
    table = K.table("Stake_us", "Auto")
    spin_lines = [line for line in out.splitlines() if line.startswith("spin ")]

    assert code == 0
    assert len(spin_lines) == len(table.rounds) > 0
    first = table.rounds[0]
    assert spin_lines[0].split()[:5] == ["spin", "1", "step", "0", "stake"]
    assert f"number {first.number:2d}" in spin_lines[0] and spin_lines[-1].endswith(f"balance {table.balance:.2f} EUR")
    # each spin's result is the net amount by which the balance moves, on the strategy's spots
    before = money(60)
    for line, played in zip(spin_lines, table.rounds, strict=True):
        moved = played.balance - before
        said = f"won {moved:.2f} EUR" if moved > 0 else f"lost {-moved:.2f} EUR" if moved < 0 else "even"
        assert f"  {said}  " in line and (" on double streets " in line or " on red " in line
                                          or " on black " in line), line
        before = played.balance
    assert f"Outcome: {K.last_record[7]} after {len(table.rounds)} spins (" in out
    assert "agree" in out
    for label, path in (("Curve", K.last_files["curve"]), ("Report", K.last_files["report"])):
        assert f"{label}: {path}" in out and (in_tmp / path).exists()
    picture = out.split("Picture: ")[1].split("\n")[0]
    assert picture.endswith(".png") and (in_tmp / picture).exists()


def test_a_first_stake_beyond_the_allowance_is_refused_unless_forced(in_tmp, capsys):
    # the first stake, 5, is more than the loss allowance
    assert main(["live", "--max-loss", "4", "--no-graph", "--data-dir", "out"]) == 2
    assert "the first stake, 5.00 EUR" in capsys.readouterr().err and not (in_tmp / "out" / "sessions.csv").exists()

    code = main(["live", "--max-loss", "4", "--force", "--real-time", "--no-graph", "--data-dir", "out"])
    out = capsys.readouterr().out
    assert code == 0
    assert not any(line.startswith("spin ") for line in out.splitlines())
    assert "Outcome: Tied after 0 spins (the next stake, 5.00 EUR, would go beyond the loss allowance)" in out
    assert "Picture: none" in out and K.last_curve == ([0], [100])


@pytest.mark.parametrize("base_unit, nearby", [("0.25", "0.2 and 0.3"), ("0.75", "0.7 and 0.8")])
def test_stakes_the_chips_cannot_make_up_are_refused_before_play_and_forced_differ(in_tmp, capsys, base_unit, nearby):
    args = ["live", "--seed", "9", "--base-unit", base_unit, "--no-graph", "--data-dir", "out"]
    assert main(args) == 2
    err = capsys.readouterr().err
    assert err.startswith(f"brimlow: error: --base-unit {base_unit}: the chips (0.10, 0.50, 1.00, 5.00, 10.00, 25.00, "
                          "100.00, 500.00 EUR) cannot make up")
    assert f"nearby: {nearby} (--force plays it anyway)" in err
    assert not (in_tmp / "out").exists() and K.last_record is None

    assert main([*args, "--force", "--quiet"]) == 1
    out, err = capsys.readouterr()
    assert "Played on --force although the chips" in out and "DIFFER" in out
    assert not any(line.startswith("spin ") for line in out.splitlines())  # quiet: the summary only
    assert err.startswith("brimlow: error: the strategy's books and the table's differ (played on --force)")
    assert (in_tmp / "out" / "sessions.csv").exists()


def test_the_base_units_proposed_nearby_play_with_books_that_agree(in_tmp, capsys):
    code = main(["live", "--seed", "9", "--base-unit", "0.3", "--no-graph", "--data-dir", "out"])
    out, err = capsys.readouterr()
    assert code == 0, err
    assert "agree" in out and not K.table("Demo", "Roulette 1").refusals


@pytest.mark.filterwarnings("ignore:FigureCanvasAgg is non-interactive")
def test_with_a_window_the_outcome_and_files_are_printed_before_it_blocks(in_tmp, capsys, monkeypatch):
    import matplotlib.pyplot

    from hostsim.host import vostrel

    monkeypatch.setattr(vostrel.settings, "headless", False)
    monkeypatch.setattr(vostrel, "_NOT_A_WINDOW", frozenset())  # the test's drawing backend stands for a window
    seen_before_show = []
    monkeypatch.setattr(matplotlib.pyplot, "show", lambda: seen_before_show.append(capsys.readouterr().out))
    assert main(["live", "--seed", "9", "--quiet", "--data-dir", "out"]) == 0
    (before,) = seen_before_show
    assert "Outcome: " in before and "Report: " in before and "Books: " in before
    assert "Outcome: " not in capsys.readouterr().out  # told once
