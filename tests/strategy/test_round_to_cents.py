"""Native units checked alone by small C++ programs (tests/cpp): the cent rounding against
the interpreter's round(x, 2) on millions of doubles, the file names of traceback
entries whatever separator the compiler's __FILE__ has, and the version warnings of both
modules on faked running versions."""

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

pytestmark = [
    pytest.mark.skipif(bool(os.environ.get("BRIMLOW_SANITIZED")), reason="checked on the normal build"),
    # A wheel's tests run without the sources beside them.
    pytest.mark.skipif(not (ROOT / "pyext" / "traceback.cpp").is_file() or CMAKE is None,
                       reason="needs the source tree and CMake"),
    NATIVE_CHECKS,
]


@pytest.fixture(scope="module")
def programs():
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


@pytest.mark.parametrize("name", ["round_to_cents_check", "traceback_file_name_check", "version_warning_check"])
def test_native_unit_passes(programs, name):
    done = subprocess.run([programs(name)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0 and done.stdout.rstrip().endswith("mismatches 0"), done.stdout + done.stderr


def test_rounding_from_a_file_of_cases_matches_and_catches_a_corrupted_case(programs, tmp_path):
    # The same check as the Windows build runs under wine, here on a few cases, and shown
    # to fail when one expected result is off by one unit in the last place.
    cases = tmp_path / "cases"
    subprocess.run([sys.executable, str(ROOT / "tests" / "cpp" / "round_to_cents_cases.py"), str(cases), "2000"],
                   check=True, capture_output=True)
    done = subprocess.run([programs("round_to_cents_file_check"), str(cases)], capture_output=True, text=True)
    assert done.returncode == 0 and "mismatches 0" in done.stdout, done.stdout + done.stderr
    data = bytearray(cases.read_bytes())
    data[8 * 3] ^= 1   # the low bit of the second case's expected result
    cases.write_bytes(bytes(data))
    done = subprocess.run([programs("round_to_cents_file_check"), str(cases)], capture_output=True, text=True)
    assert done.returncode == 1 and "mismatches 1" in done.stdout, done.stdout + done.stderr
