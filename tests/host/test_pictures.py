"""The pictures a player reads, checked from the figures' own data: the exact spread with
every outcome visible, its goal and floor, whole spins and the currency."""

import pytest

from hostsim.cli.spread_picture import spread_figure
from hostsim.exact import spread as exact_spread


@pytest.mark.parametrize("settings", [(1, 100, 10, 50), (0.5, 100.25, 10.5, 50.75), (0.1, 200, 5, 200)])
def test_the_spread_shows_every_final_balance_on_linear_axes_with_goal_floor_and_currency(settings):
    unit, balance, goal, allowance = settings
    spread = exact_spread.spread(*settings)
    figure = spread_figure(*settings, "EUR", spread=spread)
    spins_axes, balance_axes = figure.axes[:2]

    stems = {}
    for collection in balance_axes.collections:
        for (x, low), (_, high) in collection.get_segments():
            assert low == 0
            stems[x] = high
    expected = {float(value): 100 * chance for value, chance in spread.balances.items()}
    assert stems == pytest.approx(expected)
    # every outcome has its dot, drawn inside the axes at the height of its chance
    dots = {x: y for line in balance_axes.get_lines() if line.get_gid() and line.get_gid().startswith("outcomes")
            for x, y in zip(line.get_xdata(), line.get_ydata(), strict=True)}
    assert dots == pytest.approx(expected)
    low, high = balance_axes.get_xlim()
    bottom, top = balance_axes.get_ylim()
    assert all(low < x < high and bottom <= y < top for x, y in dots.items())
    assert balance_axes.get_yscale() == balance_axes.get_xscale() == "linear" and bottom == 0

    lines = {line.get_gid(): line.get_xdata()[0] for line in balance_axes.get_lines() if line.get_gid() in
             ("goal", "floor")}
    assert lines == pytest.approx({"goal": round(balance, 2) + round(goal, 2),
                                   "floor": round(balance, 2) - round(allowance, 2)})
    assert low < lines["floor"] and lines["goal"] < high
    assert "EUR" in balance_axes.get_xlabel()
    figure.canvas.draw()
    ticks = [tick for tick in spins_axes.get_xticks() if spins_axes.get_xlim()[0] <= tick <= spins_axes.get_xlim()[1]]
    assert ticks and all(float(tick).is_integer() for tick in ticks)
