"""Shared fixtures: the stand-in host's modules, fresh interpreters for import-time checks,
and the operations under test, module and model alike."""

import subprocess
import sys
import textwrap

import pytest

import hostsim

hostsim.install_host_modules()

# The hardening checks' figures, printed in the summary also when pytest-xdist runs the tests.
pytest_plugins = ["tests.hardening.figures"]


HOST_PRELUDE = "import hostsim; hostsim.install_host_modules()\n"


def _under_wine():
    if sys.platform != "win32":
        return False
    import ctypes

    return hasattr(ctypes.WinDLL("ntdll"), "wine_get_version")


# wine now and then fails to start a process, with ERROR_INTERNAL_ERROR, when the machine
# is busy; Windows itself does not, and a second start is a new process.
START_ATTEMPTS = 3 if _under_wine() else 1


def run_fresh(code, *, host=False, check=True, env=None):
    """Run `code` in a new interpreter and return its completed process (text output);
    with `host`, the stand-in host's modules are installed first."""
    source = (HOST_PRELUDE if host else "") + textwrap.dedent(code)
    for attempt in range(1, START_ATTEMPTS + 1):
        try:
            completed = subprocess.run(
                [sys.executable, "-c", source],
                capture_output=True,
                text=True,
                timeout=120,
                env=env,
            )
            break
        except OSError as error:
            if getattr(error, "winerror", None) != 1359 or attempt == START_ATTEMPTS:
                raise
    if check and completed.returncode != 0:
        raise AssertionError(f"fresh interpreter failed:\n{completed.stdout}\n{completed.stderr}")
    return completed


@pytest.fixture
def fresh():
    return run_fresh


@pytest.fixture(params=["module", "model"])
def brimlow(request):
    """The four operations under test: the C++ module, and the plain-Python model of the
    same rules; one set of cases judges both.  A host double is bound into the namespace
    of whichever it is, where its operations look the host up."""
    if request.param == "model":
        from tests import model

        return model
    import Brimlow

    return Brimlow


def second_execution_script(module):
    """Code that executes `module` twice on one module object, then on a second one, and
    prints the refusal of the second."""
    return f"""
        import importlib.util
        spec = importlib.util.find_spec({module!r})
        first = importlib.util.module_from_spec(spec)
        second = importlib.util.module_from_spec(spec)
        assert first is not second
        spec.loader.exec_module(first)
        spec.loader.exec_module(first)
        try:
            spec.loader.exec_module(second)
        except RuntimeError as error:
            print(error)
        """


def _group(item):
    mark = item.get_closest_marker("xdist_group")
    return mark and (mark.args[0] if mark.args else mark.kwargs.get("name"))


def pytest_collection_modifyitems(items):
    """The long tests first, and a group that holds one with it, whole: pytest-xdist hands the
    tests out in this order, so the workers take the long ones while short ones are left to
    fill in behind, and no worker ends the run alone with a long one begun last.  The sort is
    stable: everything else, a group's order too, stays as collected."""
    long_groups = {_group(item) for item in items if item.get_closest_marker("long")} - {None}
    items.sort(key=lambda item: not (item.get_closest_marker("long") or _group(item) in long_groups))


def pytest_terminal_summary(terminalreporter):
    """Say in every run's summary, not only under -rs, why the browser checks did not run."""
    reasons = [report.longrepr[2] for report in terminalreporter.stats.get("skipped", [])
               if isinstance(report.longrepr, tuple) and "no Chromium installed" in report.longrepr[2]]
    if reasons:
        reason = reasons[0].removeprefix("Skipped: ")
        terminalreporter.write_line(f"{len(reasons)} browser checks skipped: {reason}", yellow=True)
