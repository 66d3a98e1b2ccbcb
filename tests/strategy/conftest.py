"""The small native programs of tests/cpp, built once for the tests that run them."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
# CMake of the environment the tests run in, else the system's.
CMAKE = shutil.which("cmake", path=os.path.dirname(sys.executable)) or shutil.which("cmake")

# The tests that build the programs share one worker under pytest-xdist, so that one build
# is made at a time.
NATIVE_CHECKS = pytest.mark.xdist_group("native unit checks")
NEEDS_NATIVE_BUILD = [
    pytest.mark.skipif(bool(os.environ.get("BRIMLOW_SANITIZED")), reason="checked on the normal build"),
    # A wheel's tests run without the sources beside them.
    pytest.mark.skipif(not (ROOT / "pyext" / "traceback.cpp").is_file() or CMAKE is None,
                       reason="needs the source tree and CMake"),
    NATIVE_CHECKS,
]


@pytest.fixture(scope="session")
def programs():
    """A function of a program's name giving its path, all of them built first."""
    # A build of its own for each environment: the programs link that environment's
    # interpreter, and the suites of two environments may run at once.
    build = ROOT / "build" / f"native-unit-checks-{pathlib.Path(sys.prefix).name.lstrip('.')}"
    configure = [CMAKE, "-S", str(ROOT / "tests" / "cpp"), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 f"-DPython_EXECUTABLE={sys.executable}"]
    for step in (configure, [CMAKE, "--build", str(build)]):
        done = subprocess.run(step, capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr

    def program(name):
        return next(str(path) for path in build.rglob(f"{name}*") if path.is_file() and os.access(path, os.X_OK))

    return program
