"""A scripted, recording host for live sessions: every call to Kestrano, Vostrel and the
clock lands in one trace, and the answers come from a small script."""

import itertools


class Script:
    """What the host answers. Sequences are consumed one answer per call (the last one
    repeats); callables are called with the operation's arguments."""

    def __init__(self, **answers):
        self.max_bets = [[0, 0, 0, 0, 0, 0, 1000]]
        self.is_light = [False]
        self.can_I_bet = [True]
        self.bet_time_closed = [True]
        self.results = []             # result_check(..., 1), one per judged spin
        self.history = {}             # result_check(..., n) for n >= 2
        self.optimize_bet_placement = ["Old way"]
        self.find_best_combination = lambda casino, table, currency, amount, version: {amount: 1}
        self.format_time = lambda seconds: f"{seconds} s"
        self.fail = {}                # operation -> (call number from 1, exception)
        for name, value in answers.items():
            setattr(self, name, value)


class LiveHost:
    def __init__(self, script):
        self.script = script
        self.trace = []
        self.counts = {}
        self.clock = 1000.0
        self._results = iter(script.results)
        self._queues = {}
        host = self

        class Kestrano:
            def __getattr__(self, name):
                if name.startswith("__"):
                    raise AttributeError(name)
                return lambda *args, **kwargs: host.answer(name, args, kwargs)

        class LiveGraph:
            def __init__(self, *args):
                host.record("LiveGraph", args, {})

            def update_graph(self, *args):
                host.record("update_graph", args, {})

            def keep_alive(self, *args):
                host.record("keep_alive", args, {})

            def run(self, *args):
                host.record("run", args, {})

        class Clock:
            def time(self):
                host.record("time", (), {})
                return host.clock

            def sleep(self, seconds):
                host.record("sleep", (seconds,), {})
                host.clock += seconds

        class Vostrel:
            pass

        Vostrel.LiveGraph = LiveGraph
        self.Kestrano = Kestrano()
        self.Vostrel = Vostrel
        self.time = Clock()

    def record(self, name, args, kwargs):
        # Lists are recorded as snapshots with their identity, for the curve checks.
        shown = tuple((id(a), list(a)) if isinstance(a, list) else a for a in args)
        self.trace.append((name, shown, kwargs) if kwargs else (name, shown))
        self.counts[name] = self.counts.get(name, 0) + 1
        failing = self.script.fail.get(name)
        if failing and failing[0] == self.counts[name]:
            raise failing[1]

    def answer(self, name, args, kwargs):
        self.record(name, args, kwargs)
        if name == "result_check":
            position = args[2]
            return next(self._results) if position == 1 else self.script.history.get(position, 0)
        value = getattr(self.script, name, None)
        if callable(value):
            return value(*args)
        if isinstance(value, list):
            queue = self._queues.setdefault(name, iter(itertools.chain(value, itertools.repeat(value[-1]))))
            return next(queue)
        return None

    def names(self):
        return [entry[0] for entry in self.trace]

    def calls(self, name):
        return [entry[1] for entry in self.trace if entry[0] == name]


def install(monkeypatch, brimlow, script):
    host = LiveHost(script)
    monkeypatch.setattr(brimlow, "Kestrano", host.Kestrano)
    monkeypatch.setattr(brimlow, "Vostrel", host.Vostrel)
    monkeypatch.setattr(brimlow, "time", host.time)
    return host
