"""Native units checked alone by small C++ programs (tests/cpp): the cent rounding against
the interpreter's round(x, 2) on millions of doubles, the file names of traceback
entries whatever separator the compiler's __FILE__ has, and the version warnings of both
modules on faked running versions."""

import subprocess
import sys

import pytest

from .conftest import NEEDS_NATIVE_BUILD, ROOT

pytestmark = NEEDS_NATIVE_BUILD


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
