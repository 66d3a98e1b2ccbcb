"""A failing host and interrupts: every host operation of a scripted live session made to
raise at each of its calls in turn, and a spin source that fails part-way through an
estimate or a base-unit search.  Each time the very exception object must reach the
caller, with our operation's traceback entry, no host call may follow the failing one,
and nothing may leak."""

import functools
import gc
import itertools
import operator
import random
import signal
import sys
import types

import Brimlow
import pytest

from tests.hardening.hostile import fresh
from tests.host_double import RecordingHost


class HostFailure(Exception):
    pass


ARGUMENTS = [fresh("casino-x"), fresh("table-1"), fresh("EUR"), fresh(0.5), fresh(100.0), fresh(4.0), fresh(60.0),
             7, fresh("me@example.org"), fresh("v2"), True]
# A session that waits for the light, stakes both ways on the double streets and on both
# colours, reads the history after zeros, and ends with its closing steps.
ANSWERS = {
    "max_bets": [[0] * 6 + [fresh(1000.0)]] * 2,
    "is_light": [True, True, False],
    "can_I_bet": [True, False, True, True, True] * 8,
    "bet_time_closed": [True] * 40,
    "optimize_bet_placement": ["Old way", ([fresh(1.5), 0, 1], [1, 2, 0]), ([fresh(1.5), 0, 1], [1, 2, 0])] * 4,
    "find_best_combination": [{fresh(0.5): 2, fresh(1.0): 1}] * 30,
    "result_check": [0, 0, 17, 9, 0, 0, 0, 4, 2, 20, 0, 3, 22, 18, 0, 0, 5, 30, 12, 13, 25, 7, 19, 14],
    "format_time": [fresh("12 s")],
}


def watched_answers():
    return [value for answers in ANSWERS.values() for value in answers if not isinstance(value, (bool, int))]


def play(fail=None):
    host = RecordingHost(ANSWERS, fail)
    try:
        with host.bound(Brimlow):
            Brimlow.Brimlow_Strategy(*ARGUMENTS)
        return host, None
    except BaseException as error:  # the caller judges what came out
        return host, error


@pytest.mark.parametrize("failure", [HostFailure, KeyboardInterrupt, SystemExit], ids=lambda kind: kind.__name__)
def test_each_host_call_failing_in_turn(failure, figures):
    whole, error = play()
    assert error is None, error
    trace = whole.shown()
    assert trace[-1][0] == "run"
    counted = {}
    # The hosts of earlier cases hold on to what they were handed until they are collected.
    gc.collect()
    before = [sys.getrefcount(value) for value in ARGUMENTS + watched_answers()]
    for position, (name, *_) in enumerate(trace):
        counted[name] = counted.get(name, 0) + 1
        planted = failure(f"{name} #{counted[name]}")
        host, error = play({name: (counted[name], planted)})
        assert error is planted, (name, counted[name], error)
        entries = [entry.tb_frame.f_code.co_name for entry in _walk(error.__traceback__)]
        assert "Brimlow.Brimlow_Strategy" in entries
        # Nothing after the failing call; everything before it as in the whole session.
        assert host.shown() == trace[: position + 1]
        error.__traceback__ = None
        del error, planted, host
    gc.collect()
    after = [sys.getrefcount(value) for value in ARGUMENTS + watched_answers()]
    assert before == after
    operations = sorted(counted)
    figures.add(f"failing host: Brimlow_Strategy: each of {len(trace)} host calls ({len(operations)} operations) "
                f"raised {failure.__name__} in turn; the very exception reached the caller with the "
                f"Brimlow.Brimlow_Strategy entry, no call followed, refcount deltas "
                f"{sum(after) - sum(before):+d}")


def _walk(traceback):
    while traceback is not None:
        yield traceback
        traceback = traceback.tb_next


class FailingWheel:
    """Spins cycle through `numbers`; the `fail_at`-th spin raises the planted exception."""

    def __init__(self, fail_at, planted, numbers=(20, 0, 3, 30, 0, 12, 17, 1, 36)):
        self.numbers = itertools.cycle(numbers)
        self.fail_at, self.planted = fail_at, planted
        self.drawn = 0

    def spin_wheel(self):
        self.drawn += 1
        if self.drawn == self.fail_at:
            raise self.planted
        return next(self.numbers)


SPIN_FAILURES = [
    ("Brimlow_Percentage", (1, 100, 10, 50, "", True), fail_at)
    for fail_at in (1, 2, 97, 40_000, 89_990)
] + [
    # Candidates 1 and 2 are estimated, 1000 is not affordable; failures in the first and
    # the second estimate (about 90000 and 30000 spins).
    ("Brimlow_Optimal_Base_Unit", ("c", "t", "EUR", 100, 10, 50, ""), fail_at)
    for fail_at in (1, 50_000, 100_000)
]


@pytest.mark.parametrize("failure", [HostFailure, KeyboardInterrupt], ids=lambda kind: kind.__name__)
@pytest.mark.parametrize("operation, arguments, fail_at", SPIN_FAILURES)
def test_a_spin_source_failing_part_way(operation, arguments, fail_at, failure, monkeypatch, capsys):
    planted = failure(f"spin {fail_at}")
    wheel = FailingWheel(fail_at, planted)
    monkeypatch.setattr(Brimlow, "Odalis", wheel)
    monkeypatch.setattr(Brimlow, "Kestrano", types.SimpleNamespace(get_base_units=lambda *args: [1, 1000, 2]))
    before = [sys.getrefcount(value) for value in arguments]
    with pytest.raises(failure) as raised:
        getattr(Brimlow, operation)(*arguments)
    assert raised.value is planted
    assert wheel.drawn == fail_at
    names = [entry.name for entry in raised.traceback]
    chain = ["Brimlow.Brimlow_Percentage", "Brimlow.Brimlow_Simulator", "spin_wheel"]
    if operation == "Brimlow_Optimal_Base_Unit":
        chain.insert(0, "Brimlow.Brimlow_Optimal_Base_Unit")
    assert names[-len(chain):] == chain
    raised.value.__traceback__ = None
    del raised
    gc.collect()
    assert [sys.getrefcount(value) for value in arguments] == before


def c_level_spin_source(monkeypatch):
    """A spin source made of C-level callables only, and the counter of its spins: it runs
    no bytecode, so nothing in it looks at an interrupt that the host's signal handler has
    recorded."""
    generator = random.Random(11)
    table = tuple(generator.randrange(37) for _ in range(99991))
    counter = itertools.count()
    spins = map(table.__getitem__, map(operator.mod, counter, itertools.repeat(len(table))))
    monkeypatch.setattr(Brimlow, "Odalis", types.SimpleNamespace(spin_wheel=functools.partial(next, spins)))
    return counter


def interrupted(call, after=0.05):
    """Runs `call` with a real SIGINT-like interrupt raised by a signal handler `after`
    seconds in; returns the KeyboardInterrupt that ended it, or how it ended otherwise.
    A real signal: the operation holds the interpreter lock throughout, so no thread of
    ours could run to deliver a simulated one."""

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, after)
    try:
        try:
            call()
            ending = "returned"
        except KeyboardInterrupt as error:
            ending = error
        # An interrupt the operation let pass comes out at the first bytecode after it.
        sum(range(3))
    except KeyboardInterrupt:
        ending = "interrupted only after the operation returned"
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    return ending


needs_timer = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs setitimer (POSIX only)")


@needs_timer
def test_an_interrupt_during_an_estimate_ends_it_at_the_next_session(monkeypatch):
    settings_ = (1, 1000, 500, 1000, "", True)
    counter = c_level_spin_source(monkeypatch)
    Brimlow.Brimlow_Percentage(*settings_)
    whole = next(counter)

    counter = c_level_spin_source(monkeypatch)
    ending = interrupted(lambda: Brimlow.Brimlow_Percentage(*settings_))
    assert isinstance(ending, KeyboardInterrupt), ending
    # Raised by the handler that the estimate (or one of its sessions) ran, before its
    # spins were all drawn.
    names = [entry.tb_frame.f_code.co_name for entry in _walk(ending.__traceback__)]
    assert names[-1] == "interrupt" and names[-2] in ("Brimlow.Brimlow_Percentage", "Brimlow.Brimlow_Simulator")
    assert next(counter) < whole


@needs_timer
def test_an_interrupt_ends_one_long_session_at_once(monkeypatch):
    # Tens of millions of spins if played out: seconds, where the interrupt comes after 0.05 s.
    counter = c_level_spin_source(monkeypatch)
    ending = interrupted(lambda: Brimlow.Brimlow_Simulator(1, 10**7, 10**5, 10**7))
    assert isinstance(ending, KeyboardInterrupt), ending
    names = [entry.tb_frame.f_code.co_name for entry in _walk(ending.__traceback__)]
    assert names[-2:] == ["Brimlow.Brimlow_Simulator", "interrupt"]
    assert next(counter) < 10**7
