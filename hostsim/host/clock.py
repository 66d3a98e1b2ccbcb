"""A virtual clock for simulated sessions: sleeping moves the clock on instead of waiting, so
a session of a few hundred spins, with its second-long pauses, is played in moments.

It stands in for the `time` module where a session reads the time and sleeps: `time()`
and `sleep(seconds)` are its own, everything else is the real `time` module's.
"""

import contextlib
import time as _time


class VirtualClock:
    def __init__(self, start=None):
        self.start = _time.time() if start is None else start
        self.elapsed = 0.0

    def time(self):
        return self.start + self.elapsed

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self.elapsed += seconds

    def __getattr__(self, name):
        return getattr(_time, name)


@contextlib.contextmanager
def virtual_time(module, clock=None):
    """Rebind `module.time` to a virtual clock for the duration of the block."""
    clock = VirtualClock() if clock is None else clock
    saved = module.time
    module.time = clock
    try:
        yield clock
    finally:
        module.time = saved
