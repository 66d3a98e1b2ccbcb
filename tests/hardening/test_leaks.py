"""Reference and memory leaks: every operation, on its success path and on each of its
error paths, called thousands of times in one process, must leave the reference counts of
its arguments, of the host's answers and of the module's namespace as they were, and the
process's memory flat.  The figures go to the run's summary."""

import functools
import gc
import itertools
import os
import sys
import types
from decimal import Decimal

import Brimlow
import pytest

from tests.hardening.hostile import fresh
from tests.host_double import RecordingHost, raising

# The sanitizer's allocator keeps freed memory in quarantine: resident memory is only
# reported there, not judged.
SANITIZED = bool(os.environ.get("BRIMLOW_SANITIZED"))
REPETITIONS = 3000


def resident_kib():
    """Resident memory of the process in KiB: the working set on Windows, the resident pages
    of /proc elsewhere, or where there is no /proc the peak that the resource module knows."""
    if sys.platform == "win32":
        return _working_set_kib()
    try:
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024
    except OSError:
        import resource

        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def _working_set_kib():
    import ctypes

    counters_type, info, process = _memory_info()
    counters = counters_type(cb=ctypes.sizeof(counters_type))
    if not info(process, ctypes.byref(counters), counters.cb):
        raise ctypes.WinError(ctypes.get_last_error())
    return counters.WorkingSetSize // 1024


@functools.cache
def _memory_info():
    """The counters' structure and the call that fills them, made once: a structure class
    and its pointer type made anew at each reading would stay in ctypes' caches and count
    as blocks that the calls under test left behind."""
    import ctypes
    from ctypes import wintypes

    class Counters(ctypes.Structure):  # PROCESS_MEMORY_COUNTERS
        _fields_ = [("cb", wintypes.DWORD), ("PageFaultCount", wintypes.DWORD),
                    *((name, ctypes.c_size_t) for name in (
                        "PeakWorkingSetSize", "WorkingSetSize", "QuotaPeakPagedPoolUsage", "QuotaPagedPoolUsage",
                        "QuotaPeakNonPagedPoolUsage", "QuotaNonPagedPoolUsage", "PagefileUsage",
                        "PeakPagefileUsage"))]

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    kernel32.GetCurrentProcess.restype = wintypes.HANDLE
    info = kernel32.K32GetProcessMemoryInfo
    info.argtypes = [wintypes.HANDLE, ctypes.POINTER(Counters), wintypes.DWORD]
    info.restype = wintypes.BOOL
    return Counters, info, kernel32.GetCurrentProcess()


def table(fail=None, error=RuntimeError, candidates=None, interrupt=False):
    """A host that answers at once, with answer objects of its own, and keeps no record of
    what it is handed; `fail` names a table operation that raises a new exception (made by
    `error`) at every call, and with `interrupt` every pause is interrupted.  Returns the
    host and the answer objects whose counts are watched."""
    limits = [0, 0, 0, 0, 0, 0, fresh(10_000.0)]
    make_up = {fresh(0.5): 1, fresh(2.0): 0}
    steps = ([fresh(2.5), 0], [1, 0])
    elapsed = fresh("3 s")
    candidates = [fresh(5.0), fresh(100_000.0)] if candidates is None else candidates
    numbers = itertools.cycle([0, 20, 0, 9, 3, 33, 17, 0, 0, 12, 20, 5])
    old_way = [True]

    def save_data(record):
        # The next session makes its double-street bets the other way.
        old_way[0] = not old_way[0]

    answers = {
        "max_bets": lambda *args: limits,
        "can_I_bet": True,
        "bet_time_closed": True,
        "optimize_bet_placement": lambda *args: "Old way" if old_way[0] else steps,
        "find_best_combination": lambda *args: make_up,
        "result_check": lambda casino, table, position: next(numbers) if position == 1 else 17,
        "format_time": elapsed,
        "get_base_units": lambda *args: candidates,
        "save_data": save_data,
        "time": fresh(1_000.0),
        "sleep": raising(KeyboardInterrupt) if interrupt else None,
    }
    if fail:
        answers[fail] = raising(error)
    watched = [limits, *limits[6:], make_up, *make_up, steps, *steps, *steps[0], elapsed, candidates, *candidates]
    return RecordingHost(answers, record=False), watched


def spin_source(numbers, fail_after=None, error=RuntimeError):
    """An Odalis whose spins cycle through `numbers`; with `fail_after`, every call after that
    many spins since the last failure raises a new `error`."""
    cycle = itertools.cycle(numbers)
    if fail_after is None:
        return types.SimpleNamespace(spin_wheel=functools.partial(next, cycle))
    drawn = itertools.count(1)

    def spin_wheel():
        if next(drawn) % (fail_after + 1) == 0:
            raise error("wheel jammed")
        return next(cycle)

    return types.SimpleNamespace(spin_wheel=spin_wheel)


class Whole(int):
    """Spin numbers that are objects of their own, for the count of the host's answers."""


WHOLES = [Whole(n) for n in (20, 0, 3, 30, 0, 12)]
LIVE_ARGUMENTS = [fresh("casino-x"), fresh("table-1"), fresh("EUR"), fresh(0.5), fresh(100.5), fresh(3.0),
                  fresh(60.0), fresh(7.0), fresh("me@example.org"), fresh("v2"), True]
SIMULATOR_ARGUMENTS = [fresh(1.5), fresh(100.25), fresh(10.5), fresh(50.75)]
DECIMAL_ARGUMENTS = [Decimal("1.5"), Decimal("100.25"), Decimal("10.5"), Decimal("50.75")]
QUICK_WIN = [fresh(5.0), fresh(100.0), fresh(1.0), fresh(50.0)]   # the first spin of 20 reaches the goal
SEARCH_ARGUMENTS = [fresh("casino-x"), fresh("table-1"), fresh("EUR"), fresh(100.0), fresh(5.0), fresh(50.0),
                    fresh("player")]


class NeverRaised(Exception):
    pass


def live(fail=None, error=RuntimeError, interrupt=False, arguments=None, expected=None):
    def scenario():
        host, answers = table(fail, error, interrupt=interrupt)
        names = dict(Kestrano=host.Kestrano, time=host.time, Vostrel=host.Vostrel)
        values = LIVE_ARGUMENTS if arguments is None else arguments
        raised = expected or (KeyboardInterrupt if interrupt else error if fail else NeverRaised)
        return names, lambda: Brimlow.Brimlow_Strategy(*values), raised, values, answers
    return scenario


def simulator(arguments=SIMULATOR_ARGUMENTS, source=None, expected=NeverRaised, numbers=(20, 0, 3, 30, 0, 12)):
    def scenario():
        wheel = source() if source else spin_source(numbers)
        return (dict(Odalis=wheel), lambda: Brimlow.Brimlow_Simulator(*arguments), expected, arguments,
                WHOLES if numbers is WHOLES else [])
    return scenario


def estimate(arguments=QUICK_WIN, source=None, expected=NeverRaised, simulator_=None):
    def scenario():
        names = dict(Odalis=source() if source else spin_source([20]))
        if simulator_:
            names["Brimlow_Simulator"] = simulator_
        values = [*arguments, fresh("player"), True]
        return names, lambda: Brimlow.Brimlow_Percentage(*values), expected, values, []
    return scenario


def search(expected=NeverRaised, percentage=None, source=None, **table_settings):
    def scenario():
        host, answers = table(**table_settings)
        names = dict(Kestrano=host.Kestrano, Odalis=source() if source else spin_source([20]))
        if percentage:
            names["Brimlow_Percentage"] = percentage
        return (names, lambda: Brimlow.Brimlow_Optimal_Base_Unit(*SEARCH_ARGUMENTS), expected, SEARCH_ARGUMENTS,
                answers)
    return scenario


SCENARIOS = {
    # name: (scenario, calls)
    "Brimlow_Strategy, sessions played to the end": (live(), REPETITIONS),
    "Brimlow_Strategy, binding error": (live(arguments=LIVE_ARGUMENTS[:10], expected=TypeError), REPETITIONS),
    "Brimlow_Strategy, base_unit 0": (live(arguments=[*LIVE_ARGUMENTS[:3], 0, *LIVE_ARGUMENTS[4:]],
                                           expected=ValueError), REPETITIONS),
    "Brimlow_Strategy, base_unit not a number": (live(arguments=[*LIVE_ARGUMENTS[:3], "x", *LIVE_ARGUMENTS[4:]],
                                                      expected=TypeError), REPETITIONS),
    **{f"Brimlow_Strategy, {operation} raises": (live(fail=operation), REPETITIONS)
       for operation in ("max_bets", "click_on_six", "find_best_combination", "result_check", "save_data",
                         "send_email")},
    "Brimlow_Strategy, interrupt in a sleep": (live(interrupt=True), REPETITIONS),
    "Brimlow_Strategy, interrupt from can_I_bet": (live(fail="can_I_bet", error=KeyboardInterrupt), REPETITIONS),
    "Brimlow_Simulator, native amounts": (simulator(), REPETITIONS),
    "Brimlow_Simulator, Decimal amounts, spin objects": (simulator(DECIMAL_ARGUMENTS, numbers=WHOLES), REPETITIONS),
    "Brimlow_Simulator, binding error": (simulator(SIMULATOR_ARGUMENTS[:3], expected=TypeError), REPETITIONS),
    "Brimlow_Simulator, base_unit 0": (simulator([0, *SIMULATOR_ARGUMENTS[1:]], expected=ValueError), REPETITIONS),
    "Brimlow_Simulator, goal not a number": (simulator([*SIMULATOR_ARGUMENTS[:2], None, SIMULATOR_ARGUMENTS[3]],
                                                       expected=TypeError), REPETITIONS),
    "Brimlow_Simulator, spin source raises": (simulator(source=lambda: spin_source([0], fail_after=3),
                                                        expected=RuntimeError), REPETITIONS),
    "Brimlow_Simulator, interrupt from the spin source": (
        simulator(source=lambda: spin_source([0], fail_after=2, error=KeyboardInterrupt),
                  expected=KeyboardInterrupt), REPETITIONS),
    "Brimlow_Percentage, 10000 sessions": (estimate(), 60),
    "Brimlow_Percentage, binding error": (estimate(QUICK_WIN[:3], expected=TypeError), REPETITIONS),
    "Brimlow_Percentage, base_unit 0": (estimate([0, *QUICK_WIN[1:]], expected=ValueError), REPETITIONS),
    "Brimlow_Percentage, spin source raises part-way": (
        estimate(source=lambda: spin_source([20], fail_after=57), expected=RuntimeError), REPETITIONS),
    "Brimlow_Percentage, interrupt from the spin source": (
        estimate(source=lambda: spin_source([20], fail_after=57, error=KeyboardInterrupt),
                 expected=KeyboardInterrupt), REPETITIONS),
    "Brimlow_Percentage, rebound simulator raises": (
        estimate(simulator_=raising(LookupError), expected=LookupError), REPETITIONS),
    "Brimlow_Optimal_Base_Unit, one candidate estimated": (search(), 60),
    "Brimlow_Optimal_Base_Unit, get_base_units raises": (search(fail="get_base_units", expected=RuntimeError),
                                                          REPETITIONS),
    "Brimlow_Optimal_Base_Unit, no candidates": (search(candidates=[], expected=ValueError), REPETITIONS),
    "Brimlow_Optimal_Base_Unit, candidates not indexable": (
        search(candidates={fresh(1.0)}, expected=TypeError, percentage=lambda *args: 5.0), REPETITIONS),
    "Brimlow_Optimal_Base_Unit, candidate not comparable": (
        search(candidates=[fresh("one")], expected=TypeError), REPETITIONS),
    "Brimlow_Optimal_Base_Unit, spin source raises part-way": (
        search(source=lambda: spin_source([20], fail_after=4321), expected=RuntimeError), REPETITIONS),
    "Brimlow_Optimal_Base_Unit, interrupt in get_base_units": (
        search(fail="get_base_units", error=KeyboardInterrupt, expected=KeyboardInterrupt), REPETITIONS),
    "Brimlow_Optimal_Base_Unit, rebound estimate raises": (
        search(percentage=raising(ArithmeticError), expected=ArithmeticError), REPETITIONS),
}


def counts(objects):
    return [sys.getrefcount(value) for value in objects]


def namespace_counts():
    namespace = vars(Brimlow)
    return [sys.getrefcount(namespace), *(sys.getrefcount(value) for value in namespace.values())]


@pytest.mark.long
@pytest.mark.parametrize("name", SCENARIOS)
def test_no_leak(name, figures, monkeypatch):
    scenario, calls = SCENARIOS[name]
    names, call, expected, arguments, answers = scenario()
    for attribute, value in names.items():
        monkeypatch.setattr(Brimlow, attribute, value)

    def run(times):
        raised = 0
        for _ in range(times):
            try:
                call()
            except expected:
                raised += 1
        return raised

    # The first calls fill the interpreter's caches; only what follows is judged.  Printed
    # lines wait in stdout's text buffer, a hundred strings or so at most, until it flushes:
    # emptied before each count, they are not taken for a leak.
    run(max(3, calls // 10))
    sys.stdout.flush()
    gc.collect()
    before = counts(arguments), counts(answers), namespace_counts()
    blocks, resident = sys.getallocatedblocks(), resident_kib()
    raised = run(calls)
    sys.stdout.flush()
    gc.collect()
    blocks, resident = sys.getallocatedblocks() - blocks, resident_kib() - resident
    after = counts(arguments), counts(answers), namespace_counts()

    deltas = [sum(b - a for a, b in zip(*pair, strict=True)) for pair in zip(before, after, strict=True)]
    figures.add(f"leaks: {name}: {calls} calls, refcount deltas arguments {deltas[0]:+d}, host answers "
                f"{deltas[1]:+d}, namespace {deltas[2]:+d}; allocated blocks {blocks:+d}; resident memory "
                f"{resident:+d} KiB")
    assert raised == (0 if expected is NeverRaised else calls)
    assert before == after
    # Less than one block per ten calls: a leak of anything per call would show, while the
    # interpreter's free lists (floats, lists, frames) may keep a hundred or so blocks more
    # or less, depending on what ran before.
    assert blocks < max(calls / 10, 50)
    if not SANITIZED:
        assert resident < 2048
