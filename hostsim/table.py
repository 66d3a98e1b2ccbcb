"""A simulated European roulette table: chips, spots, the betting cycle and the payouts.

The table keeps the player's real balance in exact decimal money: chips leave the balance
when they are laid on a spot (as an online table shows it), and a winning spot returns its
chips with the winnings when the ball lands.  What the table offers (chip rack, limits,
base units, how it lays out a six-line stake) comes from the catalogue in `tables.toml`.

The betting cycle has two states.  While the round is open the table takes chips.  Asking
whether betting time has closed closes it: the ball is spun, the chips are settled and the
number joins the history; the table then shows the decided round until somebody asks
whether bets may be placed, which opens the next round.  So a player who bets whenever
the table accepts bets, and judges a spin when betting time has closed and bets are
accepted again, places once and judges once per round.
"""

import dataclasses
import random
import time
import tomllib
from collections import namedtuple
from decimal import Decimal
from pathlib import Path

WHEEL_SIZE = 37
RED = frozenset({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36})
BLACK = frozenset(range(1, WHEEL_SIZE)) - RED

CATALOGUE_FILE = Path(__file__).with_name("tables.toml")
PLACEMENTS = ("chips", "doubling")
# A table's board shows the numbers spun before the player sat down.
HISTORY_AT_OPEN = 10
# A make-up that the chip rack's greedy choice cannot hit exactly is searched for exhaustively
# only up to this many smallest units; beyond it the table falls short.
_SEARCH_LIMIT = 200_000

# The largest stake on one spot, by kind of bet; index 6 is the colour (even-money) maximum.
Limits = namedtuple("Limits", "straight split street corner line dozen even_money")


def money(value):
    """An amount as exact decimal money; a float counts as the decimal it prints as."""
    if isinstance(value, Decimal):
        return value
    if isinstance(value, float):
        return Decimal(repr(value))
    return Decimal(value)


def plain(amount):
    """Decimal money as the number a host form hands over: an int when whole, else a float."""
    return int(amount) if amount == amount.to_integral_value() else float(amount)


# ---------------------------------------------------------------------------------------
# Spots


@dataclasses.dataclass(frozen=True)
class Spot:
    name: str
    numbers: frozenset
    pays: int  # to 1
    limit_kind: str  # field of Limits


RED_SPOT = Spot("red", RED, 1, "even_money")
BLACK_SPOT = Spot("black", BLACK, 1, "even_money")


def six_line(position):
    """Six-line `position` (1 to 11) of the layout: line 1 covers 1-6, line 2 4-9, ...,
    line 11 31-36, so the even lines 2 to 10 together cover 4 to 33."""
    if not (isinstance(position, int) and 1 <= position <= 11):
        raise ValueError(f"there is no six-line {position!r} on the layout (1 to 11)")
    first = 3 * position - 2
    return Spot(f"six-line {first}-{first + 5}", frozenset(range(first, first + 6)), 5, "line")


# ---------------------------------------------------------------------------------------
# Configuration


@dataclasses.dataclass(frozen=True)
class TableConfig:
    chips: tuple  # Decimal denominations, smallest first
    limits: Limits  # of Decimals
    base_units: tuple  # Decimals, in the catalogue's order
    placement: str  # one of PLACEMENTS
    light_questions: int

    def replace(self, **changes):
        return dataclasses.replace(self, **changes)


_FIELDS = {"chips", "limits", "base_units", "placement", "light_questions"}
_KEYS = ("casino", "table", "currency")


def _decimal_tree(value):
    if isinstance(value, dict):
        return {key: _decimal_tree(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_decimal_tree(item) for item in value]
    if isinstance(value, int) and not isinstance(value, bool):
        return Decimal(value)
    return value


def _config(values, origin):
    unknown = set(values) - _FIELDS
    if unknown:
        raise ValueError(f"{origin}: unknown table setting(s) {', '.join(sorted(unknown))}")
    chips = tuple(sorted(values["chips"]))
    if not chips or any(chip <= 0 for chip in chips):
        raise ValueError(f"{origin}: chips must be positive amounts")
    if values["placement"] not in PLACEMENTS:
        raise ValueError(f"{origin}: placement must be one of {', '.join(PLACEMENTS)}")
    limits = values["limits"]
    missing = set(Limits._fields) - set(limits)
    if missing:
        raise ValueError(f"{origin}: limits lack {', '.join(sorted(missing))}")
    return TableConfig(
        chips=chips,
        limits=Limits(**{field: limits[field] for field in Limits._fields}),
        base_units=tuple(values["base_units"]),
        placement=values["placement"],
        light_questions=int(values["light_questions"]),
    )


class Catalogue:
    """The tables of the simulated casino, read from a TOML file."""

    def __init__(self, path=CATALOGUE_FILE):
        self.path = Path(path)
        with open(self.path, "rb") as file:
            data = _decimal_tree(tomllib.load(file, parse_float=Decimal))
        self._default = data.get("default", {})
        self._entries = data.get("table", [])
        _config(self._default, f"{self.path}: [default]")

    def resolve(self, casino, table, currency):
        """The settings of one table: the default, changed by every entry that names it,
        the entries naming fewer of casino, table and currency first."""
        wanted = {"casino": casino, "table": table, "currency": currency}
        matching = [
            (sum(key in entry for key in _KEYS), index, entry)
            for index, entry in enumerate(self._entries)
            if all(entry[key] == wanted[key] for key in _KEYS if key in entry)
        ]
        values = dict(self._default)
        for _, _, entry in sorted(matching, key=lambda item: item[:2]):
            for field, value in entry.items():
                if field in _KEYS:
                    continue
                values[field] = {**values.get(field, {}), **value} if field == "limits" else value
        return _config(values, f"{self.path}: table {casino!r}/{table!r}/{currency!r}")


# ---------------------------------------------------------------------------------------
# Chip make-ups


def make_up(amount, chips):
    """Fewest chips (largest first, {chip: count}) that make up `amount` exactly, or None.

    A casino's rack is canonical, so the greedy choice is the best one; a rack where greedy
    misses is searched exhaustively in units of its smallest common step."""
    if amount <= 0:
        return {}
    counts, remaining = greedy_make_up(amount, chips)
    if remaining == 0:
        return counts
    return _search_make_up(amount, chips)


def greedy_make_up(amount, chips):
    """Largest chips first: ({chip: count}, what is left over)."""
    counts = {}
    for chip in sorted(chips, reverse=True):
        count, amount = divmod(amount, chip)
        if count:
            counts[chip] = int(count)
    return counts, amount


def _search_make_up(amount, chips):
    step = min(Decimal(1).scaleb(c.as_tuple().exponent) for c in (amount, *chips))
    units = int(amount / step)
    if units > _SEARCH_LIMIT:
        return None
    sizes = [int(chip / step) for chip in chips]
    fewest = [0] + [None] * units
    last = [0] * (units + 1)
    for total in range(1, units + 1):
        for size in sizes:
            before = total - size
            if before >= 0 and fewest[before] is not None and (fewest[total] is None or fewest[before] + 1 < fewest[total]):
                fewest[total], last[total] = fewest[before] + 1, size
    if fewest[units] is None:
        return None
    counts = {}
    while units:
        counts[last[units]] = counts.get(last[units], 0) + 1
        units -= last[units]
    return {step * size: counts[size] for size in sorted(counts, reverse=True)}


def doubling_plan(amount, chips):
    """Lay out `amount` on a spot as chips and presses of the double control: a list of
    steps (chip, presses after it), or None when no chip divides the amount.

    With the largest chip c that divides the amount, amount = c * n, and the binary digits
    of n from the top are the steps: each 1 digit lays a chip, each following digit doubles."""
    for chip in sorted(chips, reverse=True):
        if amount % chip == 0:
            n = int(amount / chip)
            break
    else:
        return None
    if n == 0:
        return []
    digits = format(n, "b")
    ones = [index for index, digit in enumerate(digits) if digit == "1"]
    ends = ones[1:] + [len(digits) - 1]
    return [(chip, end - one) for one, end in zip(ones, ends)]


# ---------------------------------------------------------------------------------------
# The wheel


class Wheel:
    """A seedable wheel; numbers given in advance are drawn first, in order."""

    def __init__(self, seed=None, numbers=()):
        self._random = random.Random(seed)
        self._queued = list(numbers)

    def seed(self, value):
        self._random.seed(value)

    def queue(self, numbers):
        for number in numbers:
            if not (isinstance(number, int) and 0 <= number < WHEEL_SIZE):
                raise ValueError(f"{number!r} is not a number of the wheel")
            self._queued.append(number)

    def spin(self):
        if self._queued:
            return self._queued.pop(0)
        return self._random.randrange(WHEEL_SIZE)


# ---------------------------------------------------------------------------------------
# The table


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
            self._refuse(f"no {value} chip in the rack ({', '.join(map(str, self.config.chips))})")

    def place(self, spot):
        chip = self.selected_chip
        if not self.betting_open:
            return self._refuse(f"betting is closed, no chip on {spot.name}")
        if chip is None:
            return self._refuse(f"no chip selected for {spot.name}")
        if chip > self.balance:
            return self._refuse(f"balance {self.balance} too small for a {chip} chip on {spot.name}")
        on_spot = self.on_table.get(spot, Decimal(0)) + chip
        limit = getattr(self.config.limits, spot.limit_kind)
        if on_spot > limit:
            return self._refuse(f"{on_spot} on {spot.name} would exceed the table limit {limit}")
        self.balance -= chip
        self.on_table[spot] = on_spot

    def double(self):
        """The double control: every stake on the table twice over, or nothing."""
        total = sum(self.on_table.values(), Decimal(0))
        if not self.betting_open:
            return self._refuse("betting is closed, nothing doubled")
        if total > self.balance:
            return self._refuse(f"balance {self.balance} too small to double {total}")
        over = [spot.name for spot, amount in self.on_table.items() if 2 * amount > getattr(self.config.limits, spot.limit_kind)]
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
            self.say(f"the rack cannot make up {amount}; {amount - remaining} offered")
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
