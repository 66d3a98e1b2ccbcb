"""Progress of long simulations on stderr: spins drawn from the spin source against the
spins expected, with the rate and the time left.  Shown on a terminal, or when asked for;
never on stdout, which carries the results."""

import contextlib
import sys


def wanted(args, stream=None):
    stream = sys.stderr if stream is None else stream
    return bool(getattr(args, "progress", False)) or stream.isatty()


@contextlib.contextmanager
def spin_progress(total, enabled, description="spins"):
    """Count the spin source's spins while the block runs; `total` is None when unknown.
    Yields the bar (or None when not shown), whose description the caller may change."""
    from . import odalis

    if not enabled:
        yield None
        return
    from tqdm import tqdm

    total = None if total is None else max(int(total), 1)
    bar = tqdm(total=total, desc=description, unit=" spins", unit_scale=True, file=sys.stderr, dynamic_ncols=True,
               leave=False, mininterval=0.2)

    def counted(spins):
        # The source draws a batch ahead of the spins it hands out: never count past the total.
        bar.update(spins if total is None else min(spins, total - bar.n))

    previous, odalis.on_batch = odalis.on_batch, counted
    try:
        yield bar
    finally:
        odalis.on_batch = previous
        bar.close()
