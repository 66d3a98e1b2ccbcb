"""The sparse solver of the session chain in whole cents, for the layouts that the banded
sweep does not take (wide bands, wins below a ladder's stakes): the moves of every ladder
start found at once with array arithmetic, the starts the first ladder reaches kept, and
one sparse solve over them; and the session's final balances, exactly, from the same
chain."""

import math

import numpy as np

from . import chain
from .banded_solver import WIDTH, _cents, _first_ladder

# The memory of the sparse solve per balance of the lattice built (its moves) and per
# ladder start kept (the chain and its solve); the cost model counts with them too.
SPARSE_LATTICE_BYTES, SPARSE_STATE_BYTES = 240, 600

def _sparse_graph(rules, plan):
    """The ladder starts of the lattices that the first ladder leads to, and those they
    lead to in turn: (kept, number, edges, firsts, c, playable) over the whole lattices."""
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import breadth_first_order

    lows = list(plan.lattices.values())
    sizes = [plan.size[r] for r in plan.lattices]
    seeds = [_cents(end) for _, _, _, end, goes_on in plan.first_ways if rules.continues(goes_on, end)]
    if min(plan.moves) >= 0 and plan.totals[-1] > plan.top - plan.lowest[0]:
        # No fall (every step lost) stays in the session and every win moves up: nothing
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
        """Ladder starts among `among` whose way k (a win at step k, or every step lost) leads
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
    """(ladder starts the sparse solver keeps, whether falls land among them, how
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
    key = (tuple((type(x), x) for x in (*rules.settings, *rules.first_stakes)),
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
    chain is a triangle T, factorised without fill; falls land below, F.  The
    solution is x = T^-1 (b + F x): GMRES finds it on (I - T^-1 F) x = T^-1 b, each of its
    steps one solve of the triangle, and passes of x = T^-1 (b + F x), each adding the
    sessions that fall once more, finish it until a pass changes nothing (within the last
    bit); a chain that still changes after MAX_FALLS passes is solved by one LU with fill."""
    from scipy.sparse import csc_matrix, csr_matrix, identity
    from scipy.sparse.linalg import splu, spsolve_triangular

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
