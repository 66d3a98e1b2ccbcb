"""A recording host double: Kestrano, Vostrel, Odalis and the clock of a host whose every
call lands in one trace and is answered from a script.

`answers` maps an operation to what it answers: a list gives one answer per call (a call
beyond the list raises Exhausted), a callable is called with the operation's arguments,
anything else is answered at every call.  Operations without answers give None; `time`
reads a virtual clock that `sleep` moves on.  `fail` maps an operation to (call number
from 1, exception) to raise there instead.  With `record` off nothing is kept, so that a
host answering thousands of sessions holds no reference to what it was handed.

The double's modules reach the operations under test by being bound into their
namespace (the C++ module's or the model's), where those look their host modules up at
every call."""

import contextlib
import itertools
import types
from collections import Counter, namedtuple


class Exhausted(Exception):
    """A scripted host or spin source has no answer left."""


# A list handed to the host, as it stood at the call, with its identity: the curve checks
# tell the session's own lists from new ones.
Listed = namedtuple("Listed", "identity items")


def _snapshot(value):
    return Listed(id(value), list(value)) if isinstance(value, list) else value


def then_always(answers):
    """One answer per call, the last one for ever after."""
    queue = itertools.chain(answers, itertools.repeat(answers[-1]))
    return lambda *args: next(queue)


def raising(factory):
    """An answer that raises a new exception from `factory` at every call."""
    def operation(*args, **kwargs):
        raise factory("host failure")
    return operation


class RecordingHost:
    MODULES = ("Kestrano", "Vostrel", "Odalis", "time")

    def __init__(self, answers=None, fail=None, record=True):
        self.answers = answers or {}
        self.fail = fail or {}
        self.record = record
        self.counts = Counter()
        self.trace = []
        self.clock = 1000.0
        host = self

        def operations(name):
            module = types.ModuleType(name)
            module.__getattr__ = lambda attribute: (
                _missing(attribute) if attribute.startswith("__") else _bound(host, attribute))
            return module

        class LiveGraph:
            def __init__(self, *args):
                host.call("LiveGraph", *args)

            def __getattr__(self, name):
                return _missing(name) if name.startswith("__") else _bound(host, name)

        self.Kestrano = operations("Kestrano")
        self.Odalis = operations("Odalis")
        self.time = operations("time")
        self.Vostrel = types.ModuleType("Vostrel")
        self.Vostrel.LiveGraph = LiveGraph

    def call(self, name, *args, **kwargs):
        self.counts[name] += 1
        if self.record:
            shown = tuple(_snapshot(value) for value in args)
            self.trace.append((name, shown, kwargs) if kwargs else (name, shown))
        planned = self.fail.get(name)
        if planned and planned[0] == self.counts[name]:
            raise planned[1]
        answer = self.answers.get(name, _NONE)
        if answer is _NONE:
            if name == "time":
                return self.clock
            if name == "sleep":
                self.clock += args[0]
            return None
        if isinstance(answer, list):
            if self.counts[name] > len(answer):
                raise Exhausted(name)
            return answer[self.counts[name] - 1]
        if callable(answer):
            return answer(*args, **kwargs)
        return answer

    def operation(self, name):
        """One operation of this host on its own, to stand in for a callable elsewhere (one
        of the module's own operations, say)."""
        return _bound(self, name)

    def names(self):
        return [entry[0] for entry in self.trace]

    def calls(self, name):
        return [entry[1] for entry in self.trace if entry[0] == name]

    def shown(self):
        """The trace as text, without the lists' identities: what two runs of the same rules
        on two hosts (the module's and the model's) must have in common.  Text, since host
        values such as NaN or a hostile number do not compare equal to themselves."""
        return [(entry[0], repr(tuple(value.items if isinstance(value, Listed) else value for value in entry[1])),
                 *entry[2:]) for entry in self.trace]

    @contextlib.contextmanager
    def bound(self, namespace, names=MODULES):
        """This host's modules bound into `namespace` (a module under test) for a while."""
        with bound(namespace, **{name: getattr(self, name) for name in names}):
            yield self

    def install(self, monkeypatch, namespace, names=MODULES):
        """This host's modules bound into `namespace` for the rest of the test."""
        for name in names:
            monkeypatch.setattr(namespace, name, getattr(self, name))
        return self


@contextlib.contextmanager
def bound(namespace, **names):
    """Names of `namespace` rebound for a while."""
    saved = {name: getattr(namespace, name) for name in names}
    for name, value in names.items():
        setattr(namespace, name, value)
    try:
        yield
    finally:
        for name, value in saved.items():
            setattr(namespace, name, value)


_NONE = object()


def _missing(name):
    raise AttributeError(name)


def _bound(host, name):
    return lambda *args, **kwargs: host.call(name, *args, **kwargs)
