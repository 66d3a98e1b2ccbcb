"""Intervals of a share counted over many trials: the sessions of an estimate that reached
their goal, the spins of a recorded wheel that fell on a set."""

import math


def wilson_interval(successes, trials, z=1.959963984540054):
    """The 95 % Wilson score interval of a success share, as fractions; it stays inside
    0..1 and is sound at 0 and at every success too."""
    if trials <= 0:
        return 0.0, 1.0
    share = successes / trials
    centre = share + z * z / (2 * trials)
    spread = z * math.sqrt(share * (1 - share) / trials + z * z / (4 * trials * trials))
    scale = 1 + z * z / trials
    return max(0.0, (centre - spread) / scale), min(1.0, (centre + spread) / scale)
