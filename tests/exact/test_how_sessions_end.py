"""How sessions end, exactly: the goal reached or the next stake beyond the allowance (the
no fresh ladder left within it a part of that), against the plain-Python model's own sessions; and the
sparse solver in whole cents against the walk balance by balance."""

import math

import pytest

from hostsim.exact import plan as exact_plan
from hostsim.exact import solver
from hostsim.exact import spread as exact_spread
from hostsim.session_settings import Settings
from tests import model
from tests.exact import sessions


@pytest.mark.parametrize("settings", [(2, 100, 30, 60), (0.1, 100, 5, 200), (4.999, 200, 20, 80),
                                      (0.45, 26.61, 3.35, 13.05), (1, 100, 0, 50), (1, 100, 10, 0.5)])
def test_the_ways_a_session_ends_sum_to_one_and_are_the_final_balances_shares(settings):
    figures = solver.solve(Settings(*settings))
    assert figures.chance + figures.beyond == pytest.approx(1, abs=1e-12)
    assert 0 <= figures.ruin <= figures.beyond + 1e-15
    spread = exact_spread.spread(Settings(*settings), seconds=math.inf)
    target = round(settings[1], 2) + round(settings[2], 2)
    below = sum(chance for balance, chance in spread.balances.items() if not balance >= target)
    assert below == pytest.approx(figures.beyond, abs=1e-12)
    shown = exact_plan.figures_dict(figures)
    assert (shown["ends_goal_reached_chance"], shown["ends_stake_beyond_allowance_chance"],
            shown["ends_no_fresh_ladder_chance"]) == (
        figures.chance, figures.beyond, figures.ruin)


def test_sampled_sessions_of_the_model_end_as_the_figures_say():
    # 4000 sessions; each count is judged at 5 binomial standard deviations (two tails of
    # the normal law: 5.7e-7 each).
    settings, n = (2, 100, 30, 60), 4000
    figures = solver.solve(Settings(*settings))
    wheel = sessions.RandomWheel(11)
    spent_below = round(settings[1], 2) - round(settings[3], 2) + round(5 * settings[0], 2)
    goal = spent = 0
    for _ in range(n):
        outcome, balance = sessions.play(model.simulate, wheel, settings)
        goal += outcome == "yes"
        spent += outcome != "yes" and balance < spent_below
    for count, chance in ((goal, figures.chance), (n - goal, figures.beyond), (spent, figures.ruin)):
        assert abs(count - n * chance) <= 5 * math.sqrt(n * chance * (1 - chance))


# Stakes that move by odd cents: wide bands, with and without seven-loss falls among the
# balances reached; and forced on whole-cent ones: several lattices, a first-step win that
# leaves the balance where it was.
SPARSE = [(1, 100, 10, 400), (0.002, 10, 0.5, 5),
          (4.999, 2000, 200, 800), (2.675, 99.99, 13.37, 80.01), (0.505, 1000, 100, 1000), (1.105, 300, 30, 300),
          (0.3125, 1000, 20, 700), (0.013, 30, 2, 25), (0.011, 20, 1, 15), (5.005, 1000, 100, 1000),
          (0.705, 600, 50, 560)]


@pytest.mark.parametrize("settings", SPARSE)
def test_the_sparse_solver_gives_the_walk_s_figures(settings):
    settings = Settings(*settings)
    sparse, general = solver.solve(settings, method="sparse"), solver.solve(settings, method="general")
    assert sparse.method == "sparse"
    for name in ("chance", "spins", "profit", "staked", "spins_sd", "profit_sd", "ruin", "beyond"):
        assert getattr(sparse, name) == pytest.approx(getattr(general, name), rel=1e-11, abs=1e-12), name
