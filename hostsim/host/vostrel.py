"""The live statistics window of the stand-in host: the session's balance curve.

With a display the curve is drawn live in a matplotlib window, which `run()` keeps open
until the user closes it.  Without one (no DISPLAY, as on a server) nothing is shown and
`run()` only writes the picture.  Either way `run()` leaves a PNG of the curve in
`settings.picture_dir` and returns its path.  The host's settings of the session, when it
has them, draw the goal and the loss floor as lines and name the currency.
"""

import dataclasses
import datetime
import os
import sys
import warnings
from pathlib import Path

from ..files import write_picture
from ..formatting import cents, money_text

# Backends that draw but open no window.
_NOT_A_WINDOW = frozenset({"agg", "cairo", "pdf", "pgf", "ps", "svg", "template"})


@dataclasses.dataclass
class Settings:
    picture_dir: Path = Path("data")
    headless: bool | None = None  # None: headless when there is no display
    goal_line: object = None  # balance at which the session reaches its goal
    floor_line: object = None  # balance below which the allowance is spent
    currency: str | None = None
    before_show: object = None  # called once the picture is written, before the window blocks


settings = Settings()
last_picture = None


def _headless():
    if settings.headless is not None:
        return settings.headless
    if sys.platform.startswith("linux") or "bsd" in sys.platform:
        return not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    return False


class LiveGraph:
    def __init__(self, title, strategy_name, icon_path, initial_balance):
        self.title = title
        self.strategy_name = strategy_name
        # The host's window icon; the stand-in's windows keep the toolkit's own.
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        # Copies: the plug-in hands the same lists again, grown, and the drawing must not
        # change under it between two updates.
        self.spins = []
        self.balances = []
        self.stake = 0
        self.picture_path = None
        pyplot = None
        if not _headless():
            import matplotlib.pyplot as pyplot

            if pyplot.get_backend().lower() in _NOT_A_WINDOW:
                # The display is named but cannot be reached: matplotlib fell back to drawing only.
                warnings.warn(f"no window can be opened on the display "
                              f"{os.environ.get('DISPLAY') or os.environ.get('WAYLAND_DISPLAY')!r}: the balance curve "
                              "is written as a picture only", stacklevel=2)
                pyplot = None
        if pyplot is None:
            from matplotlib.backends.backend_agg import FigureCanvasAgg
            from matplotlib.figure import Figure

            self._pyplot = None
            self.figure = Figure(figsize=(9, 5))
            FigureCanvasAgg(self.figure)
        else:
            self._pyplot = pyplot
            pyplot.ion()
            self.figure = pyplot.figure(figsize=(9, 5))
            self.figure.canvas.manager.set_window_title(title)
        self.axes = self.figure.add_subplot()
        self.axes.axhline(initial_balance, color="grey", linewidth=0.8, linestyle="--", label="starting balance")
        if settings.goal_line is not None:
            self.axes.axhline(float(settings.goal_line), color="tab:green", linewidth=0.9, linestyle="-.",
                              label=f"goal {self._amount(settings.goal_line)}")
        if settings.floor_line is not None:
            self.axes.axhline(float(settings.floor_line), color="tab:red", linewidth=0.9, linestyle="-.",
                              label=f"loss floor {self._amount(settings.floor_line)}")
        (self.line,) = self.axes.plot([], [], color="tab:blue", marker=".", label=strategy_name)
        from matplotlib.ticker import MaxNLocator

        self.axes.xaxis.set_major_locator(MaxNLocator(integer=True))  # whole spins
        self.axes.set_xlabel("spins")
        self.axes.set_ylabel(f"balance ({settings.currency})" if settings.currency else "balance")
        self.axes.legend(loc="best")
        self._redraw()

    def update_graph(self, strategy_name, spins, balances, stake):
        self.strategy_name = strategy_name
        self.spins = list(spins)
        self.balances = list(balances)
        self.stake = stake
        if self._pyplot is not None:
            self._redraw()

    def keep_alive(self):
        # Give the window's event loop a moment, so it repaints and stays responsive.
        if self._pyplot is not None:
            self.figure.canvas.flush_events()

    def _redraw(self):
        self.line.set_data(self.spins, self.balances)
        last = f", balance {self._amount(self.balances[-1])}" if self.balances else ""
        stake = f", next stake {self._amount(self.stake)}" if self.stake else ""
        self.axes.set_title(f"{self.title}: {self.strategy_name}{last}{stake}")
        self.axes.relim()
        self.axes.autoscale_view()
        self.figure.canvas.draw_idle()

    @staticmethod
    def _amount(value):
        return money_text(value, settings.currency) if settings.currency else cents(value)

    def run(self):
        global last_picture
        self._redraw()
        stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
        self.picture_path = last_picture = write_picture(settings.picture_dir, "balance-curve", self.figure, stamp)
        if self._pyplot is not None:
            if settings.before_show is not None:
                settings.before_show()
            print("Close the window to finish.", file=sys.stderr, flush=True)
            self._pyplot.ioff()
            self._pyplot.show()
            self._pyplot.close(self.figure)
        return self.picture_path
