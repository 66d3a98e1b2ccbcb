"""The stand-in host's `register` command: its sample menu page and a registration into a
working copy of it, run as the host runs, in a process of its own."""

import subprocess
import sys
from pathlib import Path

import hostsim

from .conftest import CHILD_ENV, CODE1, TARGET, written

SAMPLE = Path(hostsim.__file__).parent / "data" / "index.html"


def register(cwd, *args):
    completed = subprocess.run(
        [sys.executable, "-m", "hostsim", "register", *args],
        cwd=cwd, capture_output=True, text=True, timeout=120, env=CHILD_ENV,
    )
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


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

    # a kept working copy is registered already: it stays as it is
    registered = menu.read_bytes()
    again = register(tmp_path, "--keep", "--folder", str(menu.parent))
    assert menu.read_bytes() == registered
    before, after = again.split("Options after:\n")
    assert before.split("Options before:\n")[1] == after
