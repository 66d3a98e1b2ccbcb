"""`register`: add the Brimlow strategy to a working copy of the host's strategy menu page.

A bundled host unpacks its files into the folder named by `sys._MEIPASS`, and that is where
the registration module looks for the page; this command points it at the working copy the
same way, imports the module and shows the menu's option lines before and after.

A folder without a page gets a copy of the sample page; a page already there is the one
registered into and is never replaced.  A page that lists the strategy already is left as
it is; one the module could not add the option to ends the command with exit code 1.
"""

import argparse
import contextlib
import io
import os
import sys
from pathlib import Path

from ...errors import BadSetting, RunFailed
from ...files import write_whole
from ..settings import folder as folder_name
from .common import writable_folder

SAMPLE_PAGE = Path(__file__).resolve().parent.parent / "data" / "index.html"
PAGE_NAME = "index.html"
MODULE = "Add_strategy_Brimlow"
OPTION = '<option value="Brimlow">Brimlow</option>'


EXAMPLES = ("--folder data/menu",)  # shown under --help

def add_arguments(parser):
    parser.add_argument(
        "--folder",
        type=folder_name,
        default=os.path.join("data", "menu"),
        help="folder of the working copy of the menu page; one without a page gets the sample page "
             "(default ./data/menu)",
    )
    # Once the way to keep a page already there; a page there is now always kept.
    parser.add_argument("--keep", action="store_true", help=argparse.SUPPRESS)


def option_lines(page):
    with open(page, encoding="utf-8", errors="replace") as text:
        return [line.rstrip("\r\n") for line in text if "<option" in line]


def show(title, lines):
    print(title)
    for line in lines:
        print(f"  {line.strip()}")


def place_sample(page):
    """The sample page as `page`, which must not exist yet: nothing is written over, and
    the copy is whole or not there."""
    write_whole(page, SAMPLE_PAGE.read_bytes(), replace=False)


def registered(lines):
    return sum(OPTION in line for line in lines)


def run(args):
    folder = writable_folder(args.folder, "--folder").resolve()
    page = folder / PAGE_NAME
    if page.is_dir():
        raise BadSetting(f"--folder {args.folder}: {page} is a folder, not a page")
    own = page.exists()
    if own and not os.access(page, os.R_OK | os.W_OK):
        raise BadSetting(f"--folder {args.folder}: cannot read and write {page}")
    if not own:
        place_sample(page)
    origin = "the folder's own" if own else "a fresh copy of the sample page"
    print(f"Menu page: {page} ({origin})")
    before = option_lines(page)
    show("Options before:", before)
    if registered(before):
        print("The menu lists Brimlow already: the page is left as it is.")
        return 0
    if MODULE in sys.modules:
        raise RunFailed(f"{MODULE} was imported already in this process; it registers only at its first import")

    heard = io.StringIO()
    had_bundle = hasattr(sys, "_MEIPASS")
    previous = getattr(sys, "_MEIPASS", None)
    sys._MEIPASS = str(folder)
    try:
        with contextlib.redirect_stdout(heard):
            import Add_strategy_Brimlow  # noqa: F401  (the import does the registration)
    finally:
        # The module reads the folder at import only; the host's own setting comes back.
        if had_bundle:
            sys._MEIPASS = previous
        else:
            del sys._MEIPASS

    after = option_lines(page)
    said = [line.strip() for line in heard.getvalue().splitlines() if line.strip()]
    if registered(after) <= registered(before):
        # The module's own words are the reason: said once, in the failure's line on stderr.
        raise RunFailed(f"the Brimlow option was not added to {page}" + (f": {' '.join(said)}" if said else ""))
    print(heard.getvalue(), end="")
    show("Options after:", after)
    return 0
