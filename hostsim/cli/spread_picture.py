"""The picture of a session's exact spread: how many spins it lasts and the balance it
ends with, drawn so that a player reads it at a glance.

Both panels have linear axes.  Every final balance the session can end with is a stem
with a dot on top, so that an outcome of a fraction of a percent shows beside one of
seventy; the goal and the loss floor are drawn as lines, and the outcomes at or above the
goal, below the starting balance and between are coloured apart, with their totals in
the legend.  The spins panel has whole-spin ticks."""

from ..files import write_picture
from ..formatting import chance_text, money_text

GOAL_COLOUR, LOSS_COLOUR, OTHER_COLOUR = "tab:green", "tab:red", "tab:grey"


def spread_figure(base_unit, balance, goal, max_loss, currency, spread=None):
    """The figure of the spread (exact_spread.spread of the settings unless given)."""
    import numpy as np
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from matplotlib.ticker import MaxNLocator

    from ..exact import chain
    from ..exact import spread as exact_spread

    if spread is None:
        spread = exact_spread.spread(base_unit, balance, goal, max_loss)
    rules = chain.Rules(base_unit, balance, goal, max_loss)
    summary = spread.summary()
    figure = Figure(figsize=(9, 7.5), layout="constrained")
    FigureCanvasAgg(figure)
    spins_axes, balance_axes = figure.subplots(2, 1)

    last = max(summary["spins_p99"] or len(spread.spins), 1) * 1.3
    spins = np.arange(len(spread.spins))
    shown = spins <= last
    spins_axes.bar(spins[shown], 100 * spread.spins[shown], width=0.8, color="tab:blue")
    names = {"spins_median": "median", "spins_p90": "90 % within", "spins_p99": "99 % within"}
    for name, style in (("spins_median", "-"), ("spins_p90", "--"), ("spins_p99", ":")):
        if summary[name] is not None:
            spins_axes.axvline(summary[name], color="black", linestyle=style,
                               label=f"{names[name]} {summary[name]} spins")
    spins_axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    spins_axes.set_xlim(-0.5, max(last, 1) + 0.5)
    spins_axes.set_xlabel("spins in the session")
    spins_axes.set_ylabel("chance (%)")
    spins_axes.legend(fontsize="small")

    start, target, floor = float(rules.start), float(rules.target), float(rules.floor)
    groups = (("at or above the goal", GOAL_COLOUR, lambda value: value >= target),
              ("below the starting balance", LOSS_COLOUR, lambda value: value < start),
              ("between", OTHER_COLOUR, lambda value: start <= value < target))
    outcomes = sorted((float(value), 100 * chance) for value, chance in spread.balances.items())
    for label, colour, belongs in groups:
        chosen = [(value, chance) for value, chance in outcomes if belongs(value)]
        if not chosen:
            continue
        values, chances = zip(*chosen, strict=True)
        total = sum(chances) / 100
        balance_axes.vlines(values, 0, chances, color=colour, linewidth=2, gid=f"stems {label}")
        balance_axes.plot(values, chances, "o", color=colour, markersize=4, gid=f"outcomes {label}",
                          label=f"ended {label}: {chance_text(total)} in {len(values)} outcomes")
    balance_axes.axvline(start, color="grey", linestyle=":", label=f"starting balance {money_text(start, currency)}")
    balance_axes.axvline(target, color=GOAL_COLOUR, linestyle="-.", gid="goal",
                         label=f"goal {money_text(target, currency)}")
    balance_axes.axvline(floor, color=LOSS_COLOUR, linestyle="-.", gid="floor",
                         label=f"loss floor {money_text(floor, currency)}")
    low = min(floor, outcomes[0][0])
    high = max(target, outcomes[-1][0])
    margin = 0.04 * (high - low or 1)
    balance_axes.set_xlim(low - margin, high + margin)
    balance_axes.set_ylim(0, 1.12 * max(chance for _, chance in outcomes))
    balance_axes.set_xlabel(f"final balance ({currency})")
    balance_axes.set_ylabel("chance (%)")
    balance_axes.legend(fontsize="small", loc="upper left")
    spins_axes.set_title(f"Exact spread of a session\nbase unit {money_text(base_unit, currency)}, balance "
                         f"{money_text(balance, currency)}, goal {money_text(goal, currency)}, loss allowance "
                         f"{money_text(max_loss, currency)}")
    return figure


def draw_spread(base_unit, balance, goal, max_loss, folder, currency):
    """The spread as a PNG in `folder`; returns its path."""
    figure = spread_figure(base_unit, balance, goal, max_loss, currency)
    return write_picture(folder, "spread", figure)
