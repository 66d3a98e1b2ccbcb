"""`plan`: exact figures for a table's base units over a range of loss allowances (or
balances), before a session is played.

For every base unit the host offers for the table and every allowance: the success
chance, the expected profit, spins and total staked, the chance of ending with the
no fresh ladder left within the allowance, and beside them the chance of flat even-money betting of one reset stake.
Printed as a table, drawn as a heat map (PNG) and written as CSV and JSON.  With
`--target P`, the smallest allowance and the largest goal that reach a success chance of P
percent, per base unit."""

import argparse
import contextlib
import datetime
import json
import shutil
import sys
import time
from decimal import Decimal

from ... import install_host_modules, spreadsheet
from ... import rules as strategy_rules
from ...errors import BadSetting
from ...exact import plan as exact_plan
from ...files import png_bytes, write_new, write_whole
from ...formatting import (
    amount_number,
    cents,
    chance_text,
    count_text,
    money_text,
    number_text,
    percent_number,
    whole_percent,
)
from ...money import money, plain
from ...session_settings import Settings
from .. import which_rules
from ..progress import wanted
from ..report_pages import plan_page
from ..settings import (
    add_data_dir_argument,
    add_progress_argument,
    add_report_argument,
    add_session_arguments,
    add_table_arguments,
    allowance_problem,
    check_module_refusal,
    positive_amount,
    report_page,
    warn_precision,
    writable_folder,
)
from .common import chosen_table

DEFAULT_STEPS = 10
# More amounts than this in one grid is a typing slip, not a plan.
MOST_AMOUNTS = 100_000
# Settings in one grid (base units times allowances or balances): about 20 s of solving
# at the sample table's sizes, and more rows than a page or a heat map can show.
MOST_CELLS = 20_000
# The CSV's amounts, with two decimals beside the column naming the currency.
MONEY_COLUMNS = ("base_unit", "balance", "goal", "max_loss", "profit", "staked", "largest_goal")


def amounts(text):
    """'50,100,200', or START:STOP:STEP: from START by STEP up to STOP, STOP included where
    a step lands on it (50:1000:50 is 50, 100, ..., 1000).  Each amount as `positive_amount`."""
    try:
        if ":" in text:
            parts = text.split(":")
            if len(parts) != 3:
                raise ValueError
            low, high, step = (money(positive_amount(part)) for part in parts)
            if high < low:
                raise argparse.ArgumentTypeError(f"{text!r}: the start {parts[0]} is above the stop {parts[1]}")
            count = int((high - low) / step) + 1
            if count > MOST_AMOUNTS:
                raise argparse.ArgumentTypeError(f"{text!r} makes {count:,} amounts, more than {MOST_AMOUNTS:,}")
            return [plain(low + k * step) for k in range(count)]
        return [positive_amount(part) for part in text.split(",")]
    except (ValueError, argparse.ArgumentTypeError) as refused:
        said = str(refused) if isinstance(refused, argparse.ArgumentTypeError) else f"{text!r}"
        raise argparse.ArgumentTypeError(f"not a list of amounts or START:STOP:STEP: {said}") from None


def percent(text):
    try:
        value = float(text)
    except ValueError:
        value = float("nan")
    if not 0 < value <= 100:
        raise argparse.ArgumentTypeError(f"a success chance in percent above 0 and at most 100, not {text!r}")
    return value


EXAMPLES = ("--balance 1000 --goal 100 --allowances 50:1000:50 --target 60 --report plan.html",)  # shown under --help

def add_arguments(parser):
    add_session_arguments(parser, base_unit=False, seeded=False)
    add_table_arguments(parser)
    add_progress_argument(parser)
    plan = parser.add_argument_group("plan")
    plan.add_argument("--base-units", type=amounts,
                      help="base units to plan for, e.g. 0.1,0.5,1 or 0.1:2:0.1 (default: the ones the host offers "
                           "for the table)")
    varied = plan.add_mutually_exclusive_group()
    varied.add_argument("--allowances", type=amounts,
                        help=f"loss allowances, e.g. 50,100 or START:STOP:STEP as 50:500:50 (default {DEFAULT_STEPS} "
                             "from a tenth of --max-loss to --max-loss)")
    varied.add_argument("--balances", type=amounts, help="balances instead, at the loss allowance --max-loss")
    plan.add_argument("--target", type=percent, metavar="P",
                      help="a success chance in percent, above 0 and at most 100: add, per base unit, the smallest "
                           "allowance and, per setting of the grid, the largest goal that reach it (in `sessions`, "
                           "--target is a risk of ruin instead)")
    plan.add_argument("--json", action="store_true", help="print the figures as JSON instead of the table")
    add_data_dir_argument(plan, "the heat map, CSV and JSON")
    add_report_argument(plan)


def _units(args):
    if args.base_units is not None:
        return args.base_units

    install_host_modules()
    import Kestrano

    return list(Kestrano.get_base_units(args.casino, args.table, args.currency))


def default_allowances(max_loss, steps=DEFAULT_STEPS):
    """`steps` allowances in whole cents from a step's share of `max_loss` up to it."""
    top = money(max_loss)
    return [plain((top * k / steps).quantize(Decimal("0.01"))) for k in range(1, steps + 1)]


def _grid_settings(args):
    if args.balances is not None:
        return "balance", args.balances, [args.goal] * len(args.balances), [args.max_loss] * len(args.balances)
    allowances = args.allowances if args.allowances is not None else default_allowances(args.max_loss)
    return "max_loss", [args.balance] * len(allowances), [args.goal] * len(allowances), allowances


def check_size(args, units, balances):
    """A grid of at most MOST_CELLS settings: each axis is capped as it is read, and their
    product here, before any setting is checked or solved."""
    cells = len(units) * len(balances)
    if cells <= MOST_CELLS:
        return
    unit_option = "--base-units" if args.base_units is not None else f"the table's {len(units)} base units"
    axis = "--balances" if args.balances is not None else "--allowances"
    raise BadSetting(f"{unit_option} by {axis}: {len(units):,} base units by {len(balances):,} "
                     f"{'balances' if args.balances is not None else 'allowances'} make {cells:,} settings, more than "
                     f"{MOST_CELLS:,} in one plan; use fewer of either (a coarser STEP), or plan in parts")


def check(args, units, balances, goals, allowances):
    """Every setting of the grid as `estimate` checks one, before any is solved."""
    option = "--balances" if args.balances is not None else "--allowances" if args.allowances is not None else None
    for balance, allowance in zip(balances, allowances, strict=True):
        why = allowance_problem(balance, allowance, args.currency)
        if why:
            if option == "--balances":
                why = f"--balances {balance}: " + why
            elif option == "--allowances":
                why = why.replace("--max-loss", "--allowances")
            raise BadSetting(why)
    for unit in units:
        for balance, goal, allowance in zip(balances, goals, allowances, strict=True):
            check_module_refusal(Settings(unit, balance, goal, allowance))


def warn_precision_of_grid(args, units, balances, allowances):
    for values, name in ((units, "base_unit"), (balances, "balance"), (allowances, "max_loss")):
        for value in dict.fromkeys(values):
            warn_precision(argparse.Namespace(**{name: value}), (name,))
    warn_precision(args, ("goal",))


def run(args):
    args.table = chosen_table(args.casino, args.table)
    units = _units(args)
    varied, balances, goals, allowances = _grid_settings(args)
    check_size(args, units, balances)
    check(args, units, balances, goals, allowances)
    page = report_page(args.report, force=args.force)
    folder = writable_folder(args.data_dir, "--data-dir")
    warn_precision_of_grid(args, units, balances, allowances)
    began = time.perf_counter()
    with _cells_progress(args, len(units) * len(balances), "plan", " settings") as done:
        rows, seconds = exact_plan.grid(units, balances, goals, allowances, done=done)
    document = {
        "table": {"casino": args.casino, "table": args.table, "currency": args.currency},
        "varied": varied,
        "solved_seconds": round(seconds, 3),
        "rules": which_rules.document(strategy_rules.SIMULATED),
        "rows": rows,
    }
    if args.target is not None:
        searches = len(rows) + sum(len(dict.fromkeys(row["balance"] for row in rows if row["base_unit"] == unit))
                                   for unit in units)
        with _cells_progress(args, searches, f"plan: {args.target:g} %", " searches") as done:
            document["target"] = _target(args, units, rows, varied, done)
        document["target"]["seconds"] = time.perf_counter() - began - seconds
    document["seconds"] = time.perf_counter() - began
    files = _write(args, rows, document, varied, folder)
    if page:
        plan_page(page, document, files["picture"], args)
        files["report"] = page
    if args.json:
        print(json.dumps({**document, "files": {name: None if path is None else str(path)
                                                for name, path in files.items()}}, indent=2))
        return 0
    currency = args.currency
    fixed = (f"loss allowance {money_text(args.max_loss, currency)}" if varied == "balance"
             else f"balance {money_text(args.balance, currency)}")
    print(f"Table: {args.casino} / {args.table} in {currency}; goal {money_text(args.goal, currency)}; {fixed}")
    label = "balance" if varied == "balance" else "allowance"
    target = args.target is not None
    print(f"\n{'base unit':>10}  {label:>10}  {'chance %':>8}  {'red %':>7}  {'profit':>10}  {'spins':>10}  "
          f"{'staked':>12}  {'short %':>7}" + (f"  {f'goal at {args.target:g} %':>14}" if target else "")
          + f"   (amounts in {currency})")
    for row in rows:
        head = f"{amount_number(row['base_unit']):>10}  {amount_number(row[varied]):>10}"
        if row["chance"] is None:
            print(f"{head}  left out: {row['refused']}")
            continue
        line = (f"{head}  {percent_number(100 * row['chance'], args.target, column=True):>8}  "
                f"{percent_number(100 * row['flat_chance'], column=True):>7}  {amount_number(row['profit']):>10}  "
                f"{number_text(row['spins']):>10}  {amount_number(row['staked']):>12}  "
                f"{percent_number(100 * row['ruin'], column=True):>7}")
        if target:
            line += f"  {_goal_shown(row):>14}"
        print(line)
    solved = sum(row["chance"] is not None for row in rows)
    counted = (f"{number_text(solved)} of {count_text(len(rows), 'setting')}" if solved < len(rows)
               else count_text(len(rows), "setting"))
    timed = (f"in {document['seconds']:.2f} s (the grid {seconds:.2f} s, the search for {args.target:g} % "
             f"{document['target']['seconds']:.2f} s)" if target else f"in {seconds:.2f} s")
    print(f"\n{counted} solved exactly {timed}"
          + (f"; {number_text(len(rows) - solved)} left out, each row saying why" if solved < len(rows) else ""))
    print(f"(red %: {exact_plan.FLAT_WORDS}, same goal and allowance; short %: the session ends with too little "
          "left within the allowance for the first stake of a new progression"
          + (f"; goal at {args.target:g} %: the largest goal with that success chance" if target else "") + ")")
    print(document["rules"]["said"])
    if target:
        for answers in _alike(document["target"]["answers"]):
            print(_sentence(args, answers))
    for path in files.values():
        if path is not None:
            print(f"Written: {path}")
    return 0


@contextlib.contextmanager
def _cells_progress(args, total, description, unit):
    """A bar of the settings solved (or searched) on stderr (on a terminal, or with
    --progress), as the estimate shows its spins; yields what to call after each one."""
    if not wanted(args) or total < 2:
        yield None
        return
    from tqdm import tqdm

    size = shutil.get_terminal_size()
    with tqdm(total=total, desc=description, unit=unit, file=sys.stderr, ncols=size.columns, nrows=size.lines,
              mininterval=0.2) as bar:
        yield lambda *_: bar.update(1)


def _goal_shown(row):
    goal = row.get("largest_goal")
    if "target_refused" in row:
        return "-"
    if goal is None:
        return "none"
    return f"{'>= ' if row['goal_capped'] else ''}{amount_number(goal)}"


def _target(args, units, rows, varied, done=None):
    """The target's answers: per base unit (and balance) the smallest allowance, and in
    every row of the grid the largest goal at that row's allowance and balance; `done()`
    after each search."""
    done = done or (lambda *_: None)
    chance = args.target / 100
    answers = []
    for unit in units:
        for balance in dict.fromkeys(row["balance"] for row in rows if row["base_unit"] == unit):
            goal = args.goal
            answer = {"base_unit": unit, "balance": balance, "goal": goal}
            try:
                answer["smallest_allowance"] = exact_plan.smallest_allowance(unit, balance, goal, chance)
            except ValueError as refused:
                answer["refused"] = str(refused)
            answers.append(answer)
            done()
    for row in rows:
        if row["chance"] is None:
            row["target_refused"] = row["refused"]
            done()
            continue
        try:
            row["largest_goal"], row["goal_capped"] = exact_plan.largest_goal(row["base_unit"], row["balance"],
                                                                              row["max_loss"], chance)
        except ValueError as refused:
            row["target_refused"] = str(refused)
        done()
    return {"chance": chance, "answers": answers}


def _alike(answers):
    """The answers in runs of one base unit with the same answer at every balance: a
    sentence each."""
    runs = []
    for answer in answers:
        last = runs[-1][-1] if runs else None
        same = last is not None and all(last.get(key) == answer.get(key) for key in
                                        ("base_unit", "smallest_allowance", "refused"))
        if same:
            runs[-1].append(answer)
        else:
            runs.append([answer])
    return runs


def _sentence(args, answers):
    currency = args.currency
    answer = answers[0]
    unit = money_text(answer["base_unit"], currency)
    target = chance_text(args.target / 100)
    balances = (f"balance {money_text(answer['balance'], currency)}" if len(answers) == 1 else
                f"balances {money_text(answer['balance'], currency)} to {money_text(answers[-1]['balance'], currency)}")
    where = f"{balances}, goal {money_text(answer['goal'], currency)}"
    if "refused" in answer:
        return f"Base unit {unit}: not computed ({answer['refused']})."
    allowance = answer["smallest_allowance"]
    if allowance is None:
        return f"Base unit {unit}: no allowance up to the balance reaches {target} ({where})."
    return (f"Base unit {unit}: a loss allowance of {money_text(allowance, currency)} is the least that reaches "
            f"{target} ({where}).")


def _write(args, rows, document, varied, folder):
    """The grid as CSV, JSON and a heat map, under one new name; each file written whole."""
    names = ["base_unit", "balance", "goal", "max_loss", "chance", "profit", "spins", "staked", "ruin", "flat_chance"]
    if args.target is not None:
        names += ["largest_goal", "goal_capped"]
    names.append("currency")
    cells = ({**row, **{name: cents(row[name]) for name in MONEY_COLUMNS if row.get(name) is not None},
              "currency": args.currency} for row in rows)
    table = spreadsheet.line(names) + spreadsheet.lines([cell.get(name, "") for name in names] for cell in cells)
    csv_path = write_new(folder, "plan", ".csv", table, datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f"))
    written = [csv_path]
    try:  # the three or none: a plan is not left without its JSON or its picture
        written.append(write_whole(csv_path.with_suffix(".json"), json.dumps(document, indent=2), replace=False))
        written.append(write_whole(csv_path.with_suffix(".png"), png_bytes(_draw(rows, varied, args)),
                                   replace=False))
    except BaseException:
        for path in written:
            path.unlink(missing_ok=True)
        raise
    return {"csv": written[0], "json": written[1], "picture": written[2], "report": None}


def _ticks(count, most):
    """Up to `most` evenly spread places of `count`, the first and the last among them."""
    if count <= most:
        return list(range(count))
    import numpy as np

    return sorted({int(i) for i in np.round(np.linspace(0, count - 1, most))})


def _draw(rows, varied, args):
    """Success chance over base unit and allowance (or balance), as a heat map."""
    import numpy as np
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    units = list(dict.fromkeys(row["base_unit"] for row in rows))
    columns = list(dict.fromkeys(row[varied] for row in rows))
    chances = np.full((len(units), len(columns)), np.nan)
    for row in rows:
        if row["chance"] is not None:
            chances[units.index(row["base_unit"]), columns.index(row[varied])] = 100 * row["chance"]
    # At most a screen or two: 16 by 12 inches at 100 dpi, whatever the size of the grid.
    figure = Figure(figsize=(min(max(6, 0.55 * len(columns) + 2), 16), min(max(4, 0.4 * len(units) + 2), 12)),
                    layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.subplots()
    image = axes.imshow(chances, aspect="auto", origin="lower", cmap="viridis", vmin=0, vmax=100)
    figure.colorbar(image, ax=axes, label="exact success chance (%)")
    if len(units) * len(columns) <= 150:
        for i in range(len(units)):
            for j in range(len(columns)):
                if not np.isnan(chances[i, j]):
                    # Whole points, with the decimals that tell its side of the target where
                    # whole points would not: 59.78 is "59.8", not a "60" left unoutlined.
                    axes.text(j, i, whole_percent(chances[i, j], args.target), ha="center", va="center",
                              fontsize="x-small",
                              color="white" if chances[i, j] < 60 else "black")
    marked = ""
    if args.target is not None and len(units) * len(columns) <= 400:
        from matplotlib.patches import Rectangle

        for i, j in zip(*np.nonzero(chances >= args.target), strict=True):
            axes.add_patch(Rectangle((j - 0.5, i - 0.5), 1, 1, fill=False, edgecolor="red", linewidth=1.5))
        marked = f"\noutlined in red: a success chance of at least {args.target:g} %"
    rows_shown, columns_shown = _ticks(len(units), 40), _ticks(len(columns), 25)
    axes.set_yticks(rows_shown, labels=[amount_number(units[i]) for i in rows_shown])
    axes.set_xticks(columns_shown, labels=[amount_number(columns[j]) for j in columns_shown], rotation=60)
    axes.set_ylabel(f"base unit ({args.currency})")
    axes.set_xlabel(f"{'balance' if varied == 'balance' else 'loss allowance'} ({args.currency})")
    fixed = (f"loss allowance {money_text(args.max_loss, args.currency)}" if varied == "balance"
             else f"balance {money_text(args.balance, args.currency)}")
    axes.set_title(f"{args.casino} / {args.table}: goal {money_text(args.goal, args.currency)}, {fixed}{marked}")
    return figure
