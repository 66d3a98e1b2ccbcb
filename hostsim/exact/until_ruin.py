"""Expected sessions until ruin: how many sessions a bankroll plays, one after another with
the same settings, until it no longer covers the loss allowance, with no limit on their
number.  A session that loses on average ruins every bankroll in the end; one that does not
may never ruin it, and the expectation is then infinite.

Two ways to the same figure, the cheaper one taken:

- solved: e(m) = 1 + sum_x p(x) e(m + x) above the allowance and 0 below it, as one banded
  system over a stretch of bankrolls (exact to rounding; its cost grows with the cube of the
  session's spread of nets, so it serves narrow spreads);
- followed: the bankroll's distribution carried forward session by session (as
  `hostsim.exact.sessions.play` does), with Wald's identity E[T] = (m - E[S]) / |mu|: T the
  sessions until ruin, m the bankroll's steps above the least net that still covers the
  allowance, mu a session's mean net and S the net at ruin counted from there, between -1
  and the session's lowest net.  The ruined bankrolls give E[S] exactly; what still plays
  (or was left out) could end anywhere in that range, which bounds the error, and the
  walk stops once the bound is below UNTIL_RUIN_WITHIN sessions (a cent of a session).

Far above the allowance, where the walk comes down the same way from wherever it starts,
every step of bankroll adds 1 / |mu| sessions: a bankroll more than a margin of 12 spreads
of nets up (the figures agree to 1e-12 from 10 on) is taken from that far, and the rest
added at that rate.
"""

import math
from dataclasses import dataclass

import numpy as np

from .sessions import _floor_index, _mean_and_sd, _Walk, walk_seconds

UNTIL_RUIN_WITHIN = 0.005  # sessions
MARGIN_WIDTHS = 12
# Measured costs of the banded solve (bench/bench_sessions.py prints them beside the
# guesses): per width cubed, its memory per width squared.
SOLVED_SECONDS_PER_WIDTH3 = 1.6e-8
SOLVED_BYTES_PER_WIDTH2 = 600


@dataclass(frozen=True)
class UntilRuin:
    sessions: float  # inf when a session does not lose on average: ruin is then not certain
    within: float  # the most the figure can be off by, in sessions (0: exact to rounding)
    method: str  # "solved", "followed", or "none" where nothing had to be worked out
    far: bool  # the bankroll lies beyond the margin and is carried on from there


def _start(kernel_, bankroll, allowance):
    return -_floor_index(round(bankroll * 100), round(allowance * 100), kernel_.step)


def margin(kernel_):
    return MARGIN_WIDTHS * len(kernel_.chance)


def followed_sessions(low, mean, sd, origin):
    """About how many sessions the walk follows from `origin` steps up: the sessions ruin
    takes on average, and the time its tail takes to thin below the bound, at the rate the
    walk's drift and spread give (a session's lowest net `low`, mean and standard deviation,
    in steps)."""
    spread = max(-low, 1)
    expected = (origin + spread / 2) / -mean
    thin = 2 * UNTIL_RUIN_WITHIN * -mean / spread
    return expected + math.log(1 / min(thin, 0.5)) * sd * sd / (mean * mean)


def until_ruin_cost(width, low, mean, sd, start):
    """(seconds, bytes, method) of the cheaper way, for a session's net over `width` points
    from `low` steps, with this mean and standard deviation, and a bankroll `start` steps up."""
    if start < 0 or mean >= 0:
        return 0.0, 0.0, "none"
    solved = 0.005 + SOLVED_SECONDS_PER_WIDTH3 * width**3
    origin = min(start, MARGIN_WIDTHS * width)
    # The luckiest bankrolls are left out as the bound allows: the walk keeps narrower.
    followed, needed = walk_seconds(followed_sessions(low, mean, sd, origin), width, origin, width + low, sd,
                                    deviations=2)
    if solved <= followed:
        return solved, SOLVED_BYTES_PER_WIDTH2 * width**2, "solved"
    return followed, needed, "followed"


def seconds(kernel_, bankroll, allowance):
    """(seconds, method): about how long the cheaper way takes, and which it is."""
    mean, sd = _mean_and_sd(kernel_)
    found, _, method = until_ruin_cost(len(kernel_.chance), kernel_.low, mean, sd,
                                       _start(kernel_, bankroll, allowance))
    return found, method


def sessions_until_ruin(kernel_, bankroll, allowance, *, method=None, within=UNTIL_RUIN_WITHIN, margin_steps=None,
                        progress=None):
    """The expected number of sessions played until the bankroll no longer covers the
    allowance, playing on as long as it does: an UntilRuin.  `method` "solved" or
    "followed" forces one; `progress(1)` after each session followed."""
    start = _start(kernel_, bankroll, allowance)
    if start < 0:
        return UntilRuin(0.0, 0.0, "none", False)
    mean, _ = _mean_and_sd(kernel_)
    if mean >= 0:
        return UntilRuin(math.inf, 0.0, "none", False)
    method = method or seconds(kernel_, bankroll, allowance)[1]
    reach = margin(kernel_) if margin_steps is None else margin_steps
    origin = min(start, reach)
    far = (start - origin) / -mean
    if method == "solved":
        return UntilRuin(_solved(kernel_, origin, mean) + far, 0.0, "solved", start > origin)
    found, bound = _followed(kernel_, origin, mean, within, progress)
    return UntilRuin(found + far, bound, "followed", start > origin)


def _solved(kernel_, start, mean):
    """e(start) from the system over 0 .. 2 margins, e(top + d) = e(top) + d / |mean| beyond."""
    from scipy.sparse import csc_matrix
    from scipy.sparse.linalg import splu

    lows = kernel_.low
    top = 2 * max(margin(kernel_), start)
    count = top + 1
    rows, cols, values = [np.arange(count)], [np.arange(count)], [np.ones(count)]
    rhs = np.ones(count)
    every = np.arange(count)
    for i, p in enumerate(kernel_.chance):
        if p == 0.0:
            continue
        target = every + lows + i
        inside = (target >= 0) & (target <= top)
        beyond = target > top
        rows += [every[inside], every[beyond]]
        cols += [target[inside], np.full(int(beyond.sum()), top)]
        values += [np.full(int(inside.sum()), -p), np.full(int(beyond.sum()), -p)]
        rhs[beyond] += p * (target[beyond] - top) / -mean
    system = csc_matrix((np.concatenate(values), (np.concatenate(rows), np.concatenate(cols))), shape=(count, count))
    # In its own order the system stays banded: SuperLU needs no threads of the BLAS for it.
    return float(splu(system, permc_spec="NATURAL").solve(rhs)[start])


def _followed(kernel_, origin, mean, within, progress):
    """(E[T] from `origin` steps up, the most it can be off by), by Wald's identity."""
    spread = -min(kernel_.low, -1) - 1  # S ranges from -1 down to -1 - spread
    # Half the error may come from the luckiest bankrolls, left out: they would be followed
    # far up for a chance that changes nothing but the bound.
    may_drop = within * -mean / spread if spread else 0.0
    # Spread over the sessions the walk is expected to take, so that it stays as narrow as
    # that allows all along.
    _, sd = _mean_and_sd(kernel_)
    per_session = may_drop / max(followed_sessions(kernel_.low, mean, sd, origin), 1.0)
    ruined_net, left_out, unsure = 0.0, 0.0, 1.0  # sum of S times its chance; chances unsure
    walk = _Walk(kernel_, -origin)
    while len(walk.alive) and spread * unsure / 2 > within * -mean:
        walk.step(top_drop=min(per_session, may_drop - left_out))
        fallen = walk.fallen
        ruined_net += float(np.dot(np.arange(walk.fallen_low, walk.fallen_low + len(fallen)) + origin, fallen))
        left_out += walk.dropped
        unsure = float(walk.alive.sum()) + left_out
        if progress is not None:
            progress(1)
    # S of the chance still unsure lies from -1 down to -1 - spread: take the middle.
    middle = ruined_net - (1 + spread / 2) * unsure
    return (origin - middle) / -mean, spread * unsure / 2 / -mean
