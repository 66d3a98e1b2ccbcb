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
from scipy.linalg.lapack import dtbtrs
from scipy.sparse import csc_matrix, csr_matrix, identity
from scipy.sparse.csgraph import breadth_first_order
from scipy.sparse.linalg import splu, spsolve_triangular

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


# The cost of the solvers, measured as the first solve in a fresh process, in processor
# seconds (bench/bench_exact.py prints the estimates beside the measured figures).
# Strips whose P is still settling: P_k settles by about half its distance a strip, so
# after some fifty strips above the floor; and the last below the goal.
SETTLING_STRIPS = 51


def _strip_work(layout, spread):
    """(seconds, bytes) of the sweep from its strips: those whose P still settles solve
    for the values, P and the crossing moves and keep P and e; settled ones solve for the
    values only."""
    band, m = layout.band, layout.drop
    seconds = 0.0005
    stored = 0
    for residue in layout.lattices:
        n = layout.size[residue]
        count = -(-n // m)
        settling = min(count, SETTLING_STRIPS + 1)
        rows = min(n, settling * m)
        stored += rows
        # Back substitutions (per row and column) and the products with e and x.
        seconds += settling * 0.4e-3 + rows * ((WIDTH + 2 * band + spread) * 30e-9
                                               + band * (2 * band + WIDTH) * 0.4e-9)
        seconds += (count - settling) * 0.15e-3 + (n - rows) * (WIDTH + spread) * 30e-9
        # The rows of the strips near the floor and the goal, built anew.
        seconds += min(n, 3 * m) * 0.5e-6
    width = min(m, max(layout.size.values(), default=0))
    # The strips out of the goal's reach are kept for the next setting of a plan's grid, up
    # to PREFIX_BYTES: each its values and its P, half of them at most in use at once.
    kept = min(layout.states * (WIDTH + band) * 8 * KEPT_SHARE, PREFIX_BYTES)
    needed = (2e6 + spread * 8 * layout.states + stored * 8 * band + width * (WIDTH + 2 * band) * 8
              + width * 300 + kept)
    # Measured as the first solve of a setting in a fresh process (what a command pays; a
    # repeat reuses the strips it kept): bench/bench_exact.py prints it beside the guess.
    return seconds * 1.5, needed


def banded_seconds(layout, spread=True):
    return _strip_work(layout, spread)[0]


def banded_bytes(layout, spread=True):
    return _strip_work(layout, spread)[1]


# Per balance of the lattice built (its moves), per ladder start kept (the chain and its
# solve) and per solve of the triangle over the kept ones, for one column, taking the falls.
SPARSE_LATTICE_SECONDS, SPARSE_STATE_SECONDS, SPARSE_PASS_SECONDS = 0.9e-6, 3e-6, 0.1e-6
SPARSE_LATTICE_BYTES, SPARSE_STATE_BYTES, SPARSE_FALLS_BYTES = 240, 600, 250


def sparse_cost(rules, layout, spread=True):
    """(ladder starts kept, seconds, bytes) of the sparse solver; the starts are counted."""
    kept, falls, _, lattice = sparse_size(rules, layout)
    # The falls taken by solves of the triangle, for each column of the two solves (the
    # spread's one more).
    columns = WIDTH + 1 if spread else WIDTH
    seconds = (0.002 + lattice * SPARSE_LATTICE_SECONDS + kept * SPARSE_STATE_SECONDS
               + (columns * fall_solves(rules, layout) * kept * SPARSE_PASS_SECONDS if falls else 0.0))
    needed = 0.5e6 + lattice * SPARSE_LATTICE_BYTES + kept * (SPARSE_STATE_BYTES + falls * SPARSE_FALLS_BYTES)
    return kept, seconds, needed


def fall_solves(rules, layout):
    """About how many solves of the triangle one column takes with falls among the ladder
    starts (GMRES's steps and the passes after them): measured to grow with the allowance
    and the goal counted in falls of seven losses (bench/bench_exact.py and
    bench/bench_sessions.py print the guesses beside the times)."""
    fall = max(layout.drop * layout.step, 1)
    allowance, goal = _cents(rules.max_loss) / fall, _cents(rules.goal) / fall
    return 5 + 4 * allowance**0.7 * (1 + goal) ** 0.3 + 2 * min(goal, 10) ** 0.8


def final_balances_cost(rules, layout):
    """(seconds, bytes) of `final_balances`, from the layout alone (no ladder start counted):
    the lattice built and every start of it kept, and one solve of one column."""
    states = layout.states
    falls = not rules.limited and layout.totals[-1] <= layout.top - layout.lowest[0]
    if not falls and states <= COUNTED_UP_TO:
        # Without falls the starts kept can be far fewer than the lattice's: counted (the
        # count is kept for the solve).
        states = sparse_size(rules, layout)[0]
    solves = fall_solves(rules, layout) if falls else 1
    seconds = 0.005 + states * (SPARSE_LATTICE_SECONDS + SPARSE_STATE_SECONDS + solves * SPARSE_PASS_SECONDS)
    return seconds, 6e6 + states * SPARSE_BALANCES_BYTES


# The memory of the final balances per ladder start (beyond some 6 MB the solve takes at least).
SPARSE_BALANCES_BYTES = 600
# Lattices up to this many balances have the starts kept counted before the guess.
COUNTED_UP_TO = 400_000


# Columns of the right-hand sides: the chance of the goal, spins, profit, staked, profit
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
    # A stop before the first step a ladder cannot stake; seven losses after all seven.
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


def _sparse_graph(rules, plan):
    """The ladder starts of the lattices that the first ladder leads to, and those they
    lead to in turn: (kept, number, edges, firsts, c, playable) over the whole lattices."""
    lows = list(plan.lattices.values())
    sizes = [plan.size[r] for r in plan.lattices]
    seeds = [_cents(end) for _, _, _, end, goes_on in plan.first_ways if rules.continues(goes_on, end)]
    if min(plan.moves) >= 0 and plan.totals[-1] > plan.top - plan.lowest[0]:
        # No fall of seven losses stays in the session and every win moves up: nothing
        # below the first ladder's lowest end on each lattice is ever reached.
        for i, residue in enumerate(plan.lattices):
            here = [c for c in seeds if c % plan.step == residue]
            if here:
                skip = (min(here) - lows[i]) // plan.step
                lows[i] += skip * plan.step
                sizes[i] -= skip
    offsets = np.concatenate([[0], np.cumsum(sizes)]).astype(np.int64)
    count = int(offsets[-1])
    steps = rules.steps
    lattice_of = np.repeat(np.arange(len(lows)), sizes)
    place = np.arange(count, dtype=np.int64) - offsets[lattice_of]
    size = np.asarray(sizes, dtype=np.int64)[lattice_of]
    c = np.asarray(lows, dtype=np.int64)[lattice_of] + plan.step * place
    # Steps a ladder may stake: the floor tests are thresholds rising with the step.
    playable = np.searchsorted(np.asarray(plan.lowest, dtype=np.int64), c, side="right")
    shifts = [move // plan.step for move in plan.moves] + [-plan.drop]

    def moving(k, among):
        """Ladder starts among `among` whose way k (a win at step k, or seven losses) leads
        to another ladder start, and where."""
        target = place[among] + shifts[k]
        on = (target >= 0) & (target < size[among])
        return among[on], among[on] + shifts[k]

    firsts = {}
    for _, _, _, end, goes_on in plan.first_ways:
        if rules.continues(goes_on, end):
            cents = _cents(end)
            i = list(plan.lattices).index(cents % plan.step)
            firsts[cents] = int(offsets[i] + (cents - lows[i]) // plan.step)
    everywhere = np.arange(count, dtype=np.int64)
    edges = [moving(k, everywhere[playable > k]) for k in range(steps)]
    edges.append(moving(steps, everywhere[playable == steps]))
    seeds = np.asarray(sorted(set(firsts.values())), dtype=np.int64)
    sources = np.concatenate([np.full(len(seeds), count), *(r for r, _ in edges)])
    targets = np.concatenate([seeds, *(t for _, t in edges)])
    graph = csr_matrix((np.ones(len(sources), dtype=np.int8), (sources, targets)), shape=(count + 1, count + 1))
    kept = np.sort(breadth_first_order(graph, count, directed=True, return_predecessors=False))[:-1]
    number = np.full(count, -1, dtype=np.int64)
    number[kept] = np.arange(len(kept))
    return kept, number, edges, firsts, c, playable


def sparse_size(rules, plan):
    """(ladder starts the sparse solver keeps, whether seven losses fall among them, how
    many falls the reached balances span, balances of the lattice built)."""
    kept, number, edges, *_ = _graph(rules, plan)
    source, _ = edges[rules.steps]
    falls = bool(np.any(number[source] >= 0)) or any(move < 0 for move in plan.moves)
    levels = len(kept) / plan.drop
    return len(kept), falls, levels, len(number)


_last_graph = {}


def _graph(rules, plan):
    """`_sparse_graph`, kept for the one setting last asked: the guard counts, then the
    solve builds on the same (keyed by the ladders' stakes, moves and thresholds too, which
    a changed rule or a table limit moves)."""
    key = (tuple((type(x), x) for x in (rules.base_unit, rules.initial_balance, rules.goal, rules.max_loss,
                                         *rules.first_stakes)),
           tuple(plan.moves), tuple(plan.totals), tuple(plan.lowest))
    if key not in _last_graph:
        _last_graph.clear()
        _last_graph[key] = _sparse_graph(rules, plan)
    return _last_graph[key]


def solve_sparse(rules, plan, max_states=None, max_bytes=math.inf, spread=True):
    """The same chain in whole cents, for layouts the sweep does not take (wide bands, wins
    below the ladder's stakes): the moves of every ladder start of the lattices found at
    once with array arithmetic, the starts the first ladder reaches kept, and one sparse
    LU (in the order of the balances where every move goes up: a triangle, no fill)."""
    if plan.states * SPARSE_LATTICE_BYTES > max_bytes:
        raise chain.TooLarge(f"more than {max_bytes / 1e6:,.0f} MB of memory to build {plan.states:,} balances")
    kept, number, edges, firsts, c, playable = _graph(rules, plan)
    _last_graph.clear()
    n = len(kept)
    if max_states is not None and n > max_states:
        raise chain.TooLarge(f"more than {max_states} balances to solve over")
    chain._check_bytes(1e6 + plan.states * SPARSE_LATTICE_BYTES + n * SPARSE_STATE_BYTES, max_bytes)
    start = _cents(rules.start)
    moves, ends = _ways(rules, plan, kept, number, edges, c, playable)
    totals = np.asarray(plan.totals, dtype=np.int64)
    rhs = np.zeros((n, WIDTH))
    square = np.zeros(n)
    for where, chance, spins in [way[:3] for way in moves] + [way[:3] for way in ends]:
        rhs[where, 1] += chance * spins
        rhs[where, 3] += chance * totals[spins] / 100
        square[where] += chance * spins * spins
    for where, chance, _, left in ends:
        _session_ends(rhs, where, chance, left, start, plan)
    rows, cols, probs, spins = _moves_of(moves)
    _check_ending(n, rows, cols, probs, rhs[:, 0] + rhs[:, 6] > 0)
    solve = _upward_solver(n, rows, cols, probs)
    first = solve(rhs)
    if spread:
        cross = np.bincount(rows, weights=probs * spins * first[cols, 1], minlength=n)
        second = solve((square + 2 * cross)[:, None])[:, 0]
    else:
        second = np.full(n, np.nan)
    values = {}
    for residue, low in plan.lattices.items():
        here = {(cents - low) // plan.step: number[node] for cents, node in firsts.items()
                if cents % plan.step == residue}
        values[residue] = (low, {p: first[i] for p, i in here.items()}, {p: second[i:i + 1] for p, i in here.items()})
    return chain._figures(*_first_ladder(rules, plan, values), n, "sparse")


def _ways(rules, plan, kept, number, edges, c, playable):
    """The ways of every kept ladder start: (moves, ends), the moves to another ladder start
    as (where, chance, spins, target) and the ways that end the session as (where, chance,
    spins, cents left); `where` numbers the kept starts, chance and spins are one value or
    one per start."""
    steps = rules.steps
    n = len(kept)
    c, playable = c[kept], playable[kept]
    table, lost_all, _ = rules.later
    reach = np.array([row[3] for row in table] + [lost_all])
    chances = [row[4] for row in table] + [lost_all]
    totals = np.asarray(plan.totals, dtype=np.int64)
    every = np.arange(n, dtype=np.int64)
    moves, ends = [], []
    for k in range(steps + 1):
        where = every[playable > k] if k < steps else every[playable == steps]
        chance, number_of_spins = chances[k], min(k + 1, steps)
        source, target = edges[k]
        source, target = number[source], number[target]
        keep = source >= 0
        moves.append((source[keep], chance, number_of_spins, target[keep]))
        # The ways that end the session here.
        ended = np.ones(n, dtype=bool)
        ended[source[keep]] = False
        where = where[ended[where]]
        ends.append((where, chance, number_of_spins,
                     c[where] + (plan.moves[k] if k < steps else -int(totals[steps]))))
    # A stop before the first step a ladder cannot stake.
    where = every[playable < steps]
    number_of_spins = playable[where]
    ends.append((where, reach[number_of_spins], number_of_spins, c[where] - totals[number_of_spins]))
    return moves, ends


def _moves_of(moves):
    """The moves as arrays: (rows, cols, chances, spins)."""
    rows = np.concatenate([where for where, *_ in moves])
    cols = np.concatenate([target for *_, target in moves])
    probs = np.concatenate([np.broadcast_to(chance, where.shape) for where, chance, *_ in moves]).astype(float)
    spins = np.concatenate([np.broadcast_to(spins, where.shape) for where, _, spins, _ in moves])
    return rows, cols, probs, spins


def _check_ending(n, rows, cols, probs, leaving):
    """Refuse a chain in which some ladder start never leads to the end of the session."""
    if np.all(cols >= rows):
        # Every move goes up or stays: each ladder start leads to the end of the session
        # unless it stays where it is for certain.
        staying = np.bincount(rows[cols == rows], weights=probs[cols == rows], minlength=n)
        if np.any(staying >= 1):
            raise ValueError("a session with these settings never ends")
    else:
        chain._check_ends(n, rows, cols, leaving)


def final_balances(rules, plan):
    """The final balance of the session, exactly, in whole cents: (cents, chances), from the
    expected visits of every ladder start (one solve of the transposed chain) times the
    chances of each way to end there."""
    kept, number, edges, firsts, c, playable = _graph(rules, plan)
    _last_graph.clear()
    n = len(kept)
    moves, ends = _ways(rules, plan, kept, number, edges, c, playable)
    rows, cols, probs, _ = _moves_of(moves)
    leaving = np.zeros(n, dtype=bool)
    for where, *_ in ends:
        leaving[where] = True
    _check_ending(n, rows, cols, probs, leaving)
    entering = np.zeros(n)
    cents, chances = [], []
    for chance, _, _, end, goes_on in plan.first_ways:
        if rules.continues(goes_on, end):
            entering[number[firsts[_cents(end)]]] += chance
        else:
            cents.append(np.array([_cents(end)], dtype=np.int64))
            chances.append(np.array([chance]))
    visits = _upward_solver(n, rows, cols, probs, transposed=True)(entering[:, None])[:, 0] if n else entering
    for where, chance, _, left in ends:
        cents.append(np.asarray(left, dtype=np.int64))
        chances.append(visits[where] * chance)
    cents, chances = np.concatenate(cents), np.concatenate(chances)
    found, index = np.unique(cents, return_inverse=True)
    return found, np.bincount(index, weights=chances, minlength=len(found))


def _session_ends(rhs, where, chance, left, start, plan):
    """Ways from the ladder starts `where` (each once) that end the session at `left` cents."""
    gain = (left - start) / 100
    reached = left >= plan.top
    rhs[where, 0] += chance * reached
    rhs[where, 2] += chance * gain
    rhs[where, 4] += chance * gain * gain
    rhs[where, 5] += chance * ((left < plan.lowest[0]) & ~reached)
    rhs[where, 6] += chance * ~reached


# Passes of the solve by falls after which a chain that still changes is solved by one LU
# with fill instead.
MAX_FALLS = 500


def _upward_solver(n, rows, cols, probs, transposed=False):
    """A solve of (I - Q) x = b over ladder starts numbered by balance (of its transpose,
    (I - Q)^T x = b, with `transposed`).  Wins move up the balance, so that part of the
    chain is a triangle T, factorised without fill; seven losses fall below, F.  The
    solution is x = T^-1 (b + F x): GMRES finds it on (I - T^-1 F) x = T^-1 b, each of its
    steps one solve of the triangle, and passes of x = T^-1 (b + F x), each adding the
    sessions that fall once more, finish it until a pass changes nothing (within the last
    bit); a chain that still changes after MAX_FALLS passes is solved by one LU with fill."""
    up = cols >= rows
    triangle = identity(n, format="csr") - csr_matrix((probs[up], (rows[up], cols[up])), shape=(n, n))
    if up.all():
        if transposed:
            lower = triangle.T.tocsr()
            return lambda b: spsolve_triangular(lower, b, lower=True)
        return lambda b: spsolve_triangular(triangle, b, lower=False)
    system = splu(triangle.tocsc(), permc_spec="NATURAL", diag_pivot_thresh=0.0)
    falls = csr_matrix((probs[~up], (rows[~up], cols[~up])), shape=(n, n))
    trans = "T" if transposed else "N"
    if transposed:
        falls = falls.T.tocsr()

    def pass_(x, b):
        return system.solve(b + falls @ x, trans=trans)

    def solve(b):
        x = _krylov(system.solve(b, trans=trans), lambda v: v - system.solve(falls @ v, trans=trans))
        last = None
        for _ in range(MAX_FALLS):
            after = pass_(x, b)
            change = np.max(np.abs(after - x), axis=0) / np.maximum(np.max(np.abs(after), axis=0), 1e-300)
            x = after
            # Done when a pass changes nothing, or only the last bits and no less than the one
            # before (from GMRES's answer the passes need not end on a fixed float).
            if np.all(change <= 2.0 ** -52) or (last is not None and np.all(change <= 2.0 ** -48)
                                                 and np.all(change >= last)):
                return x
            last = change
        chain = (identity(n, format="csc") - csc_matrix((probs, (rows, cols)), shape=(n, n))).tocsc()
        return splu(chain).solve(b, trans=trans)

    return solve


# GMRES steps per column before the passes finish the solution, and its tolerance.
KRYLOV_STEPS, KRYLOV_TOLERANCE = 60, 1e-14


def _krylov(start, apply):
    """x with apply(x) = start, column by column, from x = start (GMRES with its own
    precision; the passes after it bring the last bits)."""
    from scipy.sparse.linalg import LinearOperator, gmres

    n = start.shape[0]
    operator = LinearOperator((n, n), matvec=apply, dtype=float)
    found = start.copy()
    for column in range(start.shape[1] if start.ndim == 2 else 1):
        rhs = start[:, column] if start.ndim == 2 else start
        if not np.any(rhs):
            continue
        x, _ = gmres(operator, rhs, x0=rhs, rtol=KRYLOV_TOLERANCE, atol=0.0, restart=KRYLOV_STEPS, maxiter=1)
        if start.ndim == 2:
            found[:, column] = x
        else:
            found = x
    return found
