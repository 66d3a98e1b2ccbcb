"""`--spins FILE`: the commands play spins recorded at a table instead of drawn ones.

The record is read and checked before any work (hostsim.host.wheel_record); the spin source
then hands its numbers out in order.  The estimate plays whole sessions on them one after
another and says how many the record covered; the search and the live session stop with
one line when the record runs out before they are done."""

import contextlib

from .. import rules
from ..errors import RunFailed
from ..host.wheel_record import RecordEnded

MOST_SESSIONS = rules.SESSIONS_PER_ESTIMATE  # as many as the module's estimate plays


@contextlib.contextmanager
def replayed(Odalis, numbers, source, what):
    """The spin source replaying `numbers` within the block; running out of them is a
    failed run, said in one line."""
    record = Odalis.replay(numbers, source)
    try:
        yield record
    except RecordEnded:
        raise RunFailed(f"--spins {source}: the {len(numbers)} recorded spins ran out {what}") from None
    finally:
        Odalis.seed()


def sessions(Brimlow, Odalis, numbers, source, settings, most=MOST_SESSIONS):
    """Whole sessions of `Brimlow_Simulator(*settings)` played one after another on the
    record until it runs out (or `most` are played): what they covered and how they ended."""
    from ..intervals import wilson_interval

    record = Odalis.replay(numbers, source)
    played = successes = used = 0
    try:
        while played < most:
            outcome = Brimlow.Brimlow_Simulator(*settings)
            played += 1
            successes += outcome == "yes"
            used = record.used
    except RecordEnded:
        pass
    finally:
        Odalis.seed()
    low, high = wilson_interval(successes, played)
    return {"file": str(source), "spins": len(numbers), "sessions": played, "successes": successes,
            "spins_used": used, "spins_left": len(numbers) - used, "ran_out": played < most,
            "chance": successes / played if played else None, "interval": [low, high]}


def lines(replay, exact_chance=None):
    from ..formatting import percent_text
    from .which_rules import line

    said = [f"Recorded spins: {replay['file']}, {replay['spins']} spins; they covered {replay['sessions']} whole "
            f"session(s) ({replay['spins_used']} spins)", "  " + line(rules.SIMULATED, replay=True)]
    if replay["ran_out"] and replay["spins_left"]:
        said.append(f"  the record ran out: its last {replay['spins_left']} spin(s) began a session it does not finish")
    elif replay["ran_out"]:
        said.append("  the record ran out with the last of those sessions")
    elif not replay["ran_out"]:
        said.append(f"  stopped after {replay['sessions']} sessions; {replay['spins_left']} recorded spin(s) "
                    "left unused")
    if replay["sessions"]:
        low, high = replay["interval"]
        said.append(f"  {replay['successes']} of them reached the goal: {percent_text(100 * replay['chance'])} "
                    f"(95 % interval {percent_text(100 * low)} to {percent_text(100 * high)})"
                    + (f"; the exact chance is {percent_text(100 * exact_chance)}" if exact_chance is not None
                       else ""))
    else:
        said.append("  too few spins for one whole session: nothing to count")
    return said
