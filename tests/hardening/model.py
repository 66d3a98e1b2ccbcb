"""The operations in plain Python, host calls and all: what the module is judged against
when the host hands it values of every kind.

Written as the rules read, with the interpreter's own arithmetic, rounding, comparisons
and statements, and with the module's two guards: a stake that can never move the balance
is refused before the first spin or host call, and the look-back after a zero reads the
table's history at positions 2 to 20 at most."""

import math
import os

from tests.model import BLACK, RED

DEEPEST_HISTORY_POSITION = 20
DEFAULT_FROM_ADDR = "brimlow-support@localhost"


def _is_number(value):
    # What the interpreter's number check accepts: anything convertible to int or float.
    kind = type(value)
    return isinstance(value, complex) or any(hasattr(kind, name) for name in ("__index__", "__int__", "__float__"))


def refuse_endless_session(base_unit, initial_balance, goal, max_loss):
    for value in (base_unit, initial_balance, goal, max_loss):
        if isinstance(value, float) and not math.isfinite(value):
            raise ValueError("not a finite amount")
    if not _is_number(base_unit):
        return
    if not (base_unit > 0):
        raise ValueError("base_unit must be greater than 0")
    if not (round(5 * base_unit, 2) > 0):
        raise ValueError("base_unit too small")


def _credit(cons_losses, bet_amount):
    if cons_losses in (0, 6):
        return round(6 * bet_amount / 5, 2)
    return round(2 * bet_amount, 2)


def _settle(won, cons_losses, balance, bet_amount, base_unit):
    """The progression after a judged spin: (cons_losses, balance, bet_amount)."""
    if won:
        balance = round(balance + _credit(cons_losses, bet_amount), 2)
    if won or cons_losses == 6:
        return 0, balance, round(5 * base_unit, 2)
    if cons_losses == 5:
        return 6, balance, round(bet_amount * 10, 2)
    return cons_losses + 1, balance, round(bet_amount * 2, 2)


def simulator(namespace, base_unit, initial_balance, goal, max_loss):
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    refuse_endless_session(base_unit, initial_balance, goal, max_loss)
    bet_amount = base_unit
    cons_losses = 0
    while balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal:
        result = namespace.Odalis.spin_wheel()
        balance = round(balance - bet_amount, 2)
        won = result in (range(4, 34) if cons_losses in (0, 6) else range(1, 19))
        cons_losses, balance, bet_amount = _settle(won, cons_losses, balance, bet_amount, base_unit)
    return "yes" if balance >= initial_balance + goal else "no"


def strategy(namespace, casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr,
             version, liveStats):
    """Brimlow_Strategy, with the host modules taken from `namespace` at every call."""
    ns = namespace
    refuse_endless_session(base_unit, initial_balance, goal, max_loss)
    start = ns.time.time()
    balance = initial_balance
    bet_amount = round(5 * base_unit, 2)
    double_streets = [2, 4, 6, 8, 10]
    spins, balances, spin = [], [], 1
    max_bets = ns.Kestrano.max_bets(casino, table)
    max_color = max_bets[6]
    cons_losses, winning_color = 0, "red"
    mute_called = message_told = False
    while ns.Kestrano.is_light(casino, table):
        if not mute_called:
            ns.Kestrano.mute(casino, table)
            mute_called = True
        if not message_told:
            ns.Kestrano.speak_message()
            ns.time.sleep(7)
            ns.Kestrano.speak_message()
            message_told = True
    if liveStats:
        stats_graph = ns.Vostrel.LiveGraph("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", initial_balance)
        stats_graph.update_graph("Brimlow", [0], [initial_balance], 0)
        stats_graph.keep_alive()

    while (balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal
           and round(bet_amount, 2) <= max_color):
        if ns.Kestrano.can_I_bet(casino, table):
            spins.append(spin - 1)
            balances.append(balance)
            if liveStats:
                stats_graph.update_graph("Brimlow", spins, balances, bet_amount)
                stats_graph.keep_alive()
            if cons_losses in (0, 6):
                if ns.Kestrano.optimize_bet_placement(casino, table, currency, 5, round(bet_amount, 2),
                                                      version) == "Old way":
                    unit_counts_dict = ns.Kestrano.find_best_combination(casino, table, currency,
                                                                         round(bet_amount / 5, 2), version)
                    for chip, count in unit_counts_dict.items():
                        ns.Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance,
                                                       version)
                        for position in double_streets:
                            for _ in range(count):
                                ns.Kestrano.click_on_six(casino, table, position)
                                ns.time.sleep(0.1)
                else:
                    bets, doubles = ns.Kestrano.optimize_bet_placement(casino, table, currency, 5,
                                                                       round(bet_amount, 2), version)
                    for i in range(len(bets)):
                        # Each step's entries are read once.
                        chip = bets[i]
                        if chip != 0:
                            ns.Kestrano.click_at_base_unit(casino, table, currency, chip, balance,
                                                           initial_balance, version)
                            for position in double_streets:
                                ns.Kestrano.click_on_six(casino, table, position)
                                ns.time.sleep(0.1)
                        presses = doubles[i]
                        if presses != 0:
                            for _ in range(presses):
                                ns.Kestrano.click_at_double(casino, table, initial_balance, version)
                                ns.time.sleep(0.2)
            else:
                unit_counts_dict = ns.Kestrano.find_best_combination(casino, table, currency, round(bet_amount, 2),
                                                                     version)
                for chip, count in unit_counts_dict.items():
                    ns.Kestrano.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
                    for _ in range(count):
                        if winning_color == "red":
                            ns.Kestrano.click_on_red(casino, table)
                        else:
                            ns.Kestrano.click_on_black(casino, table)
                        ns.time.sleep(0.05)
            balance = round(balance - bet_amount, 2)

        if ns.Kestrano.bet_time_closed(casino, table) and ns.Kestrano.can_I_bet(casino, table):
            spin += 1
            result = ns.Kestrano.result_check(casino, table, 1)
            if cons_losses in (0, 6):
                won = result in range(4, 34)
            else:
                won = (result in RED and winning_color == "red") or (result in BLACK and winning_color == "black")
            cons_losses, balance, bet_amount = _settle(won, cons_losses, balance, bet_amount, base_unit)
            if result != 0:
                if result in RED:
                    winning_color = "red"
                elif result in BLACK:
                    winning_color = "black"
            elif casino == "Stake_us":
                winning_color = "black"
            else:
                n, result2 = 2, 0
                while n <= DEEPEST_HISTORY_POSITION and result2 == 0:
                    result2 = ns.Kestrano.result_check(casino, table, n)
                    n += 1
                if result2 in RED:
                    winning_color = "red"
                elif result2 in BLACK:
                    winning_color = "black"
        ns.time.sleep(1)

    spins.append(spin - 1)
    balances.append(balance)
    if liveStats:
        stats_graph.update_graph("Brimlow", spins, balances, 0)
        stats_graph.keep_alive()
    if balance >= initial_balance + goal:
        result = "Won"
    elif balance < initial_balance - max_loss + round(bet_amount, 2) and balance != initial_balance:
        result = "Lost"
    elif bet_amount > ns.Kestrano.max_bets(casino, table)[6]:
        result = "Table Limit"
    else:
        result = "Tied"
    end = ns.time.time()
    total_time = ns.Kestrano.format_time(int(end - start))
    current_date = ns.datetime.now().date()
    formatted_date = current_date.strftime("%d/%m/%Y")
    ns.Kestrano.save_balance(spins)
    ns.Kestrano.save_balance(balances)
    ns.Kestrano.save_data([formatted_date, casino, "Brimlow", base_unit, initial_balance, goal, balance, result,
                           total_time])
    ns.Kestrano.send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
                           total_time, "Brimlow", from_addr=os.environ.get("BRIMLOW_FROM_ADDR") or DEFAULT_FROM_ADDR)
    if liveStats:
        stats_graph.run()


def percentage(namespace, base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 10000
    for _ in range(repetition):
        result += namespace.Brimlow_Simulator(base_unit, initial_balance, goal, max_loss) == "yes"
    return round(result * 100 / repetition, 2)


def optimal_base_unit(namespace, casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    percentage_list = []
    base_units = namespace.Kestrano.get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentage_list.append(namespace.Brimlow_Percentage(base_unit, initial_balance, goal, max_loss, username,
                                                                True))
        else:
            percentage_list.append(0.0)
    max_percentage = max(percentage_list)
    index = percentage_list.index(max_percentage)
    return (base_units[index], max_percentage)
