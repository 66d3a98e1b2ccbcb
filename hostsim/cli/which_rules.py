"""Which rules a command's figures follow, said in one line of its output (and as `rules` in
its JSON): the simulator's, as the module's estimate and search play them, or the live
session's, as a player at a table plays them, and why their figures differ.

The two differ in the first ladder alone (hostsim.rules: SIMULATED against LIVE): the
simulator stakes the base unit itself first, the live session the reset stake of five
base units at every ladder; the live session also stops at the table's colour maximum.
Their even chances (fixed numbers against the colour followed) win equally often on a fair
wheel, so the chances differ only by the first ladder and the limit; on recorded spins
they meet different numbers."""

from .. import rules
from ..formatting import money_text

SIMULATED_SAYS = ("the simulator's, as the module's estimate plays (its first stake is the base unit itself). A live "
                  "session, as `sessions` and `history` follow it, starts every progression with a stake of "
                  f"{rules.FRESH_UNITS} base units: its chance differs")
LIVE_SAYS = ("the live session's, as at a table (every progression starts with a stake of "
             f"{rules.FRESH_UNITS} base units; {{at}}). `estimate`, `optimal` and `plan` follow the simulator's, "
             "whose first stake is the base unit itself: their chance differs")
REPLAY_SAYS = ("the simulator's, played one session after another on the recorded spins. The live sessions that "
               f"recorded them (`history`) started every progression with a stake of {rules.FRESH_UNITS} base "
               "units and met the spins at other points: their count differs")


def kind(play):
    return "live" if play == rules.LIVE else "simulated"


# What a live line says where no table limit is followed.
NO_LIMIT = "no table limit: --casino names a table's"
NO_LIMIT_RECORDED = "no table limit: the records do not name the table"


def line(play, limit=None, table=None, currency=None, replay=False, no_limit=NO_LIMIT):
    """'Rules: ...': which rules, and why another command's figures differ."""
    if replay:
        return f"Rules: {REPLAY_SAYS}."
    if play != rules.LIVE:
        return f"Rules: {SIMULATED_SAYS}."
    if limit is None:
        at = no_limit
    else:
        at = f"stopping where a stake passes the colour maximum of {money_text(limit, currency)} at {table}"
    return f"Rules: {LIVE_SAYS.format(at=at)}."


def document(play, limit=None, table=None, currency=None, replay=False, no_limit=NO_LIMIT):
    """The `rules` entry of a command's JSON: which session, the table limit and its table
    (None where none is followed), and the line that says so."""
    return {"session": kind(play), "table_limit": limit, "table": table, "replay": replay,
            "said": line(play, limit, table, currency, replay, no_limit)}
