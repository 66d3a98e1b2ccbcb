"""Many sessions, exactly: a player with a bankroll plays one session after another, each
with the same settings, as long as the bankroll still covers the session's loss allowance.

The sessions are live sessions by default, as a player at a table plays them (every ladder
begins with the reset stake; at a named table a stake beyond its colour maximum ends the
session), or the module's simulated ones (`hostsim.exact.bankroll_sessions.session_rules`).
The net of one session is its exact final-balance spread (`session_kernel` there) less the
starting balance: a chance on each of a few hundred points of the cent lattice, all of them
multiples of one step (1.00 EUR live, 20 cents simulated, for a base unit of 1).  The
bankroll after k sessions is carried forward on that step's lattice by convolution; what
falls below the allowance is ruined there and keeps its net from then on.  Nothing is sampled: the only figure left
out is the mass, below 1e-15 in all, whose share of a lattice point was too small to keep.

The bankroll that a target risk of ruin needs comes from the same recursion run backwards
over every bankroll at once: u_k(w), the chance of ruin within k sessions from bankroll w,
is 1 below the allowance and the kernel's average of u_{k-1}(w + net) above it.

The expected sessions until ruin, over any number of sessions: `hostsim.exact.until_ruin`.

Value at risk and expected shortfall are those of the profit: the loss that a share
(95 %, 99 %) of outcomes do not exceed, and the average loss of the worst 5 % (1 %), the
value at risk's point shared as far as it reaches into them.
"""

import math
from dataclasses import dataclass

import numpy as np

# A lattice point whose chance is below this is dropped from the surviving bankrolls.
NEGLIGIBLE = 1e-18
LEVELS = (95, 99)


@dataclass(frozen=True)
class Kernel:
    """The net of one session: chance[i] of a net of (low + i) * step cents."""

    step: int  # cents
    low: int  # in steps
    chance: np.ndarray

    @property
    def mean_cents(self):
        return float(np.dot(np.arange(self.low, self.low + len(self.chance)), self.chance)) * self.step


def kernel(balances, start):
    """The Kernel of a final-balance spread (balance -> chance) begun at `start`."""
    nets = {}
    for balance, chance in balances.items():
        cents = round((float(balance) - float(start)) * 100)
        nets[cents] = nets.get(cents, 0.0) + chance
    step = 0
    for cents in nets:
        step = math.gcd(step, cents)
    step = step or 1
    low, high = min(nets) // step, max(nets) // step
    chance = np.zeros(high - low + 1)
    for cents, p in nets.items():
        chance[cents // step - low] += p
    return Kernel(step, low, chance)


@dataclass(frozen=True)
class Distribution:
    """Chances on a lattice: chance[i] of a value of (low + i) * step cents."""

    step: int
    low: int
    chance: np.ndarray

    def values(self):
        """The lattice points as amounts."""
        return (self.low + np.arange(len(self.chance))) * self.step / 100

    def point(self, share):
        """The least amount at or below which the outcome lies with a chance of `share`."""
        cumulative = np.cumsum(self.chance)
        index = min(int(np.searchsorted(cumulative, share * cumulative[-1] - 1e-15)), len(self.chance) - 1)
        return float(self.values()[index])

    def above(self, amount):
        return float(self.chance[self.values() > amount + 1e-9].sum())

    def mean(self):
        return float(np.dot(self.values(), self.chance))

    def value_at_risk(self, level):
        """(value at risk, expected shortfall) at `level` percent, as losses: the loss that
        `level` % of outcomes do not exceed, and the average loss of the worst 100 - level %."""
        tail = 1 - level / 100
        values, chance = self.values(), self.chance / self.chance.sum()
        cumulative = np.cumsum(chance)
        index = min(int(np.searchsorted(cumulative, tail - 1e-15)), len(chance) - 1)
        quantile = values[index]
        below = chance[:index]
        shortfall = (np.dot(values[:index], below) + quantile * (tail - below.sum())) / tail
        return -float(quantile), -float(shortfall)


class _Convolver:
    """Convolution with one short kernel by real FFT, the kernel's transform kept per
    length: the sessions convolve thousands of times with the same kernel."""

    KEPT = 8  # transforms kept, the latest lengths

    def __init__(self, chance):
        self.chance = chance
        self._transforms = {}

    def __call__(self, values):
        size = len(values) + len(self.chance) - 1
        if len(values) < 64:
            return np.convolve(values, self.chance)
        from scipy import fft

        # A length the transform takes fast, rounded up to a sixteenth of its power of two:
        # few lengths, so few transforms kept, while the bankrolls spread out.
        grain = max(1 << max((size - 1).bit_length() - 4, 0), 1)
        length = fft.next_fast_len(-(-size // grain) * grain, real=True)
        transform = self._transforms.get(length)
        if transform is None:
            if len(self._transforms) >= self.KEPT:
                self._transforms.pop(next(iter(self._transforms)))
            transform = self._transforms[length] = fft.rfft(self.chance, length)
        return fft.irfft(fft.rfft(values, length) * transform, length)[:size]


def one_session(kernel_):
    return Distribution(kernel_.step, kernel_.low, kernel_.chance)


@dataclass(frozen=True)
class Sessions:
    """N sessions from one bankroll."""

    sessions: int
    net: Distribution  # of the bankroll's change after N sessions, ruined ones frozen
    ruin_by: np.ndarray  # ruin_by[k - 1]: chance of ruin within k sessions
    played: float  # expected sessions played of the N
    dropped: float  # chance left out as negligible
    ruined: Distribution  # the part of `net` whose bankroll was ruined, its net frozen there


def _floor_index(bankroll_cents, allowance_cents, step):
    """The least net, in steps, at which the bankroll still covers the allowance."""
    return -((bankroll_cents - allowance_cents) // step)


class _Walk:
    """The bankroll session after session, from a net of 0, while it covers the allowance (a
    net of at least `floor` steps): after each `step()`, alive[i] is the chance of a net of
    (low + i) steps still playing, fallen[i] that of a net of (fallen_low + i) steps ruined by
    this session, and dropped the chance left out as negligible by it."""

    def __init__(self, kernel_, floor):
        self.kernel, self.floor = kernel_, floor
        self.alive, self.low = np.array([1.0]), 0
        self.fallen, self.fallen_low, self.dropped = np.zeros(0), floor, 0.0
        self._convolve = _Convolver(kernel_.chance)

    def step(self, top_drop=0.0):
        """One more session; with `top_drop`, the luckiest bankrolls up to that chance are
        left out too."""
        self.fallen, self.fallen_low, self.dropped = np.zeros(0), self.floor, 0.0
        if not len(self.alive):
            return
        moved = np.maximum(self._convolve(self.alive), 0.0)
        low = self.low + self.kernel.low
        cut = self.floor - low  # the entries below it are ruined now
        self.fallen_low = low
        if cut > 0:
            self.fallen = moved[:cut]
            moved, low = moved[cut:], self.floor
        kept = np.flatnonzero(moved > NEGLIGIBLE)
        if top_drop > 0 and len(kept):
            from_top = np.cumsum(moved[kept[-1]::-1])
            last = kept[-1] - int(np.searchsorted(from_top, top_drop, side="right"))
            kept = kept[kept <= last]
        if len(kept):
            self.dropped = float(moved[:kept[0]].sum() + moved[kept[-1] + 1:].sum())
            self.alive, self.low = moved[kept[0]:kept[-1] + 1], low + int(kept[0])
        else:
            self.dropped = float(moved.sum())
            self.alive, self.low = np.zeros(0), low


# Measured (bench/bench_sessions.py): seconds per point of one session's convolution (the
# transforms there and back and the bookkeeping around them), per session besides, and
# bytes per point of the largest one.
SECONDS_PER_POINT = 6e-8
SECONDS_PER_SESSION = 8e-5
BYTES_PER_POINT = 80


def walk_seconds(sessions, width, origin, up, sd, deviations=5):
    """(seconds, bytes at most) of following the walk `sessions` sessions from `origin`
    steps above the ruin line, with one session's net over `width` points reaching `up`
    steps above 0 and spreading by `sd` steps: the bankrolls still playing reach up by a
    session's best each session, or by `deviations` standard deviations of the walk so far
    (as far as their chance is kept), whichever is less."""
    k = np.arange(1, max(int(sessions), 0) + 1, dtype=float)
    reach = width + origin + np.minimum(k * max(up, 1), deviations * sd * np.sqrt(k))
    return (SECONDS_PER_POINT * float(reach.sum()) + SECONDS_PER_SESSION * len(k),
            BYTES_PER_POINT * float(reach.max(initial=width + origin)))


def play(kernel_, bankroll, allowance, sessions, progress=None):
    """`sessions` sessions played one after another from `bankroll` while it covers
    `allowance`; `progress(1)` after each session."""
    step = kernel_.step
    floor = _floor_index(round(bankroll * 100), round(allowance * 100), step)
    if floor > 0:  # the bankroll does not cover even the first session
        nothing = Distribution(step, 0, np.zeros(0))
        return Sessions(sessions, Distribution(step, 0, np.array([1.0])), np.ones(sessions), 0.0, 0.0, nothing)
    ruined_low = floor + min(kernel_.low, 0)
    ruined = np.zeros(floor - ruined_low + 1)  # nets ruined_low .. floor - 1, and one spare
    ruin_by, played, dropped, total_ruin = [], 0.0, 0.0, 0.0
    walk = _Walk(kernel_, floor)
    for _ in range(sessions):
        played += float(walk.alive.sum())
        walk.step()
        fallen, at = walk.fallen, walk.fallen_low - ruined_low
        total_ruin += float(fallen.sum())
        ruined[at:at + len(fallen)] += fallen
        dropped += walk.dropped
        ruin_by.append(total_ruin)
        if progress is not None:
            progress(1)
    return Sessions(sessions, _net(step, walk.alive, walk.low, ruined, ruined_low), np.asarray(ruin_by), played,
                    dropped, _trimmed(Distribution(step, ruined_low, ruined)))


def _trimmed(distribution):
    kept = np.flatnonzero(distribution.chance > 0)
    if not len(kept):
        return Distribution(distribution.step, 0, np.zeros(0))
    return Distribution(distribution.step, distribution.low + int(kept[0]),
                        distribution.chance[kept[0]:kept[-1] + 1].copy())


def _mean_and_sd(kernel_):
    """Mean and standard deviation of one session's net, in steps."""
    values = np.arange(kernel_.low, kernel_.low + len(kernel_.chance))
    mean = float(np.dot(values, kernel_.chance))
    return mean, math.sqrt(max(float(np.dot(values * values, kernel_.chance)) - mean * mean, 0.0))


def _net(step, alive, low, ruined, ruined_low):
    lowest = ruined_low if ruined.any() else low
    highest = max(low + len(alive), ruined_low + len(ruined))
    chance = np.zeros(highest - lowest)
    chance[ruined_low - lowest:ruined_low - lowest + len(ruined)] += ruined if ruined.any() else 0.0
    chance[low - lowest:low - lowest + len(alive)] += alive
    kept = np.flatnonzero(chance > 0)
    return Distribution(step, lowest + int(kept[0]), chance[kept[0]:kept[-1] + 1].copy())


def ruin_within(kernel_, allowance, sessions, highest, progress=None):
    """u[m]: the chance of ruin within `sessions` sessions from a bankroll of
    allowance + m steps, for m = 0 .. highest; beyond `highest` no ruin is counted."""
    # u_k(m) = sum_x p(x) u_{k-1}(m + x): a correlation, so a convolution with the kernel reversed
    convolve = _Convolver(kernel_.chance[::-1])
    width = len(kernel_.chance)
    lows, highs = kernel_.low, kernel_.low + width - 1
    first = min(lows, 0)  # the padded u runs over m = first .. len(u) - 1 + max(highs, 0)
    u = np.zeros(1)
    for _ in range(sessions):
        # u reaches at most -lows further up each session; past NEGLIGIBLE it is left at 0.
        length = min(len(u) + max(-lows, 0), highest + 1)
        padded = np.concatenate([np.ones(-first), u, np.zeros(length - len(u) + max(highs, 0))])
        averaged = convolve(padded)[width - 1:]  # the "valid" part
        u = np.clip(averaged[lows - first:lows - first + length], 0.0, 1.0)
        kept = np.flatnonzero(u > NEGLIGIBLE)
        u = u[:kept[-1] + 1] if len(kept) else u[:1]
        if progress is not None:
            progress(1)
    return np.concatenate([u, np.zeros(highest + 1 - len(u))])


def _first_reach(kernel_, sessions):
    """The bankrolls, in steps above the allowance, that the target search covers first."""
    mean, sd = _mean_and_sd(kernel_)
    return int(max(-mean, 0) * sessions + 8 * sd * math.sqrt(sessions) + 4 * len(kernel_.chance)) + 1


def target_bankroll(kernel_, allowance, sessions, risk, progress=None):
    """The smallest bankroll, on the kernel's lattice above the allowance, from which the
    chance of ruin within `sessions` sessions is below `risk` (a fraction), it and every
    larger one; (bankroll, its chance of ruin).  `progress(1)` after each session of each
    pass (a pass that does not reach far enough is run again twice as far)."""
    step = kernel_.step
    highest = _first_reach(kernel_, sessions)
    while True:
        u = ruin_within(kernel_, allowance, sessions, highest, progress)
        if u[-len(kernel_.chance):].max() < risk / 10:
            break
        highest *= 2
    failing = np.flatnonzero(u >= risk)
    m = int(failing[-1]) + 1 if len(failing) else 0
    return allowance + m * step / 100, float(u[m])


# ---------------------------------------------------------------------------------------
# The figures of a setting, as plain dicts for the commands


def risk_dict(distribution):
    """Value at risk and expected shortfall at each of LEVELS, as losses."""
    shown = {}
    for level in LEVELS:
        var, shortfall = distribution.value_at_risk(level)
        shown[str(level)] = {"value_at_risk": var, "expected_shortfall": shortfall}
    return shown


def spread_risk(balances, start):
    """risk_dict of one session's final-balance spread begun at `start`."""
    return risk_dict(one_session(kernel(balances, start)))
