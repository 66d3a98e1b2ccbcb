"""What the import does to the menu page in the bundle folder: where the option goes, line
ends, pages it must leave byte for byte alone, and what it prints."""

import errno
import os

import pytest

from .conftest import OPTION_LINE, TARGET, written

NOT_FOUND = f"Target line '{TARGET}' not found in file. Code not added.\n"
HALVERN = '    <option value="Halvern">Halvern</option>'
CORVINA = '    <option value="Corvina">Corvina</option>'
BRIMLOW_ELSEWHERE = '\t<option value="Brimlow">Brimlow</option>'


def page(*lines, end="\n"):
    return "".join(line + end for line in lines).encode("utf-8")


# id, page bytes, the page's text afterwards (None: untouched, byte for byte), printed output
CASES = [
    ("lf", page("<select>", HALVERN, "    " + TARGET, CORVINA, "</select>"),
     "\n".join(["<select>", HALVERN, "    " + TARGET, OPTION_LINE, CORVINA, "</select>", ""]), ""),
    ("crlf", page("<select>", HALVERN, "    " + TARGET, CORVINA, "</select>", end="\r\n"),
     "\n".join(["<select>", HALVERN, "    " + TARGET, OPTION_LINE, CORVINA, "</select>", ""]), ""),
    ("lone cr", page("<select>", "    " + TARGET, "</select>", end="\r"),
     "\n".join(["<select>", "    " + TARGET, OPTION_LINE, "</select>", ""]), ""),
    ("target last, no line end", page(HALVERN) + TARGET.encode(),
     "\n".join([HALVERN, TARGET, OPTION_LINE, ""]), ""),
    ("target inside other text", page(f"<p>{TARGET}and more</p>", CORVINA),
     "\n".join([f"<p>{TARGET}and more</p>", OPTION_LINE, CORVINA, ""]), ""),
    ("two targets: after the first only", page("  " + TARGET, CORVINA, "  " + TARGET),
     "\n".join(["  " + TARGET, OPTION_LINE, CORVINA, "  " + TARGET, ""]), ""),
    ("non-ASCII text kept", page("<h1>Stratégies</h1>", TARGET),
     "\n".join(["<h1>Stratégies</h1>", TARGET, OPTION_LINE, ""]), ""),
    ("target without its trailing space", page(HALVERN, "    " + TARGET.rstrip(), CORVINA), None, NOT_FOUND),
    ("target in another case", page(TARGET.lower()), None, NOT_FOUND),
    ("empty page", b"", None, NOT_FOUND),
    ("option already after the target", page(TARGET, OPTION_LINE, CORVINA, end="\r\n"), None, ""),
    ("option already elsewhere, other indentation", page(BRIMLOW_ELSEWHERE, TARGET), None, ""),
    ("option present, no target", page(BRIMLOW_ELSEWHERE), None, ""),
]


@pytest.mark.parametrize("original, after, printed", [case[1:] for case in CASES], ids=[c[0] for c in CASES])
def test_page_in_the_bundle_folder(importer, bundle, original, after, printed):
    menu = bundle / "index.html"
    menu.write_bytes(original)
    completed = importer(meipass=bundle)
    assert completed.stdout == printed
    assert menu.read_bytes() == (original if after is None else written(after))
    assert os.listdir(bundle) == ["index.html"]


@pytest.mark.parametrize("bad_at", [20, 10000], ids=["first chunk", "a later chunk"])
def test_an_undecodable_page_is_reported_as_open_reports_it_and_left_alone(importer, bundle, bad_at):
    menu = bundle / "index.html"
    original = page(TARGET, "a" * bad_at) + b"\xff\xfe\n" + page(HALVERN) * 100
    menu.write_bytes(original)
    with pytest.raises(UnicodeDecodeError) as refused:
        with open(menu, encoding="utf-8") as text:
            text.readlines()
    completed = importer(meipass=bundle)
    assert completed.stdout == f"An error occurred: {refused.value}\n"
    assert menu.read_bytes() == original


def test_a_missing_page_is_reported_and_the_import_still_succeeds(importer, bundle):
    completed = importer(meipass=bundle, after="print(Add_strategy_Brimlow.file_path_html)")
    path = str(bundle / "index.html")
    missing = FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    assert completed.stdout == f"An error occurred: {missing}\n{path}\n"
    assert os.listdir(bundle) == []


def test_successive_processes_keep_one_option(importer, bundle):
    menu = bundle / "index.html"
    menu.write_bytes(page(HALVERN, TARGET, CORVINA))
    outputs = [importer(meipass=bundle).stdout for _ in range(2)]
    assert outputs == ["", ""]
    assert menu.read_bytes() == written("\n".join([HALVERN, TARGET, OPTION_LINE, CORVINA, ""]))

