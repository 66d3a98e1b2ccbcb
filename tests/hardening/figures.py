"""The figures of the hardening checks, printed in the terminal summary of every run.

pytest captures what tests print, so a check hands its figures to the `figures` fixture,
which keeps them in the test's report (its user properties): pytest-xdist carries the
report from the worker that ran the test to the process that prints the summary.  Lines
are printed in the order of the tests, however the workers finished them; then the counts
that several tests add to, added up."""

from collections import Counter

import pytest

LINE, COUNTS = "hardening figure", "hardening counts"
_lines, _counts = [], {}


class Figures:
    def __init__(self, item):
        self._item = item
        self._position = item.session.items.index(item)

    def add(self, line):
        self._item.user_properties.append((LINE, (self._position, line)))

    def count(self, line, counts):
        """Adds `counts` (what, how many) to those of every test that counts under the same
        `line`, a template of {total} and {counts}, the counts largest first."""
        self._item.user_properties.append((COUNTS, (line, dict(counts))))


@pytest.fixture
def figures(request):
    return Figures(request.node)


def pytest_runtest_logreport(report):
    # The teardown's report holds what the test added in each of its phases.
    if report.when != "teardown":
        return
    for name, value in report.user_properties:
        if name == LINE:
            _lines.append(value)
        elif name == COUNTS:
            line, counts = value
            _counts.setdefault(line, Counter()).update(counts)


def pytest_terminal_summary(terminalreporter):
    if not (_lines or _counts):
        return
    terminalreporter.section("hardening figures")
    for _, line in sorted(_lines, key=lambda figure: figure[0]):
        terminalreporter.write_line(line)
    for line, counts in sorted(_counts.items()):
        shown = ", ".join(f"{what} {number}" for what, number in counts.most_common())
        terminalreporter.write_line(line.format(total=counts.total(), counts=shown))
