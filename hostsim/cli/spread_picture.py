"""The picture of a session's exact spread: how many spins it lasts and the balance it
ends with, drawn so that a player reads it at a glance, at any size of the settings.

All axes are linear.  The spins panel has a bar per whole spin, or per a few whole spins
where a session can last thousands, and beside it the share of sessions over by then, so
that a long tail shows however thin it is spread.  The final balances are drawn in two
panels, each on its own scale: the sessions that end short of the goal (below the starting
balance, or between it and the goal) with the loss floor, and those that reach the goal.
Each outcome is a stem with a dot, so that one of a fraction of a percent shows beside one
of seventy; where a side has too many outcomes for stems to be told apart, its chance is
summed over bins of a round amount, and the axis says how wide."""

import math
from decimal import Decimal

from ..exact import chain
from ..files import write_picture
from ..formatting import amount_number, chance_text, count_text, money_text

GOAL_COLOUR, LOSS_COLOUR, OTHER_COLOUR = "tab:green", "tab:red", "tab:grey"
GOAL, LOSS, BETWEEN = "goal", "loss", "between"  # where a session ends
# More outcomes than this on one side of the goal are summed in bins of BINS or so.
MOST_STEMS = 150
# More spins than this in the spins panel are summed in bins of BINS or so.
MOST_BARS = 120
BINS = 80
# From here on the final balances are drawn as their distance from the starting balance.
FAR = 10**12


def round_step(span, bins, smallest):
    """A round width (1, 2 or 5 times a power of ten, at least `smallest`) that cuts `span`
    into about `bins` bins or fewer."""
    rough = max(span / bins, smallest)
    power = 10 ** math.floor(math.log10(rough))
    return next(step * power for step in (1, 2, 5, 10) if step * power >= rough)


def _binned(values, chances, step):
    """(edges, chance per bin): bins of `step` from a multiple of it at or below the least value."""
    import numpy as np

    low = math.floor(min(values) / step) * step
    count = int(math.floor((max(values) - low) / step)) + 1
    edges = low + step * np.arange(count + 1)
    index = np.minimum(np.floor((np.asarray(values) - low) / step + 1e-9).astype(int), count - 1)
    totals = np.bincount(index, weights=chances, minlength=count)
    return edges, totals


def _spins_panel(axes, spread, summary):
    import numpy as np
    from matplotlib.ticker import MaxNLocator

    counted = len(spread.spins) - 1
    last = summary["spins_p99"]
    last = counted if last is None else min(counted, max(int(last * 1.15) + 1, last + 2))
    spins = np.arange(last + 1)
    chances = 100 * spread.spins[: last + 1]
    if last <= MOST_BARS:
        axes.bar(spins, chances, width=0.8, color="tab:blue", gid="spins")
        axes.set_ylabel("chance (%)")
        width = 1
    else:
        width = round_step(last, BINS, 1)
        edges, totals = _binned(spins, chances, width)
        axes.stairs(totals, edges - 0.5, fill=True, color="tab:blue", gid="spins")
        axes.set_ylabel(f"chance (%) per {count_text(width, 'spin')}")
    names = {"spins_median": "half of the sessions over within", "spins_p90": "90 % within",
             "spins_p99": "99 % within"}
    for name, style in (("spins_median", "-"), ("spins_p90", "--"), ("spins_p99", ":")):
        if summary[name] is not None:
            axes.axvline(summary[name], color="black", linestyle=style,
                         label=f"{names[name]} {count_text(summary[name], 'spin')}")
    over = axes.twinx()
    over.plot(spins, 100 * np.cumsum(spread.spins[: last + 1]), color="tab:orange", linewidth=1.2,
              label="sessions over by then (%)", gid="over by then")
    over.set_ylim(0, 100)
    over.set_ylabel("sessions over by then (%)", color="tab:orange")
    if spread.unfinished > 0 and summary["spins_p99"] is None:
        axes.plot([], [], " ", label=f"{chance_text(spread.unfinished)} of sessions last longer than "
                                     f"{count_text(counted, 'spin')} (not followed further)")
    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    axes.set_xlim(-0.5, max(last, 1) + 0.5)
    axes.set_xlabel("spins in the session" if width == 1 else f"spins in the session (bins of {width})")
    handles, labels = axes.get_legend_handles_labels()
    more, more_labels = over.get_legend_handles_labels()
    # Below the panel: no bar or curve of any spread is hidden behind it.
    axes.legend(handles + more, labels + more_labels, fontsize="small", loc="upper center",
                bbox_to_anchor=(0.5, -0.16), ncols=2, frameon=False)


def _outcomes_panel(axes, outcomes, groups, currency, lines, measured):
    """One side of the goal: stems, or bins where they are too many; `lines` the amounts
    drawn across it (value, colour, style, gid, label); `measured` what the axis counts."""
    values = [value for value, _, _ in outcomes]
    step = None
    if len(outcomes) > MOST_STEMS:
        step = round_step(values[-1] - values[0], BINS, 0.01)
    for label, colour, kind in groups:
        chosen = [(value, chance) for value, chance, ending in outcomes if ending == kind]
        if not chosen:
            continue
        xs, chances = zip(*chosen, strict=True)
        total = sum(chances) / 100
        legend = f"ended {label}: {chance_text(total)} in {count_text(len(xs), 'outcome')}"
        if step is None:
            axes.vlines(xs, 0, chances, color=colour, linewidth=2, gid=f"stems {label}")
            axes.plot(xs, chances, "o", color=colour, markersize=4, gid=f"outcomes {label}", label=legend)
        else:
            edges, totals = _binned(xs, chances, step)
            axes.stairs(totals, edges, fill=True, color=colour, gid=f"bins {label}", label=legend)
    for value, colour, style, gid, label in lines:
        axes.axvline(value, color=colour, linestyle=style, gid=gid, label=label)
    shown = values + [value for value, *_ in lines]
    low, high = min(shown), max(shown)
    margin = 0.04 * (high - low or max(abs(high) * 1e-3, 0.05))
    axes.set_xlim(low - margin, high + margin + (step or 0))
    axes.set_ylim(0, 1.15 * max(axes.dataLim.y1, 1e-12))
    axes.set_xlabel(f"{measured} ({currency})")
    axes.set_ylabel("chance (%)" if step is None else f"chance (%) per {amount_number(step)} {currency}")
    if max(abs(low), abs(high)) < FAR:  # whole amounts on the ticks, not an offset to add up
        axes.ticklabel_format(axis="x", useOffset=False, style="plain")
    axes.legend(fontsize="small", loc="upper center", bbox_to_anchor=(0.5, -0.16), frameon=False)


def spread_figure(settings, currency, spread):
    """The figure of `spread`, the exact spread of the settings (hostsim.exact.spread)."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    rules = chain.Rules(settings)
    base_unit, balance, goal, max_loss = settings
    summary = spread.summary()
    figure = Figure(figsize=(10, 8), layout="constrained")
    FigureCanvasAgg(figure)
    top, bottom = figure.subfigures(2, 1, height_ratios=[1, 1.1])
    spins_axes = top.subplots()
    _spins_panel(spins_axes, spread, summary)

    # A balance far past a float's cents is drawn as its distance from the start, taken in
    # exact amounts: its outcomes would otherwise fall on one point of the axis.
    origin = Decimal(rules.start) if abs(rules.start) >= FAR else Decimal(0)
    measured = "final balance" if not origin else "final balance less the starting balance"

    def placed(value):
        return float(Decimal(value) - origin)

    def ending(value):  # compared as the module compares them, in the amounts' own types
        return GOAL if value >= rules.target else LOSS if value < rules.start else BETWEEN

    start, target, floor = placed(rules.start), placed(rules.target), placed(rules.floor)
    outcomes = sorted((placed(value), 100 * chance, ending(value)) for value, chance in spread.balances.items())
    short = [outcome for outcome in outcomes if outcome[2] != GOAL]
    reached = [outcome for outcome in outcomes if outcome[2] == GOAL]
    short_groups = (("below the starting balance", LOSS_COLOUR, LOSS),
                    ("between the start and the goal", OTHER_COLOUR, BETWEEN))
    goal_groups = (("at or above the goal", GOAL_COLOUR, GOAL),)
    start_line = (start, "grey", ":", "start", f"starting balance {money_text(rules.start, currency)}")
    goal_line = (target, GOAL_COLOUR, "-.", "goal", f"goal {money_text(rules.target, currency)}")
    floor_line = (floor, LOSS_COLOUR, "-.", "floor", f"loss floor {money_text(rules.floor, currency)}")
    sides = [(short, short_groups, [start_line, floor_line]), (reached, goal_groups, [goal_line])]
    sides = [side for side in sides if side[0]]
    if len(sides) == 1:  # every session ends on one side: the lines of both in one panel
        sides = [(sides[0][0], short_groups + goal_groups, [start_line, floor_line, goal_line])]
    panels = bottom.subplots(1, len(sides), width_ratios=[3, 2][: len(sides)], squeeze=False)[0]
    for axes, (chosen, groups, lines) in zip(panels, sides, strict=True):
        _outcomes_panel(axes, chosen, groups, currency, lines, measured)
    spins_axes.set_title(f"Exact spread of a session\nbase unit {money_text(base_unit, currency)}, balance "
                         f"{money_text(balance, currency)}, goal {money_text(goal, currency)}, loss allowance "
                         f"{money_text(max_loss, currency)}")
    if len(sides) == 2:
        bottom.suptitle(f"final balance: short of the goal (left) and at the goal (right), each on its own scale; "
                        f"median {money_text(summary['balance_median'], currency)}", fontsize="medium")
    return figure


def draw_spread(settings, folder, currency, spread):
    """The spread as a PNG in `folder`; returns its path."""
    figure = spread_figure(settings, currency, spread)
    return write_picture(folder, "spread", figure)
