"""`compare`: the strategy beside the textbook systems, exactly, at the same balance, goal,
allowance and table.  One row per system (the strategy under the simulator's and the live
session's rules; flat betting, the martingale, d'Alembert, Fibonacci and a three-win paroli
on an even chance, `hostsim.systems`), each stopped by the same rules; the best row on each
figure marked (hostsim.exact.compare).  Nothing is sampled."""

import time
import warnings

from ... import rules as strategy_rules
from ... import systems as system_table
from ...exact import compare as exact_compare
from ...files import write_picture
from ...formatting import amount_number, money_text, number_text, percent_number
from ..report import Page, figure_rows
from ..report_pages import SETTINGS_ROWS
from ..settings import (
    add_currency_argument,
    add_data_dir_argument,
    add_report_argument,
    add_session_arguments,
    check_session,
    first_stake_note,
    report_page,
    warn_precision,
    writable_folder,
)
from .common import files_written, print_document, table_colour_limit

EXAMPLES = ("--balance 10000 --goal 500 --max-loss 5000 --casino Demo --picture --report compare.html",)
# The columns of the printed table: (figure, heading, width).
COLUMNS = (("chance", "chance %", 8), ("spins", "spins", 9), ("profit", "profit", 9), ("staked", "staked", 10),
           ("return_on_staked", "return %", 8), ("ruin", "lost all %", 10), ("value_at_risk", "VaR 95", 8),
           ("expected_shortfall", "ES 95", 8))
PERCENTS = ("chance", "return_on_staked", "ruin")
MARK = "*"
BEST_WORDS = {"chance": "highest", "spins": "fewest", "profit": "highest", "staked": "least",
              "return_on_staked": "highest", "ruin": "lowest", "value_at_risk": "lowest",
              "expected_shortfall": "lowest"}


def add_arguments(parser):
    add_session_arguments(parser, seeded=False)
    add_currency_argument(parser)
    parser.add_argument("--casino", help="also stop the live strategy and every system where the next stake would "
                                         "pass this casino's table limit (its colour maximum)")
    parser.add_argument("--table", help="the casino's table for that limit (default: its first)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of the table")
    parser.add_argument("--picture", action="store_true",
                        help="draw success chance against expected loss, and the final balances, as a PNG in the "
                             "data folder")
    add_data_dir_argument(parser, "the picture")
    add_report_argument(parser)


def rules_line(limit, table, currency):
    """'Rules: ...': which rules each row follows."""
    stops = "every row stops at the goal and where the next stake would leave less than the loss allowance"
    if limit is None:
        at = "no table limit: --casino names a table's"
    else:
        at = (f"the live strategy and the systems also stop where the next stake would pass the colour maximum of "
              f"{money_text(limit, currency)} at {table} (the simulator knows no table limit)")
    return (f"Rules: the strategy under the simulator's rules (its first stake is the base unit itself) and the live "
            f"session's (every progression starts with {strategy_rules.FRESH_UNITS} base units); the systems stake "
            f"an even chance in units of {strategy_rules.FRESH_UNITS} base units; {stops}; {at}.")


def run(args):
    settings = check_session(args)
    limit, table = table_colour_limit(args)
    page_path = report_page(args.report, force=args.force)
    folder = writable_folder(args.data_dir, "--data-dir") if args.picture else None
    note = first_stake_note(args.base_unit, args.max_loss, args.currency)
    if note:
        warnings.warn(note, stacklevel=1)
    warn_precision(args)
    currency = args.currency
    began = time.perf_counter()
    rows = exact_compare.rows(settings, limit)
    seconds = time.perf_counter() - began
    document = {
        "settings": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                     "max_loss": args.max_loss, "currency": currency},
        "rules": {"table_limit": limit, "table": table, "said": rules_line(limit, table, currency)},
        "unit": system_table.unit_stake(args.base_unit),
        "rows": rows,
        "seconds": seconds,
    }
    best = exact_compare.best(rows)
    for row in rows:
        # Where every solved row ties, there is nothing to choose: none is marked.
        row["best_on"] = [figure for figure, names in _marked(rows, best).items() if row["system"] in names]
    figure = draw(document) if folder or page_path else None
    picture = write_picture(folder, "compare", figure) if folder else None
    document["files"] = files_written(picture, page_path)
    if page_path:
        write_page(page_path, document, figure)
    print_document(args, document, lines, picture, page_path)
    return 0


def shown(row, figure, best=None):
    """A row's figure in the table's words, marked where it is the best."""
    value = row.get(figure)
    if value is None:
        return "-"
    if figure in PERCENTS:
        text = percent_number(100 * value, column=True)
    elif figure == "spins":
        text = number_text(value)
    else:
        text = amount_number(round(value, 2))
    if best is None:
        return text
    return text + (MARK if row["system"] in best.get(figure, ()) else " ")


def lines(document):
    settings = document["settings"]
    currency = settings["currency"]
    out = [f"Settings: base unit {money_text(settings['base_unit'], currency)}, balance "
           f"{money_text(settings['balance'], currency)}, goal {money_text(settings['goal'], currency)}, "
           f"loss allowance {money_text(settings['max_loss'], currency)}; a system's unit "
           f"{money_text(document['unit'], currency)}",
           document["rules"]["said"], ""]
    best = _best(document)
    width = max(len(row["system"]) for row in document["rows"])
    out.append(f"{'system':<{width}}  " + "  ".join(f"{head:>{size}} " for _, head, size in COLUMNS)
               + f"   (amounts in {currency})")
    for row in document["rows"]:
        if row["refused"] is not None:
            out.append(f"{row['system']:<{width}}  left out: {row['refused']}")
            continue
        out.append(f"{row['system']:<{width}}  "
                   + "  ".join(f"{shown(row, figure, best):>{size + 1}}" for figure, _, size in COLUMNS))
    solved = sum(row["refused"] is None for row in document["rows"])
    out.append("")
    out.append(f"{solved} of {len(document['rows'])} rows solved exactly in {document['seconds']:.2f} s"
               + ("" if solved == len(document["rows"]) else "; a row left out says why"))
    out.append(f"({MARK}: the best row on that figure: " + ", ".join(
        f"{head} {BEST_WORDS[figure]}" for figure, head, _ in COLUMNS if best.get(figure)) + _tied(document) + ")")
    out.append("(lost all %: the session ends with less than one first stake left within the allowance; VaR 95 and "
               "ES 95: the loss that 95 % of sessions do not exceed, and the average loss of the worst 5 %)")
    for row in document["rows"]:
        out.append(f"  {row['system']}: {row['says']}")
    return out


def _marked(rows, best):
    """The best rows per figure, none where every solved row ties (nothing to choose)."""
    solved = [row for row in rows if row["refused"] is None]
    return {figure: names for figure, names in best.items() if names and len(names) < len(solved)}


def _best(document):
    return {figure: [row["system"] for row in document["rows"] if figure in row.get("best_on", ())]
            for figure in exact_compare.BEST}


def _tied(document):
    best = exact_compare.best(document["rows"])
    tied = [head for figure, head, _ in COLUMNS if best.get(figure) and figure not in _marked(document["rows"], best)]
    return f"; the same in every row, so none marked: {', '.join(tied)}" if tied else ""


def draw(document):
    """Success chance against expected loss per system, and each system's final balances."""
    import numpy as np
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    currency = document["settings"]["currency"]
    rows = [row for row in document["rows"] if row["refused"] is None]
    figure = Figure(figsize=(13, 5.5), layout="constrained")
    FigureCanvasAgg(figure)
    chance_axes, spread_axes = figure.subplots(1, 2, width_ratios=(1, 1.3))
    colours = [f"C{i}" for i in range(len(rows))]
    for i, (row, colour) in enumerate(zip(rows, colours, strict=True)):
        chance_axes.scatter(-row["profit"], 100 * row["chance"], color=colour, s=40, zorder=3)
        # Labels above and below in turn: the two strategy rows often lie almost on one point.
        chance_axes.annotate(row["system"], (-row["profit"], 100 * row["chance"]), textcoords="offset points",
                             xytext=(6, 4) if i % 2 == 0 else (-6, -11), ha="left" if i % 2 == 0 else "right",
                             fontsize="small", color=colour)
    chance_axes.margins(x=0.15, y=0.08)
    chance_axes.set_xlabel(f"expected loss per session ({currency})")
    chance_axes.set_ylabel("success chance (%)")
    chance_axes.set_title("Success chance against expected loss")
    chance_axes.grid(True, alpha=0.3)
    settings = document["settings"]
    start = float(settings["balance"])
    for row, colour in zip(rows, colours, strict=True):
        balances = np.array([float(b) for b, _ in row["final_balances"]])
        chances = np.array([c for _, c in row["final_balances"]])
        spread_axes.step(np.concatenate([[balances[0]], balances]), 100 * np.concatenate([[0.0], np.cumsum(chances)]),
                         where="post", color=colour, label=row["system"])
    spread_axes.axvline(start, color="grey", linestyle=":", linewidth=1)
    spread_axes.axvline(start + float(settings["goal"]), color="green", linestyle="--", linewidth=1,
                        label="goal")
    spread_axes.axvline(start - float(settings["max_loss"]), color="red", linestyle="--", linewidth=1,
                        label="loss floor")
    spread_axes.set_xlabel(f"final balance ({currency})")
    spread_axes.set_ylabel("chance of ending at or below it (%)")
    spread_axes.set_title("Final balances")
    spread_axes.set_ylim(0, 100.5)
    spread_axes.legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))
    spread_axes.grid(True, alpha=0.3)
    figure.suptitle(f"Base unit {money_text(settings['base_unit'], currency)}, balance "
                    f"{money_text(settings['balance'], currency)}, goal {money_text(settings['goal'], currency)}, "
                    f"loss allowance {money_text(settings['max_loss'], currency)}"
                    + (f", at {document['rules']['table']}" if document["rules"]["table"] else ""))
    return figure


def write_page(path, document, figure):
    currency = document["settings"]["currency"]
    page = Page("Brimlow beside the textbook systems")
    page.heading("Settings")
    page.table(figure_rows(document, SETTINGS_ROWS, currency))
    page.paragraph(document["rules"]["said"])
    page.heading("Exact figures per system")
    best = _best(document)
    header = ["system", *(f"{head} ({currency})" if figure not in PERCENTS and figure != "spins" else head
                          for figure, head, _ in COLUMNS)]
    cells = []
    for i, row in enumerate(document["rows"]):
        if row["refused"] is not None:
            cells.append([(row["system"], None, None), (f"left out: {row['refused']}", f"rows.{i}.refused",
                                                        row["refused"])])
            continue
        cells.append([(row["system"], None, None),
                      *((shown(row, figure, best), f"rows.{i}.{figure}", row.get(figure)) for figure, _, _ in COLUMNS)])
    page.grid(header, cells)
    page.paragraph(f"{MARK}: the best row on that figure. Lost all: the session ends with less than one first stake "
                   "left within the allowance. VaR 95 and ES 95: the loss that 95 % of sessions do not exceed, and "
                   "the average loss of the worst 5 %." + _tied(document))
    for row in document["rows"]:
        page.paragraph(f"{row['system']}: {row['says']}")
    if figure is not None:
        page.heading("Pictures")
        page.picture(figure, "success chance against expected loss, and the final balances, per system")
    page.write(path)
