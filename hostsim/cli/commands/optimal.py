"""`optimal`: the base unit the strategy proposes for a table, and every candidate's chance.

Each candidate's row shows the module's estimate, its 95 % interval, the exact chance and
the expected profit of a session; a picture of success chance and expected loss against
base unit is written to the data folder.  The rows show the very estimates the search
compared (it calls the module's estimate by name, and the command listens there), so the
headline and its row agree with and without a seed."""

import contextlib
import json
import sys
import time
from types import SimpleNamespace

from ... import install_host_modules, rules
from ...errors import BadSetting
from ...exact import chain, solver
from ...exact import plan as exact_plan
from ...files import write_picture
from ...formatting import (
    amount_number,
    chance_text,
    fraction_of_percent,
    money_text,
    percent_number,
    percent_text,
)
from ...session_settings import Settings
from .. import replay, which_rules
from ..figure_lines import report_lines
from ..progress import spin_progress, wanted
from ..settings import (
    add_data_dir_argument,
    add_progress_argument,
    add_session_arguments,
    add_spins_argument,
    add_table_arguments,
    check_session,
    module_refusals,
    recorded_spins,
    show_seed,
    warn_precision,
)
from .common import chosen_table, writable_folder
from .estimate import estimate_dict

SESSIONS = rules.SESSIONS_PER_ESTIMATE  # each estimate plays this many


EXAMPLES = ("--casino Velmora --balance 200 --goal 20 --max-loss 60 --seed 7",)  # shown under --help

def add_arguments(parser):
    add_session_arguments(parser, base_unit=False)
    add_table_arguments(parser)
    parser.add_argument("--username", default="player", help="the player's name, handed through to the estimates")
    add_data_dir_argument(parser, "the picture")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of the table")
    add_progress_argument(parser)
    add_spins_argument(parser)
    parser.add_argument("--exact-only", action="store_true",
                        help="the exact figures of every candidate alone, in seconds, without the module's search "
                             f"({SESSIONS} simulated sessions per base unit)")


def affordable(unit, args):
    """The search's own test: the candidate itself against goal, balance and allowance."""
    return unit <= args.goal and unit <= args.balance and unit <= args.max_loss


def candidate_settings(candidate, args):
    """The settings of a session at base unit `candidate`."""
    return Settings(candidate, args.balance, args.goal, args.max_loss)


def solved(candidate, args):
    """The exact figures of a candidate, or None when they would not answer in seconds."""
    figures, _ = solver.quick(candidate_settings(candidate, args))
    return figures


@contextlib.contextmanager
def listening(Brimlow, heard, bar, currency):
    """Hear every estimate the search makes: (candidate, percentage), in its order."""
    estimate = Brimlow.Brimlow_Percentage

    def listened(base_unit, *rest):
        if bar is not None:
            bar.describe(f"base unit {money_text(base_unit, currency)}")
        percentage = estimate(base_unit, *rest)
        heard.append((base_unit, percentage))
        return percentage

    Brimlow.Brimlow_Percentage = listened
    try:
        yield
    finally:
        Brimlow.Brimlow_Percentage = estimate


def run(args):
    check_session(args)
    if args.exact_only and args.spins is not None:
        raise BadSetting("--exact-only plays no spin: leave out --spins")
    record = recorded_spins(args.spins)
    args.table = chosen_table(args.casino, args.table)
    folder = writable_folder(args.data_dir, "--data-dir")
    warn_precision(args)
    install_host_modules()
    import Brimlow
    import Kestrano
    import Odalis

    seeding = Odalis.seed
    replays = []
    if record is not None:  # where the search's spins are seeded, they start the record instead
        Odalis.seed = lambda value=None: replays.append(Odalis.replay(record.numbers(), args.spins))
    try:
        return _run(args, Brimlow, Kestrano, Odalis, folder)
    except replay.RecordEnded:
        raise replay.RunFailed(f"--spins {args.spins}: the {replays[-1].used} recorded spins ran out before the "
                               f"search was done (it plays {SESSIONS} sessions per base unit)") from None
    finally:
        if record is not None:
            Odalis.seed = seeding
            seeding()


def _run(args, Brimlow, Kestrano, Odalis, folder):
    if args.exact_only:
        return _exact_only(args, Kestrano, folder)
    if args.json:
        return _print_json(args, Brimlow, Kestrano, Odalis, folder)
    currency = args.currency
    print(
        f"Table: {args.casino} / {args.table} in {currency}; balance {money_text(args.balance, currency)}, "
        f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}, "
        f"seed {show_seed(args.seed)}"
    )
    print(which_rules.line(rules.SIMULATED))
    candidates = Kestrano.get_base_units(args.casino, args.table, currency)
    figures = {index: solved(unit, args) for index, unit in enumerate(candidates) if affordable(unit, args)}
    total = None if None in figures.values() else SESSIONS * sum(f.spins for f in figures.values())
    said = _search_time(Brimlow, args, figures, candidates, total)
    if said:
        print(said, flush=True)

    Odalis.seed(args.seed)
    heard = []
    with spin_progress(total, wanted(args), "optimal") as bar, listening(Brimlow, heard, bar, currency), \
            module_refusals():
        unit, percentage = Brimlow.Brimlow_Optimal_Base_Unit(
            args.casino, args.table, currency, args.balance, args.goal, args.max_loss, args.username
        )
    print(f"Proposed base unit: {money_text(unit, currency)}, success chance {percent_text(percentage)}")

    print(f"\n{'base unit':>10}  {'success chance':>15}  {'95 % interval':>19}  {'exact chance':>12}  "
          f"{'expected profit':>16}")
    rows = []
    estimates = iter(heard)
    for index, candidate in enumerate(candidates):
        marker = "  <- proposed" if candidate == unit else ""
        if index not in figures:
            print(f"{money_text(candidate, currency):>10}  {'not affordable':>15}{marker}")
            continue
        _, chance = next(estimates)
        low, high = chain.estimate_interval(chance)
        found = figures[index]
        exact_shown = chance_text(found.chance) if found else "-"
        profit_shown = money_text(found.profit, currency) if found else "-"
        interval = f"{percent_number(low)} - {percent_text(high)}"
        print(f"{money_text(candidate, currency):>10}  {percent_text(chance):>15}  {interval:>19}  {exact_shown:>12}  "
              f"{profit_shown:>16}{marker}")
        rows.append((candidate, chance, low, high, found))

    _print_best(args, unit, [(candidate, found) for candidate, _, _, _, found in rows if found])
    if rows:
        print(f"Picture: {draw(rows, unit, args, folder)}")
    return 0


# Above this many expected spins the search's time is told before it starts.
TOLD_FROM_SPINS = 50_000_000
CALIBRATION_SECONDS = 0.3


def _search_time(Brimlow, args, figures, candidates, total):
    """A line saying how long the search will take, from the exact expected spins and the
    module's rate measured on a few sessions of the first candidate, when that is long;
    None otherwise.  Played before the search's seed is set, so that it changes no figure."""
    if total is None or total < TOLD_FROM_SPINS or not figures:
        return None

    index = next(iter(figures))
    unit, spins = candidates[index], figures[index].spins
    played, began = 0, time.perf_counter()
    with module_refusals():
        while time.perf_counter() - began < CALIBRATION_SECONDS:
            Brimlow.Brimlow_Simulator(unit, args.balance, args.goal, args.max_loss)
            played += 1
    rate = played * spins / (time.perf_counter() - began)
    return (f"The search plays {SESSIONS} simulated sessions for each of the {len(figures)} affordable base units, "
            f"about {_count(total)} spins in all (the exact expected number): about "
            f"{solver.duration_text(total / rate)} at this machine's {_count(rate)} spins a second. "
            f"--exact-only gives the exact figures alone, in seconds.")


def _count(value):
    """A large count as a person reads it: '17.9G', '268M', '5.4M'."""
    for size, letter in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= size:
            return f"{value / size:.1f}{letter}"
    return f"{value:.0f}"


def _exact_only(args, Kestrano, folder):
    """Every affordable candidate's exact figures and the best by exact chance, without the
    module's search."""
    currency = args.currency
    candidates = list(Kestrano.get_base_units(args.casino, args.table, currency))
    if args.json:
        rows = []
        for candidate in candidates:
            row = {"base_unit": candidate, "affordable": bool(affordable(candidate, args))}
            if row["affordable"]:
                row.update(exact_plan.setting_report(candidate_settings(candidate, args), with_spread=False))
            rows.append(row)
        solved_rows = [row for row in rows if "exact" in row]
        best = max(solved_rows, key=lambda row: row["exact"]["chance"])["base_unit"] if solved_rows else None
        print(json.dumps({"table": {"casino": args.casino, "table": args.table, "currency": currency},
                          "settings": {"balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                                       "seed": args.seed},
                          "rules": which_rules.document(rules.SIMULATED), "proposed": None,
                          "exact_best_base_unit": best, "candidates": rows}, indent=2))
        return 0
    print(f"Table: {args.casino} / {args.table} in {currency}; balance {money_text(args.balance, currency)}, "
          f"goal {money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}; "
          "exact figures only (no search played)")
    print(which_rules.line(rules.SIMULATED))
    print(f"\n{'base unit':>10}  {'exact chance':>12}  {'expected profit':>16}")
    solved_rows = []
    for candidate in candidates:
        if not affordable(candidate, args):
            print(f"{money_text(candidate, currency):>10}  {'not affordable':>12}")
            continue
        found = solved(candidate, args)
        print(f"{money_text(candidate, currency):>10}  {chance_text(found.chance) if found else '-':>12}  "
              f"{money_text(found.profit, currency) if found else '-':>16}")
        if found:
            solved_rows.append((candidate, found))
    _print_best(args, None, solved_rows)
    return 0


def _print_best(args, proposed, solved_rows):
    """The best candidate by exact chance and its figures, from (candidate, figures) rows."""
    if not solved_rows:
        return
    currency = args.currency
    # Of equal exact chances the first candidate, as the search itself breaks ties.
    best, found = max(solved_rows, key=lambda row: row[1].chance)
    print(f"\nBest base unit by exact chance: {money_text(best, currency)}, success chance "
          f"{chance_text(found.chance)}, expected profit {money_text(found.profit, currency)}")
    for line in _best_lines(args, proposed, best, solved_rows):
        print(line)


def draw(rows, proposed, args, folder):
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
                         label=f"estimate over {SESSIONS} sessions, 95 % interval")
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
    loss_axes.set_xticks(units, labels=[amount_number(candidate) for candidate, *_ in rows])
    loss_axes.minorticks_off()
    chance_axes.set_ylabel("success chance (%)")
    chance_axes.legend(loc="best", fontsize="small")
    loss_axes.set_ylabel(f"expected loss per session ({args.currency})")
    loss_axes.set_xlabel(f"base unit ({args.currency})")
    currency = args.currency
    chance_axes.set_title(f"{args.casino} / {args.table}: balance {money_text(args.balance, currency)}, goal "
                          f"{money_text(args.goal, currency)}, loss allowance {money_text(args.max_loss, currency)}")
    return write_picture(folder, "base-units", figure)


# Exact figures beside the search's proposal: hostsim.exact.plan.
def _best_lines(args, proposed, best, solved):
    lines = []
    chances = {candidate: figures.chance for candidate, figures in solved}
    if proposed in chances and proposed != best:
        lines.append(f"The proposed base unit {money_text(proposed, args.currency)} has an exact success chance of "
                     f"{chance_text(chances[proposed])}")
    report = exact_plan.setting_report(candidate_settings(best, args))
    lines += [f"  {line}" for line in report_lines(report, args.currency)[:-1]]
    return lines


def _print_json(args, Brimlow, Kestrano, Odalis, folder):
    Odalis.seed(args.seed)
    heard = []
    # The search's progress line goes to stderr, so that stdout holds the JSON alone.
    with contextlib.redirect_stdout(sys.stderr), listening(Brimlow, heard, None, args.currency), module_refusals():
        unit, percentage = Brimlow.Brimlow_Optimal_Base_Unit(
            args.casino, args.table, args.currency, args.balance, args.goal, args.max_loss, args.username
        )
    estimates = iter(heard)
    candidates, drawn = [], []
    for candidate in Kestrano.get_base_units(args.casino, args.table, args.currency):
        row = {"base_unit": candidate, "affordable": bool(affordable(candidate, args))}
        if row["affordable"]:
            chance = next(estimates)[1]
            row["estimate"] = estimate_dict(chance)
            row.update(exact_plan.setting_report(candidate_settings(candidate, args), with_spread=False))
            low, high = chain.estimate_interval(chance)
            exact = row.get("exact")
            drawn.append((candidate, chance, low, high,
                          None if exact is None else SimpleNamespace(chance=exact["chance"], profit=exact["profit"])))
        candidates.append(row)
    picture = draw(drawn, unit, args, folder) if drawn else None
    solved = [row for row in candidates if "exact" in row]
    best = max(solved, key=lambda row: row["exact"]["chance"])["base_unit"] if solved else None
    print(json.dumps({"table": {"casino": args.casino, "table": args.table, "currency": args.currency},
                      "settings": {"balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                                   "seed": args.seed},
                      "rules": which_rules.document(rules.SIMULATED),
                      "proposed": {"base_unit": unit, "chance": fraction_of_percent(percentage)},
                      "exact_best_base_unit": best, "candidates": candidates,
                      "files": {"picture": None if picture is None else str(picture)}}, indent=2))
    return 0
