"""One page to read later: a command's figures as a self-contained HTML file that a player
can open in any browser or mail on.  Nothing is fetched: the style is inline and the
pictures are PNG images carried in the page itself (base64 data URLs).

Every figure's cell carries the raw number it shows (`data-key`, the figure's path in the
command's JSON, and `data-value`), so that what the page says can be checked against
`--json`.
"""

import base64
import datetime
import html
import io
import math

from ..files import write_whole
from ..formatting import amount_number, number_text, percent_number
from .settings import REPORT_MARK

STYLE = """
body { font-family: sans-serif; margin: 2em auto; max-width: 60em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 0.6em 0; }
th, td { padding: 0.25em 0.8em; border-bottom: 1px solid #eee; text-align: left; }
td.figure { text-align: right; font-variant-numeric: tabular-nums; }
th.unit, td.unit { color: #666; }
p.note { color: #444; } p.warning { color: #a40; font-weight: bold; }
img { max-width: 100%; border: 1px solid #ddd; }
footer { margin-top: 2em; color: #888; font-size: 0.85em; }
"""


def _raw(value):
    if isinstance(value, float) and not math.isfinite(value):
        return ""
    return repr(value) if isinstance(value, float) else str(value)


class Page:
    def __init__(self, title):
        self.title = title
        self.parts = []

    def heading(self, text):
        self.parts.append(f"<h2>{html.escape(text)}</h2>")

    def paragraph(self, text, kind="note"):
        self.parts.append(f'<p class="{kind}">{html.escape(text)}</p>')

    def table(self, rows, header=("Figure", "Value", "Unit")):
        """Rows of (label, shown text, unit, key, raw value); key None for a row with no
        figure to check."""
        cells = ["<table>", "<tr>" + "".join(f'<th class="{"unit" if i == 2 else ""}">{html.escape(h)}</th>'
                                              for i, h in enumerate(header)) + "</tr>"]
        for label, shown, unit, key, raw in rows:
            data = f' data-key="{html.escape(key)}" data-value="{html.escape(_raw(raw))}"' if key else ""
            cells.append(f"<tr><th>{html.escape(label)}</th><td class=\"figure\"{data}>{html.escape(shown)}</td>"
                         f"<td class=\"unit\">{html.escape(unit)}</td></tr>")
        cells.append("</table>")
        self.parts.append("\n".join(cells))

    def grid(self, header, rows):
        """A table of many columns: header cells (with their units) and rows of
        (shown text, key, raw value) cells."""
        cells = ["<table>", "<tr>" + "".join(f"<th>{html.escape(h)}</th>" for h in header) + "</tr>"]
        for row in rows:
            out = []
            for shown, key, raw in row:
                data = f' data-key="{html.escape(key)}" data-value="{html.escape(_raw(raw))}"' if key else ""
                out.append(f'<td class="figure"{data}>{html.escape(shown)}</td>')
            cells.append("<tr>" + "".join(out) + "</tr>")
        cells.append("</table>")
        self.parts.append("\n".join(cells))

    def picture(self, figure, alt):
        """A matplotlib Figure (or PNG bytes) carried in the page."""
        if isinstance(figure, bytes):
            png = figure
        else:
            buffer = io.BytesIO()
            figure.savefig(buffer, format="png", dpi=90)
            png = buffer.getvalue()
        data = base64.b64encode(png).decode("ascii")
        self.parts.append(f'<p><img alt="{html.escape(alt)}" src="data:image/png;base64,{data}"></p>')

    def text(self):
        made = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
        return "\n".join([
            "<!DOCTYPE html>", '<html lang="en">', "<head>", '<meta charset="utf-8">', REPORT_MARK.decode(),
            f"<title>{html.escape(self.title)}</title>", f"<style>{STYLE}</style>", "</head>", "<body>",
            f"<h1>{html.escape(self.title)}</h1>", *self.parts,
            f"<footer>Written by the Brimlow stand-in host on {made}.</footer>", "</body>", "</html>", "",
        ])

    def write(self, path):
        """The page, written whole over `path` (a link there is replaced, not followed)."""
        return write_whole(path, self.text())


# A figure's unit says how its cell shows it: an amount in the page's currency, a chance from
# 0 to 1 as a percentage; any other unit is that of a count ("spins", "sessions").
MONEY = "money"
CHANCE = "%"


def figure_text(value, unit, against=None):
    """A figure as its cell shows it, by its unit; a chance with the digits that tell its
    side of `against`, a target chance, when one is given."""
    if unit == MONEY:
        return amount_number(value)
    if unit == CHANCE:
        return percent_number(100 * value, None if against is None else 100 * against)
    return number_text(value)


def figure_at(document, path):
    """The figure at `path` ("estimate.interval.0", a cell's `data-key`) of a command's
    document, or None where the document holds none."""
    found = document
    for name in path.split("."):
        found = found[int(name)] if isinstance(found, list) else found.get(name)
        if found is None:
            return None
    return found


def figure_rows(document, rows, currency):
    """Table rows of the figures of `document` that `rows` name, each (label, path, unit);
    a figure the document does not hold, or holds as None, is left out."""
    made = []
    for label, path, unit in rows:
        value = figure_at(document, path)
        if value is not None:
            made.append((label, figure_text(value, unit), currency if unit == MONEY else unit, path, value))
    return made


def money_row(label, value, currency, key):
    return (label, figure_text(value, MONEY), currency, key, value)


def chance_row(label, chance, key, against=None):
    """A chance from 0 to 1, shown as a percentage (with the digits that tell its side of
    `against`, a target chance, when one is given)."""
    return (label, figure_text(chance, CHANCE, against), CHANCE, key, chance)


def number_row(label, value, unit, key, digits=2):
    return (label, number_text(value, digits), unit, key, value)
