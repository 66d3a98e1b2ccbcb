"""The live session against a scripted, recording host: the whole trace of host calls and
pauses, placement, the progression and colour to follow, the outcomes, and failures; the
module and the model are judged by the same cases."""

import datetime
import math
import random

import Brimlow
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tests import model
from tests.host_double import Listed
from tests.strategy.live_host import Script
from tests.strategy.test_simulator import ENDLESS

ARGS = dict(casino="casino", table="table", currency="EUR", number=7, to_addr="me@example.org", version="v2")


def script(**settings):
    """A new host playing the table script `settings` (see Script)."""
    return Script(**settings).host()


def play(brimlow, monkeypatch, host, base_unit=1, initial_balance=100, goal=1, max_loss=50, live_stats=True,
         **changes):
    host.install(monkeypatch, brimlow)
    arguments = {**ARGS, **changes}
    result = brimlow.Brimlow_Strategy(
        arguments["casino"], arguments["table"], arguments["currency"], base_unit, initial_balance, goal, max_loss,
        arguments["number"], arguments["to_addr"], arguments["version"], live_stats,
    )
    assert result is None
    return host


def strip_ids(entry):
    name, args, *kwargs = entry
    return (name, tuple(a.items if isinstance(a, Listed) else a for a in args), *kwargs)


def test_whole_trace_of_a_session_won_at_the_first_spin(brimlow, monkeypatch):
    monkeypatch.delenv("BRIMLOW_FROM_ADDR", raising=False)
    host = play(brimlow, monkeypatch, script(is_light=[True, True, False], results=[20]))
    today = datetime.datetime.now().date().strftime("%d/%m/%Y")
    c, t = "casino", "table"
    assert [strip_ids(entry) for entry in host.trace] == [
        ("time", ()),
        ("max_bets", (c, t)),
        ("is_light", (c, t)), ("mute", (c, t)), ("speak_message", ()), ("sleep", (7,)), ("speak_message", ()),
        ("is_light", (c, t)), ("is_light", (c, t)),
        ("LiveGraph", ("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", 100)),
        ("update_graph", ("Brimlow", [0], [100], 0)), ("keep_alive", ()),
        ("can_I_bet", (c, t)),
        ("update_graph", ("Brimlow", [0], [100], 5)), ("keep_alive", ()),
        ("optimize_bet_placement", (c, t, "EUR", 5, 5, "v2")),
        ("find_best_combination", (c, t, "EUR", 1.0, "v2")),
        ("click_at_base_unit", (c, t, "EUR", 1.0, 100, 100, "v2")),
        *[entry for six in (2, 4, 6, 8, 10) for entry in (("click_on_six", (c, t, six)), ("sleep", (0.1,)))],
        ("bet_time_closed", (c, t)), ("can_I_bet", (c, t)), ("result_check", (c, t, 1)), ("sleep", (1,)),
        ("update_graph", ("Brimlow", [0, 1], [100, 101.0], 0)), ("keep_alive", ()),
        ("time", ()),
        ("format_time", (int(7 + 0.5 + 1),)),
        ("save_balance", ([0, 1],)), ("save_balance", ([100, 101.0],)),
        ("save_data", ([today, c, "Brimlow", 1, 100, 1, 101.0, "Won", "8 s"],)),
        ("send_email", (c, t, "me@example.org", "Won", "EUR", 1, 100, 101.0, 1, "8 s", "Brimlow"),
         {"from_addr": "brimlow-support@localhost"}),
        ("run", ()),
    ]


def test_window_gets_new_lists_first_then_the_session_curve(brimlow, monkeypatch):
    host = play(brimlow, monkeypatch, script(results=[0, 20, 20, 10]), goal=3)
    first, *later = [args for args in host.calls("update_graph")]
    saved = [args[0][0] for args in host.calls("save_balance")]
    assert first[1][0] not in saved and first[2][0] not in saved
    assert {args[1][0] for args in later} == {saved[0]} and {args[2][0] for args in later} == {saved[1]}
    assert [args[3] for args in later] == [5, 10, 20, 0]


def test_without_live_stats_no_window_is_made_but_the_curve_is_kept(brimlow, monkeypatch):
    host = play(brimlow, monkeypatch, script(results=[0, 1]), live_stats=False, goal=1)
    assert not {"LiveGraph", "update_graph", "keep_alive", "run"} & set(host.names())
    assert host.names()[-1] == "send_email"
    assert [args[0][1] for args in host.calls("save_balance")] == [[0, 1, 2], [100, 95, 105]]


@pytest.mark.parametrize(
    "settings_, table, outcome, asked_again",
    [
        # the goal reached
        (dict(goal=1), dict(results=[20]), "Won", False),
        # goal of 0: no bet, and the outcome is decided at once
        (dict(goal=0), dict(), "Won", False),
        # lost down to where the next stake no longer fits: 100-5-10-20 = 65, next 40 > 65-60
        (dict(goal=10, max_loss=40), dict(results=[0, 0, 0]), "Lost", False),
        # no bet at all since the first stake exceeds the allowance: not "Lost"
        (dict(goal=10, max_loss=4), dict(max_bets=[[0] * 6 + [1000], [0] * 6 + [4]]), "Table Limit", True),
        (dict(goal=10, max_loss=4), dict(), "Tied", True),
        # the table's colour maximum stops the progression at 20
        (dict(goal=10, max_loss=90), dict(max_bets=[[0] * 6 + [10]], results=[0, 0]), "Table Limit", True),
        (dict(goal=10, max_loss=90), dict(max_bets=[[0] * 6 + [10], [0] * 6 + [20]], results=[0, 0]), "Tied", True),
    ],
)
def test_outcomes(brimlow, monkeypatch, settings_, table, outcome, asked_again):
    host = play(brimlow, monkeypatch, script(**table), live_stats=False, **settings_)
    assert host.calls("send_email")[0][3] == outcome
    assert host.calls("save_data")[0][0][1][7] == outcome
    assert len(host.calls("max_bets")) == (2 if asked_again else 1)


@pytest.mark.parametrize(
    "settings_, bets_placed",
    [
        # balance 100 == (100 - 95) + 95: the first stake of 95 may be lost, so it is played
        (dict(base_unit=19, goal=10, max_loss=95), 1),
        (dict(base_unit=19, goal=10, max_loss=94.99), 0),
        # a stake equal to the colour maximum is played
        (dict(base_unit=2, goal=2, max_loss=100, table=dict(max_bets=[[0] * 6 + [10]], results=[20])), 1),
        (dict(base_unit=2, goal=2, max_loss=100, table=dict(max_bets=[[0] * 6 + [9.99]], results=[20])), 0),
    ],
)
def test_loop_boundaries(brimlow, monkeypatch, settings_, bets_placed):
    settings_ = dict(settings_)
    host = script(**settings_.pop("table", dict(results=[0])))
    host = play(brimlow, monkeypatch, host, live_stats=False, **settings_)
    assert len(host.calls("optimize_bet_placement")) == bets_placed


def test_step_placement_clicks_chips_then_the_double_control(brimlow, monkeypatch):
    placement = ([2, 0, 1], [1, 2, 0, 9])
    host = play(brimlow, monkeypatch, script(optimize_bet_placement=[placement], results=[20]), base_unit=1,
                live_stats=False)
    c, t = "casino", "table"
    placed = host.trace[host.names().index("optimize_bet_placement"):host.names().index("bet_time_closed")]
    sixes = [entry for six in (2, 4, 6, 8, 10) for entry in (("click_on_six", (c, t, six)), ("sleep", (0.1,)))]
    double = [("click_at_double", (c, t, 100, "v2")), ("sleep", (0.2,))]
    assert placed == [
        ("optimize_bet_placement", (c, t, "EUR", 5, 5, "v2")),
        ("optimize_bet_placement", (c, t, "EUR", 5, 5, "v2")),
        ("click_at_base_unit", (c, t, "EUR", 2, 100, 100, "v2")), *sixes, *double,
        *double, *double,
        ("click_at_base_unit", (c, t, "EUR", 1, 100, 100, "v2")), *sixes,
    ]


def test_step_placement_with_too_few_double_counts_fails_at_the_missing_one(brimlow, monkeypatch):
    with pytest.raises(IndexError):
        play(brimlow, monkeypatch, script(optimize_bet_placement=[([1, 1], [0])], results=[20]), live_stats=False)


def test_chip_counts_group_the_chips_by_street_and_a_count_of_zero_clicks_nothing(brimlow, monkeypatch):
    host = script(find_best_combination=lambda *args: {1: 2, 5: 0}, results=[20])
    host = play(brimlow, monkeypatch, host, base_unit=2, live_stats=False)
    clicks = [entry for entry in host.trace if entry[0] in ("click_at_base_unit", "click_on_six")]
    assert [entry[1][2] if entry[0] == "click_on_six" else ("chip", entry[1][3]) for entry in clicks] == [
        ("chip", 1), 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, ("chip", 5),
    ]
    assert host.calls("find_best_combination") == [("casino", "table", "EUR", 2.0, "v2")]


@pytest.mark.parametrize(
    "entries, error",
    [({1: 1.5}, TypeError), ([(1, 2)], AttributeError)],
)
def test_make_ups_that_cannot_be_clicked_end_the_session(brimlow, monkeypatch, entries, error):
    with pytest.raises(error):
        play(brimlow, monkeypatch, script(find_best_combination=lambda *args: entries, results=[20]),
             live_stats=False)


def test_colour_bets_follow_the_latest_number_and_zero_rules(brimlow, monkeypatch):
    # 0 loses at step 0 and the history 0, 0, 17 says black; 9 (red) loses the colour bet on
    # black and is followed; 3 (red) wins the bet on red.
    host = script(results=[0, 9, 3], history={2: 0, 3: 0, 4: 17, 5: 20})
    host = play(brimlow, monkeypatch, host, live_stats=False, goal=2)
    colours = [name for name in host.names() if name in ("click_on_red", "click_on_black")]
    assert colours == ["click_on_black", "click_on_red"]
    assert host.calls("result_check") == [("casino", "table", n) for n in (1, 2, 3, 4, 1, 1)]
    assert host.calls("save_balance")[1][0][1] == [100, 95, 85, 105]


def test_a_zero_at_stake_us_counts_as_black_without_reading_history(brimlow, monkeypatch):
    host = play(brimlow, monkeypatch, script(results=[0, 2]), live_stats=False, casino="Stake_us")
    assert [args[2] for args in host.calls("result_check")] == [1, 1]
    assert host.counts.get("click_on_black") == 1


def test_an_unreadable_history_is_read_twenty_deep_and_keeps_the_colour(brimlow, monkeypatch):
    host = play(brimlow, monkeypatch, script(results=[0, 1]), live_stats=False)
    assert [args[2] for args in host.calls("result_check")] == [1, *range(2, 21), 1]
    assert host.counts.get("click_on_red") == 1


def test_a_pass_without_a_decided_spin_only_pauses(brimlow, monkeypatch):
    host = script(can_I_bet=[True, False, True], bet_time_closed=[False, True], results=[20])
    host = play(brimlow, monkeypatch, host, live_stats=False)
    loop = host.names()[host.names().index("bet_time_closed"):]
    # first pass: not closed yet, so only the pause; second pass: no bet offered, but the
    # spin is decided and judged
    assert loop[:8] == ["bet_time_closed", "sleep", "can_I_bet", "bet_time_closed", "can_I_bet", "result_check",
                        "sleep", "time"]
    assert host.calls("save_balance")[1][0][1] == [100, 101.0]


@pytest.mark.parametrize("seed", range(40))
def test_books_follow_the_model_on_random_spins(monkeypatch, seed):
    generator = random.Random(seed)
    casino = generator.choice(["casino", "Stake_us"])
    base_unit, balance, goal, max_loss = generator.choice(
        [(1, 100, 10, 60), (0.5, 250.5, 20, 120), (1.005, 100, 12.5, 80.285), (2, 500, 30, 400)]
    )
    results = [generator.randrange(37) for _ in range(3000)]
    history = {n: generator.choice([0, 0, 5, 8]) for n in range(2, 21)}
    books = []
    for operations in (Brimlow, model):
        host = play(operations, monkeypatch, script(results=results, history=history, max_bets=[[0] * 6 + [150]]),
                    base_unit, balance, goal, max_loss, live_stats=False, casino=casino)
        books.append([args[0].items for args in host.calls("save_balance")])
    assert books[0] == books[1]


def test_float_subclass_amounts_book_the_same_balances(brimlow, monkeypatch):
    class Amount(float):
        pass

    results = [0, 0, 20, 0, 7, 20, 33, 0, 0, 0, 0, 0, 0, 1, 20] * 20
    plain = play(brimlow, monkeypatch, script(results=results), 0.35, 100.1, 9.99, 70, live_stats=False)
    wrapped = play(brimlow, monkeypatch, script(results=results), Amount(0.35), Amount(100.1), Amount(9.99),
                   Amount(70), live_stats=False)
    assert [a[0][1] for a in plain.calls("save_balance")] == [a[0][1] for a in wrapped.calls("save_balance")]


def test_a_failing_host_call_ends_the_session_with_that_exception(brimlow, monkeypatch):
    failure = ConnectionError("page lost")
    host = script(results=[0, 0, 0], fail={"click_on_six": (3, failure)}).install(monkeypatch, brimlow)
    with pytest.raises(ConnectionError) as raised:
        brimlow.Brimlow_Strategy("c", "t", "EUR", 1, 100, 10, 50, 0, "me", "v", True)
    assert raised.value is failure
    assert host.names()[-1] == "click_on_six" and host.counts["click_on_six"] == 3
    if brimlow is Brimlow:
        ours = [entry for entry in raised.traceback if entry.name == "Brimlow.Brimlow_Strategy"]
        assert len(ours) == 1 and ours[0].frame.code.raw.co_filename == "strategy/live_placement.cpp"


def test_nothing_runs_after_the_failing_call(brimlow, monkeypatch):
    failure = OSError("disk full")
    host = script(results=[20], fail={"save_balance": (1, failure)}).install(monkeypatch, brimlow)
    with pytest.raises(OSError) as raised:
        brimlow.Brimlow_Strategy("c", "t", "EUR", 1, 100, 1, 50, 0, "me", "v", True)
    assert raised.value is failure
    assert host.names()[-1] == "save_balance"


@pytest.mark.parametrize("base_unit", [0, -2, 0.0009, float("nan")])
def test_a_stake_that_cannot_move_the_balance_is_refused_before_any_host_call(brimlow, monkeypatch, base_unit):
    host = script().install(monkeypatch, brimlow)
    with pytest.raises(ValueError, match="base_unit"):
        brimlow.Brimlow_Strategy("c", "t", "EUR", base_unit, 100, 10, 50, 0, "me", "v", True)
    assert host.trace == []


@pytest.mark.parametrize("settings_", ENDLESS)
def test_a_balance_no_stake_can_move_is_refused_before_any_host_call(brimlow, monkeypatch, settings_):
    host = script().install(monkeypatch, brimlow)
    with pytest.raises(ValueError, match=r"^initial_balance .* too large for these stakes to move the balance"):
        brimlow.Brimlow_Strategy("c", "t", "EUR", *settings_, 0, "me", "v", True)
    assert host.trace == []


def test_a_balance_no_stake_can_move_reached_later_is_refused_before_its_stake_is_clicked(monkeypatch):
    # The int 10**20 less the stake 5, won back with 6.0 at the double streets, is the float
    # 1e20, which no stake of 1 moves (and the table takes the largest, 1600).
    traces = []
    for operations in (Brimlow, model):
        host = script(results=[20], max_bets=[[0] * 6 + [2000]]).install(monkeypatch, operations)
        with pytest.raises(ValueError, match=r"^initial_balance 100000000000000000000 is too large for these"):
            operations.Brimlow_Strategy("c", "t", "EUR", 1, 10**20, 1e5, 1e3, 0, "me", "v", True)
        traces.append(host.shown())
    assert traces[0] == traces[1]
    assert host.counts["optimize_bet_placement"] == 1 and host.names()[-3:] == ["can_I_bet", "update_graph",
                                                                               "keep_alive"]


def test_a_balance_no_stake_moves_plays_on_to_a_stake_beyond_the_allowance(monkeypatch):
    # As the simulator's case of the same settings: 1e20 after the first win, and the floor
    # 10**20 - 1000 does not cover the step-six stake of 1600 (nor does the table take it).
    traces = []
    for operations in (Brimlow, model):
        host = play(operations, monkeypatch, script(results=[20] + [0] * 6, max_bets=[[0] * 6 + [2000]]), 1,
                    10**20, 1e5, 1000, live_stats=False)
        traces.append(host.shown())
    assert traces[0] == traces[1]
    # Seven spins judged; the final balance equals the initial one, so not "Lost".
    assert host.calls("save_balance")[0][0].items[-1] == 7 and host.calls("save_data")[0][0].items[7] == "Tied"


HELD = (0.01, math.nextafter(2.0**58, 0), 1e5, 1e3)  # see the simulator's case of the same settings


def test_a_balance_held_among_a_few_floats_is_refused_before_its_stake_is_clicked(brimlow, monkeypatch):
    host = script().install(monkeypatch, brimlow)
    with pytest.raises(ValueError, match="can only hold it among a few values short of the goal"):
        brimlow.Brimlow_Strategy("c", "t", "EUR", *HELD, 0, "me", "v", False)
    assert host.names() == ["time", "max_bets", "is_light", "can_I_bet"]


def test_a_table_limit_below_the_largest_stake_ends_such_a_session_as_ever(monkeypatch):
    # The step-six stake of 16 is beyond the colour maximum of 10: the session ends there,
    # at the table limit, and is played to it.
    traces = []
    for operations in (Brimlow, model):
        host = play(operations, monkeypatch, script(results=[0] * 6, max_bets=[[0] * 6 + [10]]), *HELD,
                    live_stats=False)
        traces.append(host.shown())
    assert traces[0] == traces[1]
    assert host.calls("save_data")[0][0].items[7] == "Table Limit"


@pytest.mark.parametrize("setting, sender", [("reports@casino.example", "reports@casino.example"),
                                             ("", "brimlow-support@localhost")])
def test_sender_address_is_a_setting(brimlow, monkeypatch, setting, sender):
    monkeypatch.setenv("BRIMLOW_FROM_ADDR", setting)
    host = play(brimlow, monkeypatch, script(results=[20]), live_stats=False)
    assert host.trace[-1][2] == {"from_addr": sender}


class SeededSpins:
    """An endless, repeatable run of spin numbers: every iteration starts it afresh."""

    def __init__(self, seed):
        self.seed = seed

    def __iter__(self):
        generator = random.Random(self.seed)
        return iter(lambda: generator.randrange(37), None)


@settings(max_examples=250, deadline=None)
@given(
    base_unit=st.floats(0.05, 5),
    balance=st.floats(20, 2000),
    goal=st.floats(0.5, 20),
    max_loss=st.floats(5, 500),
    seed=st.integers(0, 2**32),
)
def test_books_follow_the_model_for_any_float_amounts(base_unit, balance, goal, max_loss, seed):
    # Arbitrary doubles, with all their rounding edges, booked exactly as the interpreter would.
    results = SeededSpins(seed)
    books = []
    for operations in (Brimlow, model):
        with pytest.MonkeyPatch.context() as monkeypatch:
            host = play(operations, monkeypatch, script(results=results, max_bets=[[0] * 6 + [10**9]]), base_unit,
                        balance, goal, max_loss, live_stats=False)
        books.append([args[0].items for args in host.calls("save_balance")])
    assert books[0] == books[1]
