"""`--spins FILE`: the commands play spins recorded at a table instead of drawn ones.

The record is checked before any work and then read as play goes (hostsim.host.wheel_record);
the spin source hands its numbers out in order.  The estimate plays whole sessions on them
one after another, at most as many as the module's estimate plays, and says how many the
record covered; the search and the live session stop with one line when the record runs
out before they are done."""

from .. import rules
from ..errors import RunFailed  # noqa: F401  (the commands' failure when a record runs out)
from ..formatting import count_text, percent_text
from ..host.wheel_record import RecordEnded
from ..intervals import wilson_interval
from . import which_rules

MOST_SESSIONS = rules.SESSIONS_PER_ESTIMATE  # as many as the module's estimate plays


def sessions(Brimlow, Odalis, record, settings, most=MOST_SESSIONS):
    """Whole sessions of `Brimlow_Simulator(*settings)` played one after another on the
    record until it runs out (or `most` are played): what they covered and how they ended.
    The record is read only as far as those sessions go; `spins` counts what was read
    (None when the sessions stopped at `most` with spins still to come, unread)."""
    replay = Odalis.replay(record.numbers(), record.path)
    played = successes = used = 0
    try:
        while played < most:
            outcome = Brimlow.Brimlow_Simulator(*settings)
            played += 1
            successes += outcome == "yes"
            used = replay.used
    except RecordEnded:
        pass
    finally:
        Odalis.seed()
    ran_out = played < most
    more = not ran_out and replay.more()
    read = None if more else replay.used
    low, high = wilson_interval(successes, played)
    return {"file": str(record.path), "spins": read, "sessions": played, "most_sessions": most,
            "successes": successes, "spins_used": used, "spins_left": None if more else read - used,
            "ran_out": ran_out, "chance": successes / played if played else None, "interval": [low, high]}


def lines(replay, exact_chance=None):
    read = count_text(replay["spins"], "spin") if replay["spins"] is not None else "more spins than were needed"
    said = [f"Recorded spins: {replay['file']}, {read}; they covered "
            f"{count_text(replay['sessions'], 'whole session')} ({count_text(replay['spins_used'], 'spin')})",
            "  " + which_rules.line(rules.SIMULATED, replay=True)]
    if replay["ran_out"] and replay["spins_left"]:
        said.append(f"  the record ran out: its last {count_text(replay['spins_left'], 'spin')} began a session it "
                    "does not finish")
    elif replay["ran_out"]:
        said.append("  the record ran out with the last of those sessions")
    elif replay["spins_left"] is None:
        said.append(f"  stopped after {count_text(replay['sessions'], 'session')}, as many as an estimate plays; "
                    "the rest of the record was not read")
    else:
        said.append(f"  stopped after {count_text(replay['sessions'], 'session')}, as many as an estimate plays; "
                    f"{count_text(replay['spins_left'], 'recorded spin')} left unused")
    if replay["sessions"] and not replay["spins_used"]:
        # Sessions that end before their first stake draw nothing: the record cannot sway
        # them, so a sampling interval would pretend to a doubt there is not.
        said.append(f"  every one ends before its first spin, whatever the record holds: "
                    f"{replay['successes']} of them reached the goal")
    elif replay["sessions"]:
        low, high = replay["interval"]
        said.append(f"  {replay['successes']} of them reached the goal: {percent_text(100 * replay['chance'])} "
                    f"(95 % interval {percent_text(100 * low)} to {percent_text(100 * high)})"
                    + (f"; the exact chance is {percent_text(100 * exact_chance)}" if exact_chance is not None
                       else ""))
    else:
        said.append("  too few spins for one whole session: nothing to count")
    return said
