"""One module object per runtime and per interpreter: a module object made while another
is executing is refused, and an embedding host that ends its runtime and starts a new one
gets fresh modules that work, however the new runtime numbers its interpreters: here a
program built for this platform's own Python, and on Windows a host program in the
interpreter's folder that starts the interpreter from there."""

import os
import pathlib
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
RUNTIME_SCRIPT = """
import importlib.util, os, sys
sys.modules.update(_decimal=None, _datetime=None)
sys.path[:0] = PATHS
sys._MEIPASS = FOLDER
with open(os.path.join(sys._MEIPASS, "index.html"), "w") as page:
    page.write("<select>\\n    <option value=\\"Dravelle\\">Dravelle</option> \\n</select>\\n")
""" + HOST + """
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
