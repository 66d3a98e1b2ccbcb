"""Intervals of a share counted over many trials: the sessions of an estimate that reached
their goal, the spins of a recorded wheel that fell on a set."""

import math


def wilson_interval(successes, trials, z=1.959963984540054):
    """The 95 % Wilson score interval of a success share, as fractions; it stays inside
    0..1 and is sound at 0 and at every success too."""
    if trials <= 0:
        return 0.0, 1.0
    share = successes / trials
    # At no success (every success) the bound is 0 (1) exactly: the float formula leaves
    # a residue of rounding there.
    centre = share + z * z / (2 * trials)
    spread = z * math.sqrt(share * (1 - share) / trials + z * z / (4 * trials * trials))
    scale = 1 + z * z / trials
    low = 0.0 if successes <= 0 else max(0.0, (centre - spread) / scale)
    high = 1.0 if successes >= trials else min(1.0, (centre + spread) / scale)
    return low, high
