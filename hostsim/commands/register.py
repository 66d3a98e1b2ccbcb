"""`register`: add the Brimlow strategy to a working copy of the host's strategy menu page.

A bundled host unpacks its files into the folder named by `sys._MEIPASS`, and that is where
the registration module looks for the page; this command points it at the working copy the
same way, imports the module and shows the menu's option lines before and after.
"""

import os
import shutil
import sys
from pathlib import Path

SAMPLE_PAGE = Path(__file__).resolve().parent.parent / "data" / "index.html"
PAGE_NAME = "index.html"


def add_arguments(parser):
    parser.add_argument(
        "--folder",
        default=os.path.join("data", "menu"),
        help="folder of the working copy of the menu page (default ./data/menu)",
    )
    parser.add_argument(
        "--keep",
        action="store_true",
        help="register into the working copy already there instead of a fresh copy of the sample page",
    )


def option_lines(page):
    with open(page) as text:
        return [line.rstrip("\r\n") for line in text if "<option" in line]


def show(title, page):
    print(title)
    for line in option_lines(page):
        print(f"  {line.strip()}")


def run(args):
    folder = os.path.abspath(args.folder)
    page = os.path.join(folder, PAGE_NAME)
    os.makedirs(folder, exist_ok=True)
    if not (args.keep and os.path.exists(page)):
        shutil.copyfile(SAMPLE_PAGE, page)
    print(f"Menu page: {page}")
    show("Options before:", page)

    had_bundle = hasattr(sys, "_MEIPASS")
    previous = getattr(sys, "_MEIPASS", None)
    sys._MEIPASS = folder
    try:
        import Add_strategy_Brimlow  # noqa: F401  (the import does the registration)
    finally:
        # The module reads the folder at import only; the host's own setting comes back.
        if had_bundle:
            sys._MEIPASS = previous
        else:
            del sys._MEIPASS

    show("Options after:", page)
    return 0
