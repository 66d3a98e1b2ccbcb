"""The table's own record against the exact figures: the live sessions recorded in a data
folder (`sessions.csv`) and the spins they saw (`spins.csv`, the spin log).

- Sessions won against the exact chance of each session's settings, under the live
  session's rules (every ladder begins with the reset stake of five units): the share won
  with its 95 % interval, the central 95 % range of the number of wins, and the chance of
  a record at least as far from the expectation (a Poisson-binomial law, counted exactly).
- The spins against a fair single-zero wheel (hostsim.host.wheel_record.fairness).
- The running net, session by session, against its exact expected band: the 5 % and 95 %
  points of the sum of the sessions' nets, each from its exact final-balance spread.
"""

import math
from collections import Counter

import numpy as np

from .. import intervals
from .. import rules as strategy_rules
from ..errors import BadSetting
from ..exact import chain
from ..exact import plan as exact_plan
from ..exact import spread as exact_spread
from ..exact.sessions import _Convolver, kernel
from ..host import records, spin_log
from ..money import money, plain
from ..session_settings import Settings

UNLIKELY = 0.05  # a record this unlikely or less gets a line saying so


def live_rules(settings):
    """The rules of the live session: as the simulator's, but its first ladder stakes the
    live session's first stake."""
    return chain.Rules(settings, play=strategy_rules.LIVE)


def _amount(text):
    return exact_plan.amount_of(round(float(text) * 100))


def read(folder, max_loss=None):
    """The sessions of a data folder, oldest first, each a dict: settings, net, won,
    currency, play (table play or a replay) and its spins from the spin log ([] when the
    log has none for it); and how many spins the spin log holds (None without one).  `max_loss` stands
    in for the loss allowance of a session the spin log does not name.  A row of either
    file that is not a record stops with one line naming the file and line."""
    rows = records.read_records(folder)
    logged, logged_spins = spin_log.read(folder, rows)
    sessions = []
    for index, row in enumerate(rows, 1):
        spins = logged.get(index)
        allowance = _amount(spins["max_loss"]) if spins else max_loss
        sessions.append({
            "session": index,
            "date": row["date"],
            "base_unit": _amount(row["base_unit"]), "balance": _amount(row["initial_balance"]),
            "goal": _amount(row["goal"]), "max_loss": allowance,
            # In the records' own cents: a float difference would carry a binary tail.
            "net": plain(money(row["balance"]) - money(row["initial_balance"])),
            "won": row["outcome"] == "Won",
            "currency": row["currency"],
            "replayed": row["play"] == records.REPLAY,
            "numbers": spins["numbers"] if spins else [],
        })
    return sessions, logged_spins


def chosen(sessions, currency=None, folder="data"):
    """The table's own sessions to judge: the replayed ones left out (their spins were
    recorded before, at the table or elsewhere: no new evidence of it), and of one currency
    only, since nets in two currencies do not add up.  Returns (sessions, currency, what
    was left out); BadSetting when the records hold more than one currency and none is
    named, or not the one named."""
    table = [s for s in sessions if not s["replayed"]]
    held = Counter(s["currency"] for s in table)
    left_out = {"replayed": len(sessions) - len(table), "other_currencies": {}}
    if currency is None:
        if len(held) > 1:
            raise BadSetting(f"--data-dir {folder}: the records hold sessions in {len(held)} currencies "
                             f"({_held_text(held)}), whose nets do not add up; judge one at a time: "
                             f"{' or '.join(f'--currency {c}' for c in held)}")
        currency = next(iter(held), sessions[-1]["currency"])
    elif currency not in held:
        raise BadSetting(f"--currency {currency}: the records in {folder} hold no sessions played at the table in "
                         f"{currency}"
                         + (f"; they hold {_held_text(held)}" if held else ""))
    left_out["other_currencies"] = {c: n for c, n in held.items() if c != currency}
    return [s for s in table if s["currency"] == currency], currency, left_out


def _held_text(held):
    return ", ".join(f"{count} in {name}" for name, count in held.items())


def live_spread(setting):
    """The exact final-balance spread of a live session of these settings."""
    return exact_spread.spread(setting, seconds=0.0, rules=live_rules(setting))


def poisson_binomial(chances):
    """pmf[k]: the chance of exactly k successes among independent trials of these chances."""
    pmf = np.array([1.0])
    for p in chances:
        pmf = np.convolve(pmf, [1 - p, p])
    return pmf


def judged_sessions(sessions):
    """Sessions won against the exact chances of their settings, and per setting how many
    were played and won."""
    known = [s for s in sessions if s["max_loss"] is not None]
    spreads, chances, by_setting = {}, [], {}
    for s in known:
        setting = Settings(s["base_unit"], s["balance"], s["goal"], s["max_loss"])
        if setting not in spreads:
            spreads[setting] = live_spread(setting)
            target = live_rules(setting).target
            by_setting[setting] = {"base_unit": setting[0], "balance": setting[1], "goal": setting[2],
                                   "max_loss": setting[3], "sessions": 0, "won": 0,
                                   "chance": float(sum(c for b, c in spreads[setting].balances.items()
                                                       if b >= target))}
        by_setting[setting]["sessions"] += 1
        by_setting[setting]["won"] += s["won"]
        chances.append(by_setting[setting]["chance"])
    n, won = len(known), sum(s["won"] for s in known)
    pmf = poisson_binomial(chances)
    cumulative = np.cumsum(pmf)
    low = int(np.searchsorted(cumulative, 0.025 - 1e-12))
    high = int(np.searchsorted(cumulative, 0.975 - 1e-12))
    # Two-sided: the chance of a count no likelier than the one recorded.
    p_value = float(pmf[pmf <= pmf[won] * (1 + 1e-9)].sum()) if n else 1.0
    share_low, share_high = intervals.wilson_interval(won, n)
    return {
        "sessions": n, "won": won, "left_out": len(sessions) - n,
        "share": won / n if n else None, "interval": [share_low, share_high],
        "expected_won": float(sum(chances)), "exact_chance": float(np.mean(chances)) if n else None,
        "range_of_wins": [low, min(high, n)], "p_value": min(p_value, 1.0), "unlikely": n > 0 and p_value < UNLIKELY,
        "settings": list(by_setting.values()),
    }, spreads


def band(sessions, spreads, shares=(0.05, 0.5, 0.95)):
    """Per session of the record: the running net and, from the exact spreads, the expected
    running net and the points `shares` of its distribution."""
    known = [s for s in sessions if s["max_loss"] is not None]
    kernels = [kernel(spreads[(s["base_unit"], s["balance"], s["goal"], s["max_loss"])].balances,
                      round(s["balance"], 2)) for s in known]
    step = 0
    for k in kernels:
        step = math.gcd(step, k.step)
    rows, running, expected = [], money(0), 0.0
    chance, low = np.array([1.0]), 0
    for s, k in zip(known, kernels, strict=True):
        spread_out = k.step // step
        fine = np.zeros((len(k.chance) - 1) * spread_out + 1)
        fine[::spread_out] = k.chance
        chance, low = np.maximum(_Convolver(fine)(chance), 0.0), low + k.low * spread_out
        running += money(s["net"])
        expected += k.mean_cents / 100
        cumulative = np.cumsum(chance)
        points = [((low + int(np.searchsorted(cumulative, share * cumulative[-1] - 1e-15))) * step) / 100
                  for share in shares]
        rows.append({"session": s["session"], "judged": len(rows) + 1, "net": plain(running), "expected": expected,
                     **{f"p{round(100 * share)}": point for share, point in zip(shares, points, strict=True)}})
    return rows


def draw(rows, currency):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(8, 4.5), layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.subplots()
    x = [0] + [row["judged"] for row in rows]
    axes.fill_between(x, [0] + [row["p5"] for row in rows], [0] + [row["p95"] for row in rows], color="tab:blue",
                      alpha=0.2, label="exact 5 % to 95 % band")
    axes.plot(x, [0] + [row["expected"] for row in rows], color="tab:blue", linestyle="--", label="expected")
    axes.plot(x, [0] + [row["net"] for row in rows], color="black", marker="o", markersize=3, label="recorded")
    axes.axhline(0, color="grey", linewidth=0.5)
    from matplotlib.ticker import MaxNLocator

    axes.xaxis.set_major_locator(MaxNLocator(integer=True))  # whole sessions
    axes.set_xlabel("sessions judged")
    axes.set_ylabel(f"running net ({currency})")
    axes.set_title("The record's running net against its exact band")
    axes.legend(fontsize="small")
    return figure
