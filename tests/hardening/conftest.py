"""Fixtures of the hardening checks, and the figures they report.

pytest captures what tests print, so the checks hand their figures to `figures` and the
figures are printed in the terminal summary of every run, with or without -s.  They travel
with the test's report, so that a run in pytest-xdist's workers shows them too."""

import pytest

FIGURE = "figure"
_FIGURES = []


class Figures:
    def __init__(self, node):
        self._node = node

    def add(self, line):
        self._node.user_properties.append((FIGURE, line))


@pytest.fixture
def figures(request):
    return Figures(request.node)


def pytest_runtest_logreport(report):
    if report.when == "call":
        _FIGURES.extend(value for name, value in report.user_properties if name == FIGURE)


def pytest_terminal_summary(terminalreporter):
    if _FIGURES:
        terminalreporter.section("hardening figures")
        for line in _FIGURES:
            terminalreporter.write_line(line)
