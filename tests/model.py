"""The Brimlow module in plain Python: the reference the C++ module is judged against.

The same four operations with the same parameters, written as the rules read, with the
interpreter's own arithmetic, rounding, comparisons and statements, so that any number
type and any host answer gives what Python itself would give.  Like the module, it looks
the host modules (`Kestrano`, `Vostrel`, `Odalis`, `time`, `datetime`) and its own other
operations up in its namespace at every call: a test rebinds them here as it does there.

Its numbers (what each step stakes, the loss multipliers, the winning sets and returns,
the constants of a session and what differs between live and simulated play) are read
from the strategy's table, `hostsim.rules`, at every call, so that a test that changes an
entry there sees the model follow; how the ladder is stepped is the model's own code.

It holds the module's deliberate additions to the rules too: a session whose stake can
never move the balance is refused before the first spin or host call (a balance that no
stake moves, also once the first stake has made an int balance a float, or that its stakes
only hold among a few floats, reached later: at the spin that meets it; amounts that compute
as ints and floats are judged as such), the look-back after a zero reads the table's history
from the position after the judged spin's to the table's deepest at most, and the report's
sender is the setting BRIMLOW_FROM_ADDR, with a support address when it is unset or empty.

`simulate` and `percentage` are the same session and estimate on a spin source handed
over directly, for the exact solver's checks and the benchmark's pure-Python figure.
"""

import itertools
import math
import operator
import os

# What the module's namespace holds too; the operations look them up there at every call.
import time
from datetime import datetime

import Kestrano
import Odalis
import Vostrel

from hostsim import rules, wheel_facts

# Lists, as the module holds them: `in` judges any value against them as Python would.
RED = list(wheel_facts.RED)
BLACK = list(wheel_facts.BLACK)
DEFAULT_FROM_ADDR = "brimlow-support@localhost"


# The rules shared by the simulated and the live session.  The keywords `to_floor` and
# `round_credit` are not rules of the strategy but of how its amounts are handled: a test
# turns one off to see the figures leave the solver's.

def fresh_stake(base_unit):
    """The stake of a reset: one unit on each of the double streets."""
    return round(rules.FRESH_UNITS * base_unit, 2)


def first_stake(play, base_unit):
    """The first stake of a session played as `play` says (rules.SIMULATED or rules.LIVE)."""
    if play.first_stake == rules.FirstStake.BASE_UNIT:
        return base_unit
    return fresh_stake(base_unit)


def on_double_streets(cons_losses):
    return rules.STEPS[cons_losses].stakes == rules.Stake.DOUBLE_STREETS


def goes_on(balance, initial_balance, goal, max_loss, bet_amount, to_floor=True):
    """The stop tests both sessions make before every spin: the next stake may still be
    lost within the allowance (down to its floor itself), and the goal is not reached yet."""
    floor = (initial_balance - max_loss) + bet_amount
    if not (balance >= floor if to_floor else balance > floor):
        return False
    return bool(balance < initial_balance + goal)


def credit_of(cons_losses, bet_amount, rounded=True):
    """The whole return of a win at this step: the winning spot's share of the stake, paid
    its odds and given back."""
    returns = rules.BETS[rules.STEPS[cons_losses].stakes].returns
    paid = returns.numerator * bet_amount
    if returns.denominator != 1:
        paid = paid / returns.denominator
    return round(paid, 2) if rounded else paid


def settle(won, cons_losses, balance, bet_amount, base_unit, in_place=False, round_credit=True):
    """The progression after a judged spin: (cons_losses, balance, bet_amount).  A win is
    credited its whole return, booked as the session's row of the table says: summed and
    rounded, or added in place and then rounded."""
    if won:
        credit = credit_of(cons_losses, bet_amount, round_credit)
        if in_place:
            balance += credit
            balance = round(balance, 2)
        else:
            balance = round(balance + credit, 2)
    multiplier = rules.STEPS[cons_losses].loss_multiplier
    if won or multiplier == rules.FRESH_START:
        return 0, balance, fresh_stake(base_unit)
    return cons_losses + 1, balance, round(bet_amount * multiplier, 2)


def followed_colour(number, colour):
    """The colour that the colour bets follow after `number`: its own, or `colour` kept."""
    if number in RED:
        return "red"
    if number in BLACK:
        return "black"
    return colour


def _is_number(value):
    # What the interpreter's number check accepts: anything convertible to int or float.
    kind = type(value)
    return isinstance(value, complex) or any(hasattr(kind, name) for name in ("__index__", "__int__", "__float__"))


def refuse_endless_session(base_unit, initial_balance, goal, max_loss):
    """A stake that can never move the balance would play (or click) for ever."""
    for name, value in (("base_unit", base_unit), ("initial_balance", initial_balance), ("goal", goal),
                        ("max_loss", max_loss)):
        if isinstance(value, float) and not math.isfinite(value):
            raise ValueError(f"{name} must be a finite amount, not {value!r}")
    if not _is_number(base_unit):
        return
    if not (base_unit > 0):
        raise ValueError(f"base_unit must be greater than 0, not {base_unit!r}")
    if not (fresh_stake(base_unit) > 0):
        raise ValueError(f"base_unit {base_unit!r} is too small: the stake round({rules.FRESH_UNITS} * base_unit, 2) "
                         f"is 0 and can never move the balance")


# The operations a session makes with its amounts.
_OPERATORS = ("__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__", "__truediv__", "__rtruediv__",
              "__iadd__", "__isub__", "__round__", "__lt__", "__le__", "__gt__", "__ge__", "__eq__", "__ne__")
_HEAP_TYPE = 1 << 9  # Py_TPFLAGS_HEAPTYPE: a type that a class statement made


def int_or_float_arithmetic(amount):
    """Whether the amount computes as an int or a float: an exact one, a subclass of one that
    keeps the built-in operators (bool among them), or a numpy float64 or integer scalar."""
    kind = type(amount)
    if kind in (int, float):
        return True
    if kind.__module__ == "numpy" and not kind.__flags__ & _HEAP_TYPE:
        return isinstance(amount, float) or (hasattr(kind, "__index__") and not kind.__name__.startswith("bool"))
    for builtin in (int, float):
        if isinstance(amount, builtin):
            return all(getattr(kind, name, None) is getattr(builtin, name, None) for name in _OPERATORS)
    return False


def plain_number(amount):
    """The same number as an exact int or float, for an amount of int or float arithmetic;
    any other amount as it is."""
    if type(amount) in (int, float) or not int_or_float_arithmetic(amount):
        return amount
    return float.__float__(amount) if isinstance(amount, float) else operator.index(amount)


def plain_amounts(*amounts):
    return all(map(int_or_float_arithmetic, amounts))


def largest_stake(base_unit):
    """The stake of the last step of a ladder begun at a fresh stake: the largest a session books."""
    cons_losses, balance, bet_amount = 0, 0, fresh_stake(base_unit)
    while cons_losses != len(rules.STEPS) - 1:
        cons_losses, balance, bet_amount = settle(False, cons_losses, balance, bet_amount, base_unit)
    return bet_amount


def beyond_cents(balance):
    """Below 2**46 in size a float balance is kept in whole cents, and every stake moves it."""
    return abs(balance) >= 2.0**46


def refuse_if_beyond_reach(initial_balance, balance, base_unit, floor, table_limit=None):
    """A float balance that neither the largest stake nor the largest win changes can never
    change, and while `floor` (the session's initial_balance - max_loss) plus that stake is
    covered by it (and the table's limit, where known, takes it), the session would play (or
    click) for ever; one whose largest stake is not covered ends when its ladder gets there."""
    if type(balance) is not float or not beyond_cents(balance):
        return
    stake = largest_stake(base_unit)
    win = credit_of(len(rules.STEPS) - 1, stake)
    if (round(balance - stake, 2) == balance and round(balance + win, 2) == balance and balance >= floor + stake
            and (table_limit is None or round(stake, 2) <= table_limit)):
        raise ValueError(f"initial_balance {initial_balance!r} is too large for these stakes to move the balance: "
                         f"at {balance!r} neither the largest stake {stake!r} nor the largest win {win!r} changes "
                         f"it, so the session would never end")


MOST_STATES_EXPLORED = 4096
# The module explores with ints below this and floats only.
NATIVE_INT_LIMIT = 2**48


def _native(amount):
    return type(amount) is float or (type(amount) is int and abs(amount) < NATIVE_INT_LIMIT)


def explore(floor, target, base_unit, table_limit, balance, cons_losses, bet_amount):
    """Every state a session can reach from this one, up to MOST_STATES_EXPLORED of them:
    True when some of them can never lead to the end of the session, False when all can,
    None when there are more, or an int stake beyond the module's fast range."""
    states = [(balance, cons_losses, bet_amount)]
    index = {(balance, cons_losses, bet_amount, type(bet_amount)): 0}
    earlier, ends = [[]], []
    for i in itertools.count():
        if i == len(states):
            break
        if len(states) > MOST_STATES_EXPLORED:
            return None
        balance, cons_losses, bet_amount = states[i]
        within_table = table_limit is None or round(bet_amount, 2) <= table_limit
        if not (balance >= floor + bet_amount and balance < target and within_table):
            ends.append(i)
            continue
        staked = round(balance - bet_amount, 2)
        for won in (True, False):
            state = settle(won, cons_losses, staked, bet_amount, base_unit)
            step, after, bet = state
            if type(bet) is int and abs(bet) >= NATIVE_INT_LIMIT:
                return None
            key = (after, step, bet, type(bet))
            if key not in index:
                index[key] = len(states)
                states.append((after, step, bet))
                earlier.append([])
            earlier[index[key]].append(i)
    can_end = set(ends)
    while ends:
        for before in earlier[ends.pop()]:
            if before not in can_end:
                can_end.add(before)
                ends.append(before)
    return len(can_end) < len(states)


class EndlessGuard:
    """One per session: refuses, at the start and after a spin that left a float balance
    where it was, a balance these stakes cannot take to the goal or to the loss limit:
    beyond the reach of the largest stake and win, or held among a few floats (explored
    once a session)."""

    def __init__(self, base_unit, initial_balance, goal, max_loss):
        self.initial_balance = initial_balance
        self.watching = plain_amounts(base_unit, initial_balance, goal, max_loss)
        self.explored = False

    def at_start(self, initial_balance, max_loss, balance, first_stake, base_unit):
        """Before the first spin or host call (the table's limit not known yet); an int
        balance that the first stake turns float is judged at that float."""
        if not self.watching:
            return
        floor = initial_balance - max_loss
        balance, base_unit = plain_number(balance), plain_number(base_unit)
        refuse_if_beyond_reach(self.initial_balance, balance, base_unit, floor)
        if type(balance) is not float:
            staked = round(balance - plain_number(first_stake), 2)
            if type(staked) is float:
                refuse_if_beyond_reach(self.initial_balance, staked, base_unit, floor)

    def after_unmoved_spin(self, initial_balance, goal, max_loss, balance, cons_losses, bet_amount, base_unit,
                           table_limit=None, table=False):
        if not self.watching:
            return
        base_unit = plain_number(base_unit)
        refuse_if_beyond_reach(self.initial_balance, balance, base_unit, initial_balance - max_loss,
                               table_limit if table else None)
        if self.explored or type(balance) is not float or not beyond_cents(balance):
            return
        self.explored = True
        floor, target = initial_balance - max_loss, initial_balance + goal
        if not all(map(_native, (floor, target, base_unit, bet_amount, *((table_limit,) if table else ())))):
            return
        if explore(floor, target, base_unit, table_limit, balance, cons_losses, bet_amount):
            raise ValueError(f"initial_balance {self.initial_balance!r} is too large for these stakes to move the "
                             f"balance: from {balance!r} its stakes and wins can only hold it among a few values "
                             f"short of the goal and of the loss limit, so the session would never end")


# The simulated session and the estimate.

def simulate(wheel, base_unit, initial_balance, goal, max_loss, *, to_floor=True, round_credit=True):
    """One simulated session against `wheel.spin_wheel()`; returns "yes" or "no"."""
    refused = (base_unit, initial_balance, goal, max_loss)
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    refuse_endless_session(*refused)
    guard = EndlessGuard(*refused)
    play = rules.SIMULATED
    bet_amount = first_stake(play, base_unit)
    cons_losses = 0
    if guard.watching and goes_on(balance, initial_balance, goal, max_loss, bet_amount, to_floor):
        guard.at_start(initial_balance, max_loss, balance, bet_amount, base_unit)
    while goes_on(balance, initial_balance, goal, max_loss, bet_amount, to_floor):
        result = wheel.spin_wheel()
        before = balance
        balance = round(balance - bet_amount, 2)
        won = result in rules.BETS[rules.STEPS[cons_losses].stakes].wins
        cons_losses, balance, bet_amount = settle(won, cons_losses, balance, bet_amount, base_unit,
                                                  in_place=play.booking == rules.Booking.IN_PLACE,
                                                  round_credit=round_credit)
        if type(before) is float and type(balance) is float and balance == before and guard.watching:
            guard.after_unmoved_spin(initial_balance, goal, max_loss, balance, cons_losses, bet_amount, base_unit)
    return "yes" if balance >= initial_balance + goal else "no"


class _OurSpinSource:
    """The spin source as the module reaches it: `Odalis` looked up here at every spin."""

    def spin_wheel(self):
        return Odalis.spin_wheel()


def Brimlow_Simulator(base_unit, initial_balance, goal, max_loss):
    return simulate(_OurSpinSource(), base_unit, initial_balance, goal, max_loss)


def _success_percentage(session):
    result = 0
    repetition = rules.SESSIONS_PER_ESTIMATE
    for _ in range(repetition):
        result += session() == "yes"
    return round(result * 100 / repetition, 2)


def Brimlow_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    return _success_percentage(lambda: Brimlow_Simulator(base_unit, initial_balance, goal, max_loss))


def percentage(wheel, base_unit, initial_balance, goal, max_loss):
    """The success estimate over the estimate's sessions on `wheel`."""
    return _success_percentage(lambda: simulate(wheel, base_unit, initial_balance, goal, max_loss))


def Brimlow_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    percentage_list = []
    base_units = Kestrano.get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentage_list.append(Brimlow_Percentage(base_unit, initial_balance, goal, max_loss, username, True))
        else:
            percentage_list.append(0.0)
    max_percentage = max(percentage_list)
    index = percentage_list.index(max_percentage)
    return (base_units[index], max_percentage)


# The live session: set-up, placement, result step and closing steps.

def place_double_street_bet(casino, table, currency, bet_amount, balance, initial_balance, version):
    """`bet_amount` spread over the five double streets, made up as the table answers."""
    spots = rules.BETS[rules.Stake.DOUBLE_STREETS].spots
    if Kestrano.optimize_bet_placement(casino, table, currency, spots, round(bet_amount, 2), version) == "Old way":
        unit_counts_dict = Kestrano.find_best_combination(casino, table, currency, round(bet_amount / spots, 2),
                                                          version)
        for chip, count in unit_counts_dict.items():
            Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
            for position in wheel_facts.DOUBLE_STREET_POSITIONS:
                for _ in range(count):
                    Kestrano.click_on_six(casino, table, position)
                    time.sleep(rules.PAUSE_AFTER_STREET_CHIP)
        return
    bets, doubles = Kestrano.optimize_bet_placement(casino, table, currency, spots, round(bet_amount, 2), version)
    for i in range(len(bets)):
        # Each step's entries are read once.
        chip = bets[i]
        if chip != 0:
            Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
            for position in wheel_facts.DOUBLE_STREET_POSITIONS:
                Kestrano.click_on_six(casino, table, position)
                time.sleep(rules.PAUSE_AFTER_STREET_CHIP)
        presses = doubles[i]
        if presses != 0:
            for _ in range(presses):
                Kestrano.click_at_double(casino, table, initial_balance, version)
                time.sleep(rules.PAUSE_AFTER_DOUBLE)


def place_colour_bet(casino, table, currency, bet_amount, balance, initial_balance, version, winning_color):
    unit_counts_dict = Kestrano.find_best_combination(casino, table, currency, round(bet_amount, 2), version)
    for chip, count in unit_counts_dict.items():
        Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
        for _ in range(count):
            if winning_color == "red":
                Kestrano.click_on_red(casino, table)
            else:
                Kestrano.click_on_black(casino, table)
            time.sleep(rules.PAUSE_AFTER_COLOUR_CHIP)


def _sender_address():
    return os.environ.get("BRIMLOW_FROM_ADDR") or DEFAULT_FROM_ADDR


def Brimlow_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version,
                     liveStats):
    play = rules.LIVE
    refuse_endless_session(base_unit, initial_balance, goal, max_loss)
    guard = EndlessGuard(base_unit, initial_balance, goal, max_loss)
    if guard.watching and goes_on(initial_balance, initial_balance, goal, max_loss, first_stake(play, base_unit)):
        guard.at_start(initial_balance, max_loss, initial_balance, first_stake(play, base_unit), base_unit)
    start = time.time()
    balance = initial_balance
    bet_amount = first_stake(play, base_unit)
    spins, balances, spin = [], [], 1
    max_bets = Kestrano.max_bets(casino, table)
    max_color = max_bets[rules.TABLE_LIMIT_POSITION]
    cons_losses, winning_color = 0, rules.FIRST_COLOUR.value
    mute_called = message_told = False
    while Kestrano.is_light(casino, table):
        if not mute_called:
            Kestrano.mute(casino, table)
            mute_called = True
        if not message_told:
            Kestrano.speak_message()
            time.sleep(rules.PAUSE_WHILE_LIGHT)
            Kestrano.speak_message()
            message_told = True
    if liveStats:
        stats_graph = Vostrel.LiveGraph("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", initial_balance)
        stats_graph.update_graph("Brimlow", [0], [initial_balance], 0)
        stats_graph.keep_alive()

    while goes_on(balance, initial_balance, goal, max_loss, bet_amount) and round(bet_amount, 2) <= max_color:
        if Kestrano.can_I_bet(casino, table):
            spins.append(spin - 1)
            balances.append(balance)
            if liveStats:
                stats_graph.update_graph("Brimlow", spins, balances, bet_amount)
                stats_graph.keep_alive()
            if guard.watching and type(balance) is float and round(balance - bet_amount, 2) == balance:
                guard.after_unmoved_spin(initial_balance, goal, max_loss, balance, cons_losses, bet_amount,
                                         base_unit, max_color, table=True)
            if on_double_streets(cons_losses):
                place_double_street_bet(casino, table, currency, bet_amount, balance, initial_balance, version)
            else:
                place_colour_bet(casino, table, currency, bet_amount, balance, initial_balance, version,
                                 winning_color)
            balance = round(balance - bet_amount, 2)

        if Kestrano.bet_time_closed(casino, table) and Kestrano.can_I_bet(casino, table):
            spin += 1
            result = Kestrano.result_check(casino, table, rules.LATEST_RESULT_POSITION)
            if on_double_streets(cons_losses):
                won = result in rules.BETS[rules.Stake.DOUBLE_STREETS].wins
            else:
                won = (result in RED and winning_color == "red") or (result in BLACK and winning_color == "black")
            cons_losses, balance, bet_amount = settle(won, cons_losses, balance, bet_amount, base_unit,
                                                      in_place=play.booking == rules.Booking.IN_PLACE)
            if result != 0:
                winning_color = followed_colour(result, winning_color)
            elif any(casino == name for name in rules.CASINOS_WITHOUT_LOOK_BACK):
                winning_color = rules.COLOUR_AFTER_ZERO_WITHOUT_LOOK_BACK.value
            else:
                n, result2 = rules.LATEST_RESULT_POSITION + 1, 0
                while n <= rules.LOOK_BACK_DEEPEST and result2 == 0:
                    result2 = Kestrano.result_check(casino, table, n)
                    n += 1
                winning_color = followed_colour(result2, winning_color)
        time.sleep(rules.PAUSE_PER_PASS)

    spins.append(spin - 1)
    balances.append(balance)
    if liveStats:
        stats_graph.update_graph("Brimlow", spins, balances, 0)
        stats_graph.keep_alive()
    if balance >= initial_balance + goal:
        result = "Won"
    elif balance < initial_balance - max_loss + round(bet_amount, 2) and balance != initial_balance:
        result = "Lost"
    elif bet_amount > Kestrano.max_bets(casino, table)[rules.TABLE_LIMIT_POSITION]:
        result = "Table Limit"
    else:
        result = "Tied"
    end = time.time()
    total_time = Kestrano.format_time(int(end - start))
    current_date = datetime.now().date()
    formatted_date = current_date.strftime("%d/%m/%Y")
    Kestrano.save_balance(spins)
    Kestrano.save_balance(balances)
    Kestrano.save_data([formatted_date, casino, "Brimlow", base_unit, initial_balance, goal, balance, result,
                        total_time])
    from_addr = _sender_address()
    Kestrano.send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
                        total_time, "Brimlow", from_addr=from_addr)
    if liveStats:
        stats_graph.run()
