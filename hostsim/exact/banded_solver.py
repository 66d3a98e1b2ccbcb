"""The banded solver of the session chain: every later ladder in whole cents.

After the first ladder every stake and every credit is a whole number of cents, and as
long as the amounts stay far below 2**53 cents' worth of float precision, the simulator's
`round(balance - bet, 2)` and `round(balance + credit, 2)` are exact cent arithmetic: a
later ladder begun c cents above another ends the same ways, c cents above.  Its floor
tests become cent thresholds, found once with the interpreter's own comparisons, so the
chain over ladder-start balances is a band: a win moves a balance up by at most a few
reset stakes, a ladder lost to its last step down by all that the ladder stakes.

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

from . import chain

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
    drop: int  # every step lost (a fall), in lattice steps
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


def layout(rules):
    """The layout in whole cents of these settings, or None where amounts leave the cent
    range and the general solver must answer."""
    if not _whole_cents(rules):
        return None
    found = _plan_or_size(rules)
    return None if found is None else found[0]


def banded(layout):
    """Whether the sweep holds for this layout: every win moves the balance up, by at most
    MAX_BAND lattice steps."""
    return min(layout.moves) >= 0 and layout.band <= MAX_BAND


def plan(rules):
    """The banded layout of these settings, or None where the sweep does not hold."""
    found = layout(rules)
    return found if found is not None and banded(found) else None


def _plan_or_size(rules):
    table, _, staked_all = rules.later
    stakes = [_cents(bet) for bet, *_ in table]
    credits = [_cents(credit) for _, _, credit, *_ in table]
    totals = [0]
    for s in stakes:
        totals.append(totals[-1] + s)
    moves = [credits[k] - totals[k + 1] for k in range(rules.steps)]
    if min(stakes) <= 0:
        return None
    d = 0
    for value in (*moves, totals[-1]):
        d = math.gcd(d, value)
    top = _threshold(rules.target)
    # A step beyond the table's limit: above every ladder start, all of which lie below the goal.
    lowest = [_threshold(least) + totals[k] if math.isfinite(least) else top + totals[k]
              for k, (_, least, *_rest) in enumerate(table)]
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


# squared, no fresh ladder left within the allowance, and the next stake beyond it.
WIDTH = 7


@dataclass
class _Strip:
    """The rows of one strip of a lattice: its upward moves as an upper banded matrix
    (LAPACK's band layout) with the moves that leave it for the strip above, its downward
    coefficient, and its right-hand sides."""

    ab: np.ndarray
    unit: bool  # the diagonal is 1 (no win that leaves the balance where it was)
    down: np.ndarray
    rhs: np.ndarray
    cross: np.ndarray
    square: np.ndarray  # spins squared of this ladder
    links: list  # (spins, chance, offset) of each way to another ladder start
    interior: bool  # far from the floor and the goal: the same rows as its neighbours


def _strip_chain(rules, plan, low, n, begin, end, origin=None):
    """The rows begin..end of one lattice: per ladder start, its upward coefficients, its
    downward one, and the right-hand sides of the ends it reaches at once; the profit
    columns count from `origin` cents (the session's start by default)."""
    steps = rules.steps
    d = plan.step
    m = plan.drop
    band = plan.band
    places = np.arange(begin, end, dtype=np.int64)
    length = end - begin
    c = low + d * places
    start = _cents(rules.start) if origin is None else origin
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
    up = np.zeros((band + 1, length))
    for k in range(steps):
        up[offsets[k]] += moving[k]
    done = chance - moving
    gain = (c[None, :] + moves[:, None] - start) / 100
    rhs = np.zeros((length, WIDTH))
    rhs[:, 0] = done.sum(axis=0)
    rhs[:, 1] = number @ chance
    rhs[:, 2] = (done * gain).sum(axis=0)
    rhs[:, 3] = (totals[1:] / 100) @ chance
    rhs[:, 4] = (done * gain * gain).sum(axis=0)
    square = (number * number) @ chance
    # A stop before the first step a ladder cannot stake; a fall after every step lost.
    last = reach[playable]
    left = c - totals[playable]
    rhs[:, 1] += last * playable
    square += last * playable * playable
    rhs[:, 3] += last * totals[playable] / 100
    down = np.where((playable == steps) & (places >= m), last, 0.0)
    ended = last - down
    gain = (left - start) / 100
    rhs[:, 2] += ended * gain
    rhs[:, 4] += ended * gain * gain
    rhs[:, 5] += ended * (left < plan.lowest[0])
    rhs[:, 6] += ended
    links = [(k + 1, moving[k], int(offsets[k])) for k in range(steps)] + [(steps, down, -m)]
    ab = np.zeros((band + 1, length), order="F")
    ab[band] = 1.0 - up[0]
    for a in range(1, band + 1):
        if a < length:
            ab[band - a, a:] = -up[a, :length - a]
    # The moves that leave the strip upward, to the first places of the next.
    ahead = min(band, n - end)
    cross = np.zeros((length, ahead))
    for a in range(1, band + 1):
        r = np.arange(max(0, length - a), length)
        t = r + a - length
        keep = t < ahead
        np.add.at(cross, (r[keep], t[keep]), up[a, r[keep]])
    interior = begin >= m and length == m and bool(c[0] >= plan.lowest[-1]) and end - 1 + int(offsets.max()) < n
    return _Strip(ab, bool(np.all(up[0] == 0)), down, rhs, cross, square, links, interior)


def _triangular(strip, *blocks):
    """Solve the strip's upper banded system for the columns given, block after block (one
    back substitution, in place in one column-major array)."""
    from scipy.linalg.lapack import dtbtrs

    columns = np.empty((strip.ab.shape[1], sum(block.shape[1] for block in blocks)), order="F")
    at = 0
    for block in blocks:
        columns[:, at:at + block.shape[1]] = block
        at += block.shape[1]
    solved, info = dtbtrs(strip.ab, columns, uplo="U", diag="U" if strip.unit else "N", overwrite_b=1)
    if info != 0:
        raise ValueError("the chain of these settings is singular")
    return solved


def _moved(w, shift):
    """Values whose profit columns count from a balance `shift` below the session's start,
    counted from the start: the profit less shift, its square less 2 shift profit plus
    shift squared, each times the chance of ending (goal or not)."""
    ending = w[:, 0] + w[:, 6]
    moved = w.copy()
    moved[:, 2] = w[:, 2] - shift * ending
    moved[:, 4] = w[:, 4] - 2 * shift * w[:, 2] + shift * shift * ending
    return moved


# The strips that the lattices of one plan's grid share, kept at most this large.
PREFIX_BYTES = 128e6
KEPT_SHARE = 0.4


class _Prefix:
    """The solved strips, from the floor, of the lattice last solved."""

    def __init__(self, signature):
        self.signature, self.strips, self.bytes = signature, [], 0

    def room(self):
        return self.bytes < PREFIX_BYTES

    def keep(self, record):
        self.strips.append(record)
        self.bytes += sum(part.nbytes for part in record[:4] if part is not None)


_last_prefix = [None]


def _prefix(signature):
    if _last_prefix[0] is None or _last_prefix[0].signature != signature:
        _last_prefix[0] = _Prefix(signature)
    return _last_prefix[0]


class _Lattice:
    """One lattice of ladder starts, solved by strips of the downward jump's length: from
    the floor up, each strip is written as an affine function of the first places of the
    strip above, V_k = w_k + P_k V_{k+1}[:band]; at the goal the values are known and a
    pass down the first places of each strip gives those of every strip.  Only the first
    places of each strip are kept (and P_k), so the memory stays that of a few strips;
    the far interior, where every strip has the same rows, reuses one strip's rows, and
    once P_k no longer changes there, its solves too."""

    # Two successive interior P_k closer than this are one: the walk from far above the
    # floor no longer feels it.
    SETTLED = 4e-16

    def __init__(self, rules, plan, low, n):
        self.rules, self.plan, self.low, self.n = rules, plan, low, n
        self.bounds = [(begin, min(begin + plan.drop, n)) for begin in range(0, n, plan.drop)]
        self._interior = None
        self.p = []  # P_k per strip (a settled one shared)
        self.e = []  # (e_k, x_k) per strip: how a strip's own first places enter it

    def strip(self, k, origin=None):
        begin, end = self.bounds[k]
        if self._interior is not None and self._is_interior(begin, end):
            return self._interior
        made = _strip_chain(self.rules, self.plan, self.low, self.n, begin, end, origin)
        if made.interior:
            # Its profit columns are 0 (no way ends the session there), whatever the origin.
            self._interior = made
        return made

    def _is_interior(self, begin, end):
        plan = self.plan
        return (begin >= plan.drop and end - begin == plan.drop and self.low + plan.step * begin >= plan.lowest[-1]
                and end - 1 + max(plan.moves) // plan.step < self.n)

    def _common(self, begin, end):
        """Whether the strip lies out of the goal's reach: then its rows are those of every
        lattice with the same steps and thresholds above its lowest balance, whatever the
        goal (or, from the floor up, the allowance)."""
        return end - begin == self.plan.drop and end - 1 + self.plan.band < self.n

    def _signature(self):
        plan = self.plan
        table, lost_all, _ = self.rules.later
        return (plan.step, plan.band, plan.drop, tuple(plan.moves), tuple(plan.totals),
                tuple(least - self.low for least in plan.lowest), tuple(row[3:5] for row in table), lost_all)

    def forward(self, wanted, keep_column=None):
        """The first sweep: w_k and P_k strip by strip from the floor.  Returns the first
        places of each w_k, its rows at `wanted` places, and (with `keep_column`) that
        column of every w_k.

        The strips out of the goal's reach are the same for every allowance of a plan's
        grid, counted from the floor: they are solved with the profit counted from the
        lattice's lowest balance, kept (up to PREFIX_BYTES) and reused by the next lattice
        alike, and their values moved to the session's start as they are read."""
        heads, rows = [], {}
        kept = np.empty(self.n) if keep_column is not None else None
        previous = None
        settled = None
        shared = _prefix(self._signature())
        shift = (_cents(self.rules.start) - self.low) / 100
        relative = True  # w_k count the profit from the lowest balance
        for k, (begin, end) in enumerate(self.bounds):
            if relative and not (self._common(begin, end) and (k < len(shared.strips) or shared.room())):
                relative = False
                if previous is not None:
                    previous = (previous[0], _moved(previous[1], shift))
            if relative and k < len(shared.strips):
                w, p, e, x, settled = shared.strips[k]
            else:
                strip = self.strip(k, self.low if relative else None)
                length = end - begin
                if previous is None:
                    solved = _triangular(strip, strip.rhs, strip.cross)
                    w, p = solved[:, :WIDTH], solved[:, WIDTH:]
                    e = x = None
                elif settled is not None and strip.interior:
                    e, x, p = settled
                    z = _triangular(strip, strip.rhs + strip.down[:, None] * previous[1][:length])
                    w = z + e @ (x @ z[:e.shape[1]])
                else:
                    p_below, w_below = previous
                    lead = p_below.shape[1]
                    q = strip.down[:, None]
                    solved = _triangular(strip, strip.rhs + q * w_below[:length], q * p_below[:length], strip.cross)
                    z, e, g = solved[:, :WIDTH], solved[:, WIDTH:WIDTH + lead], solved[:, WIDTH + lead:]
                    x = np.linalg.inv(np.eye(lead) - e[:lead])
                    w = z + e @ (x @ z[:lead])
                    p = g + e @ (x @ g[:lead])
                    if (strip.interior and self.p and self.p[-1].shape == p.shape
                            and np.max(np.abs(p - self.p[-1]), initial=0.0) <= self.SETTLED):
                        settled = (e, x, p)
                if relative:
                    shared.keep((w, p, e, x, settled))
            self.p.append(p)
            self.e.append((e, x))
            here = _moved(w, shift) if relative else w
            heads.append(here[:self.plan.band].copy())
            if kept is not None:
                kept[begin:end] = here[:, keep_column]
            for place in wanted:
                if begin <= place < end:
                    rows[place] = here[place - begin].copy()
            previous = (p, w)
        return heads, rows, kept

    def backward(self, heads, rows):
        """The pass down: the first places of every strip's values, and the values at the
        places of `rows`."""
        firsts = [None] * len(self.bounds)
        above = None
        for k in range(len(self.bounds) - 1, -1, -1):
            p = self.p[k]
            ahead = p.shape[1]
            firsts[k] = heads[k] if ahead == 0 else heads[k] + p[:heads[k].shape[0]] @ above[:ahead]
            above = firsts[k]
        values = {}
        for place, row in rows.items():
            k = place // self.plan.drop
            p = self.p[k]
            ahead = p.shape[1]
            values[place] = row if ahead == 0 else row + p[place - self.bounds[k][0]] @ firsts[k + 1][:ahead]
        return firsts, values

    def second_forward(self, spins, firsts, wanted):
        """The sweep of the second moment of the spins: the same chain, whose right-hand
        side takes the expected spins after each way (`spins` holds w_k's spins column,
        `firsts` the first places of every strip's values)."""
        band = self.plan.band
        heads, rows = [], {}
        previous = None
        below = None  # expected spins over the strip below
        for k, (begin, end) in enumerate(self.bounds):
            strip = self.strip(k)
            length = end - begin
            p = self.p[k]
            ahead = p.shape[1]
            following = firsts[k + 1][:, 1] if k + 1 < len(self.bounds) else np.zeros(0)
            here = spins[begin:end] if ahead == 0 else spins[begin:end] + p @ following[:ahead]
            reach = np.concatenate([here, following[:ahead], np.zeros(band + 1)])
            square = strip.square.copy()
            for steps, chance, offset in strip.links:
                if offset >= 0:
                    square += 2 * steps * chance * reach[offset:offset + length]
                elif below is not None:
                    square += 2 * steps * chance * below[:length]
            # The same matrix as the first sweep's: its e_k and x_k hold.
            e, x = self.e[k]
            if previous is None:
                z = _triangular(strip, square[:, None])
            else:
                z = _triangular(strip, square[:, None] + strip.down[:, None] * previous[:length])
            w = z if e is None else z + e @ (x @ z[:e.shape[1]])
            heads.append(w[:band].copy())
            for place in wanted:
                if begin <= place < end:
                    rows[place] = w[place - begin].copy()
            previous = w
            below = here
        return heads, rows


def solve(rules, plan, spread=True):
    """The figures of the session from its first ladder, the later chain solved per lattice;
    without `spread`, no standard deviation of the spins (one solve less)."""
    wanted = {}
    for _, _, _, end, goes_on in plan.first_ways:
        if rules.continues(goes_on, end):
            c = _cents(end)
            residue = c % plan.step
            wanted.setdefault(residue, set()).add((c - plan.lattices[residue]) // plan.step)
    values = {}
    for residue, low in plan.lattices.items():
        places = sorted(wanted.get(residue, ()))
        lattice = _Lattice(rules, plan, low, plan.size[residue])
        heads, rows, spins = lattice.forward(places, keep_column=1 if spread else None)
        firsts, first = lattice.backward(heads, rows)
        second = {place: np.full(1, np.nan) for place in places}
        if spread:
            heads, rows = lattice.second_forward(spins, firsts, places)
            second = lattice.backward(heads, rows)[1]
        values[residue] = (low, first, second)
    return chain._figures(*_first_ladder(rules, plan, values), plan.states, "banded")


def _first_ladder(rules, plan, values):
    total = np.zeros(WIDTH)
    spins_square = 0.0
    start = rules.start
    for chance, steps, stake, end, goes_on in plan.first_ways:
        here = np.zeros(WIDTH)
        rest_square = 0.0
        if rules.continues(goes_on, end):
            c = _cents(end)
            low, first, second = values[c % plan.step]
            i = (c - low) // plan.step
            here = first[i].copy()
            rest_square = float(second[i][0])
        else:
            gain = float(end - start)
            here[0] = float(end >= rules.target)
            here[2] = gain
            here[4] = gain * gain
            here[5] = float(end < rules.spent and not end >= rules.target)
            here[6] = float(not end >= rules.target)
        spins_square += chance * (steps * steps + 2 * steps * here[1] + rest_square)
        here[1] += steps
        here[3] += float(stake)
        total += chance * here
    return total, spins_square
