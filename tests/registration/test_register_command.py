"""The stand-in host's `register` command: its sample menu page and a registration into a
working copy of it, run as the host runs, in a process of its own."""

import subprocess
import sys
from pathlib import Path

import pytest

import hostsim

from .conftest import CHILD_ENV, CODE1, TARGET, written

SAMPLE = Path(hostsim.__file__).parent / "cli" / "data" / "index.html"


def register(cwd, *args, code=0):
    completed = subprocess.run(
        [sys.executable, "-m", "hostsim", "register", *args],
        cwd=cwd, capture_output=True, text=True, timeout=120, env=CHILD_ENV,
    )
    assert completed.returncode == code, completed.stderr
    return completed.stdout if code == 0 else (completed.stdout, completed.stderr)


def test_the_sample_page_holds_the_sibling_line_with_its_trailing_space():
    lines = SAMPLE.read_text().splitlines()
    holding = [line for line in lines if TARGET in line]
    assert len(holding) == 1 and holding[0].strip() + " " == TARGET and holding[0].endswith(TARGET)
    assert not any('value="Brimlow"' in line for line in lines)
    assert sum("<option" in line for line in lines) >= 3


def test_register_adds_the_option_once_to_the_working_copy(tmp_path):
    out = register(tmp_path)
    menu = tmp_path / "data" / "menu" / "index.html"
    sample = SAMPLE.read_text()
    assert menu.read_bytes() == written(sample.replace(TARGET + "\n", TARGET + CODE1, 1))
    before, after = out.split("Options after:\n")
    options = [line.strip() for line in before.split("Options before:\n")[1].splitlines()]
    added = [line.strip() for line in after.splitlines()]
    sibling = options.index(TARGET.strip())
    assert added == options[: sibling + 1] + ['<option value="Brimlow">Brimlow</option>'] + options[sibling + 1:]

    # a working copy registered already stays as it is: no second option line
    registered = menu.read_bytes()
    again = register(tmp_path, "--folder", str(menu.parent))
    assert menu.read_bytes() == registered
    assert "lists Brimlow already" in again and "Options after:" not in again


OWN_PAGES = [
    # a page of the folder's own, and whether the module finds the sibling's line in it
    ("<select>\r\n<option value=\"Halvern\">Halvern</option>\r\n</select>\r\n", False),
    ("<option value=\"Dravelle\">Dravelle</option>\n", False),  # no trailing space: no match
    ("", False),
    ("<p>mine</p>\n  <option value=\"Dravelle\">Dravelle</option> \n<p>still mine</p>\n", True),
]


@pytest.mark.parametrize("text, matches", OWN_PAGES)
def test_a_page_of_the_folder_s_own_is_never_replaced_by_the_sample(tmp_path, text, matches):
    page = tmp_path / "index.html"
    page.write_bytes(text.encode())
    if matches:
        out = register(tmp_path, "--folder", str(tmp_path))
        assert "the folder's own" in out
        assert page.read_bytes() == written(text.replace(TARGET + "\n", TARGET + CODE1, 1))
    else:
        # the option could not be added: exit 1, the module's words once, on stderr, and
        # the page byte for byte as it was
        out, err = register(tmp_path, "--folder", str(tmp_path), code=1)
        assert err.startswith(f"brimlow: error: the Brimlow option was not added to {page}: Target line")
        assert err.count("\n") == 1 and "Target line" not in out
        assert page.read_bytes() == text.encode()
