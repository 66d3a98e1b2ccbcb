"""Fixtures of the hardening checks, and the figures they report.

pytest captures what tests print, so the checks hand their figures to `figures` and the
figures are printed in the terminal summary of every run, with or without -s."""

import pytest

_FIGURES = []


class Figures:
    def add(self, line):
        _FIGURES.append(line)


@pytest.fixture(scope="session")
def figures():
    return Figures()


def pytest_terminal_summary(terminalreporter):
    if _FIGURES:
        terminalreporter.section("hardening figures")
        for line in _FIGURES:
            terminalreporter.write_line(line)
