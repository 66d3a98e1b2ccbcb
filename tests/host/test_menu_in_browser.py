"""The menu page after `register`, opened in a real browser (headless Chromium): it renders,
and the menu the browser builds from it lists Brimlow right after Dravelle.

Skipped where no Chromium is installed; CI installs one (scripts/ci-browser.sh) and sets
BRIMLOW_REQUIRE_BROWSER, so that there a missing browser fails instead."""

import os
import shutil
import subprocess
import sys
from html.parser import HTMLParser

import pytest

BROWSERS = ("chromium", "chromium-browser", "chromium-headless-shell", "google-chrome")
BROWSER_MISSING = "no Chromium installed"  # the run's summary counts the skips that say so
HEADLESS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
            "--window-size=800,600"]


@pytest.fixture(scope="module")
def browser():
    found = next((shutil.which(name) for name in BROWSERS if shutil.which(name)), None)
    if found is None:
        if os.environ.get("BRIMLOW_REQUIRE_BROWSER"):
            pytest.fail("no Chromium found, and this run requires the browser check")
        pytest.skip(f"{BROWSER_MISSING}: the menu page and the reports are not opened in a browser "
                    "(scripts/ci-browser.sh installs one)")
    return found


class Menu(HTMLParser):
    """The options of the page's select elements, in document order, as (value, label)."""

    def __init__(self):
        super().__init__()
        self.options = []
        self._open = None

    def handle_starttag(self, tag, attrs):
        if tag == "option":
            self._open = [dict(attrs).get("value"), ""]

    def handle_data(self, data):
        if self._open is not None:
            self._open[1] += data

    def handle_endtag(self, tag):
        if tag == "option" and self._open is not None:
            self.options.append((self._open[0], self._open[1].strip()))
            self._open = None


# What a sanitized test run preloads is for the interpreter, not for the browser.
NOT_FOR_THE_BROWSER = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")


def in_browser(browser, page, *args, cwd):
    env = {name: value for name, value in os.environ.items() if name not in NOT_FOR_THE_BROWSER}
    done = subprocess.run([browser, *HEADLESS, f"--user-data-dir={cwd / 'profile'}", *args, page.as_uri()],
                          cwd=cwd, capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout


def test_the_registered_menu_renders_and_lists_brimlow_right_after_dravelle(browser, tmp_path):
    registered = subprocess.run([sys.executable, "-m", "hostsim", "register", "--folder", "menu"], cwd=tmp_path,
                                capture_output=True, text=True, timeout=120)
    assert registered.returncode == 0, registered.stderr
    page = tmp_path / "menu" / "index.html"

    menu = Menu()
    menu.feed(in_browser(browser, page, "--dump-dom", cwd=tmp_path))  # the document as the browser built it
    values = [value for value, _ in menu.options]
    assert ("Brimlow", "Brimlow") in menu.options and values.count("Brimlow") == 1
    assert values[values.index("Dravelle") + 1] == "Brimlow"

    picture = tmp_path / "menu.png"
    in_browser(browser, page, f"--screenshot={picture}", cwd=tmp_path)
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
