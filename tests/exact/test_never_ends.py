"""The exact solver's "a session with these settings never ends" against the module's
refusal of a balance that no stake moves, case for case, around the edge where half a
step of the balance's float reaches the largest win: float balances from 1e15 to 1e21,
the powers of two about the edge and the floats just below them, and int balances, which
become floats at their first double-street win."""

import math
import random

import Brimlow
import pytest

from hostsim.exact import solver
from hostsim.session_settings import Settings

BASE_UNITS = [0.01, 0.1, 1, 5, 1000]
# Enough sessions that an int balance meets its first double-street win (30 in 37 at the
# first spin).  The refusal comes before the first spin or at the first spins that meet
# such a balance, so a session still playing after SPINS spins (a slow one that ends) is
# cut short here and counts as not refused.
SESSIONS = 20
SPINS = 100_000


class Cut(Exception):
    """A session still playing after SPINS spins."""


class SeededWheel:
    def __init__(self, seed):
        self.generator, self.drawn = random.Random(seed), 0

    def spin_wheel(self):
        self.drawn += 1
        if self.drawn > SPINS:
            raise Cut
        return self.generator.randrange(37)


# Just inside the edge the largest stake and win move the balance, but where they are half
# a step or near it, ties to the even neighbour and the wider steps above a power of two
# can hold it among a few floats far from the goal and the loss limit: just below 2**58
# the step is 32, the largest stake 16.0 is half of it, and the balance only moves between
# 2**58 - 32 and 2**58 - 64.
HELD_AMONG_FLOATS = [
    (0.01, math.nextafter(2.0**58, 0), 1e5, 1e3),
    (0.01, math.nextafter(2.0**58, 0), 256.0, 256.0),
]


def around_the_edge(base_unit):
    # The largest win is about 1920 base units; half a step of 2**k is 2**(k - 53).
    edge = math.ceil(math.log2(1920 * base_unit)) + 53
    for k in range(edge - 2, edge + 2):
        below = math.nextafter(2.0**k, 0)
        yield from (2.0**k, math.nextafter(2.0**k, math.inf), below, math.nextafter(below, 0))


def table():
    for base_unit in BASE_UNITS:
        balances = [1e15, 1e17, 1e19, 1e21, *around_the_edge(base_unit), 10**18, 10**20, int(2.0**60)]
        for balance in balances:
            # Room enough for the session to play: beyond the stakes, and many steps of the
            # balance's float on either side (below an int balance, only what a ladder needs:
            # its ints walk down stake by stake).
            step = math.ulp(float(abs(balance)))
            if isinstance(balance, int):
                settings = (base_unit, balance, 100 * base_unit, 2000 * base_unit)
            else:
                settings = (base_unit, balance, max(100 * base_unit, 8 * step), max(2000 * base_unit, 8 * step))
            yield settings
    yield from HELD_AMONG_FLOATS
    yield 1, 10**20, 1e5, 1e3
    yield 0.5, 10**20, 100, 100
    yield 1, 1e20, 1e5, 1e3
    yield 5, -1e21, 1e7, 1e3


def module_never_ends(settings, monkeypatch):
    for seed in range(SESSIONS):
        monkeypatch.setattr(Brimlow, "Odalis", SeededWheel(seed))
        try:
            Brimlow.Brimlow_Simulator(*settings)
        except Cut:
            continue
        except ValueError as refused:
            assert "too large for these stakes to move the balance" in str(refused)
            return True
    return False


def solver_never_ends(settings):
    try:
        solver.solve(Settings(*settings), spread=False)
    except ValueError as refused:
        if "never ends" in str(refused):
            return True
        raise
    return False


@pytest.mark.parametrize("settings", list(table()), ids=repr)
def test_the_module_refuses_exactly_what_the_solver_says_never_ends(settings, monkeypatch):
    assert module_never_ends(settings, monkeypatch) == solver_never_ends(settings)
