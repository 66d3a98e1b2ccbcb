"""The casino page automation of the stand-in host, played on simulated tables.

The operations the plug-in calls keep the host's names and positional signatures; each one
acts on the simulated table named by (casino, table) - see `hostsim.host.table` for the betting
cycle and the books.  A table the plug-in names without the command line having opened it
is opened with the catalogue's settings, DEFAULT_CURRENCY and DEFAULT_BALANCE.

Set-up for the command line and tests:

    configure(data_dir=..., outbox=..., catalogue=..., clock=..., round_seconds=..., out=...)
    reset()                        forget every table and saved output, default settings
    open_table(casino, table, currency, balance=..., seed=..., numbers=..., history=..., **settings)
    table(casino, table)           the Table itself: .balance, .history, .rounds, .wheel, ...
    last_files, last_curve, last_record, last_row, last_seconds, spoken    what the last session handed over
"""

import dataclasses
import sys
import time
from pathlib import Path

from ..money import money, plain
from . import records
from .catalogue import CATALOGUE_FILE, Catalogue, Limits
from .spots import BLACK_SPOT, RED_SPOT, six_line
from .table import HISTORY_AT_OPEN, Table
from .wheel import Wheel

DEFAULT_CURRENCY = "EUR"
DEFAULT_BALANCE = 1000
SPOKEN_MESSAGE = "Lightning round in progress. Betting starts when it is over."
OLD_WAY = "Old way"


@dataclasses.dataclass
class Settings:
    data_dir: Path = Path("data")
    outbox: Path | None = None  # default: data_dir / "outbox"
    catalogue: Path = CATALOGUE_FILE
    clock: object = time  # what a table waits on while a round is spun
    round_seconds: float = 0  # how long betting and the spin take, per round
    out: object = None  # where the table's announcements go; default sys.stdout
    play: str = records.TABLE_PLAY  # records.REPLAY when the table spins a record of spins

    @property
    def outbox_dir(self):
        return Path(self.outbox) if self.outbox is not None else Path(self.data_dir) / "outbox"


settings = Settings()
_catalogue = None
_tables = {}
_curve_spins = None  # the x-values of a curve whose y-values are still to come
last_files = {}  # "curve", "record", "report" -> where it went
last_curve = None  # (spins, balances) of the last saved curve
last_record = None
last_row = None  # the last record's row in its sessions file (1 for the first)
last_seconds = None  # the duration the last session had formatted, in whole seconds
undelivered = None  # why the last report could not be mailed (it was filed instead)
spoken = []
_currency = DEFAULT_CURRENCY  # of the table opened last: the files of its session name it


def configure(**changes):
    global _catalogue
    for name, value in changes.items():
        if not hasattr(settings, name):
            raise TypeError(f"no host setting {name!r}")
        setattr(settings, name, value)
    if "catalogue" in changes:
        _catalogue = None
    return settings


def reset():
    global _catalogue, _curve_spins, last_curve, last_record, last_row, last_seconds, undelivered, _currency
    vars(settings).update(vars(Settings()))  # in place: holders of `settings` see the reset
    _catalogue = None
    _tables.clear()
    _curve_spins = last_curve = last_record = last_row = last_seconds = undelivered = None
    _currency = DEFAULT_CURRENCY
    last_files.clear()
    spoken.clear()


def catalogue():
    global _catalogue
    if _catalogue is None:
        _catalogue = Catalogue(settings.catalogue)
    return _catalogue


def _say(text):
    print(text, file=settings.out or sys.stdout)


def _table_settings(config, changes):
    if "chips" in changes:
        changes["chips"] = tuple(sorted(money(chip) for chip in changes["chips"]))
    if "base_units" in changes:
        changes["base_units"] = tuple(money(unit) for unit in changes["base_units"])
    if "limits" in changes:
        changes["limits"] = config.limits._replace(**{k: money(v) for k, v in changes["limits"].items()})
    return config.replace(**changes)


def open_table(casino, table, currency=DEFAULT_CURRENCY, *, balance=DEFAULT_BALANCE, seed=None, numbers=(),
               history=None, **table_settings):
    """Seat the player at a fresh table: `balance` on it, the wheel seeded with `seed`, the
    `numbers` to come out first, `history` (oldest first) on the board, or HISTORY_AT_OPEN
    numbers drawn from the wheel; `table_settings` change the catalogue's (placement="doubling",
    light_questions=2, chips=[...], limits={"even_money": 500}, ...)."""
    global _currency
    config = _table_settings(catalogue().resolve(casino, table, currency), table_settings)
    _currency = currency
    wheel = Wheel(seed)
    if history is None:
        history = [wheel.spin() for _ in range(HISTORY_AT_OPEN)]
    wheel.queue(numbers)
    opened = Table((casino, table, currency), config, balance, wheel, history,
                   say=lambda text: _say(f"[{casino} / {table}] {text}"),
                   clock=settings.clock, round_seconds=settings.round_seconds)
    _tables[casino, table] = opened
    return opened


def table(casino, table_name):
    found = _tables.get((casino, table_name))
    return found if found is not None else open_table(casino, table_name)


def _config(casino, table_name, currency):
    found = _tables.get((casino, table_name))
    if found is not None and found.name[2] == currency:
        return found.config
    return catalogue().resolve(casino, table_name, currency)


# ---------------------------------------------------------------------------------------
# Operations the plug-in calls


def max_bets(casino, table_name):
    return Limits._make(plain(limit) for limit in table(casino, table_name).config.limits)


def is_light(casino, table_name):
    return table(casino, table_name).lightning()


def mute(casino, table_name):
    table(casino, table_name).mute()


def speak_message():
    spoken.append(SPOKEN_MESSAGE)
    _say(f"[speaker] {SPOKEN_MESSAGE}")


def can_I_bet(casino, table_name):
    return table(casino, table_name).accepts_bets()


def bet_time_closed(casino, table_name):
    return table(casino, table_name).betting_closed()


def result_check(casino, table_name, position):
    return table(casino, table_name).result(position)


def optimize_bet_placement(casino, table_name, currency, spots, stake, version):
    layout = table(casino, table_name).six_line_layout(spots, stake)
    if layout is None:
        return OLD_WAY
    chips, presses = layout
    return [plain(chip) for chip in chips], presses


def find_best_combination(casino, table_name, currency, amount, version):
    return {plain(chip): count for chip, count in table(casino, table_name).chip_make_up(amount).items()}


def click_at_base_unit(casino, table_name, currency, chip_value, balance, initial_balance, version):
    table(casino, table_name).select_chip(chip_value)


def click_on_six(casino, table_name, position):
    table(casino, table_name).place(six_line(position))


def click_at_double(casino, table_name, initial_balance, version):
    table(casino, table_name).double()


def click_on_red(casino, table_name):
    table(casino, table_name).place(RED_SPOT)


def click_on_black(casino, table_name):
    table(casino, table_name).place(BLACK_SPOT)


def get_base_units(casino, table_name, currency):
    return [plain(unit) for unit in _config(casino, table_name, currency).base_units]


def format_time(seconds):
    """'1 h 02 min 05 s', '3 min 07 s', '12 s'."""
    global last_seconds
    last_seconds = int(seconds)
    minutes, secs = divmod(int(seconds), 60)
    hours, minutes = divmod(minutes, 60)
    if hours:
        return f"{hours} h {minutes:02d} min {secs:02d} s"
    if minutes:
        return f"{minutes} min {secs:02d} s"
    return f"{secs} s"


def save_balance(values):
    """Called twice per session, with the curve's x-values and then its y-values; the curve
    is written once both have come."""
    global _curve_spins, last_curve
    if _curve_spins is None:
        _curve_spins = list(values)
        return
    spins, balances = _curve_spins, list(values)
    _curve_spins = None
    last_curve = (spins, balances)
    last_files["curve"] = records.write_curve(Path(settings.data_dir), spins, balances, _currency)


def save_data(record):
    global last_record, last_row
    last_record = list(record)
    last_files["record"], last_row = records.append_record(Path(settings.data_dir), last_record, _currency,
                                                           settings.play)


def send_email(casino, table_name, to_addr, result, currency, base_unit, initial_balance, balance, goal, total_time,
               strategy_name, from_addr="brimlow@localhost"):
    message = records.build_report(casino, table_name, to_addr, result, currency, base_unit, initial_balance,
                                   balance, goal, total_time, strategy_name, from_addr)
    global undelivered
    last_files["report"], undelivered = records.deliver(message, settings.outbox_dir)
