"""The Brimlow module in plain Python: the reference the C++ module is judged against.

The same four operations with the same parameters, written as the rules read, with the
interpreter's own arithmetic, rounding, comparisons and statements, so that any number
type and any host answer gives what Python itself would give.  Like the module, it looks
the host modules (`Kestrano`, `Vostrel`, `Odalis`, `time`, `datetime`) and its own other
operations up in its namespace at every call: a test rebinds them here as it does there.

It holds the module's deliberate additions to the rules too: a session whose stake can
never move the balance is refused before the first spin or host call (a balance that no
stake moves, or that its stakes only hold among a few floats, reached later: at the spin
that meets it), the look-back
after a zero reads the table's history at positions 2 to 20 at most, and the report's
sender is the setting BRIMLOW_FROM_ADDR, with a support address when it is unset or empty.

`simulate` and `percentage` are the same session and estimate on a spin source handed
over directly, for the exact solver's checks and the benchmark's pure-Python figure.
"""

import itertools
import math
import os

# What the module's namespace holds too; the operations look them up there at every call.
import time
from datetime import datetime

import Kestrano
import Odalis
import Vostrel

RED = [1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]
BLACK = [2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35]
DOUBLE_STREETS = [2, 4, 6, 8, 10]
# The progression's steps that stake the five double streets; the others stake even money.
DOUBLE_STREET_STEPS = (0, 6)
DEEPEST_HISTORY_POSITION = 20
DEFAULT_FROM_ADDR = "brimlow-support@localhost"


# The rules shared by the simulated and the live session.

def fresh_stake(base_unit):
    """The stake of a reset: one unit on each of the five double streets."""
    return round(5 * base_unit, 2)


def goes_on(balance, initial_balance, goal, max_loss, bet_amount):
    """The stop tests both sessions make before every spin: the next stake may still be
    lost within the allowance, and the goal is not reached yet."""
    if not balance >= (initial_balance - max_loss) + bet_amount:
        return False
    return bool(balance < initial_balance + goal)


def settle(won, cons_losses, balance, bet_amount, base_unit, in_place=False):
    """The progression after a judged spin: (cons_losses, balance, bet_amount).  A win is
    credited its whole return; the live session's rules add it in place, then round."""
    if won:
        credit = round(6 * bet_amount / 5, 2) if cons_losses in DOUBLE_STREET_STEPS else round(2 * bet_amount, 2)
        if in_place:
            balance += credit
            balance = round(balance, 2)
        else:
            balance = round(balance + credit, 2)
    if won or cons_losses == 6:
        return 0, balance, fresh_stake(base_unit)
    if cons_losses == 5:
        return 6, balance, round(bet_amount * 10, 2)
    return cons_losses + 1, balance, round(bet_amount * 2, 2)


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
        raise ValueError(f"base_unit {base_unit!r} is too small: the stake round(5 * base_unit, 2) is 0 and can "
                         f"never move the balance")


def plain_amounts(*amounts):
    return all(type(amount) in (int, float) for amount in amounts)


def largest_stake(base_unit):
    """The stake of step six of a ladder begun at a fresh stake: the largest a session books."""
    cons_losses, balance, bet_amount = 0, 0, fresh_stake(base_unit)
    while cons_losses != 6:
        cons_losses, balance, bet_amount = settle(False, cons_losses, balance, bet_amount, base_unit)
    return bet_amount


def beyond_cents(balance):
    """Below 2**46 in size a float balance is kept in whole cents, and every stake moves it."""
    return abs(balance) >= 2.0**46


def refuse_if_beyond_reach(initial_balance, balance, base_unit):
    """A float balance that neither the largest stake nor the largest win changes can never
    change, and the session would play (or click) for ever."""
    if type(balance) is not float or not beyond_cents(balance):
        return
    stake = largest_stake(base_unit)
    win = round(6 * stake / 5, 2)
    if round(balance - stake, 2) == balance and round(balance + win, 2) == balance:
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

    def at_start(self, balance, base_unit):
        if self.watching:
            refuse_if_beyond_reach(self.initial_balance, balance, base_unit)

    def after_unmoved_spin(self, initial_balance, goal, max_loss, balance, cons_losses, bet_amount, base_unit,
                           table_limit=None, table=False):
        if not self.watching:
            return
        refuse_if_beyond_reach(self.initial_balance, balance, base_unit)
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

def simulate(wheel, base_unit, initial_balance, goal, max_loss):
    """One simulated session against `wheel.spin_wheel()`; returns "yes" or "no"."""
    refused = (base_unit, initial_balance, goal, max_loss)
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    refuse_endless_session(*refused)
    guard = EndlessGuard(*refused)
    bet_amount = base_unit
    cons_losses = 0
    if guard.watching and goes_on(balance, initial_balance, goal, max_loss, bet_amount):
        guard.at_start(balance, base_unit)
    while goes_on(balance, initial_balance, goal, max_loss, bet_amount):
        result = wheel.spin_wheel()
        before = balance
        balance = round(balance - bet_amount, 2)
        won = result in range(4, 34) if cons_losses in DOUBLE_STREET_STEPS else result in range(1, 19)
        cons_losses, balance, bet_amount = settle(won, cons_losses, balance, bet_amount, base_unit)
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
    repetition = 10000
    for _ in range(repetition):
        result += session() == "yes"
    return round(result * 100 / repetition, 2)


def Brimlow_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    return _success_percentage(lambda: Brimlow_Simulator(base_unit, initial_balance, goal, max_loss))


def percentage(wheel, base_unit, initial_balance, goal, max_loss):
    """The success estimate over 10000 sessions on `wheel`."""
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
    if Kestrano.optimize_bet_placement(casino, table, currency, 5, round(bet_amount, 2), version) == "Old way":
        unit_counts_dict = Kestrano.find_best_combination(casino, table, currency, round(bet_amount / 5, 2), version)
        for chip, count in unit_counts_dict.items():
            Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
            for position in DOUBLE_STREETS:
                for _ in range(count):
                    Kestrano.click_on_six(casino, table, position)
                    time.sleep(0.1)
        return
    bets, doubles = Kestrano.optimize_bet_placement(casino, table, currency, 5, round(bet_amount, 2), version)
    for i in range(len(bets)):
        # Each step's entries are read once.
        chip = bets[i]
        if chip != 0:
            Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
            for position in DOUBLE_STREETS:
                Kestrano.click_on_six(casino, table, position)
                time.sleep(0.1)
        presses = doubles[i]
        if presses != 0:
            for _ in range(presses):
                Kestrano.click_at_double(casino, table, initial_balance, version)
                time.sleep(0.2)


def place_colour_bet(casino, table, currency, bet_amount, balance, initial_balance, version, winning_color):
    unit_counts_dict = Kestrano.find_best_combination(casino, table, currency, round(bet_amount, 2), version)
    for chip, count in unit_counts_dict.items():
        Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
        for _ in range(count):
            if winning_color == "red":
                Kestrano.click_on_red(casino, table)
            else:
                Kestrano.click_on_black(casino, table)
            time.sleep(0.05)


def _sender_address():
    return os.environ.get("BRIMLOW_FROM_ADDR") or DEFAULT_FROM_ADDR


def Brimlow_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version,
                     liveStats):
    refuse_endless_session(base_unit, initial_balance, goal, max_loss)
    guard = EndlessGuard(base_unit, initial_balance, goal, max_loss)
    if guard.watching and goes_on(initial_balance, initial_balance, goal, max_loss, fresh_stake(base_unit)):
        guard.at_start(initial_balance, base_unit)
    start = time.time()
    balance = initial_balance
    bet_amount = fresh_stake(base_unit)
    spins, balances, spin = [], [], 1
    max_bets = Kestrano.max_bets(casino, table)
    max_color = max_bets[6]
    cons_losses, winning_color = 0, "red"
    mute_called = message_told = False
    while Kestrano.is_light(casino, table):
        if not mute_called:
            Kestrano.mute(casino, table)
            mute_called = True
        if not message_told:
            Kestrano.speak_message()
            time.sleep(7)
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
            if cons_losses in DOUBLE_STREET_STEPS:
                place_double_street_bet(casino, table, currency, bet_amount, balance, initial_balance, version)
            else:
                place_colour_bet(casino, table, currency, bet_amount, balance, initial_balance, version,
                                 winning_color)
            balance = round(balance - bet_amount, 2)

        if Kestrano.bet_time_closed(casino, table) and Kestrano.can_I_bet(casino, table):
            spin += 1
            result = Kestrano.result_check(casino, table, 1)
            if cons_losses in DOUBLE_STREET_STEPS:
                won = result in range(4, 34)
            else:
                won = (result in RED and winning_color == "red") or (result in BLACK and winning_color == "black")
            cons_losses, balance, bet_amount = settle(won, cons_losses, balance, bet_amount, base_unit,
                                                      in_place=True)
            if result != 0:
                winning_color = followed_colour(result, winning_color)
            elif casino == "Stake_us":
                winning_color = "black"
            else:
                n, result2 = 2, 0
                while n <= DEEPEST_HISTORY_POSITION and result2 == 0:
                    result2 = Kestrano.result_check(casino, table, n)
                    n += 1
                winning_color = followed_colour(result2, winning_color)
        time.sleep(1)

    spins.append(spin - 1)
    balances.append(balance)
    if liveStats:
        stats_graph.update_graph("Brimlow", spins, balances, 0)
        stats_graph.keep_alive()
    if balance >= initial_balance + goal:
        result = "Won"
    elif balance < initial_balance - max_loss + round(bet_amount, 2) and balance != initial_balance:
        result = "Lost"
    elif bet_amount > Kestrano.max_bets(casino, table)[6]:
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
