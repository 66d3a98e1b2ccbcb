"""The picture of many sessions from one bankroll: the net after them, and ruin session by
session."""

import numpy as np

from ..formatting import chance_text, count_text, money_text


def sessions_figure(document, played, currency):
    """Net after the sessions (the ruined bankrolls' frozen nets apart) and ruin by session,
    as a matplotlib Figure."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    many = document["sessions"]
    net, ruined = played.net, played.ruined
    figure = Figure(figsize=(8, 7), layout="constrained")
    FigureCanvasAgg(figure)
    net_axes, ruin_axes = figure.subplots(2, 1)
    values, chance = net.values(), net.chance.copy()
    frozen = np.zeros_like(chance)
    if len(ruined.chance):
        at = ruined.low - net.low
        frozen[at:at + len(ruined.chance)] = ruined.chance
    playing = np.maximum(chance - frozen, 0.0)
    # The outcomes between the 0.1 % and the 99.9 % points: the far tails carry no weight to see.
    low, high = net.point(0.001), net.point(0.999)
    pad = max((high - low) * 0.05, net.step / 100)
    shown = (values >= low - pad) & (values <= high + pad)
    net_axes.vlines(values[shown], 0, 100 * playing[shown], color="tab:blue", linewidth=0.8,
                    label=f"still playing: {chance_text(1 - many['ruined_chance'])}")
    if many["ruined_chance"] > 0:
        net_axes.vlines(values[shown], 0, 100 * frozen[shown], color="tab:red", linewidth=0.8,
                        label=f"ruined, the net frozen where it fell: {chance_text(many['ruined_chance'])}")
    for key, style, label in (("net_p5", ":", "5 %"), ("net_median", "-", "median"), ("net_p95", "--", "95 %")):
        net_axes.axvline(many[key], color="black", linestyle=style, label=f"{label}: {money_text(many[key], currency)}")
    net_axes.set_xlabel(f"net after {count_text(many['count'], 'session')} ({currency})")
    net_axes.set_ylabel("chance (%)")
    net_axes.legend(fontsize="small")
    ruin = [0.0] + many["ruin_by_session"]
    ruin_axes.plot(range(len(ruin)), [100 * r for r in ruin], color="tab:red", drawstyle="steps-post")
    # Room above the line, so that a ruin near 100 % does not run along the frame.
    top = min(100, max(1, 100 * ruin[-1]))
    ruin_axes.set_ylim(0, top * 1.08)
    ruin_axes.set_xlabel("sessions played")
    ruin_axes.set_ylabel("chance of ruin by then (%)")
    net_axes.set_title(f"{count_text(many['count'], 'session')} from a bankroll of "
                       f"{money_text(many['bankroll'], currency)}")
    return figure
