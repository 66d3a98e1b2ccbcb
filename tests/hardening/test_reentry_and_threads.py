"""Re-entry and threads: host operations that call back into the module, and operations
called from several threads at once, give the answers they give when called one by one."""

import itertools
import random
import sys
import threading

import Brimlow
import pytest

from tests import model
from tests.host_double import RecordingHost


class NestingWheel:
    """A spin source that, at every `every`-th spin of the outer session, first runs a whole
    simulated session of its own through `simulate` and keeps its answer."""

    def __init__(self, simulate, seed, every=3):
        self.generator = random.Random(seed)
        self.simulate, self.every = simulate, every
        self.depth = 0
        self.spins = 0
        self.inner_answers = []

    def spin_wheel(self):
        if self.depth == 0:
            self.spins += 1
            if self.spins % self.every == 0:
                self.depth += 1
                try:
                    self.inner_answers.append(self.simulate(0.5, 50, 5, 30))
                finally:
                    self.depth -= 1
        return self.generator.randrange(37)


@pytest.mark.parametrize("seed", range(6))
def test_a_spin_source_that_runs_the_simulator_itself(seed, monkeypatch):
    mine = NestingWheel(lambda *settings_: Brimlow.Brimlow_Simulator(*settings_), seed)
    monkeypatch.setattr(Brimlow, "Odalis", mine)
    answer = Brimlow.Brimlow_Simulator(1, 100, 20, 60)

    expected = NestingWheel(lambda *settings_: model.Brimlow_Simulator(*settings_), seed)
    monkeypatch.setattr(model, "Odalis", expected)
    assert (answer, mine.spins, mine.inner_answers) == (model.Brimlow_Simulator(1, 100, 20, 60), expected.spins,
                                                        expected.inner_answers)
    assert mine.inner_answers


def test_a_live_host_that_plans_while_it_plays(monkeypatch):
    # The table's can_I_bet asks for an estimate and a base-unit search in the middle of
    # the session; the session and the plans both come out as they do alone.
    import Odalis

    answers = {"max_bets": [[0] * 6 + [1000]] * 2, "is_light": [False], "can_I_bet": [True] * 30,
               "bet_time_closed": [True] * 30, "result_check": [0, 0, 17, 9, 20, 3, 30, 12, 0, 5, 20, 20, 20],
               "get_base_units": [[1, 2]] * 30, "optimize_bet_placement": ["Old way", ([1, 0], [0, 1])] * 30,
               "find_best_combination": [{1: 1}] * 60}
    alone = RecordingHost(answers).install(monkeypatch, Brimlow, ["Kestrano", "Vostrel", "time"])
    Brimlow.Brimlow_Strategy("c", "t", "EUR", 1, 100, 3, 60, 0, "me", "v", True)
    Odalis.seed(5)
    plans_alone = [Brimlow.Brimlow_Percentage(1, 100, 10, 50, "", True),
                   Brimlow.Brimlow_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "")]

    replanning = RecordingHost(answers)
    plans = []

    def can_I_bet(casino, table):
        if not plans:
            Odalis.seed(5)
            plans.append(Brimlow.Brimlow_Percentage(1, 100, 10, 50, "", True))
            plans.append(Brimlow.Brimlow_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, ""))
        return replanning.call("can_I_bet", casino, table)

    class Table:
        def __getattr__(self, name):
            return can_I_bet if name == "can_I_bet" else getattr(replanning.Kestrano, name)

    monkeypatch.setattr(Brimlow, "Kestrano", Table())
    monkeypatch.setattr(Brimlow, "Vostrel", replanning.Vostrel)
    monkeypatch.setattr(Brimlow, "time", replanning.time)
    Brimlow.Brimlow_Strategy("c", "t", "EUR", 1, 100, 3, 60, 0, "me", "v", True)
    # The plans' own questions for candidates land in the traces too.
    def session(trace):
        return [entry for entry in trace if entry[0] != "get_base_units"]

    assert (session(replanning.shown()), plans) == (session(alone.shown()), plans_alone)


class PerThread:
    """One host for all threads that answers each thread from that thread's own script."""

    def __init__(self):
        self.local = threading.local()

    def __getattr__(self, name):
        if name in ("local",) or name.startswith("__"):
            raise AttributeError(name)
        return getattr(self.local.target, name)


def run_in_threads(work, count):
    results, errors = [None] * count, []
    start = threading.Barrier(count)

    def worker(index):
        try:
            start.wait()
            results[index] = work(index)
        except BaseException as error:  # reported below, not swallowed
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(index,)) for index in range(count)]
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(previous)
    assert not errors, errors
    return results


SPINNING = []   # the thread of every spin drawn, to show that the threads did take turns


class SeededWheel:
    def __init__(self, seed):
        self.generator = random.Random(seed)

    def spin_wheel(self):
        SPINNING.append(threading.get_ident())
        return self.generator.randrange(37)


SETTINGS = [(1, 100, 10, 50), (0.5, 250.5, 20, 120), (2, 500, 30, 400), (1.005, 100, 12.5, 80.285)]


def test_operations_called_from_several_threads_at_once(monkeypatch, figures):
    odalis, kestrano, vostrel, clock = PerThread(), PerThread(), PerThread(), PerThread()
    for name, value in dict(Odalis=odalis, Kestrano=kestrano, Vostrel=vostrel, time=clock).items():
        monkeypatch.setattr(Brimlow, name, value)
    answers = {"max_bets": [[0] * 6 + [1000]] * 2, "is_light": [False], "can_I_bet": [True] * 300,
               "bet_time_closed": [True] * 300, "optimize_bet_placement": ["Old way"] * 300,
               "find_best_combination": [{0.5: 2, 1: 1}] * 300}

    def work(index):
        odalis.local.target = SeededWheel(index)
        simulated = [Brimlow.Brimlow_Simulator(*SETTINGS[index % 4]) for _ in range(300)]
        odalis.local.target = SeededWheel(100 + index)
        estimate = Brimlow.Brimlow_Percentage(*SETTINGS[index % 4], "", True)
        generator = random.Random(index)
        host = RecordingHost({**answers, "result_check": [generator.randrange(37) for _ in range(300)]})
        kestrano.local.target, vostrel.local.target, clock.local.target = host.Kestrano, host.Vostrel, host.time
        Brimlow.Brimlow_Strategy("c", "t", "EUR", *SETTINGS[index % 4], 0, "me", "v", index % 2 == 0)
        return simulated, estimate, host.shown()

    threads = 4
    SPINNING.clear()
    together = run_in_threads(work, threads)
    turns = sum(1 for before, after in itertools.pairwise(SPINNING) if before != after)
    assert turns > threads
    one_by_one = []
    for index in range(threads):
        one_by_one.append(run_in_threads(lambda _, index=index: work(index), 1)[0])
    assert together == one_by_one
    calls = sum(len(trace) for *_, trace in together)
    figures.add(f"threads: {threads} threads at once, each 300 simulated sessions, one estimate and one live "
                f"session ({calls} host calls, {turns} changes of thread between spins): the same answers and "
                f"host traces as one by one")
