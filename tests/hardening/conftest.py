"""Fixtures of the hardening checks, and the figures they report.

pytest captures what tests print, so the checks hand their figures to `figures`; they travel
with the test's report, also from pytest-xdist's workers, and tests/conftest.py prints them
in the terminal summary of every run, with or without -s."""

import pytest

from tests.conftest import FIGURE


class Figures:
    def __init__(self, node):
        self._node = node

    def add(self, line):
        self._node.user_properties.append((FIGURE, line))


@pytest.fixture
def figures(request):
    return Figures(request.node)
