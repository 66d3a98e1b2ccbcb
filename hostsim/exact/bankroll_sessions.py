"""A bankroll's sessions of one setting, exactly: one session's figures and final balances,
then the sessions one after another (`hostsim.exact.sessions`), the expected sessions until
ruin (`hostsim.exact.until_ruin`) and the bankroll a target risk of ruin needs, each part's
cost told before it is begun (`hostsim.exact.sessions_cost`)."""

import math
import time

from .. import rules as strategy_rules
from . import banded_solver, chain, sessions_cost, solver, sparse_solver
from . import spread as exact_spread
from .sessions import kernel, one_session, play, risk_dict, target_bankroll
from .until_ruin import sessions_until_ruin


class _Quiet:
    """Progress that shows nothing."""

    def phase(self, what, total=None, counted=True):
        return None


def session_rules(settings, *, play_as=None, limit=None):
    """The rules of one session of these settings: the live session's by default (every
    ladder begins with the reset stake), with the table's colour maximum `limit` if any;
    `play_as` SIMULATED for the simulator's."""
    return chain.Rules(settings, play=play_as or strategy_rules.LIVE, limit=limit)


def session_kernel(rules_):
    """The Kernel of one session's net under `rules_`, exactly: in whole cents from the
    sparse chain (`hostsim.exact.sparse_solver.final_balances`) where amounts allow, else
    from the general walk."""
    layout = banded_solver.layout(rules_)
    if layout is None:
        spread = exact_spread.spread(rules_.settings, seconds=0.0, rules=rules_, max_states=math.inf)
        return kernel(spread.balances, rules_.start)
    cents, chances = sparse_solver.final_balances(rules_, layout)
    return kernel(dict(zip((cents / 100).tolist(), chances.tolist(), strict=True)), rules_.start)


def checked(settings, bankroll, sessions, target=None, *, play_as=None, limit=None, seconds_limit=None, max_bytes=None,
            progress=None):
    """The Guard of a `setting_sessions` run, checked before the work: ValueError with the
    reason and what to change when it would take too long.  One session's exact figures
    (a part of seconds at most, under their own guard) are worked out here, for their mean
    and spread tell the cost of the rest; the guard keeps them (`figures`)."""
    play_as = play_as or strategy_rules.LIVE
    rules_ = session_rules(settings, play_as=play_as, limit=limit)
    guard = sessions_cost.Guard(rules_, play_as, bankroll, sessions, target, seconds_limit, max_bytes)
    guard.check_session()
    (progress or _Quiet()).phase("one session, exactly", counted=False)
    figures, why = solver.quick(settings, math.inf, play=play_as, table_limit=limit)
    if figures is None:
        raise ValueError(f"the exact figures of one session are {why}")
    guard.check_sessions(figures)
    guard.figures = figures
    return guard


def setting_sessions(settings, bankroll, sessions, target=None, *, play_as=None, limit=None, progress=None,
                     seconds_limit=None, guard=None):
    """The document of `sessions` sessions of one setting from `bankroll`: one session's
    figures, the net after the sessions, ruin, the expected sessions until ruin, and with
    `target` (percent) the smallest bankroll whose risk of ruin within the sessions is below
    it; and the Sessions played (the net, its ruined part apart).  The sessions follow the
    live session's rules unless `play_as` says otherwise (`session_rules`).  Every part's cost
    is told before it is begun (`hostsim.exact.sessions_cost`): ValueError, with the reason
    and what to change in words, when the whole would take more than `seconds_limit` (or
    the memory cap); `guard`, a Guard of these settings (`checked`) made and checked by the
    caller before, keeps those guesses for it.  `progress.phase(what, total)` is told of
    each part as it begins."""
    progress = progress or _Quiet()
    play_as = play_as or strategy_rules.LIVE
    rules_ = session_rules(settings, play_as=play_as, limit=limit)
    began = time.perf_counter()
    guard = guard or checked(settings, bankroll, sessions, target, play_as=play_as, limit=limit,
                             seconds_limit=seconds_limit, progress=progress)
    figures = guard.figures
    progress.phase("one session's final balances", counted=False)
    kernel_ = session_kernel(rules_)
    guard.check_kernel(kernel_)
    max_loss = settings.max_loss
    played = play(kernel_, bankroll, max_loss, sessions, progress.phase(f"{sessions} sessions", sessions))
    until = sessions_until_ruin(kernel_, bankroll, max_loss,
                                progress=progress.phase("sessions until ruin", guard.until_ruin_sessions(kernel_)))
    net = played.net
    document = {
        "one_session": {
            "chance": figures.chance, "profit": figures.profit, "staked": figures.staked,
            "return_on_staked": figures.profit / figures.staked if figures.staked else None,
            "lattice_step": kernel_.step / 100, "risk": risk_dict(one_session(kernel_)),
        },
        "sessions": {
            "count": sessions, "bankroll": bankroll,
            "ahead_chance": net.above(0), "expected_net": net.mean(),
            "net_p5": net.point(0.05), "net_median": net.point(0.5), "net_p95": net.point(0.95),
            "ruin": float(played.ruin_by[-1]) if sessions else 0.0,
            "expected_sessions_played": played.played,
            "expected_staked": figures.staked * played.played,
            # None where a session does not lose on average: ruin is then not certain.
            "expected_sessions_until_ruin": None if math.isinf(until.sessions) else until.sessions,
            "until_ruin_within": until.within,
            "until_ruin_method": until.method,
            "risk": risk_dict(net),
            "ruin_by_session": [float(x) for x in played.ruin_by],
            "ruined_chance": float(played.ruined.chance.sum()),
            "left_out": played.dropped,
        },
    }
    if target is not None:
        passes = progress.phase(f"the bankroll for a risk of ruin below {target:g} %", guard.target_sessions())
        needed, risk = target_bankroll(kernel_, max_loss, sessions, target / 100, passes)
        document["target"] = {"chance": target / 100, "bankroll": needed, "ruin": risk}
    document["seconds"] = time.perf_counter() - began
    return document, played
