"""`optimal`: the base unit the strategy proposes for a table, and every candidate's chance.

Each candidate's row shows the module's estimate, its 95 % interval, the exact chance and
the expected profit of a session; a picture of success chance and expected loss against
base unit is written to the data folder."""

import datetime
import pathlib

from .. import exact
from ..settings import add_session_arguments, add_table_arguments


def add_arguments(parser):
    add_session_arguments(parser, base_unit=False)
    add_table_arguments(parser)
    parser.add_argument("--username", default="player", help="the player's name, handed through to the estimates")
    parser.add_argument("--data-dir", default="data", help="folder for the picture (default data)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of the table")


def affordable(unit, args):
    return unit <= args.goal and unit <= args.balance and unit <= args.max_loss


def run(args):
    from .. import install_host_modules

    install_host_modules()
    import Brimlow
    import Kestrano
    import Odalis

    if args.json:
        return _print_json(args, Brimlow, Kestrano, Odalis)
    print(
        f"Table: {args.casino} / {args.table} in {args.currency}; balance {args.balance}, goal {args.goal}, "
        f"loss allowance {args.max_loss}, seed {args.seed if args.seed is not None else 'random'}"
    )
    Odalis.seed(args.seed)
    unit, percentage = Brimlow.Brimlow_Optimal_Base_Unit(
        args.casino, args.table, args.currency, args.balance, args.goal, args.max_loss, args.username
    )
    print(f"Proposed base unit: {unit}, success chance {percentage} %")

    # The same seed again replays the search's own spins, candidate after candidate, so
    # the table shows the very figures the search compared.
    if args.seed is not None:
        Odalis.seed(args.seed)
    print(f"\n{'base unit':>10}  {'success chance':>15}  {'95 % interval':>17}  {'exact chance':>12}  "
          f"{'expected profit':>15}")
    rows = []
    for candidate in Kestrano.get_base_units(args.casino, args.table, args.currency):
        marker = "  <- proposed" if candidate == unit else ""
        if not affordable(candidate, args):
            print(f"{candidate:>10}  {'not affordable':>15}{marker}")
            continue
        chance = Brimlow.Brimlow_Percentage(candidate, args.balance, args.goal, args.max_loss, args.username, True)
        low, high = exact.estimate_interval(chance)
        figures, _ = exact.quick(candidate, args.balance, args.goal, args.max_loss)
        exact_shown = f"{100 * figures.chance:.2f} %" if figures else "-"
        profit_shown = f"{figures.profit:.2f}" if figures else "-"
        print(f"{candidate:>10}  {f'{chance:.2f} %':>15}  {f'{low:.2f} - {high:.2f} %':>17}  {exact_shown:>12}  "
              f"{profit_shown:>15}{marker}")
        rows.append((candidate, chance, low, high, figures))

    solved = [(candidate, figures) for candidate, _, _, _, figures in rows if figures]
    if solved:
        # Of equal exact chances the first candidate, as the search itself breaks ties.
        best, figures = max(solved, key=lambda row: row[1].chance)
        print(f"\nBest base unit by exact chance: {best}, success chance {100 * figures.chance:.4f} %, "
              f"expected profit {figures.profit:.2f}")
        for line in _best_lines(args, unit, best, solved):
            print(line)
    if rows:
        print(f"Picture: {draw(rows, unit, args)}")
    return 0


def draw(rows, proposed, args):
    """Success chance and expected loss against base unit, as a PNG in the data folder."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(8, 7), layout="constrained")
    FigureCanvasAgg(figure)
    chance_axes, loss_axes = figure.subplots(2, 1, sharex=True)
    units = [float(candidate) for candidate, *_ in rows]
    estimates = [chance for _, chance, *_ in rows]
    below = [chance - low for _, chance, low, _, _ in rows]
    above = [high - chance for _, chance, _, high, _ in rows]
    chance_axes.errorbar(units, estimates, yerr=[below, above], fmt="o", capsize=4, color="tab:blue",
                         label="estimate over 10000 sessions, 95 % interval")
    solved = [(float(candidate), figures) for candidate, *_, figures in rows if figures]
    if solved:
        chance_axes.plot([u for u, _ in solved], [100 * f.chance for _, f in solved], "s--", color="tab:orange",
                         label="exact")
        loss_axes.plot([u for u, _ in solved], [-f.profit for _, f in solved], "s-", color="tab:red")
    for axes in (chance_axes, loss_axes):
        axes.axvline(float(proposed), color="grey", linestyle=":", label="proposed" if axes is chance_axes else None)
        axes.grid(True, alpha=0.3)
    if len(set(units)) > 1 and min(units) > 0 and max(units) / min(units) >= 10:
        loss_axes.set_xscale("log")
    loss_axes.set_xticks(units, labels=[str(candidate) for candidate, *_ in rows])
    loss_axes.minorticks_off()
    chance_axes.set_ylabel("success chance (%)")
    chance_axes.legend(loc="best", fontsize="small")
    loss_axes.set_ylabel(f"expected loss per session ({args.currency})")
    loss_axes.set_xlabel(f"base unit ({args.currency})")
    chance_axes.set_title(f"{args.casino} / {args.table}: balance {args.balance}, goal {args.goal}, "
                          f"loss allowance {args.max_loss}")
    folder = pathlib.Path(args.data_dir)
    folder.mkdir(parents=True, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    path = folder / f"base-units-{stamp}.png"
    figure.savefig(path, dpi=100)
    return path


# Exact figures beside the search's proposal: hostsim.exact_plan.
def _best_lines(args, proposed, best, solved):
    from .. import exact_plan

    lines = []
    chances = {candidate: figures.chance for candidate, figures in solved}
    if proposed in chances and proposed != best:
        lines.append(f"The proposed base unit {proposed} has an exact success chance of {100 * chances[proposed]:.4f} %")
    report = exact_plan.setting_report(best, args.balance, args.goal, args.max_loss)
    lines += [f"  {line}" for line in exact_plan.report_lines(report)[:-1]]
    return lines


def _print_json(args, Brimlow, Kestrano, Odalis):
    import contextlib
    import json
    import sys

    from .. import exact_plan

    Odalis.seed(args.seed)
    # The search's progress line goes to stderr, so that stdout holds the JSON alone.
    with contextlib.redirect_stdout(sys.stderr):
        unit, percentage = Brimlow.Brimlow_Optimal_Base_Unit(
            args.casino, args.table, args.currency, args.balance, args.goal, args.max_loss, args.username
        )
    if args.seed is not None:
        Odalis.seed(args.seed)
    candidates = []
    for candidate in Kestrano.get_base_units(args.casino, args.table, args.currency):
        row = {"base_unit": candidate, "affordable": bool(affordable(candidate, args))}
        if row["affordable"]:
            row["estimate"] = Brimlow.Brimlow_Percentage(candidate, args.balance, args.goal, args.max_loss,
                                                         args.username, True)
            row["interval"] = list(exact.estimate_interval(row["estimate"]))
            row.update(exact_plan.setting_report(candidate, args.balance, args.goal, args.max_loss, with_spread=False))
        candidates.append(row)
    solved = [row for row in candidates if "exact" in row]
    best = max(solved, key=lambda row: row["exact"]["chance"])["base_unit"] if solved else None
    print(json.dumps({"table": {"casino": args.casino, "table": args.table, "currency": args.currency},
                      "settings": {"balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                                   "seed": args.seed},
                      "proposed": {"base_unit": unit, "percentage": percentage},
                      "best_by_exact_chance": best, "candidates": candidates}, indent=2))
    return 0
