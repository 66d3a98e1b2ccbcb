"""Checks the commands share, made before anything is played: the names a person types
against the catalogue (the folders a command will write to: `hostsim.cli.settings`)."""

import json
from pathlib import Path

from ... import rules
from ...errors import BadSetting
from ...formatting import choices_text
from ...host.catalogue import CATALOGUE_FILE, Catalogue
from ...money import plain
from ..settings import text_problem, writable_folder  # noqa: F401  (the commands take both checks from here)


def load_catalogue(path=None):
    path = Path(path or CATALOGUE_FILE)
    try:
        return Catalogue(path)
    except FileNotFoundError:
        raise BadSetting(f"--catalogue {path}: no such file") from None
    except (OSError, ValueError, KeyError, TypeError) as refused:
        # tomllib's own errors derive from ValueError; a table lacking a field is a KeyError.
        raise BadSetting(f"--catalogue {path}: not a table catalogue ({refused})") from None


def chosen_table(casino, table, catalogue_path=None):
    """The table named, or the casino's first when none is; BadSetting for a name the
    catalogue does not list, with the choices, the close ones first."""
    casinos = load_catalogue(catalogue_path).casinos
    if casino not in casinos:
        raise BadSetting(f"--casino {casino!r}: no such casino in the catalogue; choose from "
                         f"{choices_text(casino, list(casinos))}")
    if table is None:
        table = casinos[casino][0]
    elif table not in casinos[casino]:
        raise BadSetting(f"--table {table!r}: casino {casino!r} has no such table; choose from "
                         f"{choices_text(table, casinos[casino])}")
    # Both names go into the records, the files' titles and the report's subject line.
    for option, name in (("--casino", casino), ("--table", table)):
        why = text_problem(name)
        if why:
            raise BadSetting(f"{option} {name!r}: the catalogue's name {why}, which no record or mail header can "
                             "hold")
    return table


def table_colour_limit(args):
    """(colour maximum, 'casino / table') of the table that --casino and --table name, or
    (None, None) when no casino is named; `args.table` becomes the table chosen."""
    if args.casino is None:
        if args.table is not None:
            raise BadSetting("--table names a table of a casino: give --casino too")
        return None, None
    args.table = chosen_table(args.casino, args.table)
    limits = load_catalogue().resolve(args.casino, args.table, args.currency).limits
    return plain(limits[rules.TABLE_LIMIT_POSITION]), f"{args.casino} / {args.table}"


def files_written(picture, page):
    """The files a command wrote, as its JSON document names them."""
    return {"picture": None if picture is None else str(picture), "report": None if page is None else str(page)}


def print_files(picture, page):
    """The files a command wrote, named after its lines."""
    if picture:
        print(f"Picture: {picture}")
    if page:
        print(f"Report: {page}")


def print_document(args, document, lines, picture, page):
    """The command's document as JSON with --json, else its `lines(document)` and the files
    it wrote."""
    if args.json:
        print(json.dumps(document, indent=2))
        return
    for line in lines(document):
        print(line)
    print_files(picture, page)
