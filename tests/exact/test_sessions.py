"""Many sessions from one bankroll, exactly (hostsim.exact.sessions), against closed forms,
against its own identities, and against a Monte Carlo of the module's own sessions.

The Monte Carlo check plays players of N sessions each with `Brimlow_Simulator` on the
spin source seeded as the estimate seeds it, reads every session's final balance from
the plain-Python model replaying the very spins the module drew, and counts three events
(ahead after N, ruined within N, net at or below the exact median point).  Each count is
binomial, judged at 4.5 standard errors as in test_estimate_against_exact.py: each case
checks that its own false-alarm chance, by the binomial law, stays under 1e-5.
"""

import contextlib
import math

import Brimlow
import numpy as np
import Odalis
import pytest

from hostsim import rules
from hostsim.exact import bankroll_sessions, until_ruin
from hostsim.exact import sessions as es
from hostsim.exact import spread as exact_spread
from hostsim.session_settings import Settings
from tests import model
from tests.exact import sessions as model_sessions
from tests.exact.test_estimate_against_exact import BOUND, false_alarm, standard_errors


def kernel_of(nets, step=1):
    """A Kernel from {net in steps: chance}."""
    low, high = min(nets), max(nets)
    chance = np.zeros(high - low + 1)
    for net, p in nets.items():
        chance[net - low] = p
    return es.Kernel(step, low, chance)


def sample_kernel():
    return es.kernel(exact_spread.spread(Settings(1, 100, 10, 50)).balances, 100)


def test_value_at_risk_and_shortfall_of_a_hand_counted_spread():
    # Nets of -10, 0 and +5 cents... in amounts: -0.10 with 10 %, 0 with 50 %, +0.05 with 40 %.
    one = es.one_session(kernel_of({-2: 0.1, 0: 0.5, 1: 0.4}, step=5))
    assert one.value_at_risk(95) == pytest.approx((0.10, 0.10))
    # At 85 % the worst 15 % are the whole -0.10 and a third of the 0: shortfall 0.01 / 0.15.
    assert one.value_at_risk(85) == pytest.approx((0.0, 0.01 / 0.15))
    assert one.value_at_risk(50) == pytest.approx((0.0, 0.01 / 0.5))


# Both ways to the expected sessions until ruin: solved, and followed with Wald's identity
# (here to an error of 1e-9 sessions, which it reports and must keep).
WAYS = [("solved", until_ruin.UNTIL_RUIN_WITHIN), ("followed", 1e-9)]


def until(kernel_, bankroll, allowance, way):
    method, within = way
    found = until_ruin.sessions_until_ruin(kernel_, bankroll, allowance, method=method, within=within)
    assert found.method == method and found.within <= within
    return found.sessions


@pytest.mark.parametrize("way", WAYS)
def test_a_fair_coin_walk_meets_the_gamblers_ruin_in_closed_form(way):
    # +1 or -1 cent with chances p and q: from m cents above the allowance, ruin is reaching
    # one cent below it, after (m + 1) / (q - p) sessions on average.
    p = 0.45
    walk = kernel_of({-1: 1 - p, 1: p})
    for m in (0, 3, 40):
        assert until(walk, (50 + m) / 100, 0.5, way) == pytest.approx((m + 1) / (1 - 2 * p), rel=1e-9)
    # From one cent above the allowance one loss leaves the bankroll at it, still covering
    # it; only two losses in a row ruin it within two sessions.
    played = es.play(walk, 0.51, 0.5, 2)
    assert played.ruin_by == pytest.approx([0.0, (1 - p) ** 2])
    assert played.played == pytest.approx(2.0)


@pytest.mark.parametrize("bankroll, sessions", [(100, 7), (60, 30), (500, 200)])
def test_the_net_agrees_with_walds_identity_and_ruin_only_grows(bankroll, sessions):
    k = sample_kernel()
    played = es.play(k, bankroll, 50, sessions)
    # The net after N is the session's mean times the sessions expected to be played.
    assert played.net.mean() == pytest.approx(k.mean_cents / 100 * played.played, rel=1e-9, abs=1e-9)
    assert played.net.chance.sum() + played.dropped == pytest.approx(1.0, abs=1e-12)
    assert np.all(np.diff(played.ruin_by) >= -1e-15)
    # Expected sessions played of N is the sum of surviving chances: 1 + sum of (1 - ruin by k).
    assert played.played == pytest.approx(1 + sum(1 - r for r in played.ruin_by[:-1]), rel=1e-12)


@pytest.mark.long
@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("above", [10, 200])
def test_expected_sessions_until_ruin_is_the_long_run_of_the_sessions(above, way):
    # A walk that loses fast enough for a few thousand sessions to ruin it for certain; 200
    # steps above the allowance lie beyond the margin followed, where the figure is
    # carried on by the walk's mean.
    walk = kernel_of({-3: 0.6, 1: 0.2, 2: 0.2})
    long_run = es.play(walk, 0.5 + above / 100, 0.5, 4000)
    assert long_run.ruin_by[-1] > 1 - 1e-12
    assert until(walk, 0.5 + above / 100, 0.5, way) == pytest.approx(long_run.played, rel=1e-9)
    # And on the sample setting, where ruin takes its time: at least the sessions played of 3000.
    k = sample_kernel()
    assert until(k, 60, 50, way) >= es.play(k, 60, 50, 3000).played - 1e-9


@pytest.mark.parametrize("settings, bankroll, play_as", [((1, 100, 10, 50), 100, rules.SIMULATED),
                                                         ((0.5, 100, 20, 100), 300, rules.LIVE),
                                                         ((4, 1000, 250, 800), 1600, rules.LIVE)])
def test_the_followed_figure_lies_within_its_bound_of_the_solved_one(settings, bankroll, play_as):
    k = bankroll_sessions.session_kernel(bankroll_sessions.session_rules(Settings(*settings), play_as=play_as))
    solved = until_ruin.sessions_until_ruin(k, bankroll, settings[3], method="solved")
    followed = until_ruin.sessions_until_ruin(k, bankroll, settings[3], method="followed")
    assert 0 < followed.within <= until_ruin.UNTIL_RUIN_WITHIN
    assert abs(followed.sessions - solved.sessions) <= followed.within


def test_a_session_that_does_not_lose_on_average_leaves_ruin_uncertain():
    fair = kernel_of({-1: 0.5, 1: 0.5})
    found = until_ruin.sessions_until_ruin(fair, 0.6, 0.5)
    assert math.isinf(found.sessions) and found.method == "none"
    # A bankroll that does not cover the allowance plays none.
    assert until_ruin.sessions_until_ruin(fair, 0.4, 0.5).sessions == 0


@pytest.mark.parametrize("sessions, risk", [(7, 0.05), (50, 0.2)])
def test_the_target_bankroll_is_the_least_on_its_lattice_below_the_risk(sessions, risk):
    k = sample_kernel()
    bankroll, found = es.target_bankroll(k, 50, sessions, risk)
    assert found < risk
    assert es.play(k, bankroll, 50, sessions).ruin_by[-1] == pytest.approx(found, abs=1e-12)
    below = es.play(k, round(bankroll - k.step / 100, 2), 50, sessions).ruin_by[-1]
    assert below >= risk


def replayed_balance(settings, spins):
    """The final balance of the simulated session that the module played on `spins`, stepped
    through the model's own rules."""
    base_unit, initial_balance, goal, max_loss = settings
    initial_balance = balance = round(initial_balance, 2)
    stake, step = model.first_stake(rules.SIMULATED, base_unit), 0
    for number in spins:
        balance = round(balance - stake, 2)
        step, balance, stake = model.settle(number in rules.bet(step).wins, step, balance, stake, base_unit)
    assert not model.goes_on(balance, initial_balance, round(goal, 2), round(max_loss, 2), stake)
    return balance


@contextlib.contextmanager
def drawn_spins(seed):
    """The spin source seeded as the estimate seeds it, keeping the numbers it draws in the
    list yielded; restored after."""
    drawn = []
    Odalis.seed(seed)
    numbers = Odalis.spin_wheel

    def spin():
        number = numbers()
        drawn.append(number)
        return number

    Odalis.spin_wheel = spin
    try:
        yield drawn
    finally:
        Odalis.spin_wheel = numbers
        Odalis.seed()


def module_sessions_until_ruin(settings, bankroll, players, seed):
    """Per player, the sessions played until ruin and the net then, on the module's own
    sessions."""
    base_unit, balance, goal, max_loss = settings
    played, nets = [], []
    with drawn_spins(seed) as drawn:
        for _ in range(players):
            net, count = 0.0, 0
            while bankroll + net >= max_loss:
                drawn.clear()
                Brimlow.Brimlow_Simulator(*settings)
                net = round(net + float(replayed_balance(settings, drawn)) - round(balance, 2), 2)
                count += 1
            played.append(count)
            nets.append(net)
    return np.array(played), np.array(nets)


UNTIL_RUIN_PLAYERS = [  # seed, settings, bankroll, players: the figures 24.669 and 2.3382
    (21, (4, 1000, 250, 800), 1600, 700),
    (22, (1, 100, 1000, 100), 100, 2500),
]


@pytest.mark.parametrize("seed, settings, bankroll, players", UNTIL_RUIN_PLAYERS)
def test_the_expected_sessions_until_ruin_agree_with_the_module_s_players(seed, settings, bankroll, players):
    # Each player plays the module's simulated sessions until the bankroll no longer covers
    # the allowance.  The sessions played are a wide count (a lucky player goes on long);
    # Wald's identity gives the same expectation from the net at ruin, a narrow one: the
    # expected net at ruin is a session's mean net times the expected sessions played.
    document, _ = bankroll_sessions.setting_sessions(Settings(*settings), bankroll, 1, play_as=rules.SIMULATED)
    expected = document["sessions"]["expected_sessions_until_ruin"]
    assert document["sessions"]["until_ruin_within"] <= until_ruin.UNTIL_RUIN_WITHIN
    played, nets = module_sessions_until_ruin(settings, bankroll, players, seed)
    assert np.all(bankroll + nets < settings[3])
    assert abs(played.mean() - expected) <= BOUND * played.std() / math.sqrt(players)
    walds = nets / document["one_session"]["profit"]
    assert abs(walds.mean() - expected) <= BOUND * walds.std() / math.sqrt(players) + 0.01


def module_players(settings, bankroll, sessions, players, seed):
    """Nets after `sessions` sessions of `players` players, and whether each was ruined,
    on the module's own sessions."""
    base_unit, balance, goal, max_loss = settings
    nets, ruined = [], []
    with drawn_spins(seed) as drawn:
        for _ in range(players):
            net = 0.0
            for _ in range(sessions):
                if bankroll + net < max_loss:
                    break
                drawn.clear()
                outcome = Brimlow.Brimlow_Simulator(*settings)
                replayed, final = model_sessions.play(model.simulate, model_sessions.PausingWheel(list(drawn)),
                                                      settings)
                assert replayed == outcome
                net = round(net + float(final) - round(balance, 2), 2)
            nets.append(net)
            ruined.append(bankroll + net < max_loss)
    return np.array(nets), np.array(ruined)


PLAYERS = 3000
MONTE_CARLO = [  # seed, settings, bankroll, sessions
    (11, (1, 100, 10, 50), 120, 5),
    (12, (0.5, 100, 20, 40), 60, 8),
]


@pytest.mark.long
@pytest.mark.parametrize("seed, settings, bankroll, sessions", MONTE_CARLO)
def test_the_exact_sessions_agree_with_the_module_s_sessions(seed, settings, bankroll, sessions):
    players = PLAYERS
    document, played = bankroll_sessions.setting_sessions(Settings(*settings), bankroll, sessions,
                                                          play_as=rules.SIMULATED)
    net = played.net
    many = document["sessions"]
    median = many["net_median"]
    at_or_below_median = float(net.chance[net.values() <= median + 1e-9].sum())
    nets, ruined = module_players(settings, bankroll, sessions, players, seed)
    for count, chance in ((np.sum(nets > 0), many["ahead_chance"]), (np.sum(ruined), many["ruin"]),
                          (np.sum(nets <= median + 1e-9), at_or_below_median)):
        assert 0 < chance < 1
        assert false_alarm(chance, players) <= 1e-5
        assert standard_errors(int(count), players, chance) <= BOUND
    assert math.isclose(nets.mean(), many["expected_net"], abs_tol=BOUND * nets.std() / math.sqrt(players))


def test_sessions_that_would_take_too_long_are_refused_before_the_work():
    with pytest.raises(ValueError, match=r"these settings take about [\d.]+ s \(more than 0.01 s\) to follow "
                                         r"exactly, most of it for 1,000 sessions, one session's net over 6\d "
                                         r"amounts 1.00 apart; fewer sessions"):
        bankroll_sessions.setting_sessions(Settings(1, 100, 10, 50), 100, 1000, seconds_limit=0.01)


def test_the_live_rules_are_the_model_with_its_first_stake_of_five_units():
    from hostsim.cli import history
    from hostsim.exact import chain

    live = model_sessions.variant(*model_sessions.WRONG_RULES["first stake five units, as the live session"])
    for settings in ((1, 100, 10, 50), (0.5, 100.25, 10.5, 50.75)):
        chance, _, profit = model_sessions.counted_out(live, settings)
        solved = chain.solve_general(history.live_rules(Settings(*settings)))
        assert (solved.chance, solved.profit) == pytest.approx((chance, profit), rel=1e-9)
        balances = history.live_spread(settings).balances
        target = history.live_rules(Settings(*settings)).target
        assert sum(c for b, c in balances.items() if b >= target) == pytest.approx(chance, rel=1e-9)
