"""Shared fixtures: the stand-in host's modules, and fresh interpreters for import-time checks."""

import subprocess
import sys
import textwrap

import pytest

import hostsim

hostsim.install_host_modules()


def run_fresh(code, *, check=True, env=None):
    """Run `code` in a new interpreter and return its completed process (text output)."""
    completed = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        env=env,
    )
    if check and completed.returncode != 0:
        raise AssertionError(f"fresh interpreter failed:\n{completed.stdout}\n{completed.stderr}")
    return completed


@pytest.fixture
def fresh():
    return run_fresh
