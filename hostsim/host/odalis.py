"""The spin source of the simulator: `spin_wheel()` draws a number from 0 to 36, uniformly.

It sits in the simulator's innermost loop, so it is as cheap as a Python callable can be:
numbers are drawn in large batches by numpy and handed out one by one by C-level
callables (`functools.partial(next, chain)`), with no Python frame per spin.  `seed(n)`
starts a reproducible sequence; `replay(numbers)` hands out recorded spins instead.

`on_batch`, when set, is called with the number of spins of each batch as it is drawn:
the one Python-level moment per batch, where progress can be counted at no cost per spin.
"""

import functools
import itertools

import numpy as np

from ..wheel_facts import WHEEL_SIZE
from .wheel_record import Replay

_BATCH = 1 << 16
on_batch = None


def _numbers(generator):
    draw = functools.partial(generator.integers, 0, WHEEL_SIZE, size=_BATCH)

    def batch():
        if on_batch is not None:
            on_batch(_BATCH)
        return draw().tolist()

    # iter(batch, None) never ends: a list is never None.
    return itertools.chain.from_iterable(iter(batch, None))


def seed(value=None):
    """Start a fresh sequence of spins; the same value gives the same spins."""
    global spin_wheel
    spin_wheel = functools.partial(next, _numbers(np.random.default_rng(value)))


spin_wheel = None
seed()


def replay(numbers, source="the record"):
    """Hand out recorded spins in order instead of drawing them; past the last one the
    spin source raises `hostsim.host.wheel_record.RecordEnded`.  Returns the replay, whose
    `used` counts the spins handed out.  `seed()` draws again."""
    global spin_wheel

    record = Replay(numbers, source)
    spin_wheel = record.spin
    return record
