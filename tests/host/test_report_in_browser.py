"""The HTML report of estimate, plan, sessions and history, opened in headless Chromium (as
the menu page's check does): it renders with no console message, fetches nothing, carries
its pictures as PNG in the page, and every figure it shows is the one the same run printed
with --json.  The screenshot of each stays in the test's folder.

Skipped where no Chromium is installed, failing instead under BRIMLOW_REQUIRE_BROWSER."""

import base64
import json
import re
from html.parser import HTMLParser

import pytest

from tests.host.test_command_line import brimlow
from tests.host.test_menu_in_browser import browser, in_browser  # noqa: F401  (browser: the fixture)
from tests.host.test_record import write_record


class Figures(HTMLParser):
    """The page's figures (data-key -> data-value), its images' sources and every address
    it would fetch."""

    def __init__(self):
        super().__init__()
        self.figures, self.images, self.fetches = {}, [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "data-key" in attrs:
            self.figures[attrs["data-key"]] = attrs["data-value"]
        if tag == "img":
            self.images.append(attrs["src"])
        for name in ("src", "href"):
            if name in attrs and not attrs[name].startswith("data:"):
                self.fetches.append(attrs[name])
        if tag in ("script", "link", "iframe"):
            self.fetches.append(tag)


def looked_up(document, key):
    found = document
    for part in key.split("."):
        found = found[int(part)] if isinstance(found, list) else found[part]
    return found


RUNS = {
    "estimate": ["estimate", "--seed", "7"],
    "plan": ["plan", "--balance", "1000", "--goal", "100", "--allowances", "50:1000:250", "--base-units", "0.5,1",
             "--target", "60"],
    "sessions": ["sessions", "--sessions", "30", "--bankroll", "300", "--target", "10"],
    "history": ["history"],
}


@pytest.mark.long
@pytest.mark.parametrize("command", list(RUNS))
def test_the_report_renders_and_shows_the_figures_of_the_json(browser, tmp_path, command):  # noqa: F811
    if command == "history":
        write_record(tmp_path / "data", [True, False, True, True, True])
    done = brimlow(*RUNS[command], "--json", "--report", "report.html", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    document = json.loads(done.stdout)
    page = tmp_path / "report.html"

    dom = in_browser(browser, page, "--dump-dom", cwd=tmp_path)  # the document as the browser built it
    parsed = Figures()
    parsed.feed(dom)
    assert parsed.fetches == []
    assert parsed.figures, "the page shows no figure"
    for key, shown in parsed.figures.items():
        expected = looked_up(document, key)
        assert shown == (repr(expected) if isinstance(expected, float) else str(expected)), key
    assert parsed.images, "the page holds no picture"
    for source in parsed.images:
        assert source.startswith("data:image/png;base64,")
        assert base64.b64decode(source.split(",", 1)[1])[:8] == b"\x89PNG\r\n\x1a\n"
    # Every shown figure cell as hostsim.formatting writes it: thousands grouped, two decimals
    # or the few more an amount carries, "< 0.01" for a chance that is not 0.
    for cell in re.findall(r'<td class="figure" data-key="[^"]*" data-value="[^"]*">([^<]*)</td>', dom):
        assert re.fullmatch(r"((&gt;=|&lt;|&gt;) )?-?\d{1,3}(,\d{3})*(\.\d{2,6})?|-?\d(\.\d+)?e[+-]\d+", cell), cell

    console = tmp_path / "console.txt"
    shot = tmp_path / f"report-{command}.png"
    done_shot = in_browser_with_log(browser, page, shot, console, tmp_path)
    assert ":CONSOLE" not in done_shot, done_shot
    assert shot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def in_browser_with_log(chromium, page, shot, console, cwd):
    """Chromium's own log of the page's rendering (console messages are logged as CONSOLE)
    while it takes the screenshot."""
    import os
    import subprocess

    from tests.host.test_menu_in_browser import HEADLESS, NOT_FOR_THE_BROWSER

    env = {name: value for name, value in os.environ.items() if name not in NOT_FOR_THE_BROWSER}
    headless = [option for option in HEADLESS if not option.startswith("--window-size")]
    done = subprocess.run([chromium, *headless, "--window-size=1000,2400", f"--user-data-dir={cwd / 'profile'}",
                           "--enable-logging=stderr", "--v=0", f"--screenshot={shot}", page.as_uri()],
                          cwd=cwd, capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr[-2000:]
    console.write_text(done.stderr)
    return done.stderr
