"""The pictures a player reads, checked from the figures' own data: the exact spread with
every outcome drawn, each side of the goal on a scale it can be read on, its goal and
floor, whole spins and the currency, at small settings and at large ones."""

import numpy as np
import pytest

from hostsim.cli import spread_picture
from hostsim.cli.spread_picture import spread_figure
from hostsim.exact import spread as exact_spread
from hostsim.session_settings import Settings

SETTINGS = [(1, 100, 10, 50), (0.5, 100.25, 10.5, 50.75), (0.1, 200, 5, 200),
            # thousands of losing outcomes and of spin counts: drawn in bins
            (1, 10000, 500, 5000), (0.105, 100, 10, 50)]


def drawn_outcomes(axes):
    """{x: chance} of the stems, and [(left, right, chance)] of the bins, of a balance panel."""
    stems, bins = {}, []
    for collection in axes.collections:
        for (x, low), (_, high) in collection.get_segments():
            assert low == 0
            stems[x] = high
    for patch in axes.patches:
        if (patch.get_gid() or "").startswith("bins"):
            data = patch.get_data()
            chances, edges = data.values, data.edges
            bins += [(left, right, chance) for left, right, chance in zip(edges[:-1], edges[1:], chances, strict=True)]
    return stems, bins


@pytest.mark.parametrize("settings", SETTINGS)
def test_the_spread_shows_every_final_balance_readably_with_goal_floor_and_currency(settings):
    unit, balance, goal, allowance = settings
    spread = exact_spread.spread(Settings(*settings), seconds=1.0)
    figure = spread_figure(Settings(*settings), "EUR", spread=spread)
    spins_axes, balance_panels = figure.axes[0], [axes for axes in figure.axes[1:] if "final balance" in
                                                  axes.get_xlabel()]
    target = round(balance, 2) + round(goal, 2)
    expected = {float(value): 100 * chance for value, chance in spread.balances.items()}
    stems, bins = {}, []
    for axes in balance_panels:
        found_stems, found_bins = drawn_outcomes(axes)
        stems.update(found_stems)
        bins += found_bins
        # each side on its own scale: its tallest stem or bin fills most of the panel
        tallest = max([*found_stems.values(), *(chance for *_, chance in found_bins)])
        bottom, top = axes.get_ylim()
        assert bottom == 0 and tallest > 0.6 * top
        assert axes.get_yscale() == axes.get_xscale() == "linear" and "EUR" in axes.get_xlabel()
        if found_bins:
            assert "per" in axes.get_ylabel() and "EUR" in axes.get_ylabel()
    # every outcome drawn once: as its own stem, or inside the one bin that holds it
    stemmed = {x: chance for x, chance in expected.items() if x in stems}
    assert stemmed == pytest.approx({x: stems[x] for x in stemmed})
    binned = {x: chance for x, chance in expected.items() if x not in stems}
    for left, right, chance in bins:
        inside = [c for x, c in binned.items() if left - 1e-9 <= x < right - 1e-9]
        assert sum(inside) == pytest.approx(chance, abs=1e-9)
    assert sum(chance for *_, chance in bins) == pytest.approx(sum(binned.values()), abs=1e-9)
    # the losing side and the goal side apart when both happen
    reached = [x for x in expected if x >= target]
    assert len(balance_panels) == (2 if reached and len(reached) < len(expected) else 1)

    lines = {line.get_gid(): line.get_xdata()[0] for axes in balance_panels for line in axes.get_lines()
             if line.get_gid() in ("goal", "floor")}
    assert lines == pytest.approx({"goal": target, "floor": round(balance, 2) - round(allowance, 2)})

    # the spins: whole-spin ticks, a bar per spin or a few bins, never thousands of bars
    figure.canvas.draw()
    low, high = spins_axes.get_xlim()
    ticks = [tick for tick in spins_axes.get_xticks() if low <= tick <= high]
    assert ticks and all(float(tick).is_integer() for tick in ticks)
    assert len(spins_axes.patches) <= spread_picture.MOST_BARS + 1
    summary = spread.summary()
    shown = [summary[key] for key in ("spins_median", "spins_p90", "spins_p99") if summary[key] is not None]
    assert all(low < spins <= high for spins in shown)
    # beside them the share of sessions over by then, up to what the axis shows
    over = next(line for axes in figure.axes for line in axes.get_lines() if line.get_gid() == "over by then")
    last = int(over.get_xdata()[-1])
    assert over.get_ydata()[-1] == pytest.approx(100 * np.sum(spread.spins[: last + 1]))


@pytest.mark.parametrize("span, bins, smallest, step", [(1600, 80, 0.01, 20), (25, 80, 0.01, 0.5), (3071, 80, 1, 50),
                                                        (0.3, 80, 0.01, 0.01)])
def test_bins_are_a_round_amount_that_cuts_the_span_into_at_most_so_many(span, bins, smallest, step):
    assert spread_picture.round_step(span, bins, smallest) == pytest.approx(step)
