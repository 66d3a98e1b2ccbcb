"""A host that ends while an operation runs in a daemon thread (a GUI host closed while its
worker thread estimates) exits as a plain-Python host does: the runtime ends the thread as
it asks for the interpreter lock again, and that end has to pass through our frames."""

import os
import subprocess
import sys

import pytest

from tests.conftest import run_fresh
from tests.strategy.conftest import CMAKE, NATIVE_CHECKS, ROOT, programs  # noqa: F401 (the fixture)

# Host modules of few answers, with a spin source of C-level callables, so that the
# simulations hold the interpreter lock except where they give way themselves; the live
# table also sleeps.  Nothing beyond the standard library.
HOST_MODULES = """
import functools, itertools, sys, threading, time, types
def cycle(*answers):
    answer = itertools.cycle(answers)
    return lambda *args, **kwargs: next(answer)
Kestrano = types.ModuleType("Kestrano")
Kestrano.max_bets = cycle([0] * 6 + [10 ** 9])
Kestrano.is_light = cycle(False)
Kestrano.can_I_bet = cycle(True)
Kestrano.bet_time_closed = cycle(True)
Kestrano.result_check = cycle(*([n] for n in (0, 17, 9, 20, 3, 30, 12)))
Kestrano.optimize_bet_placement = cycle("Old way")
Kestrano.find_best_combination = cycle({1: 1})
Kestrano.get_base_units = cycle([0.5, 1, 2])
for name in ("mute", "speak_message", "click_at_base_unit", "click_on_six", "click_at_double",
             "click_on_red", "click_on_black", "save_balance", "save_data", "send_email", "format_time"):
    setattr(Kestrano, name, lambda *args, **kwargs: None)
Vostrel = types.ModuleType("Vostrel")
class LiveGraph:
    def __init__(self, *args): pass
    def update_graph(self, *args): pass
    def keep_alive(self, *args): pass
    def run(self, *args): pass
Vostrel.LiveGraph = LiveGraph
Odalis = types.ModuleType("Odalis")
Odalis.spin_wheel = functools.partial(next, itertools.cycle([0, 5, 17, 30, 1, 20, 33, 2, 8, 13]))
sys.modules.update(Kestrano=Kestrano, Vostrel=Vostrel, Odalis=Odalis)
time.sleep = lambda seconds, sleep=time.sleep: sleep(0.001)
"""
HOST = HOST_MODULES + "import Brimlow\n"

OPERATIONS = {
    "estimate": "lambda: Brimlow.Brimlow_Percentage(1.0, 1000.0, 2000.0, 900.0, 'u', True)",
    "search": "lambda: Brimlow.Brimlow_Optimal_Base_Unit('c', 't', 'EUR', 1000.0, 2000.0, 900.0, 'u')",
    "live session": ("lambda: Brimlow.Brimlow_Strategy('c', 't', 'EUR', 1, 10 ** 9, 2 * 10 ** 9, 10 ** 8, 1, 'a',"
                     " 'v', True)"),
    "page edit": """lambda: [Add_strategy_Brimlow.add_code_after_line(page, "\\nx\\n", "y") for _ in iter(int, 1)]""",
}


@pytest.mark.parametrize("operation", OPERATIONS)
def test_the_interpreter_ends_while_an_operation_runs_in_a_daemon_thread(operation, tmp_path):
    page = tmp_path / "index.html"
    page.write_text("<select>\ny\n</select>\n")
    code = HOST + f"""
sys._MEIPASS = {str(tmp_path)!r}
import Add_strategy_Brimlow
page = {str(page)!r}
worker = threading.Thread(target={OPERATIONS[operation]}, daemon=True)
worker.start()
time.sleep(0.3)
print("ending" if worker.is_alive() else "the operation ended early")
"""
    for attempt in range(3):
        completed = run_fresh(code, check=False)
        # What the thread prints may come before, inside or after the main thread's line: on a
        # busy machine it may start only as the main thread prints, and print until it ends.
        assert (completed.returncode, "ending" in completed.stdout, completed.stderr) == (0, True, ""), (
            attempt, completed.stdout[-2000:], completed.stderr[-3000:])



SUPPRESSIONS = ROOT / "scripts" / "asan-suppressions.txt"
THREAD_END_FRAMES = range(12)  # the buffer sizes of tests/cpp/thread_end_unwind_check.cpp


@pytest.mark.long
@NATIVE_CHECKS
@pytest.mark.skipif(not (ROOT / "tests" / "cpp" / "thread_end_unwind_check.cpp").is_file() or CMAKE is None,
                    reason="needs the source tree and CMake")
@pytest.mark.skipif(sys.platform == "win32", reason="no AddressSanitizer build of the checks on Windows")
def test_a_thread_ended_through_instrumented_frames_draws_no_report_of_the_sanitizers_own(programs):  # noqa: F811
    # The unwind of pthread_exit leaves our frames' redzones poisoned, and the sanitizer's own
    # clean-up step trips on them; the sanitized run's suppressions hold that report alone.
    try:
        check = programs("thread_end_unwind_check")
    except StopIteration:
        pytest.skip("the compiler has no AddressSanitizer")

    def run(argument, suppressed):
        options = "detect_leaks=0" + (f":suppressions='{SUPPRESSIONS}'" if suppressed else "")
        return subprocess.run([check, str(argument)], capture_output=True, text=True, timeout=120,
                              env={**os.environ, "ASAN_OPTIONS": options})

    unsuppressed = [run(frame, suppressed=False) for frame in THREAD_END_FRAMES]
    if all(done.stderr == "" for done in unsuppressed):
        pytest.skip("this compiler's frames leave nothing stale where the sanitizer's clean-up puts its own")
    assert all("__asan_handle_no_return" in done.stderr or "kCurrentStackFrameMagic" in done.stderr
               for done in unsuppressed if done.stderr), [done.stderr[-1500:] for done in unsuppressed]
    suppressed = [run(frame, suppressed=True) for frame in THREAD_END_FRAMES]
    assert [(done.returncode, done.stdout, done.stderr) for done in suppressed] == [(0, "ended\n", "")] * len(
        THREAD_END_FRAMES)
    # A real fault on such a thread is still reported.
    overflow = run("overflow", suppressed=True)
    assert overflow.returncode != 0 and "ERROR: AddressSanitizer: stack-buffer-overflow" in overflow.stderr, (
        overflow.stderr[-1500:])
