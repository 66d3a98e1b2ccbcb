"""Fresh interpreters that import Add_strategy_Brimlow from a copy of the built module in a
folder of the test's own, so that the module's own folder is one the test controls, and
the menu pages that those imports edit."""

import importlib.util
import os
import shutil
import textwrap

import pytest

from tests.conftest import run_fresh

MODULE = "Add_strategy_Brimlow"
TARGET = '<option value="Dravelle">Dravelle</option> '
OPTION_LINE = " " * 48 + '<option value="Brimlow">Brimlow</option>'
CODE1 = "\n" + OPTION_LINE + "\n"
# The page's text is read and written in the interpreter's default encoding: fixed here.
CHILD_ENV = {**os.environ, "PYTHONUTF8": "1"}


def written(text):
    """The bytes that text mode writes for `text` on this platform."""
    return text.replace("\n", os.linesep).encode("utf-8")


@pytest.fixture
def module_folder(tmp_path):
    """A folder holding only a copy of the built module."""
    folder = tmp_path / "module"
    folder.mkdir()
    origin = importlib.util.find_spec(MODULE).origin
    shutil.copy(origin, folder)
    return folder


@pytest.fixture
def bundle(tmp_path):
    """The folder a bundled host names in sys._MEIPASS."""
    folder = tmp_path / "bundle"
    folder.mkdir()
    return folder


@pytest.fixture
def importer(module_folder):
    """import_module(before="", after="", meipass=None, check=True): runs `before`, imports
    the module and runs `after` in a fresh interpreter; returns the completed process."""

    def import_module(before="", after="", *, meipass=None, check=True, do_import=True):
        lines = ["import sys", f"sys.path.insert(0, {str(module_folder)!r})"]
        if meipass is not None:
            lines.append(f"sys._MEIPASS = {str(meipass)!r}")
        lines.append(textwrap.dedent(before))
        if do_import:
            lines.append(f"import {MODULE}")
        lines.append(textwrap.dedent(after))
        return run_fresh("\n".join(lines), check=check, env=CHILD_ENV)

    return import_module
