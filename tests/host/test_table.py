"""The simulated table: its betting cycle, its board, its payouts and what it refuses."""

from decimal import Decimal

import pytest

from hostsim.host import kestrano
from hostsim.host.catalogue import Catalogue
from hostsim.host.wheel import Wheel

from .conftest import CASINO, CURRENCY, TABLE

K = kestrano


def plugin_pass(place):
    """One pass of the strategy's loop as it asks the table: place when bets are accepted;
    judge when betting time has closed and bets are accepted again."""
    judged = None
    if K.can_I_bet(CASINO, TABLE):
        place()
    if K.bet_time_closed(CASINO, TABLE) and K.can_I_bet(CASINO, TABLE):
        judged = K.result_check(CASINO, TABLE, 1)
    return judged


def chip_on_red(value=1):
    K.click_at_base_unit(CASINO, TABLE, CURRENCY, value, 0, 0, "1")
    K.click_on_red(CASINO, TABLE)


# -- the cycle and the board ---------------------------------------------------------------


def test_the_strategy_loop_places_once_and_judges_once_per_round(open_table):
    numbers = [19, 20, 0, 1, 36, 2]
    table = open_table(numbers)
    judged_rounds = []
    table.judge_listeners.append(judged_rounds.append)

    judged = [plugin_pass(chip_on_red) for _ in numbers]

    assert judged == numbers
    assert [r.number for r in table.rounds] == numbers
    assert judged_rounds == table.rounds
    assert all(r.stakes == {"red": 1} for r in table.rounds)
    # red wins on 19, 1, 36: each returns 2, every round costs 1
    assert table.balance == 100 - 6 + 3 * 2


def test_asking_again_within_a_state_changes_nothing(open_table):
    table = open_table([5, 6])
    assert K.can_I_bet(CASINO, TABLE) and K.can_I_bet(CASINO, TABLE)
    assert table.history == []
    assert K.bet_time_closed(CASINO, TABLE) and K.bet_time_closed(CASINO, TABLE)
    assert table.history == [5]
    chip_on_red()  # the round is decided: no chip until the next one opens
    assert table.balance == 100 and table.refusals
    K.can_I_bet(CASINO, TABLE)
    chip_on_red()
    assert table.on_table and table.balance == 99


def test_a_round_takes_its_time_on_the_tables_clock(open_table):
    class Clock:
        slept = []

        def sleep(self, seconds):
            self.slept.append(seconds)

    K.configure(clock=Clock(), round_seconds=25)
    open_table([1, 2])
    plugin_pass(chip_on_red)
    plugin_pass(chip_on_red)
    assert Clock.slept == [25, 25]


def test_result_check_reads_the_board_from_the_latest_spin_back(open_table):
    table = open_table([0, 17], history=[4, 0])
    judged = []
    table.judge_listeners.append(judged.append)
    for _ in range(2):
        K.bet_time_closed(CASINO, TABLE)
        K.can_I_bet(CASINO, TABLE)

    assert [K.result_check(CASINO, TABLE, n) for n in (1, 2, 3, 4)] == [17, 0, 0, 4]
    assert K.result_check(CASINO, TABLE, 5) is None  # past the board
    # only the latest round counts as judged, once, and looking back judges nothing
    assert [r.number for r in judged] == [17]
    K.result_check(CASINO, TABLE, 1)
    assert len(judged) == 1


def test_a_fresh_table_shows_numbers_spun_before_the_player_sat_down():
    table = K.open_table(CASINO, TABLE, seed=3)
    again = K.open_table(CASINO, TABLE, seed=3)
    assert len(table.history) == 10
    assert table.history == again.history
    assert K.result_check(CASINO, TABLE, 1) == again.history[-1]


def test_the_wheel_repeats_under_a_seed_and_draws_every_number():
    def spins(seed):
        wheel = Wheel(seed)
        return [wheel.spin() for _ in range(2000)]

    assert spins(7) == spins(7)
    assert spins(7) != spins(8)
    assert set(spins(7)) == set(range(37))
    wheel = Wheel(1, numbers=[5])
    wheel.queue([0, 36])
    assert [wheel.spin() for _ in range(3)] == [5, 0, 36]
    with pytest.raises(ValueError):
        wheel.queue([37])


def test_the_lightning_round_holds_play_up_and_is_announced(open_table, capsys):
    open_table(light_questions=2)
    answers = [K.is_light(CASINO, TABLE) for _ in range(4)]
    K.mute(CASINO, TABLE)
    K.speak_message()
    out = capsys.readouterr().out
    assert answers == [True, True, False, False]
    assert out.count("lightning round on") == 2 and out.count("lightning round over") == 1
    assert "sound muted" in out and K.SPOKEN_MESSAGE in out
    assert K.table(CASINO, TABLE).muted and K.spoken == [K.SPOKEN_MESSAGE]


def test_a_table_without_lightning_says_nothing(open_table, capsys):
    open_table()
    assert not K.is_light(CASINO, TABLE)
    assert capsys.readouterr().out == ""


# -- payouts -------------------------------------------------------------------------------


def line(position):
    return lambda: K.click_on_six(CASINO, TABLE, position)


def red():
    return K.click_on_red(CASINO, TABLE)


def black():
    return K.click_on_black(CASINO, TABLE)


def double():
    return K.click_at_double(CASINO, TABLE, 100, "1")


all_lines = [line(p) for p in (2, 4, 6, 8, 10)]


@pytest.mark.parametrize(
    "clicks, number, balance",
    [
        ([line(2)], 4, 105),  # six-line 2 covers 4-9 and pays 5 to 1
        ([line(2)], 9, 105),
        ([line(2)], 3, 99),
        ([line(2)], 10, 99),
        ([line(10)], 33, 105),  # six-line 10 covers 28-33
        ([line(10)], 34, 99),
        ([red], 19, 101),
        ([red], 20, 99),
        ([red], 0, 99),
        ([black], 20, 101),
        ([black], 0, 99),
        (all_lines, 17, 101),  # one of five chips wins: 6 back on 5 staked
        (all_lines, 34, 95),
        (all_lines, 0, 95),
        ([red, double], 19, 102),  # the double control stakes 2 on red
        (all_lines + [double, double], 4, 104),  # 4 on each line, 24 back on 20
        ([red, black], 0, 98),
    ],
)
def test_settlement_of_the_chips_on_the_table(open_table, clicks, number, balance):
    table = open_table([number])
    K.click_at_base_unit(CASINO, TABLE, CURRENCY, 1, 100, 100, "1")
    for click in clicks:
        click()
    K.bet_time_closed(CASINO, TABLE)
    assert table.balance == balance
    assert table.on_table == {}
    assert table.rounds[-1].balance == balance


def test_chips_leave_the_balance_as_they_are_laid(open_table):
    table = open_table()
    K.click_at_base_unit(CASINO, TABLE, CURRENCY, 0.1, 100, 100, "1")
    for _ in range(3):
        K.click_on_six(CASINO, TABLE, 4)
    assert table.balance == Decimal("99.7")
    assert table.on_table == {K.six_line(4): Decimal("0.3")}


@pytest.mark.parametrize(
    "chip, clicks, why",
    [
        (3, [red], "no 3.00 EUR chip"),  # not in the rack
        (None, [red], "no chip selected"),
        (500, [red], "too small"),  # more than the balance
        (100, [line(2)] * 7, "table limit"),  # 700 on one six-line, limit 600
        (25, [red, red, red, double], "too small to double"),
        (25, [line(2)] * 24 + [double], "exceed the table limit"),  # 600 doubled
    ],
)
def test_what_the_table_refuses_leaves_the_books_alone(open_table, chip, clicks, why):
    table = open_table(balance=2000 if len(clicks) > 4 else 100)
    if chip is not None:
        K.click_at_base_unit(CASINO, TABLE, CURRENCY, chip, 0, 0, "1")
    before = None
    for click in clicks:
        before = (table.balance, dict(table.on_table))
        click()
    assert (table.balance, table.on_table) == before
    assert any(why in refusal for refusal in table.refusals)


def test_six_lines_are_the_layouts_eleven():
    assert K.six_line(1).numbers == frozenset(range(1, 7))
    assert K.six_line(11).numbers == frozenset(range(31, 37))
    assert set().union(*(K.six_line(p).numbers for p in (2, 4, 6, 8, 10))) == set(range(4, 34))
    for position in (0, 12, 2.0):
        with pytest.raises(ValueError):
            K.six_line(position)


# -- the catalogue ---------------------------------------------------------------------------


def test_catalogue_entries_naming_more_of_the_table_win(tmp_path):
    path = tmp_path / "tables.toml"
    path.write_text(
        """
[default]
chips = [1, 5]
base_units = [1]
placement = "chips"
light_questions = 0
limits = { straight = 1, split = 2, street = 3, corner = 4, line = 5, dozen = 6, even_money = 7 }

[[table]]
casino = "A"
table = "T"
base_units = [3]
[[table]]
casino = "A"
base_units = [2]
placement = "doubling"
limits = { even_money = 70 }
[[table]]
currency = "USD"
chips = [0.5, 1]
"""
    )
    catalogue = Catalogue(path)
    assert catalogue.resolve("A", "T", "EUR").base_units == (3,)
    assert catalogue.resolve("A", "T", "EUR").placement == "doubling"
    assert catalogue.resolve("A", "other", "EUR").base_units == (2,)
    assert catalogue.resolve("A", "T", "EUR").limits.even_money == 70
    assert catalogue.resolve("A", "T", "EUR").limits.line == 5
    assert catalogue.resolve("A", "T", "USD").chips == (Decimal("0.5"), 1)
    assert catalogue.resolve("B", "T", "EUR").base_units == (1,)


@pytest.mark.parametrize("entry, complaint", [('chip = [1]', "unknown"), ('placement = "clever"', "placement"),
                                              ('chips = [0, 1]', "positive")])
def test_catalogue_mistakes_are_named(tmp_path, entry, complaint):
    default = Catalogue().path.read_text()
    path = tmp_path / "tables.toml"
    path.write_text(default + f'\n[[table]]\ncasino = "X"\n{entry}\n')
    with pytest.raises(ValueError, match=complaint):
        Catalogue(path).resolve("X", "T", "EUR")


def test_the_host_reads_limits_and_base_units_from_the_catalogue():
    limits = K.max_bets("Velmora", "VIP")
    assert limits[6] == limits.even_money == 25000
    assert K.max_bets("Velmora", "Other")[6] == 1000
    assert K.max_bets("Unknown casino", "Any")[6] == 3000
    assert K.get_base_units("Velmora", "VIP", "EUR") == [1, 2, 5, 10]
    assert K.get_base_units("Unknown casino", "Any", "USD") == [0.2, 0.5, 1, 2, 5]
    # an open table answers with its own settings
    K.open_table("Unknown casino", "Any", "USD", base_units=[0.5], limits={"even_money": 40})
    assert K.get_base_units("Unknown casino", "Any", "USD") == [0.5]
    assert K.max_bets("Unknown casino", "Any")[6] == 40
