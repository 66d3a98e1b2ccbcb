"""`plan`: exact figures for a table's base units over a range of loss allowances (or
balances), before a session is played.

For every base unit the host offers for the table and every allowance: the success
chance, the expected profit, spins and total staked, the chance of ending with the
allowance spent, and beside them the chance of flat even-money betting of one reset stake.
Printed as a table, drawn as a heat map (PNG) and written as CSV and JSON.  With
`--target P`, the smallest allowance and the largest goal that reach a success chance of P
percent, per base unit."""

import argparse
import contextlib
import csv
import datetime
import json
import pathlib
import shutil
import sys

from .. import exact_plan
from ..progress import wanted
from ..settings import add_progress_argument, add_session_arguments, add_table_arguments, amount

DEFAULT_STEPS = 10


def amounts(text):
    """'50,100,200' or FROM:TO:COUNT, COUNT amounts from FROM to TO in whole cents."""
    try:
        if ":" in text:
            low, high, count = text.split(":")
            low, high, count = amount(low), amount(high), int(count)
            if count < 1 or (count == 1 and low != high):
                raise ValueError
            if count == 1:
                return [low]
            first, last = exact_plan.cents_of(low), exact_plan.cents_of(high)
            return [exact_plan.amount_of(round(first + (last - first) * k / (count - 1))) for k in range(count)]
        return [amount(part) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of amounts or FROM:TO:COUNT: {text!r}") from None


def percent(text):
    value = float(text)
    if not 0 < value <= 100:
        raise argparse.ArgumentTypeError(f"a success chance in percent above 0 and at most 100, not {text}")
    return value


def add_arguments(parser):
    add_session_arguments(parser, base_unit=False)
    add_table_arguments(parser)
    add_progress_argument(parser)
    plan = parser.add_argument_group("plan")
    plan.add_argument("--base-units", type=amounts,
                      help="base units to plan for, e.g. 0.1,0.5,1 (default: the ones the host offers for the table)")
    varied = plan.add_mutually_exclusive_group()
    varied.add_argument("--allowances", type=amounts,
                        help=f"loss allowances, e.g. 50,100 or 50:500:10 (default {DEFAULT_STEPS} from a tenth "
                             "of --max-loss to --max-loss)")
    varied.add_argument("--balances", type=amounts, help="balances instead, at the loss allowance --max-loss")
    plan.add_argument("--target", type=percent, metavar="P",
                      help="find, per base unit, the smallest allowance and (at --max-loss) the largest goal "
                           "with a success chance of at least P percent")
    plan.add_argument("--json", action="store_true", help="print the figures as JSON instead of the table")
    plan.add_argument("--data-dir", default="data", help="folder for the heat map, CSV and JSON (default data)")


def _units(args):
    if args.base_units is not None:
        return args.base_units
    from .. import install_host_modules

    install_host_modules()
    import Kestrano

    return list(Kestrano.get_base_units(args.casino, args.table, args.currency))


def _grid_settings(args):
    if args.balances is not None:
        return "balance", args.balances, [args.goal] * len(args.balances), [args.max_loss] * len(args.balances)
    allowances = args.allowances
    if allowances is None:
        allowances = amounts(f"{args.max_loss / DEFAULT_STEPS}:{args.max_loss}:{DEFAULT_STEPS}")
    return "max_loss", [args.balance] * len(allowances), [args.goal] * len(allowances), allowances


def run(args):
    units = _units(args)
    if args.target is not None:
        return _target(args, units)
    varied, balances, goals, allowances = _grid_settings(args)
    with _cells_progress(args, len(units) * len(balances)) as done:
        rows, seconds = exact_plan.grid(units, balances, goals, allowances, done=done)
    document = {
        "table": {"casino": args.casino, "table": args.table, "currency": args.currency},
        "varied": varied,
        "solved_seconds": seconds,
        "rows": rows,
    }
    files = _write(args, rows, document, varied)
    if args.json:
        print(json.dumps({**document, "files": [str(path) for path in files]}, indent=2))
        return 0
    print(f"Table: {args.casino} / {args.table} in {args.currency}; goal {args.goal}; "
          + (f"loss allowance {args.max_loss}" if varied == "balance" else f"balance {args.balance}"))
    label = "balance" if varied == "balance" else "allowance"
    print(f"\n{'base unit':>10}  {label:>10}  {'chance %':>9}  {'flat %':>7}  {'profit':>10}  {'spins':>10}  "
          f"{'staked':>12}  {'spent %':>8}")
    for row in rows:
        if row["chance"] is None:
            print(f"{row['base_unit']:>10}  {row[varied]:>10}  refused: {row['refused']}")
            continue
        print(f"{row['base_unit']:>10}  {row[varied]:>10}  {100 * row['chance']:9.4f}  "
              f"{100 * row['flat_chance']:7.2f}  "
              f"{row['profit']:10.2f}  {row['spins']:10.1f}  {row['staked']:12.2f}  {100 * row['ruin']:8.4f}")
    print(f"\n{len(rows)} settings solved exactly in {seconds:.2f} s (flat: even money of one reset stake a spin, "
          "same goal and allowance; spent: ends unable to stake a fresh ladder)")
    for path in files:
        print(f"Written: {path}")
    return 0


@contextlib.contextmanager
def _cells_progress(args, total):
    """A bar of the settings solved on stderr (on a terminal, or with --progress), as the
    estimate shows its spins; yields what to call after each setting."""
    if not wanted(args) or total < 2:
        yield None
        return
    from tqdm import tqdm

    size = shutil.get_terminal_size()
    with tqdm(total=total, desc="plan", unit=" settings", file=sys.stderr, ncols=size.columns, nrows=size.lines,
              mininterval=0.2) as bar:
        yield lambda row: bar.update(1)


def _target(args, units):
    chance = args.target / 100
    answers = []
    for unit in units:
        answer = {"base_unit": unit}
        try:
            answer["smallest_allowance"] = exact_plan.smallest_allowance(unit, args.balance, args.goal, chance)
            answer["largest_goal"], answer["goal_capped"] = exact_plan.largest_goal(unit, args.balance, args.max_loss,
                                                                                    chance)
        except ValueError as refused:
            answer["refused"] = str(refused)
        answers.append(answer)
    if args.json:
        print(json.dumps({"target": args.target, "balance": args.balance, "goal": args.goal,
                          "max_loss": args.max_loss, "answers": answers}, indent=2))
        return 0
    for answer in answers:
        print(_sentence(args, answer))
    return 0


def _sentence(args, answer):
    unit = answer["base_unit"]
    if "refused" in answer:
        return f"Base unit {unit}: not computed ({answer['refused']})."
    allowance, goal = answer["smallest_allowance"], answer["largest_goal"]
    first = (f"a loss allowance of {allowance} is the least that reaches {args.target:g} %" if allowance is not None
             else f"no allowance up to the balance of {args.balance} reaches {args.target:g} %")
    first += f" (balance {args.balance}, goal {args.goal})"
    if goal is None:
        second = f"with an allowance of {args.max_loss} not even a goal of 0.01 does"
    elif answer["goal_capped"]:
        second = (f"with an allowance of {args.max_loss} every goal up to {goal} does, and larger ones take too long "
                  "to solve")
    else:
        second = f"with an allowance of {args.max_loss} a goal of {goal} is the largest that does"
    return f"Base unit {unit}: {first}; {second}."


def _write(args, rows, document, varied):
    folder = pathlib.Path(args.data_dir)
    folder.mkdir(parents=True, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    stem = folder / f"plan-{stamp}"
    csv_path, json_path, png_path = (stem.with_suffix(suffix) for suffix in (".csv", ".json", ".png"))
    names = ["base_unit", "balance", "goal", "max_loss", "chance", "profit", "spins", "staked", "ruin", "flat_chance"]
    with open(csv_path, "x", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=names, extrasaction="ignore")
        writer.writeheader()
        writer.writerows(rows)
    with open(json_path, "x") as out:
        json.dump(document, out, indent=2)
    _draw(rows, varied, args, png_path)
    return [csv_path, json_path, png_path]


def _ticks(count, most):
    """Up to `most` evenly spread places of `count`, the first and the last among them."""
    if count <= most:
        return list(range(count))
    import numpy as np

    return sorted({int(i) for i in np.round(np.linspace(0, count - 1, most))})


def _draw(rows, varied, args, path):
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
                    axes.text(j, i, f"{chances[i, j]:.0f}", ha="center", va="center", fontsize="x-small",
                              color="white" if chances[i, j] < 60 else "black")
    rows_shown, columns_shown = _ticks(len(units), 40), _ticks(len(columns), 25)
    axes.set_yticks(rows_shown, labels=[str(units[i]) for i in rows_shown])
    axes.set_xticks(columns_shown, labels=[str(columns[j]) for j in columns_shown], rotation=60)
    axes.set_ylabel(f"base unit ({args.currency})")
    axes.set_xlabel(f"{'balance' if varied == 'balance' else 'loss allowance'} ({args.currency})")
    fixed = f"loss allowance {args.max_loss}" if varied == "balance" else f"balance {args.balance}"
    axes.set_title(f"{args.casino} / {args.table}: goal {args.goal}, {fixed}")
    figure.savefig(path, dpi=100)
    sys.stdout.flush()
