"""The banded solver of the session chain: every later ladder in whole cents.

After the first ladder every stake and every credit is a whole number of cents, and as
long as the amounts stay far below 2**53 cents' worth of float precision, the simulator's
`round(balance - bet, 2)` and `round(balance + credit, 2)` are exact cent arithmetic: a
later ladder begun c cents above another ends the same ways, c cents above.  Its floor
tests become cent thresholds, found once with the interpreter's own comparisons, so the
chain over ladder-start balances is a band: wins move a balance up by at most one reset
stake, seven losses down by 383 of them.

The balances a session can reach lie on a lattice: the first ladder's end balance plus
whole multiples of d, the greatest common divisor of the ways a later ladder moves the
balance.  On each such lattice the system is cut into strips as long as the downward
jump.  A strip's rows reach only the strip itself, the first few balances of the strip
above and the strip below, at the same place; so, sweeping from the floor to the goal,
each strip is written as an affine function of the first few balances of the strip
above (one banded triangular solve per strip), and, once the goal is reached, a sweep
back down gives every balance.  Time and memory grow linearly with the balances.
"""

import math
from dataclasses import dataclass

import numpy as np
from scipy.linalg import solve_banded

from . import exact

# Amounts up to this size keep whole cents exact in float arithmetic, with a wide margin.
SAFE = 10**11
# Widest upward band (in lattice steps) the sweep takes; beyond it, base units whose
# reset stake and first credit share no common step, the general solver answers.
MAX_BAND = 64


def _cents(amount):
    return amount * 100 if isinstance(amount, int) else round(amount * 100)


def _threshold(bound):
    """The least number of cents c whose balance c / 100 the simulator finds >= bound."""
    c = math.ceil(bound * 100)
    while (c - 1) / 100 >= bound:
        c -= 1
    while c / 100 < bound:
        c += 1
    return c


@dataclass
class Plan:
    moves: list  # per step of a later ladder: cents gained by winning there
    totals: list  # cents staked before each step, and the whole ladder's at the end
    lowest: list  # per step: least ladder-start cents that may stake it
    top: int  # least cents at or above the goal
    step: int  # lattice step d, in cents
    band: int  # widest upward move, in lattice steps
    drop: int  # seven losses, in lattice steps
    first_ways: list  # the first ladder's ways: (chance, spins, staked, end, continues)
    lattices: dict  # residue of cents mod d -> lowest lattice cents at or above the floor
    size: dict  # residue -> ladder starts on that lattice
    states: int


def _whole_cents(rules):
    amounts = [rules.start, rules.target, rules.floor, rules.spent, *rules.later_stakes,
               *(credit for _, _, credit, *_ in rules.later[0])]
    return all(isinstance(a, (int, float)) and abs(a) < SAFE for a in amounts)


def lattice_states(rules):
    """Ladder starts over the reachable lattices, at the cent step of the later ladders."""
    layout = _plan_or_size(rules) if _whole_cents(rules) else None
    if layout is None:
        # Beyond the cent range: balances a fifth of a reset stake apart, on up to eight
        # lattices, roughly.
        return int(min(abs((rules.target - rules.floor) / rules.later_stakes[0]) * 5 * 8, 1e12)) + 1
    return layout[0].states


def plan(rules):
    """The banded layout of these settings, or None where the general solver must answer."""
    if not _whole_cents(rules):
        return None
    layout = _plan_or_size(rules)
    if layout is None:
        return None
    result, _ = layout
    return result if result.band <= MAX_BAND else None


def _plan_or_size(rules):
    table, _, staked_all = rules.later
    stakes = [_cents(bet) for bet, *_ in table]
    credits = [_cents(credit) for _, _, credit, *_ in table]
    totals = [0]
    for s in stakes:
        totals.append(totals[-1] + s)
    moves = [credits[k] - totals[k + 1] for k in range(exact.STEPS)]
    if min(moves) < 0 or min(stakes) <= 0:
        return None
    d = 0
    for value in (*moves, totals[-1]):
        d = math.gcd(d, value)
    lowest = [_threshold(least) + totals[k] for k, (_, least, *_rest) in enumerate(table)]
    top = _threshold(rules.target)
    ways = rules.ladder(rules.start, rules.first)
    lattices, size = {}, {}
    for _, _, _, end, goes_on in ways:
        if rules.continues(goes_on, end):
            if not (isinstance(end, (int, float)) and abs(end) < SAFE):
                return None
            c = _cents(end)
            residue = c % d
            if residue not in lattices:
                low = lowest[0] + (residue - lowest[0]) % d
                lattices[residue] = low
                size[residue] = max(0, -(-(top - low) // d))
    result = Plan(moves, totals, lowest, top, d, max(moves) // d, totals[-1] // d, ways, lattices, size,
                  sum(size.values()))
    return result, size


def seconds(plan):
    """A generous estimate of the solving time: measured at 1.2 to 1.6 us a ladder start
    with the usual band of five on a busy two-core machine, growing with the band."""
    return plan.states * 0.25e-6 * (plan.band + 6) + 0.002


def _lattice_chain(rules, plan, low, n):
    """The rows of one lattice: per ladder start, its upward coefficients, its downward
    one, and the right-hand sides of the ends it reaches at once."""
    steps = exact.STEPS
    d = plan.step
    places = np.arange(n, dtype=np.int64)
    c = low + d * places
    start = _cents(rules.start)
    table, lost_all, _ = rules.later
    win = np.array([row[4] for row in table])
    reach = np.array([row[3] for row in table] + [lost_all])
    totals = np.asarray(plan.totals, dtype=np.int64)
    moves = np.asarray(plan.moves, dtype=np.int64)
    # Steps a ladder begun at c may stake: the first steps whose floor tests it passes.
    passes = c[None, :] >= np.asarray(plan.lowest, dtype=np.int64)[:, None]
    playable = np.cumprod(passes, axis=0).sum(axis=0)
    number = np.arange(1, steps + 1)
    # Wins at each step, to another ladder start or (at or above the goal) to the end.
    chance = np.where(playable[None, :] > np.arange(steps)[:, None], win[:, None], 0.0)
    offsets = moves // d
    inside = places[None, :] + offsets[:, None] < n
    moving = np.where(inside, chance, 0.0)
    up = np.zeros((plan.band + 1, n))
    for k in range(steps):
        up[offsets[k]] += moving[k]
    done = chance - moving
    gain = (c[None, :] + moves[:, None] - start) / 100
    rhs = np.zeros((n, 6))  # yes, spins, profit, staked, profit squared, spent
    rhs[:, 0] = done.sum(axis=0)
    rhs[:, 1] = number @ chance
    rhs[:, 2] = (done * gain).sum(axis=0)
    rhs[:, 3] = (totals[1:] / 100) @ chance
    rhs[:, 4] = (done * gain * gain).sum(axis=0)
    spins_square = (number * number) @ chance
    # A stop before the first step a ladder cannot stake; seven losses after all seven.
    last = reach[playable]
    left = c - totals[playable]
    rhs[:, 1] += last * playable
    spins_square += last * playable * playable
    rhs[:, 3] += last * totals[playable] / 100
    m = plan.drop
    down = np.where((playable == steps) & (places >= m), last, 0.0)
    ended = last - down
    gain = (left - start) / 100
    rhs[:, 2] += ended * gain
    rhs[:, 4] += ended * gain * gain
    rhs[:, 5] += ended * (left < plan.lowest[0])
    links = [(k + 1, moving[k], int(offsets[k])) for k in range(steps)] + [(steps, down, -m)]
    return up, down, rhs, spins_square, links


def _sweep(up, down, m, rhs):
    """Solve (I - U - D) V = rhs, where U moves up by 0..band places and D down by m."""
    band = up.shape[0] - 1
    n = rhs.shape[0]
    width = rhs.shape[1]
    strips = []
    previous = None  # (P, w) of the strip below
    for begin in range(0, n, m):
        end = min(begin + m, n)
        length = end - begin
        ab = np.zeros((band + 1, length))
        ab[band] = 1.0 - up[0, begin:end]
        for a in range(1, band + 1):
            if a < length:
                ab[band - a, a:] = -up[a, begin:end - a]
        # The moves that leave the strip upward, to the first places of the next.
        ahead = min(band, n - end)
        cross = np.zeros((length, ahead))
        for a in range(1, band + 1):
            r = np.arange(max(0, length - a), length)
            t = r + a - length
            keep = t < ahead
            np.add.at(cross, (r[keep], t[keep]), up[a, begin + r[keep]])
        q = down[begin:end, None]
        parts = [rhs[begin:end]]
        if previous is not None:
            p_below, w_below = previous
            parts[0] = parts[0] + q * w_below[:length]
            parts.append(q * p_below[:length])
        parts.append(cross)
        solved = solve_banded((0, band), ab, np.hstack(parts), check_finite=False)
        z = solved[:, :width]
        if previous is None:
            g = solved[:, width:]
            w_here, p_here = z, g
        else:
            lead = previous[0].shape[1]
            e = solved[:, width:width + lead]
            g = solved[:, width + lead:]
            x = np.linalg.inv(np.eye(lead) - e[:lead])
            w_here = z + e @ (x @ z[:lead])
            p_here = g + e @ (x @ g[:lead])
        strips.append((begin, end, w_here, p_here))
        previous = (p_here, w_here)
    values = np.empty((n, width))
    above = None
    for begin, end, w_here, p_here in reversed(strips):
        values[begin:end] = w_here if above is None or p_here.shape[1] == 0 else w_here + p_here @ above
        above = values[begin:begin + band]
    return values


def solve(rules, plan, spread=True):
    """The figures of the session from its first ladder, the later chain solved per lattice;
    without `spread`, no standard deviation of the spins (one solve less)."""
    values = {}
    for residue, low in plan.lattices.items():
        n = plan.size[residue]
        up, down, rhs, spins_square, links = _lattice_chain(rules, plan, low, n)
        first = _sweep(up, down, plan.drop, rhs)
        if not spread:
            values[residue] = (low, first, np.full(n, np.nan))
            continue
        # Second moment of the spins, by one more solve of the same chain.
        square = spins_square.copy()
        positions = np.arange(n)
        for steps, chance, offset in links:
            target = positions + offset
            ok = (target >= 0) & (target < n)
            square[ok] += 2 * chance[ok] * steps * first[target[ok], 1]
        second = _sweep(up, down, plan.drop, square[:, None])
        values[residue] = (low, first, second[:, 0])
    return exact._figures(*_first_ladder(rules, plan, values), plan.states, "banded")


def _first_ladder(rules, plan, values):
    total = np.zeros(6)
    spins_square = 0.0
    start = rules.start
    for chance, steps, stake, end, goes_on in plan.first_ways:
        here = np.zeros(6)
        rest_square = 0.0
        if rules.continues(goes_on, end):
            c = _cents(end)
            low, first, second = values[c % plan.step]
            i = (c - low) // plan.step
            here = first[i].copy()
            rest_square = second[i]
        else:
            gain = float(end - start)
            here[0] = float(end >= rules.target)
            here[2] = gain
            here[4] = gain * gain
            here[5] = float(end < rules.spent and not end >= rules.target)
        spins_square += chance * (steps * steps + 2 * steps * here[1] + rest_square)
        here[1] += steps
        here[3] += float(stake)
        total += chance * here
    return total, spins_square
