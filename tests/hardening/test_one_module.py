"""One module object per runtime and per interpreter: a module object made while another
is executing is refused, and an embedding host that ends its runtime and starts a new one
gets fresh modules that work, however the new runtime numbers its interpreters, and keeps
nothing of ours from the runtimes it ended: here a program built for this platform's own
Python (also under LeakSanitizer), and on Windows a host program in the interpreter's folder
that starts the interpreter from there."""

import os
import pathlib
import re
import subprocess
import sys

import Add_strategy_Brimlow
import Brimlow
import pytest

from tests.conftest import run_fresh
from tests.strategy.conftest import CMAKE, NATIVE_CHECKS, ROOT, programs  # noqa: F401 (the fixture)

from .test_interpreter_exit import HOST, HOST_MODULES

SECOND_DURING_FIRST = """
import builtins, importlib.abc, importlib.util, sys
def execute_a_second_object():
    spec = importlib.util.find_spec({module!r})
    second = importlib.util.module_from_spec(spec)
    try:
        spec.loader.exec_module(second)
        print("second executed")
    except RuntimeError as error:
        print(error)
# Python code that the first execution runs: a host module's import, or the built-in print.
class Finder(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    def find_spec(self, name, path, target=None):
        return importlib.util.spec_from_loader(name, self) if name == "Kestrano" else None
    def create_module(self, spec):
        return None
    def exec_module(self, module):
        execute_a_second_object()
sys.modules.pop("Kestrano", None)
sys.meta_path.insert(0, Finder())
real_print = builtins.print
def printing(*args, **kwargs):
    builtins.print = real_print
    execute_a_second_object()
    return real_print(*args, **kwargs)
builtins.print = printing
import {module}
"""


@pytest.mark.parametrize("module", ["Brimlow", "Add_strategy_Brimlow"])
def test_a_second_module_object_executed_during_the_first_execution_is_refused(module, tmp_path):
    (tmp_path / "index.html").write_text("<select>\n</select>\n")
    completed = run_fresh(HOST_MODULES + f"sys._MEIPASS = {str(tmp_path)!r}\n"
                          + SECOND_DURING_FIRST.format(module=module), check=False)
    assert completed.stdout.splitlines()[:1] == [
        f"Module '{module}' has already been imported. Re-initialisation is not supported."], (
        completed.stdout + completed.stderr[-2000:])


# The interpreter's own accelerators of decimal and datetime do not survive a restart of the
# runtime in 3.12 (the process aborts on a double free in the second runtime, with or
# without our modules): the script takes the pure-Python forms of both.
RUNTIME_SETUP = """
import importlib.util, os, sys
sys.modules.update(_decimal=None, _datetime=None)
sys.path[:0] = PATHS
sys._MEIPASS = FOLDER
with open(os.path.join(sys._MEIPASS, "index.html"), "w") as page:
    page.write("<select>\\n    <option value=\\"Dravelle\\">Dravelle</option> \\n</select>\\n")
"""
RUNTIME_CALLS = """
import Add_strategy_Brimlow
with open(os.path.join(sys._MEIPASS, "index.html")) as page:
    assert page.read().count('<option value="Brimlow">Brimlow</option>') == 1
assert all(getattr(Brimlow, name) is sys.modules[name] for name in ("Kestrano", "Vostrel", "Odalis"))
assert Brimlow.Brimlow_Simulator(1, 100, 10, 50) in ("yes", "no")
assert 0 <= Brimlow.Brimlow_Percentage(1, 100, 10, 50, "u", True) <= 100
Add_strategy_Brimlow.add_code_after_line(os.path.join(sys._MEIPASS, "missing.html"), "x", "y")
for name in ("Brimlow", "Add_strategy_Brimlow"):
    assert importlib.util.module_from_spec(importlib.util.find_spec(name)) is sys.modules[name]
print("runtime done")
"""
RUNTIME_SCRIPT = RUNTIME_SETUP + HOST + RUNTIME_CALLS


@pytest.mark.skipif(not (ROOT / "tests" / "cpp" / "runtime_restart_check.cpp").is_file() or CMAKE is None,
                    reason="needs the source tree and CMake")
@pytest.mark.skipif(sys.platform == "win32", reason="the embedding program is built for this platform's own Python")
@NATIVE_CHECKS
def test_an_embedding_host_that_restarts_its_runtime_gets_fresh_modules_each_time(programs, tmp_path):  # noqa: F811
    paths = [os.path.dirname(Brimlow.__file__), os.path.dirname(Add_strategy_Brimlow.__file__), str(ROOT)]
    script = f"PATHS, FOLDER = {paths!r}, {str(tmp_path)!r}\n" + RUNTIME_SCRIPT
    done = subprocess.run([programs("runtime_restart_check"), script, "3"], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0 and done.stdout.count("runtime done") == 3, done.stdout + done.stderr[-3000:]
    assert done.stdout.rstrip().endswith("runtimes 3, failures 0")


# LeakSanitizer over runtime restarts.  The interpreter itself leaves about 250 KB of every
# runtime behind, so what is ours is told apart by the lost block's allocation stack: a block
# allocated with a frame of our modules on the stack is ours, unless it is a string interned
# there, which CPython 3.12 makes immortal and never frees (its own rule, as for every name
# its compiler interns).  What our modules import is imported before them, so that the code
# objects of those imports are not allocated under our frames.
LEAK_RESTARTS = 10
LEAK_SCRIPT = RUNTIME_SETUP + "import datetime, decimal, json, random, time\n" + HOST + RUNTIME_CALLS
OUR_FRAME = re.compile(r"(?:Brimlow|Add_strategy_Brimlow)\.cpython|[/\\](?:pyext|strategy|registration)[/\\]")
# The frames that make a string, between the allocator and whoever asked for it.
MAKING_A_STRING = ("PyUnicode_New", "_PyUnicode_FromUCS1", "unicode_decode_utf8", "PyUnicode_DecodeUTF8Stateful",
                   "PyUnicode_FromString")
# Where the interpreter interns a string it makes: our names, and the keys of our namespace.
INTERNING = ("PyUnicode_InternFromString", "PyDict_SetItemString")


def lost_blocks(report):
    """(bytes, frames) of every stack under which LeakSanitizer's report counts blocks lost."""
    for record in re.split(r"\n(?=(?:Direct|Indirect) leak of )", report):
        lost = re.match(r"(?:Direct|Indirect) leak of (\d+) byte", record)
        if lost:
            yield int(lost.group(1)), re.findall(r"#\d+ 0x[0-9a-f]+ +(.*)", record)


def ours(frames):
    mine = next((i for i, frame in enumerate(frames) if OUR_FRAME.search(frame)), None)
    if mine is None:
        return False
    functions = [found.group(1) for frame in frames[:mine] if (found := re.match(r"in (\S+)", frame))]
    asked = [name for name in functions if "alloc" not in name and name not in MAKING_A_STRING]
    return not (asked and asked[0] in INTERNING)


@pytest.mark.long
@pytest.mark.skipif(not (ROOT / "tests" / "cpp" / "runtime_restart_check.cpp").is_file() or CMAKE is None,
                    reason="needs the source tree and CMake")
@pytest.mark.skipif(sys.platform == "win32", reason="LeakSanitizer is not there on Windows")
def test_runtime_restarts_leave_nothing_of_ours_behind(programs, tmp_path, figures):  # noqa: F811
    try:
        leak_check = programs("runtime_restart_leak_check")
    except StopIteration:
        pytest.skip("the compiler has no AddressSanitizer")
    paths = [os.path.dirname(Brimlow.__file__), os.path.dirname(Add_strategy_Brimlow.__file__), str(ROOT)]
    script = f"PATHS, FOLDER = {paths!r}, {str(tmp_path)!r}\n" + LEAK_SCRIPT
    # Every object its own block, and the slow unwinder: the interpreter's library has no
    # frame pointers, and the stacks must reach our frames.
    environment = {**os.environ, "PYTHONMALLOC": "malloc",
                   "ASAN_OPTIONS": "detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=16"}
    done = subprocess.run([str(leak_check), script, str(LEAK_RESTARTS)], capture_output=True, text=True,
                          timeout=600, env=environment)
    assert done.stdout.rstrip().endswith(f"runtimes {LEAK_RESTARTS}, failures 0"), done.stdout + done.stderr[-3000:]
    assert "ERROR: AddressSanitizer" not in done.stderr, done.stderr[-3000:]
    blocks = list(lost_blocks(done.stderr))
    if not any("in PyUnicode_New" in frame for _, frames in blocks for frame in frames):
        pytest.skip("the interpreter's library has no symbols to tell its frames by")
    lost = sum(size for size, _ in blocks)
    ours_lost = [(size, frames) for size, frames in blocks if ours(frames)]
    assert not ours_lost, "\n\n".join(f"{size} bytes:\n" + "\n".join(frames) for size, frames in ours_lost)
    figures.add(f"runtime restarts under LeakSanitizer: {LEAK_RESTARTS} runtimes, each importing and calling both "
                f"modules, leave {lost / LEAK_RESTARTS:,.0f} bytes a runtime of the interpreter's own and 0 of ours")


# scripts/windows-tests builds it beside python312.dll, where a host's program sits.
WINDOWS_HOST = pathlib.Path(sys.base_prefix) / "windows_embedding_host.exe"


@pytest.mark.skipif(sys.platform != "win32" or not WINDOWS_HOST.is_file(),
                    reason="the Windows embedding host is built into the interpreter's folder by scripts/windows-tests")
def test_a_windows_host_that_starts_the_interpreter_from_its_folder_gets_fresh_modules_every_round(tmp_path, figures):
    script = tmp_path / "round.py"
    script.write_text(f"PATHS, FOLDER = [], {str(tmp_path)!r}\n" + RUNTIME_SCRIPT)
    done = subprocess.run([str(WINDOWS_HOST), str(script), "20"], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0 and done.stdout.count("runtime done") == 20, done.stdout + done.stderr[-3000:]
    lines = done.stdout.rstrip().splitlines()
    assert lines[-2] == "rounds 20, failures 0", lines[-2:]
    figures.add(f"Windows embedding host: {lines[-2]}; {lines[-1]}")
