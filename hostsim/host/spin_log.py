"""The spin log of the live session: every spin the strategy judged (its number, the time,
the stake and the strategy's step), written beside the session records as `spins.csv`,
one row per spin, keyed to its session's record by the record's row in the sessions file
(1 for the first session recorded there).

The step is the strategy's: losses in a row since its progression last started again,
which it does after a win and after step 6 (as the live command's spin lines count it)."""

import csv
import datetime

from ..formatting import cents

SPIN_FILE = "spins.csv"
SPIN_HEADER = ("session", "spin", "number", "time", "stake", "step", "base_unit", "initial_balance", "goal",
               "max_loss", "currency")
LAST_STEP = 6


class SpinLog:
    """Listens to the table's judged rounds; `write` appends them to the spin log."""

    def __init__(self, clock):
        self.clock = clock
        self.rows = []  # (number, time, stake, step)
        self.losses = 0

    def __call__(self, judged):
        won = judged.returned > 0
        step = self.losses
        self.losses = 0 if won or step == LAST_STEP else step + 1
        when = datetime.datetime.fromtimestamp(self.clock.time()).isoformat(timespec="seconds")
        self.rows.append((judged.number, when, judged.staked, step))

    def write(self, records_path, settings, currency):
        """Append this session's spins beside its records file, keyed by the record's row
        there (its last); returns the spin log.  `settings` are (base unit, balance, goal,
        loss allowance) as played."""
        with open(records_path, newline="", encoding="utf-8") as file:
            session = sum(1 for _ in csv.reader(file)) - 1
        path = records_path.parent / SPIN_FILE
        new = not path.exists() or path.stat().st_size == 0
        if not new:
            with open(path, newline="", encoding="utf-8") as file:
                if file.readline().rstrip("\r\n") != ",".join(SPIN_HEADER):
                    raise ValueError(f"{path} is a spin log of another layout; move it away to keep both")
        amounts = [cents(value) for value in settings]
        with open(path, "a", newline="", encoding="utf-8") as file:
            writer = csv.writer(file)
            if new:
                writer.writerow(SPIN_HEADER)
            for spin, (number, when, stake, step) in enumerate(self.rows, 1):
                writer.writerow([session, spin, number, when, cents(stake), step, *amounts, currency])
        return path


def read(folder):
    """The spin log as a list of dicts keyed by SPIN_HEADER, [] when there is none."""
    path = folder / SPIN_FILE
    if not path.exists():
        return []
    with open(path, newline="", encoding="utf-8") as file:
        return list(csv.DictReader(file))
