"""Many sessions, exactly: a player with a bankroll plays one session after another, each
with the same settings, as long as the bankroll still covers the session's loss allowance.

The net of one session is the exact final-balance spread of `hostsim.exact.spread` less
the starting balance: a chance on each of a few hundred points of the cent lattice, all of
them multiples of one step (20 cents for a base unit of 1).  The bankroll after k sessions
is carried forward on that step's lattice by convolution; what falls below the allowance
is ruined there and keeps its net from then on.  Nothing is sampled: the only figure left
out is the mass, below 1e-15 in all, whose share of a lattice point was too small to keep.

The bankroll that a target risk of ruin needs comes from the same recursion run backwards
over every bankroll at once: u_k(w), the chance of ruin within k sessions from bankroll w,
is 1 below the allowance and the kernel's average of u_{k-1}(w + net) above it.

Value at risk and expected shortfall are those of the profit: the loss that a share
(95 %, 99 %) of outcomes do not exceed, and the average loss of the outcomes beyond it.
"""

import math
import time
from dataclasses import dataclass

import numpy as np
from scipy import fft

# A lattice point whose chance is below this is dropped from the surviving bankrolls.
NEGLIGIBLE = 1e-18
# Ruin this certain within the sessions played makes their expected number the expected
# sessions until ruin.
CERTAIN = 1 - 1e-12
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

    def __init__(self, chance):
        self.chance = chance
        self._transforms = {}

    def __call__(self, values):
        size = len(values) + len(self.chance) - 1
        if len(values) < 64:
            return np.convolve(values, self.chance)
        # Powers of two: few lengths, so few transforms kept, while the bankrolls spread out.
        length = 1 << (size - 1).bit_length()
        transform = self._transforms.get(length)
        if transform is None:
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


def _floor_index(bankroll_cents, allowance_cents, step):
    """The least net, in steps, at which the bankroll still covers the allowance."""
    return -((bankroll_cents - allowance_cents) // step)


def play(kernel_, bankroll, allowance, sessions):
    """`sessions` sessions played one after another from `bankroll` while it covers
    `allowance`."""
    step, chance = kernel_.step, kernel_.chance
    floor = _floor_index(round(bankroll * 100), round(allowance * 100), step)
    if floor > 0:  # the bankroll does not cover even the first session
        return Sessions(sessions, Distribution(step, 0, np.array([1.0])), np.ones(sessions), 0.0, 0.0)
    ruined_low = floor + min(kernel_.low, 0)
    ruined = np.zeros(floor - ruined_low + 1)  # nets ruined_low .. floor - 1, and one spare
    alive, low = np.array([1.0]), 0  # alive[i]: chance of a net of (low + i) steps, not ruined
    ruin_by, played, dropped, total_ruin = [], 0.0, 0.0, 0.0
    convolve = _Convolver(chance)
    for _ in range(sessions):
        played += float(alive.sum())
        if len(alive):
            moved = np.maximum(convolve(alive), 0.0)
            low += kernel_.low
            cut = floor - low  # the entries below it are ruined now
            if cut > 0:
                fallen = moved[:cut]
                total_ruin += float(fallen.sum())
                ruined[low - ruined_low:low - ruined_low + len(fallen)] += fallen
                moved, low = moved[cut:], floor
            kept = np.flatnonzero(moved > NEGLIGIBLE)
            if len(kept):
                dropped += float(moved[:kept[0]].sum() + moved[kept[-1] + 1:].sum())
                alive, low = moved[kept[0]:kept[-1] + 1], low + int(kept[0])
            else:
                dropped += float(moved.sum())
                alive = np.zeros(0)
        ruin_by.append(total_ruin)
    return Sessions(sessions, _net(step, alive, low, ruined, ruined_low), np.asarray(ruin_by), played, dropped)


def _mean_and_sd(kernel_):
    """Mean and standard deviation of one session's net, in steps."""
    values = np.arange(kernel_.low, kernel_.low + len(kernel_.chance))
    mean = float(np.dot(values, kernel_.chance))
    return mean, math.sqrt(max(float(np.dot(values * values, kernel_.chance)) - mean * mean, 0.0))


# Rough costs on a shared two-core machine, measured on the sample setting: seconds per
# lattice point of one convolution, and the most nonzeros the until-ruin system may hold.
SECONDS_PER_POINT = 3e-8
MOST_UNTIL_RUIN_ENTRIES = 20_000_000
LIMIT_SECONDS = 20.0


def seconds(kernel_, sessions, target=False):
    """About how long `sessions` sessions (and with `target` the bankroll search) take."""
    mean, sd = _mean_and_sd(kernel_)
    width = len(kernel_.chance)
    forward = sessions * (width + 16 * sd * math.sqrt(sessions))
    backward = sessions * (max(-mean, 0) * sessions + 8 * sd * math.sqrt(sessions) + 4 * width) if target else 0
    return (forward + backward) * SECONDS_PER_POINT


def most_sessions(kernel_, target=False, limit=None):
    """The most sessions that answer within `limit` seconds (LIMIT_SECONDS by default; 0
    when not even one does)."""
    limit = LIMIT_SECONDS if limit is None else limit
    low, high = 0, 1
    while seconds(kernel_, high, target) <= limit:
        low, high = high, 2 * high
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if seconds(kernel_, middle, target) <= limit else (low, middle)
    return low


def _until_ruin_margin(kernel_):
    return 12 * len(kernel_.chance)


def until_ruin_fits(kernel_):
    """Whether the until-ruin system of this kernel is small enough to solve."""
    return 2 * _until_ruin_margin(kernel_) * len(kernel_.chance) <= MOST_UNTIL_RUIN_ENTRIES


def sessions_until_ruin(kernel_, bankroll, allowance, *, margin=None):
    """The expected number of sessions played until the bankroll no longer covers the
    allowance, over any number of sessions: inf when a session does not lose on average.

    e(m) = 1 + sum_x p(x) e(m + x) above the allowance and 0 below it.  Far above the
    allowance, where the walk comes down the same way from wherever it starts, every step
    of bankroll adds 1 / |mean| sessions: so the system is solved over `margin` steps
    above the allowance (12 kernel widths by default: the figures agree to 1e-12 from 10
    on) and that far again, with that rule beyond; a bankroll higher up is that far's
    figure plus its distance / |mean|."""
    from scipy.sparse import csc_matrix
    from scipy.sparse.linalg import splu

    step = kernel_.step
    start = -_floor_index(round(bankroll * 100), round(allowance * 100), step)
    if start < 0:
        return 0.0
    mean, _ = _mean_and_sd(kernel_)
    if mean >= 0:
        return math.inf
    lows = kernel_.low
    margin = _until_ruin_margin(kernel_) if margin is None else margin
    top = 2 * margin
    count = top + 1
    rows, cols, values = [np.arange(count)], [np.arange(count)], [np.ones(count)]
    rhs = np.ones(count)
    every = np.arange(count)
    for i, p in enumerate(kernel_.chance):
        if p == 0.0:
            continue
        target = every + lows + i
        inside = (target >= 0) & (target <= top)
        beyond = target > top  # e(top + d) = e(top) + d / |mean|
        rows += [every[inside], every[beyond]]
        cols += [target[inside], np.full(int(beyond.sum()), top)]
        values += [np.full(int(inside.sum()), -p), np.full(int(beyond.sum()), -p)]
        rhs[beyond] += p * (target[beyond] - top) / -mean
    system = csc_matrix((np.concatenate(values), (np.concatenate(rows), np.concatenate(cols))), shape=(count, count))
    # In its own order the system stays banded: SuperLU needs no threads of the BLAS for it.
    solution = splu(system, permc_spec="NATURAL").solve(rhs)
    if start <= margin:
        return float(solution[start])
    return float(solution[margin] + (start - margin) / -mean)


def _net(step, alive, low, ruined, ruined_low):
    lowest = ruined_low if ruined.any() else low
    highest = max(low + len(alive), ruined_low + len(ruined))
    chance = np.zeros(highest - lowest)
    chance[ruined_low - lowest:ruined_low - lowest + len(ruined)] += ruined if ruined.any() else 0.0
    chance[low - lowest:low - lowest + len(alive)] += alive
    kept = np.flatnonzero(chance > 0)
    return Distribution(step, lowest + int(kept[0]), chance[kept[0]:kept[-1] + 1].copy())


def ruin_within(kernel_, allowance, sessions, highest):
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
    return np.concatenate([u, np.zeros(highest + 1 - len(u))])


def target_bankroll(kernel_, allowance, sessions, risk):
    """The smallest bankroll, on the kernel's lattice above the allowance, from which the
    chance of ruin within `sessions` sessions is below `risk` (a fraction), it and every
    larger one; (bankroll, its chance of ruin)."""
    step = kernel_.step
    mean, sd = _mean_and_sd(kernel_)
    highest = int(max(-mean, 0) * sessions + 8 * sd * math.sqrt(sessions) + 4 * len(kernel_.chance)) + 1
    while True:
        u = ruin_within(kernel_, allowance, sessions, highest)
        if u[-len(kernel_.chance):].max() < risk / 10:
            break
        highest *= 2
    failing = np.flatnonzero(u >= risk)
    m = int(failing[-1]) + 1 if len(failing) else 0
    return allowance + m * step / 100, float(u[m])


# ---------------------------------------------------------------------------------------
# The figures of a setting, as plain dicts and lines for the commands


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


def risk_lines(risk, currency, what):
    from ..formatting import money_text

    return [f"Value at risk of {what} at {level} %: {money_text(figures['value_at_risk'], currency)} "
            f"(expected shortfall beyond it {money_text(figures['expected_shortfall'], currency)})"
            for level, figures in risk.items()]


def setting_sessions(base_unit, balance, goal, max_loss, bankroll, sessions, target=None):
    """The document of `sessions` sessions of one setting from `bankroll`: one session's
    figures, the net after the sessions, ruin, and with `target` (percent) the smallest
    bankroll whose risk of ruin within the sessions is below it.  Raises ValueError (with
    the reason in words) when the exact figures of one session would not answer in seconds."""
    from . import solver
    from . import spread as exact_spread

    figures, why = solver.quick(base_unit, balance, goal, max_loss)
    if figures is None:
        raise ValueError(f"the exact figures of one session are {why}")
    spread = exact_spread.spread(base_unit, balance, goal, max_loss, seconds=0.0)
    kernel_ = kernel(spread.balances, round(balance, 2))
    needed = seconds(kernel_, sessions, target is not None)
    if needed > LIMIT_SECONDS:
        most = most_sessions(kernel_, target is not None)
        fewer = f"up to {most:,} sessions answer within it" if most else "not even one session answers within it"
        raise ValueError(f"about {needed:,.0f} s for {sessions:,} sessions, one session's net spread over "
                         f"{len(kernel_.chance):,} points {kernel_.step / 100:.2f} apart (more than "
                         f"{LIMIT_SECONDS:g} s); {fewer}, and a larger base unit sooner")
    began = time.perf_counter()
    played = play(kernel_, bankroll, max_loss, sessions)
    if until_ruin_fits(kernel_):
        until_ruin = sessions_until_ruin(kernel_, bankroll, max_loss)
    else:
        until_ruin = played.played if sessions and played.ruin_by[-1] + played.dropped >= CERTAIN else None
    net = played.net
    document = {
        "one_session": {
            "chance": figures.chance, "profit": figures.profit, "staked": figures.staked,
            "return_on_staked": figures.profit / figures.staked if figures.staked else None,
            "lattice_step": kernel_.step / 100, "risk": risk_dict(one_session(kernel_)),
        },
        "sessions": {
            "count": sessions, "bankroll": bankroll,
            "ahead_chance": net.above(0), "expected_net": net.mean(),
            "net_p5": net.point(0.05), "net_median": net.point(0.5), "net_p95": net.point(0.95),
            "ruin": float(played.ruin_by[-1]) if sessions else 0.0,
            "expected_sessions_played": played.played,
            "expected_staked": figures.staked * played.played,
            "expected_sessions_until_ruin": None if until_ruin is None or math.isinf(until_ruin) else until_ruin,
            "until_ruin_skipped": None if until_ruin is not None else "the system over the bankrolls is too large",
            "risk": risk_dict(net),
            "ruin_by_session": [float(x) for x in played.ruin_by],
            "left_out": played.dropped,
        },
    }
    if target is not None:
        needed, risk = target_bankroll(kernel_, max_loss, sessions, target / 100)
        document["target"] = {"chance": target / 100, "bankroll": needed, "ruin": risk}
    document["seconds"] = time.perf_counter() - began
    return document, net


def sessions_lines(document, currency):
    from ..formatting import chance_text, count_text, money_text, number_text

    one, many = document["one_session"], document["sessions"]
    n = many["count"]
    roi = one["return_on_staked"]
    lines = [
        f"One session: success chance {chance_text(one['chance'])}, expected profit "
        f"{money_text(one['profit'], currency)}, expected total staked {money_text(one['staked'], currency)}"
        + (f", return on the amount staked {chance_text(roi)}" if roi is not None else ""),
        *risk_lines(one["risk"], currency, "one session"),
        f"After {count_text(n, 'session')} from a bankroll of {money_text(many['bankroll'], currency)}:",
        f"  chance of being ahead: {chance_text(many['ahead_chance'])}",
        f"  net: expected {money_text(many['expected_net'], currency)}, 5 % end at or below "
        f"{money_text(many['net_p5'], currency)}, median {money_text(many['net_median'], currency)}, "
        f"95 % at or below {money_text(many['net_p95'], currency)}",
        *("  " + line for line in risk_lines(many["risk"], currency, count_text(n, "session"))),
        f"  chance of ruin (the bankroll no longer covering the loss allowance) within {count_text(n, 'session')}: "
        f"{chance_text(many['ruin'])}",
        f"  expected sessions played of the {number_text(n)}: {number_text(many['expected_sessions_played'])}, "
        "expected total staked "
        f"{money_text(many['expected_staked'], currency)}",
    ]
    until = many["expected_sessions_until_ruin"]
    lines.append("  expected sessions until ruin: " + (
        number_text(until) if until is not None else f"skipped ({many['until_ruin_skipped']})"
        if many.get("until_ruin_skipped") else "no end on average (a session does not lose on average)"))
    target = document.get("target")
    if target:
        lines.append(f"Smallest bankroll with a risk of ruin below {100 * target['chance']:g} % over "
                     f"{count_text(n, 'session')}: "
                     f"{money_text(target['bankroll'], currency)} (risk {chance_text(target['ruin'])})")
    return lines


def draw(document, net, currency):
    """Net after the sessions and ruin by session, as a matplotlib Figure."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    from ..formatting import count_text, money_text

    many = document["sessions"]
    figure = Figure(figsize=(8, 7), layout="constrained")
    FigureCanvasAgg(figure)
    net_axes, ruin_axes = figure.subplots(2, 1)
    values, chance = net.values(), net.chance
    # The outcomes between the 0.1 % and the 99.9 % points: the far tails carry no weight to see.
    low, high = net.point(0.001), net.point(0.999)
    pad = max((high - low) * 0.05, net.step / 100)
    shown = (values >= low - pad) & (values <= high + pad)
    net_axes.vlines(values[shown], 0, 100 * chance[shown], color="tab:blue", linewidth=0.8)
    for key, style, label in (("net_p5", ":", "5 %"), ("net_median", "-", "median"), ("net_p95", "--", "95 %")):
        net_axes.axvline(many[key], color="black", linestyle=style, label=f"{label}: {money_text(many[key], currency)}")
    net_axes.set_xlabel(f"net after {count_text(many['count'], 'session')} ({currency})")
    net_axes.set_ylabel("chance (%)")
    net_axes.legend(fontsize="small")
    ruin = [0.0] + many["ruin_by_session"]
    ruin_axes.plot(range(len(ruin)), [100 * r for r in ruin], color="tab:red", drawstyle="steps-post")
    ruin_axes.set_xlabel("sessions played")
    ruin_axes.set_ylabel("chance of ruin by then (%)")
    ruin_axes.set_ylim(0, min(100, max(1, 110 * ruin[-1])))
    net_axes.set_title(f"{count_text(many['count'], 'session')} from a bankroll of "
                       f"{money_text(many['bankroll'], currency)}")
    return figure
