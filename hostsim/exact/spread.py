"""The spread of a session, exactly: the distribution of its length in spins and of its
final balance, from the same chain over ladder starts as `hostsim.exact.chain`.

The chance mass is carried forward spin count by spin count: a ladder that starts at spin
t with some chance ends after 1 to 7 spins, in another ladder start or in the end of the
session.  The final balance needs no clock: the expected visits of every ladder start,
from one solve of the transposed chain, times the chances of each way to end there.
"""

import time
from dataclasses import dataclass

import numpy as np

from . import chain

# The mass left unfinished at which the spin count stops.
TAIL = 1e-12
MAX_STATES = 200_000
SECONDS = 3.0  # the spin count stops after this long, leaving the rest unfinished


@dataclass(frozen=True)
class Spread:
    spins: np.ndarray  # spins[t]: chance that the session lasts exactly t spins
    unfinished: float  # chance left beyond the last spin counted (percentiles beyond it are None)
    balances: dict  # final balance -> chance
    states: int

    def spin_percentile(self, share):
        """The least t with a chance of at least `share` that the session is over by then."""
        reached = np.flatnonzero(np.cumsum(self.spins) >= share - 1e-15)
        return int(reached[0]) if len(reached) else None

    def summary(self):
        balances = sorted(self.balances.items())
        values = np.array([float(b) for b, _ in balances])
        chances = np.array([c for _, c in balances])
        cumulative = np.cumsum(chances)

        def balance_at(share):
            return float(values[min(np.searchsorted(cumulative, share - 1e-15), len(values) - 1)])

        return {
            "spins_median": self.spin_percentile(0.5),
            "spins_p90": self.spin_percentile(0.9),
            "spins_p99": self.spin_percentile(0.99),
            "balance_p1": balance_at(0.01),
            "balance_p10": balance_at(0.1),
            "balance_median": balance_at(0.5),
            "balance_p90": balance_at(0.9),
        }


def spread(settings, *, tail=TAIL, max_states=MAX_STATES, seconds=SECONDS,
           rules=None):
    from scipy.sparse import csc_matrix, csr_matrix, identity
    from scipy.sparse.linalg import splu

    # `rules`: other rules of the same settings (the live session's, whose first ladder is a later one).
    rules = rules or chain.Rules(settings)
    if not rules.playing(rules.start, rules.first_stakes[0]):
        return Spread(np.array([1.0]), 0.0, {rules.start: 1.0}, 0)
    starts = chain.LadderStarts(rules, max_states, "follow")
    order = starts.order
    moves = {s: ([], [], []) for s in range(1, rules.steps + 1)}
    ends_rows, ends_cols, ends_probs, end_index = [], [], [], {}
    leave = []
    node = 0
    while node < len(order):
        balance, kind = order[node]
        out = [0.0] * (rules.steps + 1)
        for chance, steps, _, end, goes_on in rules.ladder(balance, kind):
            if rules.continues(goes_on, end):
                rows, cols, probs = moves[steps]
                rows.append(node)
                cols.append(starts.node(end))
                probs.append(chance)
            else:
                out[steps] += chance
                key = (type(end), end)
                if key not in end_index:
                    end_index[key] = len(end_index)
                ends_rows.append(node)
                ends_cols.append(end_index[key])
                ends_probs.append(chance)
        leave.append(out)
        node += 1
    count = len(order)
    steps = rules.steps
    leave = np.asarray(leave)
    # One matrix for a spin's work: the mass moved on by ladders of 1 to 7 spins, one block
    # each, then the chances of ending after 1 to 7 spins.
    rows, cols, probs = [], [], []
    for s, (r, c, p) in moves.items():
        rows.extend(np.asarray(c, dtype=np.int64) + (s - 1) * count)
        cols.extend(r)
        probs.extend(p)
    for s in range(1, steps + 1):
        ending = np.flatnonzero(leave[:, s])
        rows.extend(np.full(len(ending), steps * count + s - 1))
        cols.extend(ending)
        probs.extend(leave[ending, s])
    carry = csr_matrix((probs, (rows, cols)), shape=(steps * count + steps, count))

    # Final balances: expected visits times the ways to end.
    q = csc_matrix((np.concatenate([np.asarray(p, dtype=float) for _, _, p in moves.values()]),
                    (np.concatenate([np.asarray(r, dtype=np.int64) for r, _, _ in moves.values()]),
                     np.concatenate([np.asarray(c, dtype=np.int64) for _, c, _ in moves.values()]))),
                   shape=(count, count))
    visits = splu((identity(count, format="csc") - q).tocsc()).solve(np.eye(count, 1)[:, 0], trans="T")
    ends = csr_matrix((ends_probs, (ends_rows, ends_cols)), shape=(count, len(end_index)))
    final = ends.T @ visits
    balances = {}
    for (_, value), i in end_index.items():
        balances[value] = balances.get(value, 0.0) + float(final[i])

    # The length in spins: mass arriving at ladder starts, spin by spin.
    ring = np.zeros((steps + 1, count))
    ring[0, 0] = 1.0
    pmf = [0.0] * (steps + 1)
    done = 0.0
    t = 0
    began = time.perf_counter()
    while 1.0 - done > tail:
        if t % 256 == 0 and time.perf_counter() - began > seconds:
            break
        here = ring[t % (steps + 1)]
        if here.any():
            out = carry @ here
            for s in range(1, steps + 1):
                ring[(t + s) % (steps + 1)] += out[(s - 1) * count:s * count]
                pmf[t + s] += out[steps * count + s - 1]
            here[:] = 0.0
        done += pmf[t]
        t += 1
        pmf.append(0.0)
    spins = np.asarray(pmf[:t])
    return Spread(spins, max(0.0, 1.0 - float(spins.sum())), balances, count)
