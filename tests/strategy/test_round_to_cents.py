"""The native cent rounding, checked alone against the interpreter's round(x, 2) on
millions of doubles by a small C++ program that embeds the interpreter."""

import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.skipif(bool(os.environ.get("BRIMLOW_SANITIZED")), reason="checked on the normal build")
def test_native_rounding_matches_the_interpreter_bit_for_bit(tmp_path):
    build = ROOT / "build" / "round-to-cents-check"
    configure = ["cmake", "-S", str(ROOT / "tests" / "cpp"), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 f"-DPython_EXECUTABLE={sys.executable}"]
    for step in (configure, ["cmake", "--build", str(build)]):
        done = subprocess.run(step, capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
    program = next(path for path in build.rglob("round_to_cents_check*") if path.is_file() and os.access(path, os.X_OK))
    done = subprocess.run([str(program)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0 and done.stdout.rstrip().endswith("mismatches 0"), done.stdout + done.stderr
