"""The strategy's rules in plain Python: the reference the C++ module is judged against.

Written the way the rules read, with the interpreter's own arithmetic, rounding and
comparisons, so that any number type gives the answers Python itself would give.
"""

RED = [1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]
BLACK = [2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35]


def simulate(wheel, base_unit, initial_balance, goal, max_loss):
    """One simulated session against `wheel.spin_wheel()`, looked up at every spin as the
    module does; returns "yes" or "no"."""
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    bet_amount = base_unit
    cons_losses = 0
    while balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal:
        result = wheel.spin_wheel()
        balance = round(balance - bet_amount, 2)
        if cons_losses == 0 or cons_losses == 6:
            won = result in range(4, 34)
            if won:
                balance = round(balance + round(6 * bet_amount / 5, 2), 2)
            if won or cons_losses == 6:
                cons_losses = 0
                bet_amount = round(5 * base_unit, 2)
            else:
                cons_losses = 1
                bet_amount = round(bet_amount * 2, 2)
        else:
            if result in range(1, 19):
                cons_losses = 0
                balance = round(balance + round(2 * bet_amount, 2), 2)
                bet_amount = round(5 * base_unit, 2)
            elif cons_losses == 5:
                cons_losses = 6
                bet_amount = round(bet_amount * 10, 2)
            else:
                cons_losses += 1
                bet_amount = round(bet_amount * 2, 2)
    return "yes" if balance >= initial_balance + goal else "no"


def percentage(wheel, base_unit, initial_balance, goal, max_loss):
    """The success estimate over 10000 sessions."""
    result = 0
    for _ in range(10000):
        result += simulate(wheel, base_unit, initial_balance, goal, max_loss) == "yes"
    return round(result * 100 / 10000, 2)


def live_books(results, base_unit, initial_balance, goal, max_loss, max_color, casino="casino", history=()):
    """The balances a live session books on a table that accepts every bet and decides
    every spin, with the spins `results`; returns (spins, balances) of the curve."""
    results = iter(results)
    balance = initial_balance
    bet_amount = round(5 * base_unit, 2)
    spins, balances, spin = [], [], 1
    cons_losses, winning_color = 0, "red"
    while (
        balance >= (initial_balance - max_loss) + bet_amount
        and balance < initial_balance + goal
        and round(bet_amount, 2) <= max_color
    ):
        spins.append(spin - 1)
        balances.append(balance)
        balance = round(balance - bet_amount, 2)
        spin += 1
        result = next(results)
        if cons_losses in (0, 6):
            won = result in range(4, 34)
        else:
            won = (result in RED and winning_color == "red") or (result in BLACK and winning_color == "black")
        if cons_losses in (0, 6):
            if won:
                balance += round(6 * bet_amount / 5, 2)
                balance = round(balance, 2)
            if won or cons_losses == 6:
                cons_losses, bet_amount = 0, round(5 * base_unit, 2)
            else:
                cons_losses, bet_amount = 1, round(bet_amount * 2, 2)
        elif won:
            balance += round(2 * bet_amount, 2)
            balance = round(balance, 2)
            cons_losses, bet_amount = 0, round(5 * base_unit, 2)
        elif cons_losses == 5:
            cons_losses, bet_amount = 6, round(bet_amount * 10, 2)
        else:
            cons_losses, bet_amount = cons_losses + 1, round(bet_amount * 2, 2)
        if result != 0:
            if result in RED:
                winning_color = "red"
            elif result in BLACK:
                winning_color = "black"
        elif casino == "Stake_us":
            winning_color = "black"
        else:
            earlier = next((number for number in history if number != 0), 0)
            if earlier in RED:
                winning_color = "red"
            elif earlier in BLACK:
                winning_color = "black"
    spins.append(spin - 1)
    balances.append(balance)
    return spins, balances
