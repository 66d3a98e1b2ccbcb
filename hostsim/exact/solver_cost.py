"""The cost of the whole-cents solvers, guessed from a layout before either runs: the
processor seconds and bytes of the banded sweep (`banded_solver`), of the sparse solve
(`sparse_solver`) and of the final balances, so that a guard can refuse a setting before
its first solve."""

from .banded_solver import KEPT_SHARE, PREFIX_BYTES, WIDTH, _cents
from .sparse_solver import SPARSE_LATTICE_BYTES, SPARSE_STATE_BYTES, sparse_size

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
SPARSE_FALLS_BYTES = 250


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
    and the goal counted in falls, every step lost (bench/bench_exact.py and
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

