"""What `sessions` will take, told before each part is begun, so that the command can refuse,
in a player's words and with what to change, settings it could not answer in the usual
time or memory: one session's exact figures (the size guard of `hostsim.exact.solver`),
its final balances, the sessions one after another, the expected sessions until ruin and
the bankroll for a target risk of ruin.

The guesses are made from what is known at each point: before any work from the settings
alone (the session's net spreads from the loss allowance below to the goal above, on the
lattice of its moves), then from one session's mean and spread, then from its kernel
itself.  `bench/bench_sessions.py` prints them beside the time and memory a first run
takes.
"""

import math
from dataclasses import dataclass

import numpy as np

from . import banded_solver, chain, solver, solver_cost
from .sessions import BYTES_PER_POINT, _mean_and_sd, walk_seconds
from .until_ruin import MARGIN_WIDTHS, followed_sessions, until_ruin_cost

LIMIT_SECONDS = 20.0
# The target search backwards, per point (bench/bench_sessions.py).
TARGET_SECONDS_PER_POINT = 1.3e-7


# What to change, by the part that takes longest.
ADVICE = {
    "session": "a smaller goal or loss allowance, or a larger base unit, answers sooner",
    "kernel": "a smaller goal or loss allowance, or a larger base unit, answers sooner",
    "sessions": "fewer sessions (--sessions), a smaller goal or loss allowance, or a larger base unit answer sooner",
    "until_ruin": ("a goal nearer the loss allowance, a bankroll nearer the allowance, or a larger base unit "
                   "answers sooner"),
    "target": "fewer sessions (--sessions), a larger target risk, or a larger base unit answer sooner",
}


@dataclass(frozen=True)
class Part:
    what: str  # in a player's words
    seconds: float
    bytes: float


def kernel_part(rules_):
    """The final balances of one session (`hostsim.exact.bankroll_sessions.session_kernel`)."""
    layout = banded_solver.layout(rules_)
    if layout is None:
        states = 2 * banded_solver.lattice_states(rules_)
        return Part(f"one session's final balances over about {states:,} balances", states * chain.GENERAL_SECONDS,
                    states * chain.GENERAL_BYTES), states
    seconds, needed = solver_cost.final_balances_cost(rules_, layout)
    return Part(f"one session's final balances over about {layout.states:,} balances", seconds, needed), layout.states


def lattice_cents(rules_):
    """The step, in cents, of the lattice one session's nets lie on."""
    layout = banded_solver.layout(rules_)
    if layout is None:
        return max(round(float(rules_.later_stakes[0]) * 100) // 5, 1)
    step = layout.step
    start = banded_solver._cents(rules_.start)
    for _, _, _, end, _ in layout.first_ways:
        step = math.gcd(step, banded_solver._cents(end) - start)
    return step or 1


def sessions_part(sessions, width, low, sd, step, bankroll_steps):
    """N sessions one after another (`hostsim.exact.sessions.play`): each a convolution of
    the bankrolls still playing with one session's net over `width` points from `low` steps
    (spreading by its standard deviation `sd`, in steps); the ruined ones kept beside."""
    seconds, needed = walk_seconds(sessions, width, bankroll_steps, width + low, sd)
    return Part(f"{sessions:,} sessions, one session's net over {width:,} amounts {step / 100:.2f} apart",
                seconds, needed + 8 * (bankroll_steps + width))


def target_part(sessions, width, low, sd, mean, risk):
    """The bankroll for a target risk of ruin (`hostsim.exact.sessions.target_bankroll`):
    one pass of `sessions` sessions backwards over the bankrolls up to the first reach,
    the chances of ruin reaching a session's worst loss further up each session."""
    reach = max(-mean, 0) * sessions + 8 * sd * math.sqrt(sessions) + 4 * width
    k = np.arange(1, sessions + 1, dtype=float)
    # Each session pads the chances with a net's width on both sides and clips them again.
    points = float(np.minimum(k * max(-low, 1), reach).sum()) + sessions * 2 * width
    return Part(f"the bankroll for a risk of ruin below {risk:g} % over {sessions:,} sessions",
                points * TARGET_SECONDS_PER_POINT, BYTES_PER_POINT * (reach + 2 * width))


class Guard:
    """The parts of one `sessions` run, guessed before each is begun (`parts`, by name:
    session, kernel, sessions, until_ruin, target); `check_*` raise ValueError with the
    reason and what to change when what is left to do is beyond the limits."""

    def __init__(self, rules_, play_as, bankroll, sessions, target, seconds_limit=None, max_bytes=None):
        self.rules, self.play_as = rules_, play_as
        self.bankroll, self.sessions, self.target = bankroll, sessions, target
        self.limit = LIMIT_SECONDS if seconds_limit is None else seconds_limit
        self.max_bytes = chain.MAX_BYTES if max_bytes is None else max_bytes
        self.parts, self.done = {}, set()
        self.step = lattice_cents(rules_)
        self.figures = None  # one session's, once checked

    def _bankroll_steps(self):
        return max(round((self.bankroll - float(self.rules.max_loss)) * 100) // self.step, 0)

    def _width_guess(self):
        """The amounts one session's net spreads over: from the loss allowance below to the
        goal and a ladder's largest win (its reset stake) above it."""
        rules_ = self.rules
        above = float(rules_.goal) + float(rules_.later_stakes[0])
        return int(round((float(rules_.max_loss) + above) * 100) // self.step) + 1

    def check_session(self):
        """Before any work: one session's figures and final balances, and the sessions at
        the least they can take (every one over the whole net)."""
        rules_ = self.rules
        cost = solver.estimate(rules_.settings, play=self.play_as, limit=rules_.limit)
        self.parts["session"] = Part(f"one session's exact figures over about {cost.states:,} ladder starts",
                                     cost.seconds, cost.bytes)
        self.parts["kernel"], _ = kernel_part(rules_)
        width = self._width_guess()
        self.parts["sessions"] = sessions_part(self.sessions, width, self._low_guess(), 0.0, self.step,
                                               self._bankroll_steps())
        self._judge()

    def _low_guess(self):
        """The lowest net of one session, in steps: the whole loss allowance."""
        return -int(round(float(self.rules.max_loss) * 100) // self.step)

    def check_sessions(self, figures):
        """With one session's mean and spread known."""
        self.done.add("session")
        step = self.step / 100
        sd = figures.profit_sd if figures.profit_sd == figures.profit_sd else 0.0
        self._rest(self._width_guess(), sd / step, figures.profit / step, self._low_guess())

    def check_kernel(self, kernel_):
        """With one session's net known, before the sessions are followed."""
        self.done.add("kernel")
        mean, sd = _mean_and_sd(kernel_)
        self._rest(len(kernel_.chance), sd, mean, kernel_.low)

    def _rest(self, width, sd, mean, low):
        self.parts["sessions"] = sessions_part(self.sessions, width, low, sd, self.step, self._bankroll_steps())
        seconds, needed, _ = until_ruin_cost(width, low, mean, sd, self._bankroll_steps())
        self.parts["until_ruin"] = Part("the expected sessions until ruin", seconds, needed)
        if self.target is not None:
            self.parts["target"] = target_part(self.sessions, width, low, sd, mean, self.target)
        self._judge()

    def left(self):
        return [part for name, part in self.parts.items() if name not in self.done]

    def seconds(self):
        return sum(part.seconds for part in self.left())

    def bytes(self):
        return max((part.bytes for part in self.left()), default=0.0)

    def _judge(self):
        seconds, needed = self.seconds(), self.bytes()
        if seconds <= self.limit and needed <= self.max_bytes:
            return
        slow = seconds > self.limit
        worst = max((name for name in self.parts if name not in self.done),
                    key=lambda name: self.parts[name].seconds if slow else self.parts[name].bytes)
        cost = (f"about {solver.duration_text(seconds, self.limit)} (more than {solver.duration_text(self.limit)})"
                if slow else f"about {needed / 1e6:,.0f} MB of memory (more than {self.max_bytes / 1e6:,.0f} MB)")
        raise ValueError(f"these settings take {cost} to follow exactly, most of it for {self.parts[worst].what}; "
                         f"{ADVICE[worst]}{self._goal_hint(worst, seconds if slow else None)}")

    def _goal_hint(self, worst, seconds):
        """Where one session's chain is the cost, about the goal that would answer in time:
        that cost grows with the goal and the allowance together."""
        if worst not in ("session", "kernel") or seconds is None:
            return ""
        goal, allowance = float(self.rules.goal), float(self.rules.max_loss)
        fits = (goal + allowance) * self.limit / seconds - allowance
        return f" (--goal {fits:.0f} or less, say)" if fits >= 1 else ""

    def until_ruin_sessions(self, kernel_):
        """About how many sessions the expected sessions until ruin follow (for progress)."""
        mean, sd = _mean_and_sd(kernel_)
        _, _, method = until_ruin_cost(len(kernel_.chance), kernel_.low, mean, sd, self._bankroll_steps())
        if method != "followed":
            return None
        origin = min(self._bankroll_steps(), MARGIN_WIDTHS * len(kernel_.chance))
        return int(followed_sessions(kernel_.low, mean, sd, origin))

    def target_sessions(self):
        """The sessions of the target search's first pass (for progress)."""
        return self.sessions
