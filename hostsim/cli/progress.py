"""Progress of long simulations on stderr: spins drawn from the spin source against the
spins expected, with the rate and the time left.  Shown on a terminal, or when asked for;
never on stdout, which carries the results."""

import contextlib
import shutil
import sys

from ..host import odalis


def wanted(args, stream=None):
    stream = sys.stderr if stream is None else stream
    return bool(getattr(args, "progress", False)) or stream.isatty()


class SpinProgress:
    """A bar that appears with the first batch of spins, so that the module's own line
    ("Please wait ...") is printed whole before it."""

    def __init__(self, total, description):
        self.total = None if total is None else max(int(total), 1)
        self.description = description
        self.bar = None

    def describe(self, text):
        self.description = text
        if self.bar is not None:
            self.bar.set_description(text)

    def counted(self, spins):
        if self.bar is None:
            from tqdm import tqdm

            sys.stdout.flush()
            # A terminal that tells no size (0 by 0) gets the usual 80 by 24, not a bar never shown.
            size = shutil.get_terminal_size()
            self.bar = tqdm(total=self.total, desc=self.description, unit=" spins", unit_scale=True, file=sys.stderr,
                            ncols=size.columns, nrows=size.lines, mininterval=0.2)
        # The source draws a batch ahead of the spins it hands out: never count past the total.
        self.bar.update(spins if self.total is None else min(spins, self.total - self.bar.n))

    def finish(self):
        if self.bar is not None and self.total is not None:
            # Done: the spins played came out near the expected number, not on it.
            self.bar.update(self.total - self.bar.n)

    def close(self):
        if self.bar is not None:
            self.bar.close()


@contextlib.contextmanager
def spin_progress(total, enabled, description="spins"):
    """Count the spin source's spins while the block runs; `total` is None when unknown.
    Yields the progress (None when not shown), which the caller may describe anew."""
    if not enabled:
        yield None
        return
    progress = SpinProgress(total, description)
    previous, odalis.on_batch = odalis.on_batch, progress.counted
    try:
        yield progress
        progress.finish()
    finally:
        odalis.on_batch = previous
        progress.close()


class Phases:
    """The parts of a long exact computation on stderr, one bar each, named as it begins and
    counted where it can be (sessions followed, searches made); nothing when not enabled."""

    def __init__(self, enabled, unit=" sessions"):
        self.enabled, self.unit, self.bar = enabled, unit, None

    def phase(self, what, total=None, counted=True):
        """Begin the part `what` (of `total` counted steps, if known; `counted` false for a
        part that has no steps to count, shown with its time alone); returns what to call
        with the count done, or None."""
        self.close()
        if not self.enabled:
            return None
        from tqdm import tqdm

        sys.stdout.flush()
        size = shutil.get_terminal_size()
        shape = {} if counted else {"bar_format": "{desc} ({elapsed})"}
        self.bar = tqdm(total=total, desc=what, unit=self.unit, file=sys.stderr, ncols=size.columns,
                        nrows=size.lines, mininterval=0.2, leave=False, **shape)
        bar = self.bar

        def advance(count):
            # A guessed total is never overrun: the bar then waits at its end.
            bar.update(count if bar.total is None else max(min(count, bar.total - bar.n), 0))

        return advance

    def close(self):
        if self.bar is not None:
            self.bar.close()
            self.bar = None


@contextlib.contextmanager
def phases(enabled, unit=" sessions"):
    shown = Phases(enabled, unit)
    try:
        yield shown
    finally:
        shown.close()
