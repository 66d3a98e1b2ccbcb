"""A simulated European roulette table: the betting cycle, the chips on the layout and the payouts.

The table keeps the player's real balance in exact decimal money: chips leave the balance
when they are laid on a spot (as an online table shows it), and a winning spot returns its
chips with the winnings when the ball lands.  What the table offers comes from the catalogue
(`hostsim.host.catalogue`); how it makes up amounts from its chips is `hostsim.host.make_up`.

The betting cycle has two states.  While the round is open the table takes chips.  Asking
whether betting time has closed closes it: the ball is spun, the chips are settled and the
number joins the history; the table then shows the decided round until somebody asks
whether bets may be placed, which opens the next round.  So a player who bets whenever
the table accepts bets, and judges a spin when betting time has closed and bets are
accepted again, places once and judges once per round.
"""

import dataclasses
import time
from decimal import Decimal

from ..formatting import chips_text, money_text
from ..money import money
from .make_up import doubling_plan, greedy_make_up, make_up

# A table's board shows the numbers spun before the player sat down.
HISTORY_AT_OPEN = 10


@dataclasses.dataclass
class Round:
    """One spin played while the player sat at the table."""

    number: int
    stakes: dict  # spot name -> Decimal on it when the ball landed
    returned: Decimal  # chips paid back, stakes of winning spots included
    balance: Decimal  # after the payout
    judged: bool = False  # the player has read this round's number

    @property
    def staked(self):
        return sum(self.stakes.values(), Decimal(0))


class Table:
    """One table of the casino, with the player's balance on it."""

    def __init__(self, name, config, balance, wheel, history, say=print, clock=time, round_seconds=0):
        self.name = name  # (casino, table, currency)
        self.config = config
        self.balance = money(balance)
        self.wheel = wheel
        self.history = list(history)  # oldest first
        self.rounds = []
        self.refusals = []
        self.say = say
        self.clock = clock
        self.round_seconds = round_seconds
        self.betting_open = True
        self.on_table = {}  # Spot -> Decimal
        self.selected_chip = None
        self.light_questions_left = config.light_questions
        self.lit = False
        self.muted = False
        self.judge_listeners = []  # called with each Round as the player judges it

    def _money(self, amount):
        return money_text(amount, self.name[2])

    # -- the page's lights and sound ----------------------------------------------------

    def lightning(self):
        """Whether a lightning round holds play up; the table's setting says for how many
        questions it does."""
        if self.light_questions_left > 0:
            self.light_questions_left -= 1
            self.lit = True
            self.say("lightning round on: play waits")
            return True
        if self.lit:
            self.lit = False
            self.say("lightning round over")
        return False

    def mute(self):
        self.muted = True
        self.say("sound muted")

    # -- the cycle ----------------------------------------------------------------------

    def accepts_bets(self):
        """Whether bets may be placed; asked while a decided round is shown, it opens the next."""
        self.betting_open = True
        return True

    def betting_closed(self):
        """Whether betting time has closed; asked while the round is open, it closes the
        round: the ball is spun and the chips settled before the answer comes."""
        if self.betting_open:
            self.betting_open = False
            if self.round_seconds:
                self.clock.sleep(self.round_seconds)
            self._spin()
        return True

    def _spin(self):
        number = self.wheel.spin()
        stakes = {spot.name: amount for spot, amount in self.on_table.items()}
        returned = sum(
            (amount * (spot.pays + 1) for spot, amount in self.on_table.items() if number in spot.numbers), Decimal(0)
        )
        self.balance += returned
        self.on_table = {}
        self.history.append(number)
        self.rounds.append(Round(number, stakes, returned, self.balance))

    def result(self, position):
        """The number `position` spins back (1: the latest); None past the board's history."""
        if not (isinstance(position, int) and position >= 1) or position > len(self.history):
            return None
        if position == 1 and self.rounds and not self.rounds[-1].judged:
            judged = self.rounds[-1]
            judged.judged = True
            for listener in self.judge_listeners:
                listener(judged)
        return self.history[-position]

    # -- chips --------------------------------------------------------------------------

    def select_chip(self, value):
        chip = money(value)
        if chip in self.config.chips:
            self.selected_chip = chip
        else:
            self.selected_chip = None
            self._refuse(f"no {self._money(value)} chip in the rack ({chips_text(self.config.chips, self.name[2])})")

    def place(self, spot):
        chip = self.selected_chip
        if not self.betting_open:
            return self._refuse(f"betting is closed, no chip on {spot.name}")
        if chip is None:
            return self._refuse(f"no chip selected for {spot.name}")
        if chip > self.balance:
            return self._refuse(f"balance {self._money(self.balance)} too small for a {self._money(chip)} chip "
                                f"on {spot.name}")
        on_spot = self.on_table.get(spot, Decimal(0)) + chip
        limit = getattr(self.config.limits, spot.limit_kind)
        if on_spot > limit:
            return self._refuse(f"{self._money(on_spot)} on {spot.name} would exceed the table limit "
                                f"{self._money(limit)}")
        self.balance -= chip
        self.on_table[spot] = on_spot

    def double(self):
        """The double control: every stake on the table twice over, or nothing."""
        total = sum(self.on_table.values(), Decimal(0))
        if not self.betting_open:
            return self._refuse("betting is closed, nothing doubled")
        if total > self.balance:
            return self._refuse(f"balance {self._money(self.balance)} too small to double {self._money(total)}")
        limits = self.config.limits
        over = [spot.name for spot, amount in self.on_table.items() if 2 * amount > getattr(limits, spot.limit_kind)]
        if over:
            return self._refuse(f"doubling would exceed the table limit on {', '.join(over)}")
        self.balance -= total
        self.on_table = {spot: 2 * amount for spot, amount in self.on_table.items()}

    def _refuse(self, why):
        self.refusals.append(why)
        self.say(f"refused: {why}")

    # -- make-ups -----------------------------------------------------------------------

    def chip_make_up(self, amount):
        """{chip: count} for `amount`; when the rack cannot make it up, the largest part it can."""
        amount = money(amount)
        counts = make_up(amount, self.config.chips)
        if counts is None:
            counts, remaining = greedy_make_up(amount, self.config.chips)
            self.say(f"the rack cannot make up {self._money(amount)}; {self._money(amount - remaining)} offered")
        return counts

    def six_line_layout(self, spots, stake):
        """The table's answer for `stake` spread over `spots` six-lines: None when the plug-in
        is to click chips itself, else the steps (chip per step, double presses per step)."""
        if self.config.placement != "doubling":
            return None
        per_spot = money(stake) / spots
        plan = doubling_plan(per_spot, self.config.chips) if per_spot == round(per_spot, 2) else None
        if plan is None:
            return None
        return [chip for chip, _ in plan], [presses for _, presses in plan]
