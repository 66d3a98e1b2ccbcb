"""The exact figures in words, as the commands print them: one setting's report
(`hostsim.exact.plan.setting_report`), its value at risk, and the document of many sessions
from one bankroll (`hostsim.exact.bankroll_sessions.setting_sessions`)."""

from ..exact.plan import FLAT_SHORT, FLAT_WORDS
from ..formatting import chance_text, count_text, money_text, number_text


def report_lines(report, currency):
    """The lines `estimate` prints for a setting report, money in `currency`."""
    if "skipped" in report:
        return [f"Exact figures: skipped, {report['skipped']}"]
    figures, flat = report["exact"], report["flat"]
    sd = figures["spins_sd"]
    lines = [
        f"Exact success chance: {chance_text(figures['chance'])}   "
        f"({FLAT_WORDS} instead: {chance_text(flat['chance'])})",
        f"Expected spins per session: {number_text(figures['spins'])}"
        + (f" (standard deviation {number_text(sd)})" if sd is not None else "")
        + f"   ({FLAT_SHORT}: {number_text(flat['spins'])})",
        f"Expected profit per session: {money_text(figures['profit'], currency)} "
        f"(expected total staked {money_text(figures['staked'], currency)})"
        f"   ({FLAT_SHORT}: {money_text(flat['profit'], currency)})",
        f"Chance of ending with too little left for a new progression's first stake: {chance_text(figures['ruin'])}",
        f"How sessions end: goal reached {chance_text(figures['ends_goal_reached_chance'])}, next stake beyond the "
        f"allowance {chance_text(figures['ends_stake_beyond_allowance_chance'])} (of which too little left even for "
        f"the first stake of a new progression, {chance_text(figures['ends_no_fresh_ladder_chance'])})",
    ]
    if "risk" in report:
        lines[3:3] = risk_lines(report["risk"], currency, "one session", "sessions")
    spread = report.get("spread")
    if spread:
        points = {"spins_median": "half of the sessions are over within", "spins_p90": "90 % within",
                  "spins_p99": "99 % within"}
        found = [f"{words} {count_text(spread[key], 'spin')}" for key, words in points.items()
                 if spread[key] is not None]
        beyond = [name for key, name in zip(points, ("median", "90 %", "99 %"), strict=True) if spread[key] is None]
        if beyond:
            unfinished = spread.get("unfinished") or 0
            points_beyond = ", ".join(beyond[:-1]) + (" and " if len(beyond) > 1 else "") + beyond[-1]
            found.append(f"{chance_text(unfinished)} of sessions last longer than the "
                         f"{count_text(spread['spins_counted'], 'spin')} followed (the {points_beyond} "
                         f"{'points are' if len(beyond) > 1 else 'point is'} further out)")
        lines.append(f"Spins per session: {', '.join(found)}")
        lines.append(f"Final balance: 1 % end at or below {money_text(spread['balance_p1'], currency)}, "
                     f"10 % at or below {money_text(spread['balance_p10'], currency)}, "
                     f"median {money_text(spread['balance_median'], currency)}, "
                     f"90 % at or below {money_text(spread['balance_p90'], currency)}")
    elif "spread_skipped" in report:
        lines.append(f"Spread: skipped ({report['spread_skipped']})")
    lines.append(f"  solved exactly over {count_text(figures['states'], 'balance')} at which the progression starts "
                 "afresh")
    return lines


def risk_lines(risk, currency, what, outcomes):
    """The value at risk at each level, and the average loss of the worst share of
    `outcomes` (sessions, runs of N sessions) beyond it."""
    return [f"Value at risk of {what} at {level} %: {money_text(figures['value_at_risk'], currency)} "
            f"(average loss of the worst {100 - int(level)} % of {outcomes}: "
            f"{money_text(figures['expected_shortfall'], currency)})"
            for level, figures in risk.items()]


def sessions_lines(document, currency):
    one, many = document["one_session"], document["sessions"]
    n = many["count"]
    roi = one["return_on_staked"]
    lines = [
        f"One session: success chance {chance_text(one['chance'])}, expected profit "
        f"{money_text(one['profit'], currency)}, expected total staked {money_text(one['staked'], currency)}"
        + (f", return on the amount staked {chance_text(roi)}" if roi is not None else ""),
        *risk_lines(one["risk"], currency, "one session", "sessions"),
        f"After {count_text(n, 'session')} from a bankroll of {money_text(many['bankroll'], currency)}:",
        f"  chance of being ahead: {chance_text(many['ahead_chance'])}",
        f"  net: expected {money_text(many['expected_net'], currency)}, 5 % end at or below "
        f"{money_text(many['net_p5'], currency)}, median {money_text(many['net_median'], currency)}, "
        f"95 % at or below {money_text(many['net_p95'], currency)}",
        *("  " + line for line in risk_lines(many["risk"], currency, count_text(n, "session"),
                                             f"runs of {count_text(n, 'session')}")),
        f"  chance of ruin (the bankroll no longer covering the loss allowance) within {count_text(n, 'session')}: "
        f"{chance_text(many['ruin'])}",
        f"  expected sessions played of the {number_text(n)}: {number_text(many['expected_sessions_played'])}, "
        "expected total staked "
        f"{money_text(many['expected_staked'], currency)}",
        "  " + until_ruin_line(many),
    ]
    target = document.get("target")
    if target:
        lines.append(f"Smallest bankroll with a risk of ruin below {100 * target['chance']:g} % over "
                     f"{count_text(n, 'session')}: "
                     f"{money_text(target['bankroll'], currency)} (risk {chance_text(target['ruin'])})")
    return lines


def until_ruin_line(many):
    """The expected sessions until ruin, saying what the figure counts."""
    until = many["expected_sessions_until_ruin"]
    if until is None:
        return ("expected sessions until ruin: none, a session does not lose on average, so ruin is not certain "
                "and the bankroll may play on for ever")
    within = many.get("until_ruin_within") or 0.0
    bound = f" (within {within:.3f})" if within else ""
    return (f"expected sessions until ruin, playing on past the {number_text(many['count'])} as long as the bankroll "
            f"covers the allowance (ruin then comes for certain, a session losing on average): "
            f"{number_text(until)}{bound}")
